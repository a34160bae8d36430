/*
 * Turns bytes into Base58 text and back, with three layers stacked on each other. The innermost
 * pair converts between bases 256 and 58 by long multiplication. The Check pair adds a four-byte
 * double SHA-256 checksum and strips it again after verifying it. CBase58Payload splits the
 * checked bytes into a version prefix and data. The address, secret and extended-key code choose
 * that prefix from the chain parameters, so a text is accepted or refused per chain by comparing
 * its version bytes. Decoding a text proves its checksum, not its kind: that takes IsValid or
 * IsValidFor afterwards.
 */
#include <key/base58.h>

#include <primitives/hash.h>
#include <util/cleanse.h>

#include <algorithm>
#include <cstring>
#include <variant>

namespace {

const char* const pszBase58 = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";

// Digit value of each byte, -1 outside the alphabet.
struct Base58Map {
    // Explicitly signed: plain char may be unsigned, and the -1 marker would then read back as
    // 255.
    signed char digit[256];
    Base58Map()
    {
        std::memset(digit, -1, sizeof(digit));
        for (int i = 0; i < 58; i++) digit[static_cast<unsigned char>(pszBase58[i])] = static_cast<signed char>(i);
    }
};
// Filled during static initialisation and constant afterwards, so decoding needs no lock.
const Base58Map g_base58Map;

// A fixed set that does not depend on the locale, and is well defined for negative char values,
// unlike isspace.
bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// A work buffer that may hold secret digits; wiped when it goes.
struct WipedBuffer {
    // Sized once by the constructor. Growing it would reallocate and leave the old digits behind
    // unwiped.
    std::vector<unsigned char> bytes;
    explicit WipedBuffer(size_t n) : bytes(n, 0) {}
    ~WipedBuffer() { WipeMemory(bytes.data(), bytes.size()); }
};

} // namespace

// Each input byte multiplies the base-58 number held in b58 by 256 and is added to it. For 00 01
// 02, the leading zero is counted apart; 01 gives digit 1; 02 gives 2 + 256 * 1 = 258, which is
// digits 4 and 26. The result is "15T".
std::string EncodeBase58(const unsigned char* pbegin, const unsigned char* pend)
{
    size_t zeroes = 0;
    while (pbegin != pend && *pbegin == 0) {
        pbegin++;
        zeroes++;
    }
    // log(256) / log(58) < 1.38, rounded up.
    const size_t size = static_cast<size_t>(pend - pbegin) * 138 / 100 + 1;
    // The division rounds down and the added one makes up for it: a single byte 255 gets 138 / 100
    // + 1 = 2 places, for digits 4 and 23.
    WipedBuffer b58(size);
    size_t length = 0;
    while (pbegin != pend) {
        int carry = *pbegin;
        size_t i = 0;
        // Runs from the least significant digit at the back. It must pass over all digits in use
        // even when the carry is zero, since each still has to be multiplied; beyond them it goes
        // on just while a carry remains.
        for (auto it = b58.bytes.rbegin(); (carry != 0 || i < length) && it != b58.bytes.rend(); ++it, ++i) {
            carry += 256 * (*it);
            *it = static_cast<unsigned char>(carry % 58);
            carry /= 58;
        }
        // A carry left here would mean the buffer was too short and the top of the number was
        // lost.
        KEY_ASSERT(carry == 0);
        length = i;
        pbegin++;
    }
    // Digits sit at the end of the buffer, so the unused places in front are skipped.
    auto it = b58.bytes.begin() + static_cast<std::ptrdiff_t>(size - length);
    while (it != b58.bytes.end() && *it == 0) ++it;
    std::string str;
    str.reserve(zeroes + static_cast<size_t>(b58.bytes.end() - it));
    // Leading zero bytes add nothing to the number and would vanish, so each is written as one
    // '1'.
    str.assign(zeroes, '1');
    for (; it != b58.bytes.end(); ++it) str += pszBase58[*it];
    return str;
}

std::string EncodeBase58(const std::vector<unsigned char>& vch)
{
    return EncodeBase58(vch.data(), vch.data() + vch.size());
}

// The mirror of the encoder: "15T" gives one zero byte, then 4 * 58 + 26 = 258, which is 01 02.
// Whitespace around the text is accepted. Each refusal comes before vch is assigned, so the
// caller's old contents survive a failure.
bool DecodeBase58(const char* psz, std::vector<unsigned char>& vch)
{
    // Decoding costs the square of the length: refuse what no key or address could be before any of it.
    for (size_t n = 0; psz[n] != 0; n++) {
        // A text of exactly the maximum length still passes; surrounding whitespace counts towards
        // it.
        if (n == MAX_BASE58_TEXT_LENGTH) return false;
    }
    while (*psz && IsSpace(*psz)) psz++;
    size_t zeroes = 0;
    while (*psz == '1') {
        zeroes++;
        psz++;
    }
    // log(58) / log(256) < 0.733, rounded up.
    const size_t size = std::strlen(psz) * 733 / 1000 + 1;
    WipedBuffer b256(size);
    size_t length = 0;
    while (*psz && !IsSpace(*psz)) {
        // The cast keeps bytes above 127 from becoming negative indexes.
        int carry = g_base58Map.digit[static_cast<unsigned char>(*psz)];
        if (carry == -1) return false;
        size_t i = 0;
        for (auto it = b256.bytes.rbegin(); (carry != 0 || i < length) && it != b256.bytes.rend(); ++it, ++i) {
            carry += 58 * (*it);
            *it = static_cast<unsigned char>(carry % 256);
            carry /= 256;
        }
        KEY_ASSERT(carry == 0);
        length = i;
        psz++;
    }
    while (IsSpace(*psz)) psz++;
    // The digit loop stops at the first whitespace, so "5 T" is refused here rather than read as
    // "5".
    if (*psz != 0) return false;
    auto it = b256.bytes.begin() + static_cast<std::ptrdiff_t>(size - length);
    while (it != b256.bytes.end() && *it == 0) ++it;
    vch.assign(zeroes, 0x00);
    vch.insert(vch.end(), it, b256.bytes.end());
    return true;
}

bool DecodeBase58(const std::string& str, std::vector<unsigned char>& vchRet)
{
    // A NUL inside the text would end the C string early and let trailing junk pass.
    if (str.find('\0') != std::string::npos) return false;
    return DecodeBase58(str.c_str(), vchRet);
}

std::string EncodeBase58Check(const std::vector<unsigned char>& vchIn)
{
    std::vector<unsigned char> vch(vchIn);
    const uint256 hash = DoubleSha256(vch.begin(), vch.end());
    // The checksum is the first four bytes of the hash, and the hash covers the version as well as
    // the data.
    vch.insert(vch.end(), hash.begin(), hash.begin() + 4);
    std::string text = EncodeBase58(vch);
    WipeMemory(vch.data(), vch.size());
    return text;
}

// On failure vchRet ends up empty, whereas DecodeBase58 alone leaves it as it was.
bool DecodeBase58Check(const char* psz, std::vector<unsigned char>& vchRet)
{
    // The size test also guards the subtraction of four from the end below.
    if (!DecodeBase58(psz, vchRet) || vchRet.size() < 4) {
        WipeMemory(vchRet.data(), vchRet.size());
        vchRet.clear();
        return false;
    }
    const uint256 hash = DoubleSha256(vchRet.begin(), vchRet.end() - 4);
    if (std::memcmp(hash.begin(), &vchRet[vchRet.size() - 4], 4) != 0) {
        WipeMemory(vchRet.data(), vchRet.size());
        vchRet.clear();
        return false;
    }
    // An address decodes to 25 bytes: one version byte, 20 of hash and 4 of checksum; 21 are left
    // here.
    vchRet.resize(vchRet.size() - 4);
    return true;
}

bool DecodeBase58Check(const std::string& str, std::vector<unsigned char>& vchRet)
{
    if (str.find('\0') != std::string::npos) {
        vchRet.clear();
        return false;
    }
    return DecodeBase58Check(str.c_str(), vchRet);
}

CBase58Payload::~CBase58Payload() = default;

void CBase58Payload::SetData(const std::vector<unsigned char>& vchVersionIn, const void* pdata, size_t nSize)
{
    vchVersion = vchVersionIn;
    const unsigned char* p = static_cast<const unsigned char*>(pdata);
    vchData.assign(p, p + nSize);
}

void CBase58Payload::SetData(const std::vector<unsigned char>& vchVersionIn, const unsigned char* pbegin, const unsigned char* pend)
{
    // The size_t argument selects the pointer-and-size overload, so this does not call itself.
    SetData(vchVersionIn, pbegin, static_cast<size_t>(pend - pbegin));
}

// The text does not say how long its version prefix is, so the caller must. With nVersionBytes of
// 1, 21 checked bytes become 1 of version and 20 of data. The prefix is not compared with any
// chain here. Failure leaves both parts empty.
bool CBase58Payload::SetString(const char* psz, unsigned int nVersionBytes)
{
    std::vector<unsigned char> vchTemp;
    const bool ok = DecodeBase58Check(psz, vchTemp);
    if (!ok || vchTemp.size() < nVersionBytes) {
        vchData.clear();
        vchVersion.clear();
        WipeMemory(vchTemp.data(), vchTemp.size());
        return false;
    }
    vchVersion.assign(vchTemp.begin(), vchTemp.begin() + nVersionBytes);
    vchData.assign(vchTemp.begin() + nVersionBytes, vchTemp.end());
    WipeMemory(vchTemp.data(), vchTemp.size());
    return true;
}

bool CBase58Payload::SetString(const std::string& str, unsigned int nVersionBytes)
{
    if (str.find('\0') != std::string::npos) {
        vchData.clear();
        vchVersion.clear();
        return false;
    }
    return SetString(str.c_str(), nVersionBytes);
}

std::string CBase58Payload::ToString() const
{
    std::vector<unsigned char> vch = vchVersion;
    vch.insert(vch.end(), vchData.begin(), vchData.end());
    std::string text = EncodeBase58Check(vch);
    WipeMemory(vch.data(), vch.size());
    return text;
}

// The version decides first, then the data, both byte by byte; this need not be the order of the
// encoded texts.
int CBase58Payload::CompareTo(const CBase58Payload& b58) const
{
    if (vchVersion < b58.vchVersion) return -1;
    if (vchVersion > b58.vchVersion) return 1;
    if (vchData < b58.vchData) return -1;
    if (vchData > b58.vchData) return 1;
    return 0;
}

bool CBase58Address::SetKeyId(const CKeyID& id, const CChainParams& params)
{
    SetData(params.Base58Prefix(PREFIX_PUBKEY_ADDRESS), id.begin(), id.size());
    return true;
}

bool CBase58Address::SetKeyId(const CKeyID& id)
{
    return SetKeyId(id, Params());
}

bool CBase58Address::SetScriptHash(const blob160& hash, const CChainParams& params)
{
    SetData(params.Base58Prefix(PREFIX_SCRIPT_ADDRESS), hash.begin(), hash.size());
    return true;
}

bool CBase58Address::SetScriptHash(const blob160& hash)
{
    return SetScriptHash(hash, Params());
}

bool CBase58Address::SetScriptId(const CScriptID& id, const CChainParams& params)
{
    return SetScriptHash(id, params);
}

bool CBase58Address::SetScriptId(const CScriptID& id)
{
    return SetScriptId(id, Params());
}

// A destination that is neither a key nor a script hash returns false and leaves the stored
// address unchanged.
bool CBase58Address::SetDestination(const CTxDestination& dest, const CChainParams& params)
{
    if (const CKeyID* keyID = std::get_if<CKeyID>(&dest)) return SetKeyId(*keyID, params);
    if (const CScriptID* scriptID = std::get_if<CScriptID>(&dest)) return SetScriptId(*scriptID, params);
    return false;
}

bool CBase58Address::SetDestination(const CTxDestination& dest)
{
    return SetDestination(dest, Params());
}

CTxDestination CBase58Address::GetDestination() const
{
    const CChainParams& params = Params();
    if (!IsValidFor(params)) return CNoDestination();
    blob160 id;
    // IsValidFor has established that there are 20 bytes to copy.
    std::memcpy(id.begin(), vchData.data(), 20);
    if (vchVersion == params.Base58Prefix(PREFIX_PUBKEY_ADDRESS)) return CKeyID(id);
    if (vchVersion == params.Base58Prefix(PREFIX_SCRIPT_ADDRESS)) return CScriptID(id);
    return CNoDestination();
}

bool CBase58Address::IsValidFor(const CChainParams& params) const
{
    const bool fCorrectSize = vchData.size() == 20;
    const bool fKnownVersion = vchVersion == params.Base58Prefix(PREFIX_PUBKEY_ADDRESS) ||
                               vchVersion == params.Base58Prefix(PREFIX_SCRIPT_ADDRESS);
    return fCorrectSize && fKnownVersion;
}

bool CBase58Address::IsValid() const
{
    return IsValidFor(Params());
}

// False for script addresses too, with keyID left untouched.
bool CBase58Address::GetKeyId(CKeyID& keyID) const
{
    const CChainParams& params = Params();
    if (!IsValidFor(params) || vchVersion != params.Base58Prefix(PREFIX_PUBKEY_ADDRESS)) return false;
    std::memcpy(keyID.begin(), vchData.data(), 20);
    return true;
}

bool CBase58Address::IsScriptAddress() const
{
    const CChainParams& params = Params();
    return IsValidFor(params) && vchVersion == params.Base58Prefix(PREFIX_SCRIPT_ADDRESS);
}

// Type 1 is a public key hash and 2 a script hash. Neither output is written on failure.
bool CBase58Address::GetHashAndType(blob160& hashBytes, int& type) const
{
    const CChainParams& params = Params();
    if (!IsValidFor(params)) return false;
    if (vchVersion == params.Base58Prefix(PREFIX_PUBKEY_ADDRESS)) {
        type = 1;
    } else if (vchVersion == params.Base58Prefix(PREFIX_SCRIPT_ADDRESS)) {
        type = 2;
    } else {
        return false;
    }
    std::memcpy(hashBytes.begin(), vchData.data(), 20);
    return true;
}

void CBase58Secret::SetKey(const CKey& vchSecret, const CChainParams& params)
{
    KEY_ASSERT(vchSecret.IsValid());
    SetData(params.Base58Prefix(PREFIX_SECRET_KEY), vchSecret.begin(), vchSecret.size());
    // The trailing 1 marks a key whose public key is compressed, making the data 33 bytes instead
    // of 32. GetKey and IsValidFor rely on it.
    if (vchSecret.IsCompressed()) vchData.push_back(1);
}

void CBase58Secret::SetKey(const CKey& vchSecret)
{
    SetKey(vchSecret, Params());
}

// Needs at least 32 bytes of data and does not look at the version, so check IsValid first.
CKey CBase58Secret::GetKey() const
{
    CKey ret;
    KEY_ASSERT(vchData.size() >= 32);
    ret.SetSecret(vchData.begin(), vchData.begin() + 32, vchData.size() > 32 && vchData[32] == 1);
    return ret;
}

bool CBase58Secret::IsValidFor(const CChainParams& params) const
{
    // A 33rd byte other than 1 is refused rather than taken as uncompressed.
    const bool fExpectedFormat = vchData.size() == 32 || (vchData.size() == 33 && vchData[32] == 1);
    const bool fCorrectVersion = vchVersion == params.Base58Prefix(PREFIX_SECRET_KEY);
    return fExpectedFormat && fCorrectVersion;
}

bool CBase58Secret::IsValid() const
{
    return IsValidFor(Params());
}

// A text with a good checksum but the wrong version or format returns false while its parts stay
// stored, so go by the result.
bool CBase58Secret::SetString(const char* pszSecret)
{
    return CBase58Payload::SetString(pszSecret, 1) && IsValid();
}

bool CBase58Secret::SetString(const std::string& strSecret)
{
    return CBase58Payload::SetString(strSecret, 1) && IsValid();
}

std::string EncodeExtendedKey(const CExtendedKey& key, const CChainParams& params)
{
    unsigned char code[CExtendedKey::BIP32_EXTKEY_SIZE];
    key.EncodeBip32(code);
    CBase58Payload payload;
    payload.SetData(params.Base58Prefix(PREFIX_EXT_SECRET_KEY), code, sizeof(code));
    // SetData has already made its own copy, so the local one can be wiped before the text is
    // built.
    WipeMemory(code, sizeof(code));
    return payload.ToString();
}

std::string EncodeExtendedKey(const CExtendedKey& key)
{
    return EncodeExtendedKey(key, Params());
}

// Same steps as for the secret form, but the code buffer holds no private key and is not wiped.
std::string EncodeExtendedPubKey(const CExtendedPubKey& key, const CChainParams& params)
{
    unsigned char code[CExtendedPubKey::BIP32_EXTKEY_SIZE];
    key.EncodeBip32(code);
    CBase58Payload payload;
    payload.SetData(params.Base58Prefix(PREFIX_EXT_PUBLIC_KEY), code, sizeof(code));
    return payload.ToString();
}

std::string EncodeExtendedPubKey(const CExtendedPubKey& key)
{
    return EncodeExtendedPubKey(key, Params());
}
