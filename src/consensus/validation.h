#ifndef VESK_CONSENSUS_VALIDATION_H
#define VESK_CONSENSUS_VALIDATION_H

#include <util/tinyformat.h>

#include <cstdint>
#include <string>
#include <type_traits>

/** Reject codes. Codes below REJECT_INTERNAL fit in one byte and may be sent to peers. */
static constexpr unsigned int REJECT_INVALID_DATA = 0x10;
static constexpr unsigned int REJECT_OUTDATED = 0x11;
static constexpr unsigned int REJECT_REPEATED = 0x12;
static constexpr unsigned int REJECT_NOT_STANDARD = 0x40;
static constexpr unsigned int REJECT_FEE_TOO_LOW = 0x42;
/** Codes from here on are internal and never sent. */
static constexpr unsigned int REJECT_INTERNAL = 0x100;
static constexpr unsigned int REJECT_HIGHFEE = 0x100;
static constexpr unsigned int REJECT_ALREADY_KNOWN = 0x101;
static constexpr unsigned int REJECT_CONFLICT = 0x102;

/**
 * Outcome of a check: valid, invalid (a rule was broken; the score punishes the sender) or
 * error (the check itself could not run). Error is sticky: later failures still replace the
 * texts but neither change the mode nor add to the score.
 */
class CValidationState
{
public:
    enum Mode : int32_t {
        STATE_VALID = 0,
        STATE_INVALID = 1,
        STATE_ERROR = 2,
    };

    /**
     * Records a broken rule: code, reason, corruption flag and debug text always; the score and
     * the invalid mode unless the state is already an error. Returns false, so a check can fail
     * in one statement. (The reason is a template only so that a call of the form below with a
     * literal 0 code is never ambiguous with this one.)
     */
    template <typename Reason, std::enable_if_t<std::is_convertible_v<const Reason&, std::string> && !std::is_arithmetic_v<Reason>, int> = 0>
    bool SetInvalid(int32_t score, unsigned int rejectCode, const Reason& rejectReason, bool corruptionPossible = false,
                    const std::string& debugMessage = std::string())
    {
        nRejectCode = rejectCode;
        strRejectReason = rejectReason;
        fCorruptionPossible = corruptionPossible;
        strDebugMessage = debugMessage;
        if (mode != STATE_ERROR) {
            nDoSScore += score;
            mode = STATE_INVALID;
        }
        return false;
    }
    /** A local failure (disk, database, corrupt data), never a bad object; the first failure's reason is kept. */
    bool SetError(const std::string& rejectReason)
    {
        if (mode == STATE_VALID) strRejectReason = rejectReason;
        mode = STATE_ERROR;
        return false;
    }

    // The same two records in the form that returns a chosen result (ret), as the
    // transaction-pool and message-handling code calls them.
    bool SetInvalid(int32_t score, bool ret, unsigned int rejectCode = 0, const std::string& rejectReason = std::string(),
                    bool corruptionPossible = false, const std::string& debugMessage = std::string())
    {
        SetInvalid<std::string>(score, rejectCode, rejectReason, corruptionPossible, debugMessage);
        return ret;
    }

    bool IsValid() const { return mode == STATE_VALID; }
    bool IsInvalid() const { return mode == STATE_INVALID; }
    /** Also hands out the accumulated score when the state is invalid. */
    bool IsInvalid(int32_t& scoreOut) const
    {
        if (mode != STATE_INVALID) return false;
        scoreOut = nDoSScore;
        return true;
    }
    bool IsError() const { return mode == STATE_ERROR; }
    bool CorruptionPossible() const { return fCorruptionPossible; }
    unsigned int GetRejectCode() const { return nRejectCode; }
    const std::string& GetRejectReason() const { return strRejectReason; }
    const std::string& GetDebugMessage() const { return strDebugMessage; }

    bool IsStateInvalid() const { return IsInvalid(); }
    bool IsStateInvalid(int32_t& scoreOut) const { return IsInvalid(scoreOut); }
    bool IsStateError() const { return IsError(); }
    bool IsCorruptionPossible() const { return CorruptionPossible(); }
    const std::string& GetRejectText() const { return GetRejectReason(); }
    const std::string& GetDebugText() const { return GetDebugMessage(); }

private:
    Mode mode = STATE_VALID;
    int32_t nDoSScore = 0;
    std::string strRejectReason;
    unsigned int nRejectCode = 0;
    bool fCorruptionPossible = false;
    std::string strDebugMessage;
};

/** One-line text of a state for logs and errors: reason, ", " and the debug text when there
 *  is one, and the code. */
inline std::string FormatValidationState(const CValidationState& state)
{
    return FormatToString("%s%s (code %i)", state.GetRejectReason(),
                          state.GetDebugMessage().empty() ? std::string() : ", " + state.GetDebugMessage(),
                          state.GetRejectCode());
}

#endif // VESK_CONSENSUS_VALIDATION_H
