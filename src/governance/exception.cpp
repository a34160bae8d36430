/*
 * Puts the name of the result type in front of the caller's text and maps type codes to those
 * names.
 */
#include <governance/exception.h>

// Type 1 with the text "late" gives "GOVERNANCE_EXCEPTION_WARNING:late", so the stored message
// already names its type.
CGovernanceException::CGovernanceException(const std::string& strMessage, int32_t eType, int32_t nPenalty)
    : strExceptionMessage(TypeToString(eType) + ":" + strMessage), eExceptionType(eType), nPeerPenalty(nPenalty)
{
}

std::string CGovernanceException::TypeToString(int32_t eType)
{
    switch (eType) {
    case GOVERNANCE_EXCEPTION_NONE: return "GOVERNANCE_EXCEPTION_NONE";
    case GOVERNANCE_EXCEPTION_WARNING: return "GOVERNANCE_EXCEPTION_WARNING";
    case GOVERNANCE_EXCEPTION_PERMANENT_ERROR: return "GOVERNANCE_EXCEPTION_PERMANENT_ERROR";
    case GOVERNANCE_EXCEPTION_TEMPORARY_ERROR: return "GOVERNANCE_EXCEPTION_TEMPORARY_ERROR";
    case GOVERNANCE_EXCEPTION_INTERNAL_ERROR: return "GOVERNANCE_EXCEPTION_INTERNAL_ERROR";
    default: return "";
    }
}
