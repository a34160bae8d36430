/*
 * Carries the outcome of vote processing as one value: a type code, a message that starts with the
 * type's name, and a penalty for the peer. A default-built object has type NONE and penalty 0, so
 * a caller can declare one and let the processing code overwrite it.
 */
#ifndef VESK_GOVERNANCE_EXCEPTION_H
#define VESK_GOVERNANCE_EXCEPTION_H

#include <cstdint>
#include <exception>
#include <string>

enum GovernanceExceptionType : int32_t {
    GOVERNANCE_EXCEPTION_NONE = 0,
    GOVERNANCE_EXCEPTION_WARNING = 1,
    GOVERNANCE_EXCEPTION_PERMANENT_ERROR = 2,
    GOVERNANCE_EXCEPTION_TEMPORARY_ERROR = 3,
    GOVERNANCE_EXCEPTION_INTERNAL_ERROR = 4,
};

/** The outcome of governance vote processing, handed back by out-parameter; never thrown. */
class CGovernanceException : public std::exception
{
public:
    explicit CGovernanceException(const std::string& strMessage = "", int32_t eType = GOVERNANCE_EXCEPTION_NONE,
                                  int32_t nPenalty = 0);
    ~CGovernanceException() noexcept override = default;

    // The pointer leads into this object's own string and is lost once the object is destroyed or
    // assigned over.
    const char* what() const noexcept override { return strExceptionMessage.c_str(); }
    const std::string& GetMessage() const { return strExceptionMessage; }
    int32_t GetType() const { return eExceptionType; }
    int32_t GetNodePenalty() const { return nPeerPenalty; }

    static std::string TypeToString(int32_t eType);

private:
    std::string strExceptionMessage;
    int32_t eExceptionType;
    int32_t nPeerPenalty;
};

#endif // VESK_GOVERNANCE_EXCEPTION_H
