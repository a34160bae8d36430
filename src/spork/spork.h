#ifndef VESK_SPORK_SPORK_H
#define VESK_SPORK_SPORK_H

// Sporks: network-wide switches and settings that the holder of the network's spork key
// changes at run time with signed "spork" messages. Every node keeps the newest valid
// message of each id, relays it and answers the spork's value from it.

#include <key/key.h>
#include <primitives/serialize.h>
#include <primitives/uint256.h>
#include <util/sync.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

class CConnman;
class CDataStream;
class CNode;

static constexpr int SPORK_2_ZAPLOCK_ENABLED = 10001;
static constexpr int SPORK_3_ZAPLOCK_BLOCK_FILTERING = 10002;
static constexpr int SPORK_5_ZAPLOCK_MAX_VALUE = 10004;
// SPORK_6_VPOS_ENABLED (10005) lives with the VPOS loop state (node/vposstate.h).
static constexpr int SPORK_8_MASTERNODE_PAYMENT_ENFORCEMENT = 10007;
static constexpr int SPORK_9_SUPERBLOCKS_ENABLED = 10008;
static constexpr int SPORK_10_MASTERNODE_PAY_UPDATED_NODES = 10009;
static constexpr int SPORK_12_RECONSIDER_BLOCKS = 10011;
static constexpr int SPORK_13_OLD_SUPERBLOCK_FLAG = 10012;
static constexpr int SPORK_14_REQUIRE_VIGILOR_FLAG = 10013;
static constexpr int SPORK_101_DEV_TYPE_MAX_VALUE = 10100;
static constexpr int SPORK_102_SET_TYPE_MAX_VALUE = 10101;
static constexpr int SPORK_103_AUTH_CMD_MAX_VALUE = 10102;
static constexpr int SPORK_104_APP_TX_TYPE_MAX_VALUE = 10103;
static constexpr int SPORK_105_TX_CLASS_MAX_VALUE = 10104;

/** 2099-01-01 00:00:00 UTC: a time spork holding it stays off. */
static constexpr int64_t SPORK_OFF_TIME = 4070908800LL;
/** Spork messages are announced only to peers of at least this protocol version. */
static constexpr int MIN_SPORK_PROTO_VERSION = 70210;
static constexpr int64_t MIN_RECONSIDER_INTERVAL = 600;
/**
 * The reconsider spork lets the key holder rewind this many blocks at most, once per
 * MIN_RECONSIDER_INTERVAL: a deliberate power of the spork key, bounded here.
 */
static constexpr int MAX_RECONSIDER_BLOCKS = 576;

class CSporkMessage
{
public:
    std::vector<unsigned char> vchSig;
    int32_t nSporkID = 0;
    int64_t nValue = 0;
    int64_t nSigTime = 0;

    CSporkMessage() = default;
    CSporkMessage(int32_t nSporkIDIn, int64_t nValueIn, int64_t nSigTimeIn)
        : nSporkID(nSporkIDIn), nValue(nValueIn), nSigTime(nSigTimeIn)
    {
    }

    SERIALIZE_METHODS(CSporkMessage, obj) { READWRITE(obj.nSporkID, obj.nValue, obj.nSigTime, obj.vchSig); }

    /** Double SHA-256 of id, value and time; the signature is not covered. */
    uint256 GetHash() const;
    /** The decimal texts of id, value and time run together. */
    std::string GetSignedText() const;

    /** Signs with the key and checks the new signature against the key's own public key. */
    bool Sign(const CKey& key);
    /** The same with a private-key text of the selected network; the text is never logged. */
    bool Sign(const std::string& strKey);
    /** Against the spork public key of the selected network. */
    bool CheckSignature() const;
    void Relay(CConnman& connman) const;
};

/** Guards the manager's map and mapSporksByHash together. */
extern Mutex cs_sporks;
/** Every message this node accepted or signed, under its hash; nothing is ever removed. */
extern std::map<uint256, CSporkMessage> mapSporksByHash GUARDED_BY(cs_sporks);

class CSporkManager
{
public:
    int64_t GetSporkValue(int nSporkID) const EXCLUDES(cs_sporks);
    bool IsSporkActive(int nSporkID) const EXCLUDES(cs_sporks);
    static std::string GetSporkNameByID(int nSporkID);
    static int GetSporkIDByName(const std::string& strName);

    /** Takes the key when it belongs to the network's spork key; false otherwise. */
    bool SetPrivKey(const std::string& strKey) EXCLUDES(cs_sporks);
    /** The same for a key already decoded, which is what start-up hands over. */
    bool SetPrivKey(const CKey& key) EXCLUDES(cs_sporks);
    bool SignAndRelaySpork(int nSporkID, int64_t nValue, CConnman& connman) EXCLUDES(cs_sporks);

    /**
     * The VPOS spork's value must hold a height and, as its last digit, an official
     * masternode count between 1 and the number of official masternodes. Every other id, and
     * the off value, passes. A value whose parts are no 32-bit numbers fails with
     * fMalformed set.
     */
    static bool CheckVposSporkValue(int nSporkID, int64_t nValue, std::string& strError, bool* pfMalformed = nullptr);
    void SelectMasterNodeForSpork(int nSporkID, int64_t nValue) EXCLUDES(cs_sporks);
    void ExecuteSpork(int nSporkID, int nValue);

    /** The P2P entry for "spork" and "getsporks"; other commands are ignored. */
    void ProcessSpork(CNode* pfrom, const std::string& strCommand, CDataStream& vRecv, CConnman& connman)
        EXCLUDES(cs_sporks);

    /** The stored message of a hash, for answering a data request of inventory type 6. */
    bool GetSporkByHash(const uint256& hash, CSporkMessage& sporkRet) const EXCLUDES(cs_sporks);
    bool HasSpork(const uint256& hash) const EXCLUDES(cs_sporks);

    /** "-litemode": neither store nor answer sporks. */
    void SetLiteMode(bool fLite) { fLiteMode = fLite; }
    /** The rewind of the reconsider spork; tests replace it. */
    void SetReprocessFunction(std::function<void(int)> reprocess);
    /** Both maps and the key emptied, the reconsider time back to 0 (tests). */
    void Clear() EXCLUDES(cs_sporks);

private:
    /** Stores a message unless one at least as new is there already; true when stored. */
    bool StoreIfNewer(const CSporkMessage& spork) EXCLUDES(cs_sporks);

    CKey signerKey GUARDED_BY(cs_sporks);
    std::map<int32_t, CSporkMessage> mapSporksById GUARDED_BY(cs_sporks);
    std::atomic<bool> fLiteMode{false};
    Mutex cs_reconsider;
    int64_t nLastReconsiderTime GUARDED_BY(cs_reconsider) = 0;
    std::function<void(int)> reprocessBlocks GUARDED_BY(cs_reconsider);
};

extern CSporkManager g_sporkManager;

/**
 * Start-up: decodes "-sporkkey" into the manager's key and wipes the option's text; false
 * when the key is not the network's spork key. Warns when the configuration file is
 * readable by others. Nothing to do, and true, without the option.
 */
bool InitSporkSigner();
/** Hands the spork values to the chain-state and application checks. */
void InstallSporkLookups();

/** Inventory lookup for the data-request side: false when the hash is unknown. */
bool GetSporkMessageByHash(const uint256& hash, CSporkMessage& sporkRet);

#endif // VESK_SPORK_SPORK_H
