#ifndef VESK_QUELMIX_QUELMIX_H
#define VESK_QUELMIX_QUELMIX_H

// Coin mixing definitions shared by the masternode side and the user side: the standard
// denominations, the collateral rule, the records that travel between users, masternodes and
// the network, the store of signed mixing transactions and the common session state.

#include <key/pubkey.h>
#include <net/netaddress.h>
#include <primitives/amount.h>
#include <primitives/serialize.h>
#include <primitives/streams.h>
#include <primitives/transaction.h>
#include <primitives/uint256.h>
#include <util/sync.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

class CBlock;
class CConnman;

static constexpr CAmount MIXING_COLLATERAL = 100000;
static constexpr size_t MIXING_ENTRY_MAX_SIZE = 9;
static constexpr int64_t MIXING_QUEUE_TIMEOUT = 30;
static constexpr int64_t MIXING_SIGNING_TIMEOUT = 15;
static constexpr int MIXING_MIN_PEER_PROTO = 70210;
static constexpr int MIXING_BROADCAST_EXPIRY_BLOCKS = 24;
// What a masternode adds to a mixing transaction's standing in the pool while it spreads.
static constexpr double MIXING_PRIORITY_DELTA = 1000.0;
static constexpr CAmount MIXING_FEE_DELTA = 10000000;

enum PoolSessionState : int32_t {
    POOL_STATE_IDLE = 0,
    POOL_STATE_QUEUE = 1,
    POOL_STATE_ACCEPTING_ENTRIES = 2,
    POOL_STATE_SIGNING = 3,
    POOL_STATE_ERROR = 4,
    POOL_STATE_SUCCESS = 5,
};

enum PoolStatusUpdate : int32_t {
    STATUS_REJECTED = 0,
    STATUS_ACCEPTED = 1,
};

enum PoolMessage : int32_t {
    ERR_ALREADY_HAVE = 0,
    ERR_DENOM = 1,
    ERR_ENTRIES_FULL = 2,
    ERR_EXISTING_TX = 3,
    ERR_FEES = 4,
    ERR_INVALID_COLLATERAL = 5,
    ERR_INVALID_INPUT = 6,
    ERR_INVALID_SCRIPT = 7,
    ERR_INVALID_TX = 8,
    ERR_MAXIMUM = 9,
    ERR_MN_LIST = 10,
    ERR_MODE = 11,
    ERR_NON_STANDARD_PUBKEY = 12,
    ERR_NOT_A_MN = 13,
    ERR_QUEUE_FULL = 14,
    ERR_RECENT = 15,
    ERR_SESSION = 16,
    ERR_MISSING_TX = 17,
    ERR_VERSION = 18,
    MSG_NOERR = 19,
    MSG_SUCCESS = 20,
    MSG_ENTRIES_ADDED = 21,
};

/** An input of a mixing entry; fSigned (memory only) once the masternode holds a valid signature for it. */
class CMixingTxIn : public CTxIn
{
public:
    bool fSigned = false;

    CMixingTxIn() = default;
    explicit CMixingTxIn(const CTxIn& in) : CTxIn(in) {}
};

/** An output of a mixing entry; on the wire a plain output. */
class CMixingTxOut : public CTxOut
{
public:
    CMixingTxOut() = default;
    explicit CMixingTxOut(const CTxOut& out) : CTxOut(out) {}
};

/** One participant's inputs, outputs and collateral ("mxi"). */
class CMurmSendEntry
{
public:
    std::vector<CMixingTxIn> vecTxMXIn;
    std::vector<CMixingTxOut> vecTxMXOut;
    CTransaction txCollateral;
    /** The participant's connection, set by the receiving masternode; not sent. */
    CNetworkEndpoint addr;

    CMurmSendEntry() = default;
    CMurmSendEntry(const std::vector<CTxIn>& vecTxIn, const std::vector<CTxOut>& vecTxOut, const CTransaction& txCollateral);

    /** Signs the first unsigned input with the given outpoint and sequence; false when none takes it. */
    bool SetInputSignature(const CTxIn& txin);

    template <typename Stream>
    void Serialize(Stream& s) const
    {
        WriteCompactSize(s, vecTxMXIn.size());
        for (const CMixingTxIn& in : vecTxMXIn) ::Serialize(s, static_cast<const CTxIn&>(in));
        ::Serialize(s, txCollateral);
        WriteCompactSize(s, vecTxMXOut.size());
        for (const CMixingTxOut& out : vecTxMXOut) ::Serialize(s, static_cast<const CTxOut&>(out));
    }
    template <typename Stream>
    void Unserialize(Stream& s)
    {
        std::vector<CTxIn> ins;
        std::vector<CTxOut> outs;
        ::Unserialize(s, ins);
        ::Unserialize(s, txCollateral);
        ::Unserialize(s, outs);
        vecTxMXIn.clear();
        for (const CTxIn& in : ins) vecTxMXIn.emplace_back(in);
        vecTxMXOut.clear();
        for (const CTxOut& out : outs) vecTxMXOut.emplace_back(out);
    }
};

/** A masternode's announcement of a mixing session ("mxq"). */
class CMurmsendQueue
{
public:
    int32_t nDenom = 0;
    CTxIn vin;
    int64_t nTime = 0;
    bool fReady = false;
    std::vector<unsigned char> vchSig;
    /** The mixing client already tried this queue; memory only. */
    bool fTried = false;

    CMurmsendQueue();
    CMurmsendQueue(int32_t nDenom, const COutPoint& outpoint, int64_t nTime, bool fReady);

    SERIALIZE_METHODS(CMurmsendQueue, obj) { READWRITE(obj.nDenom, obj.vin, obj.nTime, obj.fReady, obj.vchSig); }

    std::string SignedText() const;
    bool Sign();
    bool CheckSignature(const CPubKey& pubKeyMasternode) const;
    bool RelayToPeers(CConnman& connman) const;
    bool HasExpired() const;
    std::string ToString() const;

    friend bool operator==(const CMurmsendQueue& a, const CMurmsendQueue& b)
    {
        return a.nDenom == b.nDenom && a.vin.prevout == b.vin.prevout && a.nTime == b.nTime && a.fReady == b.fReady;
    }
};

/** A finished mixing transaction vouched for by the masternode that made it ("mxtx"). */
class CMurmsendBroadcastTx
{
public:
    /** Height of the block holding the transaction, -1 while unconfirmed; memory only. */
    int32_t nIncludedHeight = -1;
    /** First height at which the store was cleaned up with this record unconfirmed; memory only. */
    int32_t nFirstCheckedHeight = -1;
    CTransaction tx;
    CTxIn vin;
    std::vector<unsigned char> vchSig;
    int64_t sigTime = 0;

    CMurmsendBroadcastTx();
    CMurmsendBroadcastTx(const CTransaction& tx, const COutPoint& outpoint, int64_t sigTime);

    SERIALIZE_METHODS(CMurmsendBroadcastTx, obj) { READWRITE(obj.tx, obj.vin, obj.vchSig, obj.sigTime); }

    /** Known: its transaction is not the default one. */
    bool IsKnown() const;
    std::string SignedText() const;
    bool Sign();
    bool CheckSignature(const CPubKey& pubKeyMasternode) const;
    bool HasExpired(int nHeight) const;
};

/** Process-wide mixing definitions; no object. */
class CQuelmix
{
public:
    static void InitDenominations();
    static const std::vector<CAmount>& GetStandardDenominations();

    static std::string DenominationsToText(int32_t nDenom);
    static bool DenominationBitsToIndexes(int32_t nDenom, std::vector<int>& vecIndexes);
    static int32_t OutputsToDenominationBits(const std::vector<CTxOut>& vecTxOut, bool fRandomPick);
    static int32_t OutputsToDenominationBits(const std::vector<CMixingTxOut>& vecTxOut);
    static int32_t AmountsToDenominationBits(const std::vector<CAmount>& vecAmount);

    static bool IsCollateralValid(const CTransaction& txCollateral);
    static std::string MessageTextForCode(int32_t nMessageID);

    static void AddBroadcastTx(const CMurmsendBroadcastTx& mxtx);
    static CMurmsendBroadcastTx FindBroadcastTx(const uint256& hash);
    static size_t BroadcastTxCount();
    /** Drops the records expired at the height, and those left unconfirmed that long. */
    static void CheckMXTXes(int nHeight);
    /** Forgets every record (tests and a fresh start). */
    static void ClearBroadcastTxes();
    static void SyncTransaction(const CTransaction& tx, const CBlock* pblock);
};

/** -litemode as start-up read it: a node in lite mode serves no mixing and runs no mixing upkeep. */
void SetQuelmixLiteMode(bool fLite);
bool IsQuelmixLiteMode();

/** The session state that the mixing server and the mixing client both carry. */
class CQuelmixSessionBase
{
public:
    std::vector<CMurmsendQueue> vecQueue;
    std::vector<CMurmSendEntry> vecSessionEntries;
    PoolSessionState nState = POOL_STATE_IDLE;
    int64_t nLastStepTimeMs = 0;
    int32_t nSessionID = 0;
    CMutableTransaction finalMutableTransaction;
    int32_t nSessionDenom = 0;

    CQuelmixSessionBase() { ResetSessionBase(); }
    virtual ~CQuelmixSessionBase() = default;

    std::string StateName() const { return StateNameOf(nState); }
    static std::string StateNameOf(int32_t nState);

protected:
    void ResetSessionBase();
};

/**
 * Mixing broadcast ("mxtx") checks before the memory pool sees the transaction: true when it
 * may go on to the pool; fSkip set when it is known already or its masternode may not send it
 * (true, nothing more to do); false for a failed check.
 */
bool CheckIncomingMixingBroadcast(const CMurmsendBroadcastTx& mxtx, bool& fSkip);
/** After the pool took the broadcast's transaction. */
void StoreAcceptedMixingBroadcast(const CMurmsendBroadcastTx& mxtx, int nPeerId);
/** The stored record of a relayed transaction, written in its place; false when none. */
bool WriteMixingBroadcast(const uint256& hash, CDataStream& stream);
/**
 * The peer logic's entry for a received "mxtx" whose transaction it has read: reads the rest
 * of the record, runs the checks above and hands back the step that stores it once pooled.
 */
bool ReadIncomingMixingBroadcast(const CTransaction& tx, CDataStream& vRecv, bool& fSkip,
                                 std::function<void(int nPeerId)>& onAccepted);

#endif // VESK_QUELMIX_QUELMIX_H
