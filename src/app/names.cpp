#include <app/names.h>

#include <cstring>

// The names this system itself uses, so that nobody can pass an application or asset off as a
// part of it. Entries are UTF-8; case is ignored for ASCII letters only.
const char* const RESERVED_EXACT_WORDS[54] = {
    // 15: the programs, products and projects of the system.
    "Vesk", "VeskCoin", "Vesk Coin", "veskd", "vesk-cli", "vesk-qt", "Vesk Wallet", "VeskPay", "VPOS", "Zaplock",
    "Quelmix", "Vesk Assets", "Vesk Apps", "Vesk Candy", "Vesk Masternode",
    // 1: the maker.
    "The Vesk developers",
    // 10: the names of the payload commands.
    "register_app", "set_auth", "extenddata", "issue_asset", "add_asset", "transfer_asset", "destory_asset",
    "change_asset", "put_candy", "get_candy",
    // 4: the coin's own names and the coin-transfer command.
    "Vesks", "TestVesk", "TestVesks", "veskpay_tx",
    // 17: the fixed applications and the features of the coin.
    "Asset Application", "Transfer Application", "Application", "Asset", "Asset Change", "Extend Data",
    "Admin Address", "Candy", "Candy Pool", "Put Candy", "Get Candy", "Spork", "Proposal", "Trigger",
    "Instant Lock", "Coin Mixing", "Locked Coins",
    // 7: the coin's units: milli, micro and smallest, then the test network's ticker and units.
    "mVESK", "\xCE\xBCVESK", "zells", "tVESK", "mtVESK", "\xCE\xBCtVESK", "tzells",
};

const char* const RESERVED_CONTAINED_WORDS[8] = {
    "vesk", "zaplock", "quelmix", "vpos", "masternode", "superblock", "governance", "zells",
};

std::string TrimSpaces(const std::string& text)
{
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return std::string();
    const size_t last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

std::string LowerCaseCopy(const std::string& text)
{
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

bool IsReservedWord(const std::string& name)
{
    const std::string lower = LowerCaseCopy(name);
    for (const char* word : RESERVED_EXACT_WORDS) {
        if (lower == LowerCaseCopy(word)) return true;
    }
    for (const char* word : RESERVED_CONTAINED_WORDS) {
        if (lower.find(LowerCaseCopy(word)) != std::string::npos) return true;
    }
    return false;
}

bool HasSpaceOrTab(const std::string& text) { return text.find_first_of(" \t") != std::string::npos; }

bool IsValidUrl(const std::string& text)
{
    for (const char* scheme : {"http://", "https://"}) {
        const size_t n = std::strlen(scheme);
        if (text.size() > n && text.compare(0, n, scheme) == 0) return true;
    }
    return false;
}
