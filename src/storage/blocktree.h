#ifndef VESK_STORAGE_BLOCKTREE_H
#define VESK_STORAGE_BLOCKTREE_H

#include <primitives/amount.h>
#include <primitives/script.h>
#include <primitives/serialize.h>
#include <primitives/transaction.h>
#include <primitives/uint256.h>
#include <storage/blockrecords.h>
#include <storage/coins.h>
#include <storage/dbwrapper.h>
#include <storage/forkrecords.h>

#include <atomic>
#include <limits>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <boost/filesystem/path.hpp>

// ---- Block-tree database records --------------------------------------------------------

/** Where a transaction is stored: block file, the block's offset in it, the transaction's offset in the block. */
struct CTxDiskPosition {
    int32_t nFile = 0;
    uint32_t nBlockPos = 0;
    uint32_t nTxOffset = 0;

    CTxDiskPosition() = default;
    CTxDiskPosition(int32_t file, uint32_t blockPos, uint32_t txOffset) : nFile(file), nBlockPos(blockPos), nTxOffset(txOffset) {}

    SERIALIZE_METHODS(CTxDiskPosition, obj) { READWRITE(VARINT(obj.nFile), VARINT(obj.nBlockPos), VARINT(obj.nTxOffset)); }
};

/** Key body of "putcandy": the candy with its amount and expiry (78 bytes). */
struct CPutCandy_IndexKey {
    uint256 assetId;
    COutPoint out;
    int64_t nAmount = 0;
    uint16_t nExpired = 0;

    CPutCandy_IndexKey() = default;
    CPutCandy_IndexKey(const uint256& assetIdIn, const COutPoint& outIn, int64_t amount, uint16_t expired)
        : assetId(assetIdIn), out(outIn), nAmount(amount), nExpired(expired) {}

    SERIALIZE_METHODS(CPutCandy_IndexKey, obj) { READWRITE(obj.assetId, obj.out, obj.nAmount, obj.nExpired); }
    friend bool operator<(const CPutCandy_IndexKey& a, const CPutCandy_IndexKey& b)
    {
        if (a.assetId != b.assetId) return a.assetId < b.assetId;
        if (a.out != b.out) return a.out < b.out;
        if (a.nAmount != b.nAmount) return a.nAmount < b.nAmount;
        return a.nExpired < b.nExpired;
    }
};

/** Claims accepted so far within one block (or one pool check), per candy. */
typedef std::map<CPutCandy_IndexKey, CAmount> CandyClaimMap;

/** Value of "putcandy" (40 bytes): the block that holds the offer and the transaction's place in it. */
struct CPutCandy_IndexValue {
    int32_t nHeight = 0;
    uint256 blockHash;
    int32_t nTxIndex = 0;

    CPutCandy_IndexValue() = default;
    CPutCandy_IndexValue(int32_t height, const uint256& hash, int32_t txIndex) : nHeight(height), blockHash(hash), nTxIndex(txIndex) {}

    SERIALIZE_METHODS(CPutCandy_IndexValue, obj) { READWRITE(obj.nHeight, obj.blockHash, obj.nTxIndex); }
};

/** Value of "getcandy" (48 bytes): what was claimed and where the claim is. */
struct CGetCandy_IndexValue {
    int64_t nAmount = 0;
    int32_t nHeight = 0;
    uint256 blockHash;
    int32_t nTxIndex = 0;

    CGetCandy_IndexValue() = default;
    CGetCandy_IndexValue(int64_t amount, int32_t height, const uint256& hash, int32_t txIndex)
        : nAmount(amount), nHeight(height), blockHash(hash), nTxIndex(txIndex) {}

    SERIALIZE_METHODS(CGetCandy_IndexValue, obj) { READWRITE(obj.nAmount, obj.nHeight, obj.blockHash, obj.nTxIndex); }
};

/** Value of "masternode_payee" (16 bytes, stored count first). */
struct CMasternodePayee_IndexValue {
    int32_t nHeight = 0;
    int64_t blockTime = 0;
    int32_t nPayeeTimes = 0;

    CMasternodePayee_IndexValue() = default;
    CMasternodePayee_IndexValue(int32_t height, int64_t time, int32_t times) : nHeight(height), blockTime(time), nPayeeTimes(times) {}

    SERIALIZE_METHODS(CMasternodePayee_IndexValue, obj) { READWRITE(obj.nPayeeTimes, obj.nHeight, obj.blockTime); }
};

/** Key body of the address-unspent index (after 'u'): 57 bytes. */
struct CAddressUnspentEntryKey {
    uint32_t type = 0;
    blob160 hashBytes;
    uint256 txhash;
    size_t index = 0;

    CAddressUnspentEntryKey() = default;
    CAddressUnspentEntryKey(uint32_t typeIn, const blob160& hashIn, const uint256& txid, size_t indexIn)
        : type(typeIn), hashBytes(hashIn), txhash(txid), index(indexIn) {}

    template <typename Stream>
    void Serialize(Stream& s) const
    {
        ::Serialize(s, uint8_t(type));
        ::Serialize(s, hashBytes);
        ::Serialize(s, txhash);
        ::Serialize(s, uint32_t(index));
    }
    template <typename Stream>
    void Unserialize(Stream& s)
    {
        type = SerReadLE<uint8_t>(s);
        ::Unserialize(s, hashBytes);
        ::Unserialize(s, txhash);
        index = SerReadLE<uint32_t>(s);
    }
};

/** Value of the address-unspent index; an amount of -1 stands for removal. */
struct CAddressUnspentEntryValue {
    CAmount amount = -1;
    CScript script;
    int32_t blockHeight = 0;

    CAddressUnspentEntryValue() = default;
    CAddressUnspentEntryValue(CAmount amountIn, const CScript& scriptIn, int32_t height)
        : amount(amountIn), script(scriptIn), blockHeight(height) {}

    bool IsNull() const { return amount == -1; }
    SERIALIZE_METHODS(CAddressUnspentEntryValue, obj) { READWRITE(obj.amount, obj.script, obj.blockHeight); }
};

/** Key body of the spent index (after 'p'): the spent output. */
struct CSpentOutputKey {
    uint256 txid;
    uint32_t outputIndex = 0;

    CSpentOutputKey() = default;
    CSpentOutputKey(const uint256& txidIn, uint32_t indexIn) : txid(txidIn), outputIndex(indexIn) {}

    SERIALIZE_METHODS(CSpentOutputKey, obj) { READWRITE(obj.txid, obj.outputIndex); }
};

/** Value of the spent index (72 bytes); a null spending txid stands for removal. */
struct CSpentOutputValue {
    uint256 txid;
    int32_t inputIndex = 0;
    int32_t blockHeight = 0;
    CAmount amount = 0;
    int32_t addressType = 0;
    blob160 addressHash;

    CSpentOutputValue() = default;
    CSpentOutputValue(const uint256& txidIn, int32_t input, int32_t height, CAmount amountIn, int32_t type, const blob160& hash)
        : txid(txidIn), inputIndex(input), blockHeight(height), amount(amountIn), addressType(type), addressHash(hash) {}

    bool IsNull() const { return txid.IsNull(); }
    SERIALIZE_METHODS(CSpentOutputValue, obj)
    {
        READWRITE(obj.txid, obj.inputIndex, obj.blockHeight, obj.amount, obj.addressType, obj.addressHash);
    }
};

/** Key body of the timestamp index (after 's'): time big-endian, so keys sort by time. */
struct CBlockTimestampKey {
    uint32_t timestamp = 0;
    uint256 blockHash;

    CBlockTimestampKey() = default;
    CBlockTimestampKey(uint32_t time, const uint256& hash) : timestamp(time), blockHash(hash) {}

    template <typename Stream>
    void Serialize(Stream& s) const
    {
        SerWriteBE32(s, timestamp);
        ::Serialize(s, blockHash);
    }
    template <typename Stream>
    void Unserialize(Stream& s)
    {
        timestamp = SerReadBE32(s);
        ::Unserialize(s, blockHash);
    }
};

// The key prefixes of the application layer: a text, so that its keys (first byte the text's
// length, below 0x20) never interleave with the letter keys of the core records.
extern const std::string DB_AUTH_INDEX;                   // "auth"
extern const std::string DB_APPTX_INDEX;                  // "apptx"
extern const std::string DB_ASSETTX_INDEX;                // "assettx"
extern const std::string DB_PUTCANDY_INDEX;               // "putcandy"
extern const std::string DB_GETCANDY_INDEX;               // "getcandy"
extern const std::string DB_CANDYHEIGHT_INDEX;            // "candyheight"
extern const std::string DB_APPID_APPINFO_INDEX;          // "appid_appinfo"
extern const std::string DB_APPNAME_APPID_INDEX;          // "appname_appid"
extern const std::string DB_GETCANDYCOUNT_INDEX;          // "getcandycount"
extern const std::string DB_MASTERNODE_PAYEE_INDEX;       // "masternode_payee"
extern const std::string DB_ASSETID_ASSETINFO_INDEX;      // "assetid_assetinfo"
extern const std::string DB_ASSETNAME_ASSETID_INDEX;      // "assetname_assetid"
extern const std::string DB_SHORTNAME_ASSETID_INDEX;      // "shortname_assetid"
extern const std::string DB_CANDYHEIGHT_TOTALAMOUNT_INDEX; // "candyheight_totalamount"
extern const std::string DB_ADDISSUEAMOUNT_INDEX;         // "addissueamount"
extern const std::string DB_LOCALSTARTSAVEPAYEE_HEIGHT;   // "localstartsavepayee_height"
extern const std::string DB_CANDYCHANGES_INDEX;           // "candychanges"


/**
 * What a connected block changed in the block-tree database beyond what its block and undo
 * record can rebuild: the keys it wrote, and the values it replaced in the records that later
 * blocks change too (permissions, claimed candy totals, the payee record, the local payee start
 * height). Restoring the replaced values instead of subtracting makes taking a block back exact
 * however far its writes got, and the record's presence tells that the block's writes are in.
 * Stored under "blockjournal" + height (big-endian) + block hash, so leftovers of blocks above
 * a height are found in one seek.
 */
struct CBlockIndexJournal {
    /** A record as it stood before the block: absent, or its value. */
    template <typename V>
    struct Prior {
        bool fPresent = false;
        V value{};
        SERIALIZE_METHODS(Prior, obj) { READWRITE(obj.fPresent, obj.value); }
    };

    std::vector<uint256> vTxPositions;
    bool fTimestamp = false;
    uint32_t nTimestamp = 0;
    std::vector<uint256> vAppInfo;
    std::vector<std::string> vAppNames;
    std::vector<CAppTx_IndexKey> vAppTx;
    std::vector<uint256> vAssetInfo;
    std::vector<std::string> vShortNames;
    std::vector<std::string> vAssetNames;
    std::vector<CPutCandy_IndexKey> vPutCandy;
    std::vector<CGetCandy_IndexKey> vGetCandy;
    std::vector<CAssetTx_IndexKey> vAssetTx;
    /** Permission entries in the order written, each with the value it replaced (0: none). */
    std::vector<std::pair<CAuth_IndexKey, int32_t>> vAuthPrior;
    std::vector<std::pair<CGetCandyCount_IndexKey, Prior<int64_t>>> vCandyCountPrior;
    std::string strPayee;
    Prior<CMasternodePayee_IndexValue> payeePrior;
    bool fLocalPayeeStart = false;
    Prior<int32_t> localPayeeStartPrior;

    bool IsEmpty() const
    {
        return vTxPositions.empty() && !fTimestamp && vAppInfo.empty() && vAppNames.empty() && vAppTx.empty() &&
               vAssetInfo.empty() && vShortNames.empty() && vAssetNames.empty() && vPutCandy.empty() && vGetCandy.empty() &&
               vAssetTx.empty() && vAuthPrior.empty() && vCandyCountPrior.empty() && strPayee.empty() && !fLocalPayeeStart;
    }

    SERIALIZE_METHODS(CBlockIndexJournal, obj)
    {
        READWRITE(obj.vTxPositions, obj.fTimestamp, obj.nTimestamp, obj.vAppInfo, obj.vAppNames, obj.vAppTx, obj.vAssetInfo,
                  obj.vShortNames, obj.vAssetNames, obj.vPutCandy, obj.vGetCandy, obj.vAssetTx, obj.vAuthPrior,
                  obj.vCandyCountPrior, obj.strPayee, obj.payeePrior, obj.fLocalPayeeStart, obj.localPayeeStartPrior);
    }
};

/** Key body of "blockjournal": height big-endian, then the block hash. */
struct CBlockJournalKey {
    int32_t nHeight = 0;
    uint256 blockHash;

    CBlockJournalKey() = default;
    CBlockJournalKey(int32_t height, const uint256& hash) : nHeight(height), blockHash(hash) {}

    template <typename Stream>
    void Serialize(Stream& s) const
    {
        SerWriteBE32(s, uint32_t(nHeight));
        ::Serialize(s, blockHash);
    }
    template <typename Stream>
    void Unserialize(Stream& s)
    {
        nHeight = int32_t(SerReadBE32(s));
        ::Unserialize(s, blockHash);
    }
};
extern const std::string DB_BLOCKJOURNAL;                 // "blockjournal"

/** Names are matched without regard to case, with ASCII rules whatever the process locale. */
std::string LowerCaseNameKey(const std::string& name);

// Filters of the asset-transaction scans.
static constexpr uint8_t ASSET_TX_FILTER_ALL = 1;
static constexpr uint8_t ASSET_TX_FILTER_ALL_BUT_3 = 2;

/**
 * The block-tree database ("blocks/index"): the block index, block-file statistics, flags, and
 * every index of the node. Values are stored without obfuscation. No lock of its own: callers
 * hold the chain-state lock. Readers of the fork indexes hide entries recorded above the
 * active tip's height (g_nChainHeight).
 *
 * Readers that fill a caller's container return whether this call found anything, whatever
 * the container held before. A record that is there but does not decode is damage, not
 * absence: the reader logs its "ERROR: " line and throws dbwrapper_error.
 */
class CBlockIndexDB : public CDBWrapper
{
public:
    explicit CBlockIndexDB(size_t nCacheSize, bool fMemory = false, bool fWipe = false);
    CBlockIndexDB(const boost::filesystem::path& path, size_t nCacheSize, bool fMemory, bool fWipe);

    CBlockIndexDB(const CBlockIndexDB&) = delete;
    CBlockIndexDB& operator=(const CBlockIndexDB&) = delete;

    // Core records.
    [[nodiscard]] bool SetReindexFlag(bool fReindexing);
    [[nodiscard]] bool GetReindexFlag(bool& fReindexing) const;
    [[nodiscard]] bool ReadLastFileNumber(int& nFile) const;
    [[nodiscard]] bool ReadFileInfo(int nFile, CBlockFileInfo& info) const;
    /** File infos, the last file number and the entries in one batch, written with sync
     * unless fSync is false (then only the system has it: a killed process does not lose it). */
    [[nodiscard]] bool WriteIndexBatch(const std::vector<std::pair<int, const CBlockFileInfo*>>& fileInfo, int nLastFile,
                                       const std::vector<const CBlockIndex*>& blockInfo, bool fSync = true);
    [[nodiscard]] bool ReadNamedFlag(const std::string& name, bool& fValue) const;
    [[nodiscard]] bool WriteNamedFlag(const std::string& name, bool fValue, bool fSync = false);
    [[nodiscard]] bool ReadTxPosition(const uint256& txid, CTxDiskPosition& pos) const;
    [[nodiscard]] bool WriteTxPositions(const std::vector<std::pair<uint256, CTxDiskPosition>>& list);
    /**
     * Loads every block index record, creating each entry and its parent through
     * insertBlockIndex (the block index's find-or-add, called with its lock held), and checks
     * proof of work below the VPOS start height. The fork's first block is recognised by
     * rebuilding it on its parent with the given payee script.
     */
    [[nodiscard]] bool LoadBlockIndexGuts(const std::function<CBlockIndex*(const uint256&)>& insertBlockIndex,
                                          const CScript& forkPayeeScript);

    // Names, records, transactions and permissions of assets and applications.
    [[nodiscard]] bool WriteAssetNameIndex(const std::vector<std::pair<std::string, CNameIndexValue>>& list);
    [[nodiscard]] bool EraseAssetNameIndex(const std::vector<std::pair<std::string, CNameIndexValue>>& list);
    [[nodiscard]] bool ReadAssetNameIndex(const std::string& name, CNameIndexValue& value) const;
    [[nodiscard]] bool WriteShortNameIndex(const std::vector<std::pair<std::string, CNameIndexValue>>& list);
    [[nodiscard]] bool EraseShortNameIndex(const std::vector<std::pair<std::string, CNameIndexValue>>& list);
    [[nodiscard]] bool ReadShortNameIndex(const std::string& name, CNameIndexValue& value) const;
    [[nodiscard]] bool WriteAppNameIndex(const std::vector<std::pair<std::string, CNameIndexValue>>& list);
    [[nodiscard]] bool EraseAppNameIndex(const std::vector<std::pair<std::string, CNameIndexValue>>& list);
    [[nodiscard]] bool ReadAppNameIndex(const std::string& name, CNameIndexValue& value) const;

    [[nodiscard]] bool WriteAssetInfoIndex(const std::vector<std::pair<uint256, CAssetId_AssetInfo_IndexValue>>& list);
    [[nodiscard]] bool EraseAssetInfoIndex(const std::vector<std::pair<uint256, CAssetId_AssetInfo_IndexValue>>& list);
    [[nodiscard]] bool ReadAssetInfoIndex(const uint256& assetId, CAssetId_AssetInfo_IndexValue& value) const;
    [[nodiscard]] bool ReadAssetIdList(std::vector<uint256>& ids) const;
    [[nodiscard]] bool WriteAppInfoIndex(const std::vector<std::pair<uint256, CAppId_AppInfo_IndexValue>>& list);
    [[nodiscard]] bool EraseAppInfoIndex(const std::vector<std::pair<uint256, CAppId_AppInfo_IndexValue>>& list);
    [[nodiscard]] bool ReadAppInfoIndex(const uint256& appId, CAppId_AppInfo_IndexValue& value) const;
    [[nodiscard]] bool ReadAppIdList(std::vector<uint256>& ids) const;

    [[nodiscard]] bool WriteAssetTxIndex(const std::vector<std::pair<CAssetTx_IndexKey, int>>& list);
    [[nodiscard]] bool EraseAssetTxIndex(const std::vector<std::pair<CAssetTx_IndexKey, int>>& list);
    [[nodiscard]] bool ReadAssetTxsByAssetId(const uint256& assetId, uint8_t filter, std::vector<COutPoint>& outs) const;
    /** The same, each with the height of the block that holds it. */
    [[nodiscard]] bool ReadAssetTxsByAssetId(const uint256& assetId, uint8_t filter,
                                             std::vector<std::pair<COutPoint, int32_t>>& outs) const;
    [[nodiscard]] bool ReadAssetTxsByAddress(const uint256& assetId, const std::string& address, uint8_t filter,
                               std::vector<COutPoint>& outs) const;
    [[nodiscard]] bool ReadAssetIdsByAddress(const std::string& address, std::vector<uint256>& ids) const;
    [[nodiscard]] bool WriteAppTxIndex(const std::vector<std::pair<CAppTx_IndexKey, int>>& list);
    [[nodiscard]] bool EraseAppTxIndex(const std::vector<std::pair<CAppTx_IndexKey, int>>& list);
    [[nodiscard]] bool ReadAppTxsByAppId(const uint256& appId, std::vector<COutPoint>& outs) const;
    [[nodiscard]] bool ReadAppTxsByAddress(const uint256& appId, const std::string& address, std::vector<COutPoint>& outs) const;
    [[nodiscard]] bool ReadAppIdsByAddress(const std::string& address, std::vector<uint256>& ids) const;

    /** A value above 0 stores the permission; 0 or below deletes it. */
    [[nodiscard]] bool UpdateAuthIndex(const std::vector<std::pair<CAuth_IndexKey, int>>& list);
    [[nodiscard]] bool ReadAuthIndex(const uint256& appId, const std::string& address, std::map<uint32_t, int>& auths) const;

    // Candy offers, claims, totals and heights; masternode payees.
    [[nodiscard]] bool WritePutCandyIndex(const std::vector<std::pair<CPutCandy_IndexKey, CPutCandy_IndexValue>>& list);
    [[nodiscard]] bool ErasePutCandyIndex(const std::vector<std::pair<CPutCandy_IndexKey, CPutCandy_IndexValue>>& list);
    [[nodiscard]] bool ReadPutCandyIndex(const uint256& assetId, const COutPoint& out, int64_t& nAmount, uint16_t& nExpired) const;
    [[nodiscard]] bool ReadPutCandyIndexByAssetId(const uint256& assetId, std::map<COutPoint, std::pair<int64_t, uint16_t>>& candies) const;
    [[nodiscard]] bool ReadAllPutCandyIndex(std::map<CPutCandy_IndexKey, CPutCandy_IndexValue>& candies) const;

    [[nodiscard]] bool WriteGetCandyIndex(const std::vector<std::pair<CGetCandy_IndexKey, CGetCandy_IndexValue>>& list);
    [[nodiscard]] bool EraseGetCandyIndex(const std::vector<std::pair<CGetCandy_IndexKey, CGetCandy_IndexValue>>& list);
    [[nodiscard]] bool ReadGetCandyIndex(const uint256& assetId, const COutPoint& out, const std::string& address, int64_t& nAmount) const;
    [[nodiscard]] bool ReadGetCandyAddressesByAssetId(const uint256& assetId, std::map<COutPoint, std::vector<std::string>>& claims) const;
    [[nodiscard]] bool ReadGetCandyOutPointsByAddress(const uint256& assetId, const std::string& address, std::vector<COutPoint>& outs) const;

    /**
     * What each mined add-issue transaction created of its asset, keyed by (asset id, txid).
     * The sum of an asset's add issues reads these instead of the transactions, which pruning
     * may have deleted with their blocks. A record depends only on its transaction, so one left
     * by a block taken back is still true should the transaction come back.
     */
    [[nodiscard]] bool WriteAddIssueAmounts(const std::vector<std::pair<CAddIssueAmount_IndexKey, int64_t>>& list);
    [[nodiscard]] bool EraseAddIssueAmounts(const std::vector<CAddIssueAmount_IndexKey>& keys);
    [[nodiscard]] bool ReadAddIssueAmount(const CAddIssueAmount_IndexKey& key, int64_t& nAmount) const;

    [[nodiscard]] bool WriteGetCandyCountIndex(const CGetCandyCount_IndexKey& key, int64_t nTotal);
    [[nodiscard]] bool EraseGetCandyCountIndex(const CGetCandyCount_IndexKey& key);
    [[nodiscard]] bool HasGetCandyCountIndex(const CGetCandyCount_IndexKey& key) const;
    [[nodiscard]] bool ReadGetCandyCountIndex(const CGetCandyCount_IndexKey& key, int64_t& nTotal) const;

    [[nodiscard]] bool WriteCandyHeight(int nHeight);
    [[nodiscard]] bool EraseCandyHeights(const std::vector<int>& heights);
    [[nodiscard]] bool ReadCandyHeights(std::vector<int>& heights) const;
    [[nodiscard]] bool WriteCandyHeightTotalAmount(int nHeight, int64_t nTotal);
    [[nodiscard]] bool EraseCandyHeightTotalAmounts(const std::vector<int>& heights);
    [[nodiscard]] bool ReadCandyHeightTotalAmount(int nHeight, int64_t& nTotal) const;
    [[nodiscard]] bool ReadCandyHeightTotalAmounts(std::vector<int>& heights) const;
    /**
     * The candy tables' per-block balance changes, kept to take a block back out of the tables:
     * written in one synced batch, which also erases the heights in erase.
     */
    [[nodiscard]] bool WriteCandyBlockChanges(const std::vector<std::pair<int, std::vector<unsigned char>>>& records,
                                              const std::vector<int>& erase);
    [[nodiscard]] bool ReadCandyBlockChanges(int nHeight, std::vector<unsigned char>& data) const;
    void ReadCandyBlockChangeHeights(std::vector<int>& heights) const;
    [[nodiscard]] bool EraseAllCandyBlockChanges();

    [[nodiscard]] bool WriteMasternodePayeeIndex(const std::string& address, const CMasternodePayee_IndexValue& value);
    [[nodiscard]] bool EraseMasternodePayeeIndex(const std::string& address);
    [[nodiscard]] bool HasMasternodePayeeIndex(const std::string& address) const;
    [[nodiscard]] bool ReadMasternodePayeeIndex(const std::string& address, CMasternodePayee_IndexValue& value) const;
    [[nodiscard]] bool ReadAllMasternodePayeeIndex(std::map<std::string, CMasternodePayee_IndexValue>& payees) const;
    [[nodiscard]] bool WriteLocalStartSavePayeeHeight(int nHeight);
    [[nodiscard]] bool ReadLocalStartSavePayeeHeight(int& nHeight) const;

    // Address, address-unspent, spent and timestamp indexes.
    bool AddAddressIndexEntries(const std::vector<std::pair<CAddressIndexEntryKey, CAmount>>& list);
    bool RemoveAddressIndexEntries(const std::vector<std::pair<CAddressIndexEntryKey, CAmount>>& list);
    /** Both heights above 0: that range; an end alone: up to it; otherwise every record. */
    [[nodiscard]] bool ReadAddressIndexEntries(const blob160& addressHash, int type,
                                 std::vector<std::pair<CAddressIndexEntryKey, CAmount>>& entries, int start = 0,
                                 int end = 0) const;
    [[nodiscard]] bool UpdateAddressUnspentEntries(const std::vector<std::pair<CAddressUnspentEntryKey, CAddressUnspentEntryValue>>& list);
    [[nodiscard]] bool ReadAddressUnspentEntries(const blob160& addressHash, int type,
                                   std::vector<std::pair<CAddressUnspentEntryKey, CAddressUnspentEntryValue>>& entries) const;
    [[nodiscard]] bool UpdateSpentOutputs(const std::vector<std::pair<CSpentOutputKey, CSpentOutputValue>>& list);
    [[nodiscard]] bool ReadSpentOutput(const CSpentOutputKey& key, CSpentOutputValue& value) const;
    bool AddBlockTimestamp(const CBlockTimestampKey& key);
    [[nodiscard]] bool EraseBlockTimestamp(const CBlockTimestampKey& key);
    [[nodiscard]] bool EraseTxPositions(const std::vector<uint256>& txids);
    [[nodiscard]] bool EraseLocalStartSavePayeeHeight();

    // The journal of each connected block.
    [[nodiscard]] bool WriteBlockJournal(const CBlockJournalKey& key, const CBlockIndexJournal& journal);
    [[nodiscard]] bool EraseBlockJournal(const CBlockJournalKey& key);
    [[nodiscard]] bool ReadBlockJournal(const CBlockJournalKey& key, CBlockIndexJournal& journal) const;
    /** Keys of the journals at nHeight and above, in key order. */
    void ReadBlockJournalKeysFrom(int32_t nHeight, std::vector<CBlockJournalKey>& keys) const;
    /** Whether a journal lies at nHeight or above: one seek, however many there are. */
    bool HasBlockJournalFrom(int32_t nHeight) const;
    [[nodiscard]] bool ReadBlockHashesByTime(uint32_t high, uint32_t low, std::vector<uint256>& hashes) const;

private:
    // No journal lies above this height (unknown at first): a block that connects on top of the
    // chain then costs no database seek for journals to roll back.
    mutable std::atomic<int32_t> m_nJournalTop{std::numeric_limits<int32_t>::max()};
    /** A look that read top as it began found no journal above bound. */
    void LowerJournalTop(int32_t top, int32_t bound) const;
};

#endif // VESK_STORAGE_BLOCKTREE_H
