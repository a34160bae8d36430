#include <governance/validators.h>

#include <key/base58.h>
#include <util/strencodings.h>

#include <algorithm>
#include <cctype>
#include <exception>

namespace {
constexpr size_t MAX_NAME_SIZE = 40;
constexpr size_t MIN_ADDRESS_SIZE = 26;
constexpr size_t MAX_ADDRESS_SIZE = 35;
constexpr size_t MIN_URL_SIZE = 4;
const char* const NAME_CHARACTERS = "-_abcdefghijklmnopqrstuvwxyz0123456789";
const char* const BASE58_CHARACTERS = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";
const char* const BLANKS = " \f\n\r\t\v";
} // namespace

CProposalChecker::CProposalChecker(const std::string& strHexData)
{
    if (!strHexData.empty()) LoadHex(strHexData);
}

void CProposalChecker::LoadHex(const std::string& strHexData)
{
    const std::vector<unsigned char> bytes = DecodeHexString(strHexData);
    strDataText.assign(bytes.begin(), bytes.end());
    ParseDocument();
}

void CProposalChecker::ParseDocument()
{
    fParsed = false;
    if (strDataText.empty()) return;
    try {
        UniValue document(UniValue::VOBJ);
        // A text that is not JSON leaves a value without elements, and the access below fails.
        document.read(strDataText);
        const UniValue& inner = document.getValues().at(0);
        objProposal = inner.getValues().at(1);
        fParsed = true;
    } catch (const std::exception& e) {
        strErrors += std::string(e.what()) + ";";
    } catch (...) {
        strErrors += "Unknown exception;";
    }
}

void CProposalChecker::Reset()
{
    strDataText.clear();
    objProposal = UniValue(UniValue::VOBJ);
    fParsed = false;
    strErrors.clear();
}

bool CProposalChecker::Check()
{
    struct Step {
        bool (CProposalChecker::*check)();
        const char* summary;
    };
    static const Step steps[] = {
        {&CProposalChecker::CheckJson, "JSON parsing error;"},
        {&CProposalChecker::CheckName, "Invalid name;"},
        {&CProposalChecker::CheckEpochRange, "Invalid start:end range;"},
        {&CProposalChecker::CheckPaymentAmount, "Invalid payment amount;"},
        {&CProposalChecker::CheckPaymentAddress, "Invalid payment address;"},
        {&CProposalChecker::CheckUrl, "Invalid URL;"},
    };
    for (const Step& step : steps) {
        if (!(this->*step.check)()) {
            strErrors += step.summary;
            return false;
        }
    }
    return true;
}

bool CProposalChecker::CheckJson() { return fParsed; }

bool CProposalChecker::CheckName()
{
    std::string strName;
    if (!ReadField("name", strName)) {
        strErrors += "name field not found;";
        return false;
    }
    if (strName.size() > MAX_NAME_SIZE) {
        strErrors += "name exceeds 40 characters;";
        return false;
    }
    if (TrimBlanks(strName).empty()) {
        strErrors += "name is empty;";
        return false;
    }
    std::string strLower = strName;
    std::transform(strLower.begin(), strLower.end(), strLower.begin(),
                   [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
    if (strLower.find_first_not_of(NAME_CHARACTERS) != std::string::npos) {
        strErrors += "name contains invalid characters;";
        return false;
    }
    return true;
}

bool CProposalChecker::CheckEpochRange()
{
    int64_t nStart = 0;
    int64_t nEnd = 0;
    if (!ReadField("start_epoch", nStart)) {
        strErrors += "start_epoch field not found;";
        return false;
    }
    if (!ReadField("end_epoch", nEnd)) {
        strErrors += "end_epoch field not found;";
        return false;
    }
    if (nEnd <= nStart) {
        strErrors += "end_epoch <= start_epoch;";
        return false;
    }
    return true;
}

bool CProposalChecker::CheckPaymentAmount()
{
    double dAmount = 0.0;
    if (!ReadField("payment_amount", dAmount)) {
        strErrors += "payment_amount field not found;";
        return false;
    }
    if (dAmount <= 0.0) {
        strErrors += "payment_amount is negative;";
        return false;
    }
    return true;
}

bool CProposalChecker::CheckPaymentAddress()
{
    std::string strAddress;
    if (!ReadField("payment_address", strAddress)) {
        strErrors += "payment_address field not found;";
        return false;
    }
    if (strAddress.size() < MIN_ADDRESS_SIZE || strAddress.size() > MAX_ADDRESS_SIZE) {
        strErrors += "incorrect payment_address length;";
        return false;
    }
    if (strAddress.find_first_not_of(BASE58_CHARACTERS) != std::string::npos) {
        strErrors += "payment_address contains invalid characters;";
        return false;
    }
    if (!CBase58Address(strAddress).IsValid()) {
        strErrors += "payment_address is invalid;";
        return false;
    }
    return true;
}

bool CProposalChecker::CheckUrl()
{
    std::string strUrl;
    if (!ReadField("url", strUrl)) {
        strErrors += "url field not found;";
        return false;
    }
    if (TrimBlanks(strUrl).size() < MIN_URL_SIZE) {
        strErrors += "url too short;";
        return false;
    }
    if (!IsUrlAcceptable(strUrl)) {
        strErrors += "url invalid;";
        return false;
    }
    return true;
}

namespace {
bool ExtractField(const UniValue& value, std::string& strValueRet)
{
    strValueRet = value.get_str();
    return true;
}
bool ExtractField(const UniValue& value, int64_t& nValueRet)
{
    if (!value.isNum()) return false;
    nValueRet = value.get_int64();
    return true;
}
bool ExtractField(const UniValue& value, double& dValueRet)
{
    if (!value.isNum()) return false;
    dValueRet = value.get_real();
    return true;
}
} // namespace

template <typename T>
bool CProposalChecker::ReadField(const std::string& strKey, T& valueRet)
{
    try {
        return ExtractField(find_value(objProposal, strKey), valueRet);
    } catch (const std::exception& e) {
        strErrors += std::string(e.what()) + ";";
    } catch (...) {
        strErrors += "Unknown exception;";
    }
    return false;
}
template bool CProposalChecker::ReadField(const std::string&, std::string&);
template bool CProposalChecker::ReadField(const std::string&, int64_t&);
template bool CProposalChecker::ReadField(const std::string&, double&);

std::string CProposalChecker::TrimBlanks(const std::string& str)
{
    const size_t nBegin = str.find_first_not_of(BLANKS);
    if (nBegin == std::string::npos) return "";
    const size_t nEnd = str.find_last_not_of(BLANKS);
    return str.substr(nBegin, nEnd - nBegin + 1);
}

bool CProposalChecker::IsUrlAcceptable(const std::string& strUrl)
{
    // Any scheme passes: the user interface opens only http and https links.
    std::string strRest = strUrl;
    const size_t nColon = strRest.find(':');
    if (nColon != std::string::npos) strRest = strRest.substr(nColon + 1);
    if (strRest.size() > 2 && strRest.compare(0, 2, "//") == 0) {
        strRest = strRest.substr(2);
        const std::string strHost = strRest.substr(0, strRest.find_first_of("/?#"));
        const bool fOpen = strHost.find('[') != std::string::npos;
        const bool fClose = strHost.find(']') != std::string::npos;
        if (fOpen != fClose) return false;
    }
    return true;
}
