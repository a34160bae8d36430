#include <key/mnemonic.h>

#include <crypto/sha256.h>
#include <key/pubkey.h>
#include <util/random.h>

#include <openssl/evp.h>

#include <algorithm>
#include <cstring>

namespace {

// Bit k of the buffer is bit (7 - k % 8) of byte k / 8: the most significant bit first.
int GetBit(const unsigned char* bits, int k)
{
    return (bits[k / 8] >> (7 - k % 8)) & 1;
}

void SetBit(unsigned char* bits, int k)
{
    bits[k / 8] |= static_cast<unsigned char>(1 << (7 - k % 8));
}

/** The length of the white space at text[pos], 0 for none: ASCII's, and the UTF-8 spaces whose NFKD form is a space. */
size_t WhiteSpaceAt(const SecureString& text, size_t pos)
{
    const auto byte = [&](size_t k) { return pos + k < text.size() ? static_cast<unsigned char>(text[pos + k]) : 0; };
    const unsigned char c = byte(0);
    if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
    const unsigned char next = byte(1), last = byte(2);
    if (c == 0xC2 && next == 0xA0) return 2;                                                 // U+00A0
    if (c == 0xE2 && next == 0x80 && ((last >= 0x80 && last <= 0x8A) || last == 0xAF)) return 3; // U+2000-200A, U+202F
    if (c == 0xE2 && next == 0x81 && last == 0x9F) return 3;                                 // U+205F
    if (c == 0xE3 && next == 0x80 && last == 0x80) return 3;                                 // U+3000
    return 0;
}

} // namespace

SecureString CMnemonicWords::Normalize(const SecureString& mnemonic)
{
    SecureString out;
    out.reserve(std::max<size_t>(mnemonic.size(), 32));
    bool fSpace = false;
    for (size_t pos = 0; pos < mnemonic.size();) {
        const size_t n = WhiteSpaceAt(mnemonic, pos);
        if (n != 0) {
            fSpace = true;
            pos += n;
            continue;
        }
        if (fSpace && !out.empty()) out.push_back(' ');
        fSpace = false;
        out.push_back(mnemonic[pos++]);
    }
    return out;
}

SecureString CMnemonicWords::Create(int strength)
{
    if (strength % 32 != 0 || strength < 128 || strength > 256) return SecureString();
    SecureByteVector data(32);
    GetRandBytes(data.data(), 32);
    return FromEntropy(data, strength / 8);
}

SecureString CMnemonicWords::FromEntropy(const SecureByteVector& data, int len)
{
    if (len % 4 != 0 || len < 16 || len > 32) return SecureString();
    KEY_ASSERT(data.size() >= static_cast<size_t>(len));

    SecureByteVector checksum(CSha256Hasher::OUTPUT_SIZE);
    CSha256Hasher().Update(data.data(), static_cast<size_t>(len)).Finish(checksum.data());

    SecureByteVector bits(data.begin(), data.begin() + len);
    bits.push_back(checksum[0]);

    const int words = len * 3 / 4;
    SecureString mnemonic;
    // Room for the longest words up front, so the text is never copied while it grows.
    mnemonic.reserve(static_cast<size_t>(words) * 9);
    for (int i = 0; i < words; i++) {
        int idx = 0;
        for (int j = 0; j < 11; j++) idx = (idx << 1) | GetBit(bits.data(), i * 11 + j);
        mnemonic.append(g_mnemonicWordsEnglish[idx]);
        if (i + 1 < words) mnemonic.push_back(' ');
    }
    return mnemonic;
}

bool CMnemonicWords::Validate(const SecureString& mnemonic)
{
    if (mnemonic.empty()) return false;
    int nWordCount = 1;
    for (char c : mnemonic)
        if (c == ' ') nWordCount++;
    // Every length the standard allows, also the 15 and 21 words that FromEntropy writes.
    if (nWordCount % 3 != 0 || nWordCount < 12 || nWordCount > 24) return false;

    SecureByteVector bits(33, 0);
    int nBitsCount = 0;
    size_t pos = 0;
    while (pos <= mnemonic.size()) {
        size_t wordEnd = mnemonic.find(' ', pos);
        if (wordEnd == SecureString::npos) wordEnd = mnemonic.size();
        const size_t wordLen = wordEnd - pos;
        // No listed word is longer than 8 letters.
        if (wordLen > 9) return false;
        int found = -1;
        for (int i = 0; i < 2048; i++) {
            const char* w = g_mnemonicWordsEnglish[i];
            if (std::strlen(w) == wordLen && std::memcmp(w, mnemonic.data() + pos, wordLen) == 0) {
                found = i;
                break;
            }
        }
        if (found < 0) return false;
        for (int j = 0; j < 11; j++)
            if ((found >> (10 - j)) & 1) SetBit(bits.data(), nBitsCount + j);
        nBitsCount += 11;
        if (wordEnd == mnemonic.size()) break;
        pos = wordEnd + 1;
    }
    if (nBitsCount != nWordCount * 11) return false;

    const int entropyLen = nWordCount * 4 / 3;
    const int checksumBits = nWordCount / 3;
    SecureByteVector hash(CSha256Hasher::OUTPUT_SIZE);
    CSha256Hasher().Update(bits.data(), static_cast<size_t>(entropyLen)).Finish(hash.data());
    const unsigned char mask = static_cast<unsigned char>(0xFF << (8 - checksumBits));
    return (hash[0] & mask) == (bits[entropyLen] & mask);
}

void CMnemonicWords::DeriveSeed(const SecureString& mnemonic, const SecureString& passphrase, SecureByteVector& seedRet)
{
    SecureString ssSalt;
    // Past the string's inline buffer, so a short passphrase too lands in wiped memory.
    ssSalt.reserve(std::max<size_t>(64, 8 + passphrase.size()));
    ssSalt.append("mnemonic");
    ssSalt.append(passphrase);
    SecureByteVector vchSalt(ssSalt.begin(), ssSalt.end());
    seedRet.resize(64);
    const int ok = PKCS5_PBKDF2_HMAC(mnemonic.data(), static_cast<int>(mnemonic.size()), vchSalt.data(),
                                     static_cast<int>(vchSalt.size()), 2048, EVP_sha512(), 64, seedRet.data());
    // Fails only when the library cannot allocate; a seed of zeros must never be used instead.
    KEY_ASSERT(ok == 1);
}
