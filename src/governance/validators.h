#ifndef VESK_GOVERNANCE_VALIDATORS_H
#define VESK_GOVERNANCE_VALIDATORS_H

#include <cstdint>
#include <string>

#include <univalue.h>

/**
 * Checks a budget proposal's data (hex of a JSON document) before it is prepared or submitted.
 * Never throws: each failure adds a text ending in ";" to the errors. Used once per proposal.
 */
class CProposalChecker
{
public:
    explicit CProposalChecker(const std::string& strHexData = "");

    void LoadHex(const std::string& strHexData);
    void ParseDocument();
    void Reset();

    bool Check();
    bool CheckJson();
    bool CheckName();
    bool CheckEpochRange();
    bool CheckPaymentAmount();
    bool CheckPaymentAddress();
    bool CheckUrl();

    /** For std::string, int64_t and double; a number field of another type is not found. */
    template <typename T>
    bool ReadField(const std::string& strKey, T& valueRet);

    static std::string TrimBlanks(const std::string& str);
    /** Only the bracket pairing of the host part is tested; the scheme is not. */
    static bool IsUrlAcceptable(const std::string& strUrl);

    const std::string& Errors() const { return strErrors; }

private:
    std::string strDataText;
    UniValue objProposal{UniValue::VOBJ};
    bool fParsed = false;
    std::string strErrors;
};

#endif // VESK_GOVERNANCE_VALIDATORS_H
