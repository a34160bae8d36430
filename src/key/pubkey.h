#ifndef VESK_KEY_PUBKEY_H
#define VESK_KEY_PUBKEY_H

#include <primitives/serialize.h>
#include <primitives/uint256.h>

#include <secp256k1.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

/** Stops the program with the broken condition; key code checks its contracts in every build type. */
[[noreturn]] void KeyAssertionFailed(const char* expression, const char* file, int line);
#define KEY_ASSERT(expression) ((expression) ? (void)0 : KeyAssertionFailed(#expression, __FILE__, __LINE__))

/** 160-bit identifier of a public key: RIPEMD-160 of SHA-256 of its serialized bytes. */
class CKeyID : public blob160
{
public:
    CKeyID() = default;
    explicit CKeyID(const blob160& b) : blob160(b) {}
};

/** A BIP32 chain code. */
typedef uint256 ChainCode;

/** A serialized secp256k1 public key; its first byte alone decides how many bytes count. */
class CPubKey
{
public:
    static constexpr unsigned int SIZE = 65;
    static constexpr unsigned int COMPRESSED_SIZE = 33;
    static constexpr unsigned int SIGNATURE_SIZE = 72;
    static constexpr unsigned int COMPACT_SIGNATURE_SIZE = 65;

private:
    unsigned char vch[SIZE];

    static unsigned int GetLen(unsigned char header)
    {
        if (header == 2 || header == 3) return COMPRESSED_SIZE;
        if (header == 4 || header == 6 || header == 7) return SIZE;
        return 0;
    }
    void Invalidate() { vch[0] = 0xFF; }

public:
    CPubKey() { Invalidate(); }

    template <typename T>
    CPubKey(const T pbegin, const T pend)
    {
        Set(pbegin, pend);
    }
    explicit CPubKey(const std::vector<unsigned char>& bytes) { Set(bytes.begin(), bytes.end()); }

    /** Copies the range when its length is the one its header asks for; otherwise the key becomes invalid. */
    template <typename T>
    void Set(const T pbegin, const T pend)
    {
        const size_t len = pend == pbegin ? 0 : GetLen(static_cast<unsigned char>(pbegin[0]));
        if (len != 0 && len == static_cast<size_t>(pend - pbegin)) {
            std::memcpy(vch, &pbegin[0], len);
        } else {
            Invalidate();
        }
    }

    unsigned int size() const { return GetLen(vch[0]); }
    const unsigned char* data() const { return vch; }
    const unsigned char* begin() const { return vch; }
    const unsigned char* end() const { return vch + size(); }
    const unsigned char& operator[](unsigned int pos) const { return vch[pos]; }

    friend bool operator==(const CPubKey& a, const CPubKey& b)
    {
        return a.vch[0] == b.vch[0] && std::memcmp(a.vch, b.vch, a.size()) == 0;
    }
    friend bool operator!=(const CPubKey& a, const CPubKey& b) { return !(a == b); }
    friend bool operator<(const CPubKey& a, const CPubKey& b)
    {
        return a.vch[0] < b.vch[0] || (a.vch[0] == b.vch[0] && std::memcmp(a.vch, b.vch, a.size()) < 0);
    }

    template <typename Stream>
    void Serialize(Stream& s) const
    {
        const unsigned int len = size();
        WriteCompactSize(s, len);
        s.write(reinterpret_cast<const char*>(vch), len);
    }
    template <typename Stream>
    void Unserialize(Stream& s)
    {
        uint64_t len = ReadCompactSize(s);
        if (len == 0) {
            // Nothing is read, so whatever the buffer held before must not survive as a key.
            Invalidate();
        } else if (len <= SIZE) {
            s.read(reinterpret_cast<char*>(vch), static_cast<size_t>(len));
        } else {
            char skip[64];
            while (len > 0) {
                const size_t n = len < sizeof(skip) ? static_cast<size_t>(len) : sizeof(skip);
                s.read(skip, n);
                len -= n;
            }
            Invalidate();
        }
    }

    CKeyID GetID() const;
    /** Double SHA-256 of the key's bytes. */
    uint256 GetHash() const;

    /** The header is a known one; says nothing about the point. */
    bool IsValid() const { return size() > 0; }
    /** The library accepts the bytes as a curve point. */
    bool IsValidPoint() const;
    bool IsCompressed() const { return size() == COMPRESSED_SIZE; }

    /** ECDSA check of a DER-like signature over a 32-byte hash; high-S signatures are accepted. */
    bool VerifySignature(const uint256& hash, const std::vector<unsigned char>& vchSig) const;
    /** The signature parses and its S is already the lower of the two values. */
    static bool IsLowSSignature(const std::vector<unsigned char>& vchSig);
    /** Sets the key from a 65-byte compact recoverable signature over the hash. */
    bool RecoverFromCompactSignature(const uint256& hash, const std::vector<unsigned char>& vchSig);
    /** Rewrites the key in its 65-byte form. */
    bool MakeUncompressed();
    /** BIP32 public child derivation; the key must be compressed and the child not hardened. */
    bool DeriveChild(CPubKey& pubkeyChild, ChainCode& ccChild, unsigned int nChild, const ChainCode& cc) const;
};

/** Lenient DER parsing: fails on structure only; values that are too large give a signature that never verifies. */
int ParseLaxDerSignature(const secp256k1_context* ctx, secp256k1_ecdsa_signature* sig,
                         const unsigned char* input, size_t inputlen);

/** A BIP32 extended public key. */
struct CExtendedPubKey {
    static constexpr unsigned int BIP32_EXTKEY_SIZE = 74;

    unsigned char nDepth = 0;
    unsigned char vchFingerprint[4] = {0, 0, 0, 0};
    unsigned int nChild = 0;
    ChainCode chaincode;
    CPubKey pubkey;

    friend bool operator==(const CExtendedPubKey& a, const CExtendedPubKey& b)
    {
        return a.nDepth == b.nDepth && std::memcmp(a.vchFingerprint, b.vchFingerprint, 4) == 0 &&
               a.nChild == b.nChild && a.chaincode == b.chaincode && a.pubkey == b.pubkey;
    }
    friend bool operator!=(const CExtendedPubKey& a, const CExtendedPubKey& b) { return !(a == b); }

    /** The BIP32 serialization without its version prefix; the key must be compressed. */
    void EncodeBip32(unsigned char code[BIP32_EXTKEY_SIZE]) const;
    void DecodeBip32(const unsigned char code[BIP32_EXTKEY_SIZE]);
    bool DeriveChild(CExtendedPubKey& out, unsigned int nChild) const;

    template <typename Stream>
    void Serialize(Stream& s) const
    {
        unsigned char code[BIP32_EXTKEY_SIZE];
        EncodeBip32(code);
        WriteCompactSize(s, BIP32_EXTKEY_SIZE);
        s.write(reinterpret_cast<const char*>(code), sizeof(code));
    }
    template <typename Stream>
    void Unserialize(Stream& s)
    {
        if (ReadCompactSize(s) != BIP32_EXTKEY_SIZE) throw std::runtime_error("Invalid extended key size\n");
        unsigned char code[BIP32_EXTKEY_SIZE];
        s.read(reinterpret_cast<char*>(code), sizeof(code));
        DecodeBip32(code);
    }
};

/** Each live handle keeps the process-wide verification context alive; start-up holds one until shutdown. */
class CVerifyContextHandle
{
public:
    CVerifyContextHandle();
    ~CVerifyContextHandle();
    CVerifyContextHandle(const CVerifyContextHandle&) = delete;
    CVerifyContextHandle& operator=(const CVerifyContextHandle&) = delete;
};

#endif // VESK_KEY_PUBKEY_H
