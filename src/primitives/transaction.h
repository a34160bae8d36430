#ifndef VESK_PRIMITIVES_TRANSACTION_H
#define VESK_PRIMITIVES_TRANSACTION_H

#include <primitives/amount.h>
#include <primitives/reserve.h>
#include <primitives/script.h>
#include <primitives/serialize.h>
#include <primitives/uint256.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

/** Version of new transactions of both kinds. */
static constexpr int32_t DEFAULT_TX_VERSION = 103;

/** Versions above this carry each output's unlock height and reserve bytes. */
static constexpr int32_t TX_VERSION_FORK_FIELDS_ABOVE = 100;

/** Stream version of transaction hashes and hex texts: the peer protocol version. The stream
 *  version never changes a transaction's bytes; only a lone output reads it. */
static constexpr int TX_PROTOCOL_VERSION = 70210;

/** A reference to one output of an earlier transaction. */
class COutPoint
{
public:
    static constexpr uint32_t NULL_INDEX = 0xFFFFFFFF;

    uint256 hash;
    uint32_t n;

    COutPoint() : n(NULL_INDEX) {}
    COutPoint(const uint256& hashIn, uint32_t nIn) : hash(hashIn), n(nIn) {}

    SERIALIZE_METHODS(COutPoint, obj) { READWRITE(obj.hash, obj.n); }

    void Reset()
    {
        hash = uint256();
        n = NULL_INDEX;
    }
    bool IsNull() const { return hash.IsNull() && n == NULL_INDEX; }

    // Byte order of the stored hash, not its numeric value: peers and maps agree on it.
    friend bool operator<(const COutPoint& a, const COutPoint& b)
    {
        const int c = a.hash.Compare(b.hash);
        return c < 0 || (c == 0 && a.n < b.n);
    }
    friend bool operator==(const COutPoint& a, const COutPoint& b) { return a.hash == b.hash && a.n == b.n; }
    friend bool operator!=(const COutPoint& a, const COutPoint& b) { return !(a == b); }

    std::string ToString() const;
    /** "hash-n": a key and a part of signed masternode and mixing messages. */
    std::string ToHashIndexString() const;
};

/** An input: the output it spends, the script that unlocks it and its sequence number. */
class CTxIn
{
public:
    static constexpr uint32_t SEQUENCE_FINAL = 0xFFFFFFFF;

    COutPoint prevout;
    CScript scriptSig;
    uint32_t nSequence;
    /** Held in memory only: never serialized, hashed, compared or printed. */
    CScript scriptAux;

    CTxIn() : nSequence(SEQUENCE_FINAL) {}
    explicit CTxIn(const COutPoint& prevoutIn, const CScript& scriptSigIn = CScript(), uint32_t nSequenceIn = SEQUENCE_FINAL)
        : prevout(prevoutIn), scriptSig(scriptSigIn), nSequence(nSequenceIn) {}
    CTxIn(const uint256& hashPrevTx, uint32_t nOut, const CScript& scriptSigIn = CScript(), uint32_t nSequenceIn = SEQUENCE_FINAL)
        : prevout(hashPrevTx, nOut), scriptSig(scriptSigIn), nSequence(nSequenceIn) {}

    SERIALIZE_METHODS(CTxIn, obj) { READWRITE(obj.prevout, obj.scriptSig, obj.nSequence); }

    friend bool operator==(const CTxIn& a, const CTxIn& b)
    {
        return a.prevout == b.prevout && a.scriptSig == b.scriptSig && a.nSequence == b.nSequence;
    }
    friend bool operator!=(const CTxIn& a, const CTxIn& b) { return !(a == b); }

    /** Part of signed masternode messages: the text is fixed byte for byte. */
    std::string ToString() const;
};

/** The reserve bytes every new output starts with. */
const std::vector<unsigned char>& DefaultTxOutReserve();

/** An output: value, locking script, and the fork's unlock height and reserve bytes. */
class CTxOut
{
public:
    static constexpr int NOT_COUNTED_MIXING_ROUNDS = -10;

    CAmount nValue;
    CScript scriptPubKey;
    /** The wallet's count of mixing rounds; memory only. */
    int nMixingRounds;
    int64_t nUnlockedHeight;
    std::vector<unsigned char> vReserve;

    CTxOut() { Reset(); }
    CTxOut(const CAmount& nValueIn, const CScript& scriptPubKeyIn, int64_t nUnlockedHeightIn = 0)
        : nValue(nValueIn), scriptPubKey(scriptPubKeyIn), nMixingRounds(NOT_COUNTED_MIXING_ROUNDS),
          nUnlockedHeight(nUnlockedHeightIn), vReserve(DefaultTxOutReserve()) {}

    void Reset()
    {
        nValue = -1;
        scriptPubKey.Clear();
        nMixingRounds = NOT_COUNTED_MIXING_ROUNDS;
        nUnlockedHeight = 0;
        std::vector<unsigned char>(DefaultTxOutReserve()).swap(vReserve);
    }
    bool IsNull() const { return nValue == -1; }

    /** Writes the output; the two fork fields only when withForkFields is set. */
    template <typename Stream>
    void SerializeFields(Stream& s, bool withForkFields) const
    {
        ::Serialize(s, nValue);
        ::Serialize(s, scriptPubKey);
        if (withForkFields) {
            ::Serialize(s, nUnlockedHeight);
            ::Serialize(s, vReserve);
        }
    }
    /** Reads the output; without the fork fields they take their values of a new output. */
    template <typename Stream>
    void UnserializeFields(Stream& s, bool withForkFields)
    {
        ::Unserialize(s, nValue);
        ::Unserialize(s, scriptPubKey);
        nMixingRounds = NOT_COUNTED_MIXING_ROUNDS;
        if (withForkFields) {
            ::Unserialize(s, nUnlockedHeight);
            ::Unserialize(s, vReserve);
        } else {
            nUnlockedHeight = 0;
            vReserve = DefaultTxOutReserve();
        }
    }

    // An output on its own (as mixing messages carry it) takes the stream's version in place
    // of a transaction version; every protocol version in use carries the fork fields.
    template <typename Stream>
    void Serialize(Stream& s) const
    {
        SerializeFields(s, s.GetVersion() > TX_VERSION_FORK_FIELDS_ABOVE);
    }
    template <typename Stream>
    void Unserialize(Stream& s)
    {
        UnserializeFields(s, s.GetVersion() > TX_VERSION_FORK_FIELDS_ABOVE);
    }

    /** Double SHA-256 of all four stored fields, whatever the holding transaction's version. */
    uint256 GetHash() const;

    friend bool operator==(const CTxOut& a, const CTxOut& b)
    {
        return a.nValue == b.nValue && a.scriptPubKey == b.scriptPubKey && a.nMixingRounds == b.nMixingRounds &&
               a.nUnlockedHeight == b.nUnlockedHeight && a.vReserve == b.vReserve;
    }
    friend bool operator!=(const CTxOut& a, const CTxOut& b) { return !(a == b); }

    std::string ToString() const;

    /** Reserve of at least 31 bytes tagged "vpos" at bytes 4-7: the coinbase of a masternode-produced block. */
    bool IsVposMarked() const;
    /**
     * No application payload in the reserve: shorter than 42 bytes, tagged "vpos", or the
     * coin-transfer-with-remark command 300. The command is handed back whenever it was read.
     */
    bool IsPlainCoinOutput(uint32_t* pCommand = nullptr) const;
};

/** Whether a transaction of this version carries the fork fields of its outputs. */
inline bool TxVersionHasForkFields(int32_t nVersion) { return nVersion > TX_VERSION_FORK_FIELDS_ABOVE; }

/** The one serialized form of both transaction kinds (network, disk and hash alike). */
template <typename Stream, typename Tx>
void SerializeTransaction(const Tx& tx, Stream& s)
{
    ::Serialize(s, tx.nVersion);
    ::Serialize(s, tx.vin);
    const bool withForkFields = TxVersionHasForkFields(tx.nVersion);
    WriteCompactSize(s, tx.vout.size());
    for (const CTxOut& out : tx.vout) out.SerializeFields(s, withForkFields);
    ::Serialize(s, tx.nLockTime);
}

template <typename Stream, typename Tx>
void UnserializeTransaction(Tx& tx, Stream& s)
{
    ::Unserialize(s, tx.nVersion);
    ::Unserialize(s, tx.vin);
    const bool withForkFields = TxVersionHasForkFields(tx.nVersion);
    // Grown in bounded steps, like every vector read: a forged count costs no more memory
    // than the bytes that really arrive.
    tx.vout.clear();
    const size_t total = size_t(ReadCompactSize(s));
    const size_t step = std::max<size_t>(1, MAX_VECTOR_ALLOCATE / sizeof(CTxOut));
    size_t done = 0;
    while (done < total) {
        tx.vout.resize(std::min(total, done + step));
        for (; done < tx.vout.size(); done++) tx.vout[done].UnserializeFields(s, withForkFields);
    }
    ::Unserialize(s, tx.nLockTime);
}

struct CMutableTransaction;

/** A transaction; never changed once built, so its id is computed once. */
class CTransaction
{
    uint256 hash;

public:
    int32_t nVersion;
    std::vector<CTxIn> vin;
    std::vector<CTxOut> vout;
    uint32_t nLockTime;

    /** Version 103, no inputs or outputs, and the all-zero hash (not the id of that
     *  transaction). */
    CTransaction();
    explicit CTransaction(const CMutableTransaction& tx);
    CTransaction(const CTransaction&) = default;
    CTransaction(CTransaction&&) = default;
    CTransaction& operator=(const CTransaction&) = default;
    CTransaction& operator=(CTransaction&&) = default;

    template <typename Stream>
    void Serialize(Stream& s) const
    {
        SerializeTransaction(*this, s);
    }
    template <typename Stream>
    void Unserialize(Stream& s)
    {
        UnserializeTransaction(*this, s);
        RecomputeHash();
    }

    const uint256& GetHash() const { return hash; }
    void RecomputeHash();

    bool IsCoinbaseTx() const { return vin.size() == 1 && vin[0].prevout.IsNull(); }

    /** Sum of the coin outputs (fAsset false) or of the asset outputs (fAsset true); throws
     *  std::runtime_error when a value or the running sum leaves the valid range. */
    CAmount GetValueOut(bool fAsset = false) const;

    /** Size less the fixed part and up to 110 script bytes of each input: what the priority
     *  of the memory pool divides by. 0 takes the serialized size. */
    unsigned int ModifiedSize(unsigned int nTxSize = 0) const;
    double PriorityFromInputs(double dPriorityInputs, unsigned int nTxSize = 0) const;
    unsigned int SerializedSize() const;

    std::string ToString() const;

    friend bool operator==(const CTransaction& a, const CTransaction& b) { return a.hash == b.hash; }
    friend bool operator!=(const CTransaction& a, const CTransaction& b) { return a.hash != b.hash; }
};

/** The transaction under construction: fields freely changeable, nothing cached. */
struct CMutableTransaction {
    int32_t nVersion;
    std::vector<CTxIn> vin;
    std::vector<CTxOut> vout;
    uint32_t nLockTime;

    CMutableTransaction();
    explicit CMutableTransaction(const CTransaction& tx);

    template <typename Stream>
    void Serialize(Stream& s) const
    {
        SerializeTransaction(*this, s);
    }
    template <typename Stream>
    void Unserialize(Stream& s)
    {
        UnserializeTransaction(*this, s);
    }

    /** The id of the current fields, computed on every call. */
    uint256 ComputeHash() const;

    std::string ToString() const;
};

/** An output whose reserve bytes carry an asset command (issue, add issue, transfer, destroy,
 *  change, put candy, get candy), outside the coinbase of the masternode block producer. */
bool IsAssetTxOut(const CTxOut& out);
/** An output whose reserve bytes carry an application command (100..103), outside a "vpos" coinbase. */
bool IsAppTxOut(const CTxOut& out, uint32_t* command = nullptr);

#endif // VESK_PRIMITIVES_TRANSACTION_H
