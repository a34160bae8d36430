/*
 * Stores and reads the block tree and its indexes in one key-value database: block and file
 * records, transaction positions, names, assets, applications, candy, payees, addresses, spent
 * outputs, times and block journals. List writers gather their changes in a batch; readers look up
 * one key, or seek to a partial key and walk forward until the family or the match ends. The walks
 * share a few templates, and index readers turn a value that does not decode into an exception.
 * Many readers hide entries whose height is above g_nChainHeight. The journal readers also use
 * m_nJournalTop, an in-memory bound that can spare them the database.
 */
#include <storage/blocktree.h>

#include <consensus/chain.h>
#include <consensus/chainparams.h>
#include <consensus/forkconsensus.h>
#include <consensus/pow.h>
#include <primitives/block.h>
#include <util/datadir.h>
#include <util/logging.h>
#include <util/translation.h>
#include <util/ui_interface.h>

#include <cstdlib>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <utility>

#include <boost/thread/thread.hpp>

// ---- Block-tree database -----------------------------------------------------------------

const std::string DB_AUTH_INDEX = "auth";
// These texts are part of the stored keys. Changing one leaves the existing records of that family
// unreachable, and two families must not share a text.
const std::string DB_APPTX_INDEX = "apptx";
const std::string DB_ASSETTX_INDEX = "assettx";
const std::string DB_PUTCANDY_INDEX = "putcandy";
const std::string DB_GETCANDY_INDEX = "getcandy";
const std::string DB_CANDYHEIGHT_INDEX = "candyheight";
const std::string DB_APPID_APPINFO_INDEX = "appid_appinfo";
const std::string DB_APPNAME_APPID_INDEX = "appname_appid";
const std::string DB_GETCANDYCOUNT_INDEX = "getcandycount";
const std::string DB_MASTERNODE_PAYEE_INDEX = "masternode_payee";
const std::string DB_ASSETID_ASSETINFO_INDEX = "assetid_assetinfo";
const std::string DB_ASSETNAME_ASSETID_INDEX = "assetname_assetid";
const std::string DB_SHORTNAME_ASSETID_INDEX = "shortname_assetid";
const std::string DB_CANDYHEIGHT_TOTALAMOUNT_INDEX = "candyheight_totalamount";
const std::string DB_ADDISSUEAMOUNT_INDEX = "addissueamount";
const std::string DB_CANDYCHANGES_INDEX = "candychanges";
const std::string DB_LOCALSTARTSAVEPAYEE_HEIGHT = "localstartsavepayee_height";
const std::string DB_BLOCKJOURNAL = "blockjournal";

namespace {

// One-character prefixes, used with a body as (char, body). They share the database with
// DB_BLOCK_INDEX, DB_BLOCK_FILES and DB_LAST_BLOCK, so a new one must differ from 'b', 'f' and 'l'
// too; 'F' and 'f' are different families.
constexpr char DB_TXINDEX = 't';
constexpr char DB_ADDRESSINDEX = 'a';
constexpr char DB_ADDRESSUNSPENTINDEX = 'u';
constexpr char DB_SPENTINDEX = 'p';
constexpr char DB_TIMESTAMPINDEX = 's';
constexpr char DB_FLAG = 'F';
// Stored as a bare key without a body, unlike DB_FLAG, which is paired with a flag name.
constexpr char DB_REINDEX_FLAG = 'R';

// Builds the key (prefix, body) for writers and readers alike. The body may also be just the
// leading fields of a full key: seeking (prefix, assetId) lands on the first record of that asset,
// as long as the key type serializes its asset id first.
template <typename K>
std::pair<std::string, K> AppKey(const std::string& prefix, const K& body)
{
    return std::make_pair(prefix, body);
}

/**
 * The bytes every key of the family begins with. A walk tests them before it decodes a key:
 * the key after a family's last one is mostly of another form, and decoding it would throw.
 */
std::string FamilyKeyBytes(const std::string& prefix)
{
    // The type and version must be the ones the database serializes its keys with, or the bytes
    // would match no stored key.
    CDataStream s(DB_STREAM_TYPE, DB_STREAM_VERSION);
    s << prefix;
    return s.str();
}

/**
 * A record of an index that is there but does not decode: logged with the family's line and
 * thrown, because a reader's false means "nothing found" and damage must not read as that.
 */
[[noreturn]] void DamagedIndexRecord(const std::string& line)
{
    // The line goes in as an argument, so a percent sign in it is not read as a format.
    LogError("%s", line);
    throw dbwrapper_error("Database corrupted");
}

/** How a walk goes on after an entry. */
enum class Step { NEXT, STOP };
/** How a walk ended. */
enum class WalkEnd { FAMILY_END, STOPPED, BAD_VALUE };

/**
 * Walks the keys (prefix, Body) from (prefix, seek): stops quietly at a key that does not
 * decode, belongs to another family or fails match; decodes each value and hands it to visit.
 * A value that does not decode ends the walk with BAD_VALUE (the caller logs its family's line).
 */
template <typename Body, typename Value, typename Seek, typename Match, typename Visit>
WalkEnd WalkFamily(const CDBWrapper& db, const std::string& prefix, const Seek& seek, Match match, Visit visit)
{
    // Serialized once for the whole walk, since each entry is tested against it.
    const std::string family = FamilyKeyBytes(prefix);
    std::unique_ptr<CDBWrapperIterator> it(db.NewIterator());
    // The seek may be a partial body. It lands on the first key at or after it, which need not
    // match, so the loop tests that key like the later ones.
    it->Seek(AppKey(prefix, seek));
    while (it->Valid()) {
        // Lets a thread interruption end a long walk: boost throws here when one was requested,
        // and the unique_ptr releases the iterator.
        boost::this_thread::interruption_point();
        std::pair<std::string, Body> key;
        // The order matters: the raw prefix is tested before decoding, and match sees only a
        // decoded key. A failed match ends the whole walk, so match may test only what holds for
        // one unbroken run of keys from the seek on. Conditions that come and go between
        // neighbouring keys belong in visit.
        if (!it->KeyBeginsWith(family) || !it->GetKey(key) || !match(key.second)) return WalkEnd::FAMILY_END;
        Value value;
        // Values are read only after the key matched, so a damaged record outside the wanted range
        // does not disturb this walk. Entries visited before a bad value have already been handed
        // out.
        if (!it->GetValue(value)) return WalkEnd::BAD_VALUE;
        if (visit(key.second, value) == Step::STOP) return WalkEnd::STOPPED;
        it->Next();
    }
    // Running off the end of the database counts the same as reaching another family.
    return WalkEnd::FAMILY_END;
}

/** Walks the keys (prefix, Body) without reading values. */
template <typename Body, typename Seek, typename Visit>
void WalkFamilyKeys(const CDBWrapper& db, const std::string& prefix, const Seek& seek, Visit visit)
{
    // The same walk as WalkFamily, but with no match and no value: it runs to the end of the
    // family unless visit stops it, and a damaged value goes unnoticed.
    const std::string family = FamilyKeyBytes(prefix);
    std::unique_ptr<CDBWrapperIterator> it(db.NewIterator());
    it->Seek(AppKey(prefix, seek));
    while (it->Valid()) {
        boost::this_thread::interruption_point();
        std::pair<std::string, Body> key;
        if (!it->KeyBeginsWith(family) || !it->GetKey(key)) return;
        if (visit(key.second) == Step::STOP) return;
        it->Next();
    }
}

/** The first key at or after (prefix, seek) when it decodes as (prefix, Body); no walk. */
template <typename Body, typename Seek>
bool FirstKeyOfFamily(const CDBWrapper& db, const std::string& prefix, const Seek& seek, Body& body,
                      std::unique_ptr<CDBWrapperIterator>& it)
{
    // The iterator belongs to the caller and stays on the key found, so that the caller can read
    // the value without a second lookup.
    it.reset(db.NewIterator());
    it->Seek(AppKey(prefix, seek));
    // The key found may be a later one than was asked for; the caller has to compare body with
    // what it wanted. Asking for 5 when only 8 is stored gives true with body 8.
    if (!it->Valid() || !it->KeyBeginsWith(FamilyKeyBytes(prefix))) return false;
    std::pair<std::string, Body> key;
    if (!it->GetKey(key)) return false;
    body = key.second;
    return true;
}

bool SameOut(const COutPoint& a, const COutPoint& b) { return a.hash == b.hash && a.n == b.n; }

// Two filter values are special; with others the class must be equal to the filter. Under
// ASSET_TX_FILTER_ALL_BUT_3 classes 2 and 4 pass and 3 does not; under a plain filter of 2 only
// class 2 passes.
bool KeepAssetTxClass(uint8_t txClass, uint8_t filter)
{
    if (filter == ASSET_TX_FILTER_ALL) return true;
    if (filter == ASSET_TX_FILTER_ALL_BUT_3) return txClass != 3;
    return txClass == filter;
}

} // namespace

// Name records are written, erased and read under this form, which makes lookups ignore case. Only
// the ASCII letters change, whatever the locale: "AbC-9" becomes "abc-9", and the bytes of other
// alphabets stay as they are, so names that differ there remain distinct.
std::string LowerCaseNameKey(const std::string& name)
{
    std::string lower = name;
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

// Opens the database in its usual place below the data directory; the other constructor takes the
// path from the caller.
CBlockIndexDB::CBlockIndexDB(size_t nCacheSize, bool fMemory, bool fWipe)
    : CDBWrapper(GetDataDirectory() / "blocks" / "index", nCacheSize, fMemory, fWipe, false)
{
}

CBlockIndexDB::CBlockIndexDB(const boost::filesystem::path& path, size_t nCacheSize, bool fMemory, bool fWipe)
    : CDBWrapper(path, nCacheSize, fMemory, fWipe, false)
{
}

// The flag is the presence of the record. Clearing it erases the key, and the stored '1' is not
// looked at by GetReindexFlag.
bool CBlockIndexDB::SetReindexFlag(bool fReindexing)
{
    if (fReindexing) return Write(DB_REINDEX_FLAG, '1');
    return Erase(DB_REINDEX_FLAG);
}

bool CBlockIndexDB::GetReindexFlag(bool& fReindexing) const
{
    fReindexing = Exists(DB_REINDEX_FLAG);
    // The result says only that the question was answered; the answer itself is in fReindexing.
    return true;
}

bool CBlockIndexDB::ReadLastFileNumber(int& nFile) const { return Read(DB_LAST_BLOCK, nFile); }

bool CBlockIndexDB::ReadFileInfo(int nFile, CBlockFileInfo& info) const
{
    // The number is cast to int32_t in the key here and in WriteIndexBatch. Both must use the same
    // width, or the lookup would build other key bytes than the write did.
    return Read(std::make_pair(DB_BLOCK_FILES, int32_t(nFile)), info);
}

// Puts file records, the last file number and block entries into one batch, so that they are
// handed to the database together and do not refer to a state that was never written. The pointers
// in both lists must not be null. The last file number is written even when both lists are empty.
bool CBlockIndexDB::WriteIndexBatch(const std::vector<std::pair<int, const CBlockFileInfo*>>& fileInfo, int nLastFile,
                                    const std::vector<const CBlockIndex*>& blockInfo, bool fSync)
{
    CDBWrapperBatch batch(*this);
    for (const auto& fi : fileInfo) batch.Write(std::make_pair(DB_BLOCK_FILES, int32_t(fi.first)), *fi.second);
    batch.Write(DB_LAST_BLOCK, int32_t(nLastFile));
    for (const CBlockIndex* pindex : blockInfo) {
        // Converts the entry to its stored form at this moment; later changes to the entry need
        // another write.
        batch.Write(std::make_pair(DB_BLOCK_INDEX, pindex->GetBlockHash()), CStoredBlockIndex(*pindex));
    }
    return WriteBatch(batch, fSync);
}

// False means that no flag of this name could be read, and fValue then keeps the caller's value,
// which can serve as the default. A stored character other than '1' reads as false.
bool CBlockIndexDB::ReadNamedFlag(const std::string& name, bool& fValue) const
{
    char ch;
    if (!Read(std::make_pair(DB_FLAG, name), ch)) return false;
    fValue = ch == '1';
    return true;
}

bool CBlockIndexDB::WriteNamedFlag(const std::string& name, bool fValue, bool fSync)
{
    return Write(std::make_pair(DB_FLAG, name), fValue ? '1' : '0', fSync);
}

bool CBlockIndexDB::ReadTxPosition(const uint256& txid, CTxDiskPosition& pos) const
{
    return Read(std::make_pair(DB_TXINDEX, txid), pos);
}

bool CBlockIndexDB::WriteTxPositions(const std::vector<std::pair<uint256, CTxDiskPosition>>& list)
{
    CDBWrapperBatch batch(*this);
    for (const auto& item : list) batch.Write(std::make_pair(DB_TXINDEX, item.first), item.second);
    return WriteBatch(batch);
}

// Rebuilds the in-memory block index from the 'b' records. insertBlockIndex maps a hash to its
// entry, creating it if needed, and must return an entry for each block's own hash, because the
// result is used unchecked. For a null parent hash it may return null, as FindOrAddBlockIndex
// does.
bool CBlockIndexDB::LoadBlockIndexGuts(const std::function<CBlockIndex*(const uint256&)>& insertBlockIndex,
                                       const CScript& forkPayeeScript)
{
    std::unique_ptr<CDBWrapperIterator> pcursor(NewIterator());
    pcursor->Seek(std::make_pair(DB_BLOCK_INDEX, uint256()));
    const ConsensusParams& consensus = Params().GetConsensus();
    while (pcursor->Valid()) {
        boost::this_thread::interruption_point();
        std::pair<char, uint256> key;
        // The end of the block records is the normal end of the load, not an error.
        if (!pcursor->GetKey(key) || key.first != DB_BLOCK_INDEX) break;
        CStoredBlockIndex diskindex;
        if (!pcursor->GetValue(diskindex)) return LogError("%s: failed to read value", "LoadBlockIndexGuts");

        // A record with a null hashBlock still has its header fields, so the hash is computed from
        // them.
        const uint256 hash = diskindex.hashBlock.IsNull() ? diskindex.GetBlockHeader().GetHash() : diskindex.hashBlock;
        CBlockIndex* pindexNew = insertBlockIndex(hash);
        // Records come in hash order, so the parent may not have been read yet. It then gets an
        // empty entry here, which is filled when its own record comes up; finding the entry by
        // hash again keeps this pointer valid.
        pindexNew->pprev = insertBlockIndex(diskindex.hashPrevBlock);
        pindexNew->nHeight = diskindex.nHeight;
        // The file number and positions are stored only for data that is on disk; otherwise
        // diskindex still holds its initial zeros and nStatus tells that they mean nothing.
        pindexNew->nFile = diskindex.nFile;
        pindexNew->nBlockDataPos = diskindex.nBlockDataPos;
        pindexNew->nUndoDataPos = diskindex.nUndoDataPos;
        pindexNew->nVersion = diskindex.nVersion;
        pindexNew->hashMerkleRoot = diskindex.hashMerkleRoot;
        pindexNew->nTime = diskindex.nTime;
        pindexNew->nBits = diskindex.nBits;
        pindexNew->nNonce = diskindex.nNonce;
        pindexNew->nStatus = diskindex.nStatus;
        pindexNew->nTx = diskindex.nTx;

        // The block at the fork height is recognized by building it again and comparing hashes. It
        // needs a parent, since the parent's hash goes into the rebuilt block.
        if (pindexNew->nHeight == g_nForkHeight && pindexNew->pprev) {
            // The parent may not be loaded yet (records come in hash order): the block is rebuilt
            // from the entry's own version, time and bits and only the parent's hash.
            const CBlock forkBlock = CreateForkFirstBlock(pindexNew->pprev, pindexNew->nVersion, pindexNew->nTime,
                                                          pindexNew->nBits, forkPayeeScript);
            // A match skips the proof-of-work check below. A block at this height with another
            // hash falls through and is checked like its neighbours.
            if (forkBlock.GetHash() == hash) {
                pcursor->Next();
                continue;
            }
        }
        // Proof of work is tested only below g_nStartVPOSHeight. If that were 1000, block 999
        // would be checked and block 1000 would not. One failure ends the load, with the entries
        // read so far left in the index.
        if (pindexNew->nHeight < g_nStartVPOSHeight && !CheckProofOfWork(hash, pindexNew->nBits, consensus)) {
            return LogError("%s: CheckProofOfWork failed: %s", "LoadBlockIndexGuts", pindexNew->ToString());
        }
        pcursor->Next();
    }
    return true;
}

// -- names

namespace {

// Two names in the list that differ only in case share one key, so the later one replaces the
// earlier.
bool WriteNames(CBlockIndexDB& db, const std::string& prefix, const std::vector<std::pair<std::string, CNameIndexValue>>& list)
{
    CDBWrapperBatch batch(db);
    for (const auto& item : list) batch.Write(AppKey(prefix, LowerCaseNameKey(item.first)), item.second);
    return db.WriteBatch(batch);
}

// Only the name of each pair is used; the value is ignored. The record under the lower-case name
// goes whatever id it holds.
bool EraseNames(CBlockIndexDB& db, const std::string& prefix, const std::vector<std::pair<std::string, CNameIndexValue>>& list)
{
    CDBWrapperBatch batch(db);
    for (const auto& item : list) batch.Erase(AppKey(prefix, LowerCaseNameKey(item.first)));
    return db.WriteBatch(batch);
}

// Returns true only for a record at or below the chain height: at height 100 a name recorded at
// 100 is found and one recorded at 101 is not. In the second case value has already been filled,
// so callers must go by the result.
bool ReadName(const CBlockIndexDB& db, const std::string& prefix, const std::string& name, CNameIndexValue& value)
{
    if (!db.Read(AppKey(prefix, LowerCaseNameKey(name)), value)) return false;
    return value.nHeight <= g_nChainHeight.load();
}

// Writes (key, value) pairs under the prefix as one batch. An existing record with the same key is
// replaced.
template <typename Item>
bool WriteItems(CBlockIndexDB& db, const std::string& prefix, const std::vector<Item>& list)
{
    CDBWrapperBatch batch(db);
    for (const auto& item : list) batch.Write(AppKey(prefix, item.first), item.second);
    return db.WriteBatch(batch);
}

// Takes the same list as WriteItems, so that a caller can undo a write with the list it wrote;
// only the keys matter here.
template <typename Item>
bool EraseItems(CBlockIndexDB& db, const std::string& prefix, const std::vector<Item>& list)
{
    CDBWrapperBatch batch(db);
    for (const auto& item : list) batch.Erase(AppKey(prefix, item.first));
    return db.WriteBatch(batch);
}

/** Every id of a record family that is not above the tip. */
template <typename Record>
bool ReadIdList(const CBlockIndexDB& db, const std::string& prefix, const char* errorLine, std::vector<uint256>& ids)
{
    // Read once, so that one walk judges all its entries by the same height even if the chain
    // moves meanwhile.
    const int32_t tip = g_nChainHeight.load();
    size_t found = 0;
    const WalkEnd end = WalkFamily<uint256, Record>(
        db, prefix, uint256(), [](const uint256&) { return true; },
        [&](const uint256& id, const Record& record) {
            // Entries above the tip are passed over, not taken as the end: keys are ordered by id,
            // so a later key can have a lower height.
            if (record.nHeight <= tip) {
                ids.push_back(id);
                found++;
            }
            return Step::NEXT;
        });
    if (end == WalkEnd::BAD_VALUE) DamagedIndexRecord(errorLine);
    // Counts what this call added. ids may hold earlier entries, so testing whether it is empty
    // would give a wrong answer.
    return found > 0;
}

/** Entries of one id of a transaction family (optionally one address), not above the tip. */
template <typename Collect>
WalkEnd WalkTxFamily(const CBlockIndexDB& db, const std::string& prefix, const uint256& id, const std::string* address,
                     Collect collect)
{
    const int32_t tip = g_nChainHeight.load();
    // Without an address the run of keys is the whole id; with one it is the narrower (id,
    // address) run. Both are unbroken because the key body starts with these two fields.
    auto match = [&](const CAssetTx_IndexKey& key) { return key.id == id && (!address || key.address == *address); };
    auto visit = [&](const CAssetTx_IndexKey& key, const int32_t& height) {
        // The height is the record's value, not part of the key, so it cannot bound the walk and
        // is tested entry by entry.
        if (height <= tip) collect(key, height);
        return Step::NEXT;
    };
    if (address) {
        // Seek straight to the address: (id, address) is a prefix of the key body.
        return WalkFamily<CAssetTx_IndexKey, int32_t>(db, prefix, std::make_pair(id, *address), match, visit);
    }
    // Seeking by the id alone starts at the first address of that id.
    return WalkFamily<CAssetTx_IndexKey, int32_t>(db, prefix, id, match, visit);
}

// Collects the outputs ordered by height, whereas the walk delivers them in key order. Outputs of
// one height keep the order of the walk, since a multimap inserts equal keys behind those already
// there.
std::multimap<int32_t, COutPoint> ReadAssetTxsByHeight(const CBlockIndexDB& db, const uint256& assetId, const std::string* address,
                                                       uint8_t filter)
{
    std::multimap<int32_t, COutPoint> byHeight;
    const WalkEnd end = WalkTxFamily(db, DB_ASSETTX_INDEX, assetId, address, [&](const CAssetTx_IndexKey& key, int32_t height) {
        if (KeepAssetTxClass(key.txClass, filter)) byHeight.emplace(height, key.out);
    });
    if (end == WalkEnd::BAD_VALUE) DamagedIndexRecord("failed to get assettx index value");
    return byHeight;
}

// Appends in ascending height: entries met at heights 7, 3 and 7 come out as 3, 7, 7. The result
// is false when the filter and the tip leave nothing, even if the asset has records.
bool ReadAssetTxs(const CBlockIndexDB& db, const uint256& assetId, const std::string* address, uint8_t filter,
                  std::vector<COutPoint>& outs)
{
    const std::multimap<int32_t, COutPoint> byHeight = ReadAssetTxsByHeight(db, assetId, address, filter);
    for (const auto& kv : byHeight) outs.push_back(kv.second);
    return !byHeight.empty();
}

// Unlike the asset reader, this one has no class filter and appends in key order, so the outputs
// are not sorted by height.
bool ReadAppTxs(const CBlockIndexDB& db, const uint256& appId, const std::string* address, std::vector<COutPoint>& outs)
{
    size_t found = 0;
    const WalkEnd end = WalkTxFamily(db, DB_APPTX_INDEX, appId, address, [&](const CAssetTx_IndexKey& key, int32_t) {
        outs.push_back(key.out);
        found++;
    });
    if (end == WalkEnd::BAD_VALUE) DamagedIndexRecord("failed to get apptx index value");
    return found > 0;
}

// Finds the ids that have a transaction with the address. The address comes after the id in the
// key, so no seek can reach it, and the whole family is walked; the cost grows with the index and
// not with the result.
bool ReadIdsByAddress(const CBlockIndexDB& db, const std::string& prefix, const char* errorLine, const std::string& address,
                      std::vector<uint256>& ids)
{
    const int32_t tip = g_nChainHeight.load();
    // An id appears once for each of its matching transactions, so a set reduces them to one.
    std::set<uint256> found;
    const WalkEnd end = WalkFamily<CAssetTx_IndexKey, int32_t>(
        db, prefix, std::make_pair(uint256(), std::string()), [](const CAssetTx_IndexKey&) { return true; },
        [&](const CAssetTx_IndexKey& key, const int32_t& height) {
            // The address is tested here and not in match, because a failed match would end the
            // walk at the first foreign address.
            if (height <= tip && key.address == address) found.insert(key.id);
            return Step::NEXT;
        });
    if (end == WalkEnd::BAD_VALUE) DamagedIndexRecord(errorLine);
    ids.insert(ids.end(), found.begin(), found.end());
    return !found.empty();
}

} // namespace

// Full names and short names are kept in families of their own, so the same text can be in both
// without one replacing the other.
bool CBlockIndexDB::WriteAssetNameIndex(const std::vector<std::pair<std::string, CNameIndexValue>>& list)
{
    return WriteNames(*this, DB_ASSETNAME_ASSETID_INDEX, list);
}
bool CBlockIndexDB::EraseAssetNameIndex(const std::vector<std::pair<std::string, CNameIndexValue>>& list)
{
    return EraseNames(*this, DB_ASSETNAME_ASSETID_INDEX, list);
}
bool CBlockIndexDB::ReadAssetNameIndex(const std::string& name, CNameIndexValue& value) const
{
    return ReadName(*this, DB_ASSETNAME_ASSETID_INDEX, name, value);
}
bool CBlockIndexDB::WriteShortNameIndex(const std::vector<std::pair<std::string, CNameIndexValue>>& list)
{
    return WriteNames(*this, DB_SHORTNAME_ASSETID_INDEX, list);
}
bool CBlockIndexDB::EraseShortNameIndex(const std::vector<std::pair<std::string, CNameIndexValue>>& list)
{
    return EraseNames(*this, DB_SHORTNAME_ASSETID_INDEX, list);
}
bool CBlockIndexDB::ReadShortNameIndex(const std::string& name, CNameIndexValue& value) const
{
    return ReadName(*this, DB_SHORTNAME_ASSETID_INDEX, name, value);
}
bool CBlockIndexDB::WriteAppNameIndex(const std::vector<std::pair<std::string, CNameIndexValue>>& list)
{
    return WriteNames(*this, DB_APPNAME_APPID_INDEX, list);
}
bool CBlockIndexDB::EraseAppNameIndex(const std::vector<std::pair<std::string, CNameIndexValue>>& list)
{
    return EraseNames(*this, DB_APPNAME_APPID_INDEX, list);
}
bool CBlockIndexDB::ReadAppNameIndex(const std::string& name, CNameIndexValue& value) const
{
    return ReadName(*this, DB_APPNAME_APPID_INDEX, name, value);
}

// One record per asset id; writing an id again replaces what was stored.
bool CBlockIndexDB::WriteAssetInfoIndex(const std::vector<std::pair<uint256, CAssetId_AssetInfo_IndexValue>>& list)
{
    return WriteItems(*this, DB_ASSETID_ASSETINFO_INDEX, list);
}
bool CBlockIndexDB::EraseAssetInfoIndex(const std::vector<std::pair<uint256, CAssetId_AssetInfo_IndexValue>>& list)
{
    return EraseItems(*this, DB_ASSETID_ASSETINFO_INDEX, list);
}
bool CBlockIndexDB::ReadAssetInfoIndex(const uint256& assetId, CAssetId_AssetInfo_IndexValue& value) const
{
    if (!Read(AppKey(DB_ASSETID_ASSETINFO_INDEX, assetId), value)) return false;
    // As with the name readers, a record above the chain height gives false although value has
    // been filled.
    return value.nHeight <= g_nChainHeight.load();
}
// Appends to ids and leaves earlier contents in place; false means that no asset at or below the
// tip was found.
bool CBlockIndexDB::ReadAssetIdList(std::vector<uint256>& ids) const
{
    return ReadIdList<CAssetId_AssetInfo_IndexValue>(*this, DB_ASSETID_ASSETINFO_INDEX,
                                                     "failed to get assetid_assetinfo index value", ids);
}
bool CBlockIndexDB::WriteAppInfoIndex(const std::vector<std::pair<uint256, CAppId_AppInfo_IndexValue>>& list)
{
    return WriteItems(*this, DB_APPID_APPINFO_INDEX, list);
}
bool CBlockIndexDB::EraseAppInfoIndex(const std::vector<std::pair<uint256, CAppId_AppInfo_IndexValue>>& list)
{
    return EraseItems(*this, DB_APPID_APPINFO_INDEX, list);
}
bool CBlockIndexDB::ReadAppInfoIndex(const uint256& appId, CAppId_AppInfo_IndexValue& value) const
{
    if (!Read(AppKey(DB_APPID_APPINFO_INDEX, appId), value)) return false;
    return value.nHeight <= g_nChainHeight.load();
}
bool CBlockIndexDB::ReadAppIdList(std::vector<uint256>& ids) const
{
    return ReadIdList<CAppId_AppInfo_IndexValue>(*this, DB_APPID_APPINFO_INDEX, "failed to get appid_appinfo index value", ids);
}

// The heights are given as int and read back by the walks as int32_t, so the two must serialize
// alike.
bool CBlockIndexDB::WriteAssetTxIndex(const std::vector<std::pair<CAssetTx_IndexKey, int>>& list)
{
    return WriteItems(*this, DB_ASSETTX_INDEX, list);
}
bool CBlockIndexDB::EraseAssetTxIndex(const std::vector<std::pair<CAssetTx_IndexKey, int>>& list)
{
    return EraseItems(*this, DB_ASSETTX_INDEX, list);
}
// A null address asks the shared reader for the transactions of the whole asset.
bool CBlockIndexDB::ReadAssetTxsByAssetId(const uint256& assetId, uint8_t filter, std::vector<COutPoint>& outs) const
{
    return ReadAssetTxs(*this, assetId, nullptr, filter, outs);
}
bool CBlockIndexDB::ReadAssetTxsByAssetId(const uint256& assetId, uint8_t filter,
                                          std::vector<std::pair<COutPoint, int32_t>>& outs) const
{
    const std::multimap<int32_t, COutPoint> byHeight = ReadAssetTxsByHeight(*this, assetId, nullptr, filter);
    // The map is ordered by height, so its pairs are turned round: the caller gets (output,
    // height), still in ascending height.
    for (const auto& kv : byHeight) outs.emplace_back(kv.second, kv.first);
    return !byHeight.empty();
}
bool CBlockIndexDB::ReadAssetTxsByAddress(const uint256& assetId, const std::string& address, uint8_t filter,
                                          std::vector<COutPoint>& outs) const
{
    return ReadAssetTxs(*this, assetId, &address, filter, outs);
}
bool CBlockIndexDB::ReadAssetIdsByAddress(const std::string& address, std::vector<uint256>& ids) const
{
    // The prefix and the error line must belong to the same family, or a damaged record would be
    // logged under the wrong index.
    return ReadIdsByAddress(*this, DB_ASSETTX_INDEX, "failed to get assettx index value", address, ids);
}
// The readers decode these keys as CAssetTx_IndexKey, so CAppTx_IndexKey must keep the same byte
// layout as that type.
bool CBlockIndexDB::WriteAppTxIndex(const std::vector<std::pair<CAppTx_IndexKey, int>>& list)
{
    return WriteItems(*this, DB_APPTX_INDEX, list);
}
bool CBlockIndexDB::EraseAppTxIndex(const std::vector<std::pair<CAppTx_IndexKey, int>>& list)
{
    return EraseItems(*this, DB_APPTX_INDEX, list);
}
bool CBlockIndexDB::ReadAppTxsByAppId(const uint256& appId, std::vector<COutPoint>& outs) const
{
    return ReadAppTxs(*this, appId, nullptr, outs);
}
bool CBlockIndexDB::ReadAppTxsByAddress(const uint256& appId, const std::string& address, std::vector<COutPoint>& outs) const
{
    return ReadAppTxs(*this, appId, &address, outs);
}
bool CBlockIndexDB::ReadAppIdsByAddress(const std::string& address, std::vector<uint256>& ids) const
{
    return ReadIdsByAddress(*this, DB_APPTX_INDEX, "failed to get apptx index value", address, ids);
}

// Sets and removals share one list: a positive value is stored, and zero or a negative one erases
// the record. An entry (key, 0) therefore leaves no record behind rather than one holding 0.
bool CBlockIndexDB::UpdateAuthIndex(const std::vector<std::pair<CAuth_IndexKey, int>>& list)
{
    CDBWrapperBatch batch(*this);
    for (const auto& item : list) {
        if (item.second > 0) {
            batch.Write(AppKey(DB_AUTH_INDEX, item.first), int32_t(item.second));
        } else {
            batch.Erase(AppKey(DB_AUTH_INDEX, item.first));
        }
    }
    return WriteBatch(batch);
}

// Collects the nAuth values of one address in one application. There is no comparison with the
// chain height here, so the records count as they are stored.
bool CBlockIndexDB::ReadAuthIndex(const uint256& appId, const std::string& address, std::map<uint32_t, int>& auths) const
{
    size_t found = 0;
    const WalkEnd end = WalkFamily<CAuth_IndexKey, int32_t>(
        *this, DB_AUTH_INDEX, std::make_pair(appId, address),
        [&](const CAuth_IndexKey& key) { return key.appId == appId && key.userAddress == address; },
        [&](const CAuth_IndexKey& key, const int32_t& value) {
            // emplace keeps an entry that auths already holds for this nAuth, yet it is still
            // counted. Pass an empty map to get exactly what is stored.
            auths.emplace(key.nAuth, value);
            found++;
            return Step::NEXT;
        });
    if (end == WalkEnd::BAD_VALUE) DamagedIndexRecord("failed to get auth index value");
    return found > 0;
}

// -- candy and payees

bool CBlockIndexDB::WritePutCandyIndex(const std::vector<std::pair<CPutCandy_IndexKey, CPutCandy_IndexValue>>& list)
{
    return WriteItems(*this, DB_PUTCANDY_INDEX, list);
}
bool CBlockIndexDB::ErasePutCandyIndex(const std::vector<std::pair<CPutCandy_IndexKey, CPutCandy_IndexValue>>& list)
{
    return EraseItems(*this, DB_PUTCANDY_INDEX, list);
}

// The amount and the expiry are fields of the key, so they cannot be looked up directly. The walk
// starts at (assetId, out) and reads them from the first matching key whose height is not above
// the tip.
bool CBlockIndexDB::ReadPutCandyIndex(const uint256& assetId, const COutPoint& out, int64_t& nAmount, uint16_t& nExpired) const
{
    const int32_t tip = g_nChainHeight.load();
    bool found = false;
    const WalkEnd end = WalkFamily<CPutCandy_IndexKey, CPutCandy_IndexValue>(
        *this, DB_PUTCANDY_INDEX, std::make_pair(assetId, out),
        [&](const CPutCandy_IndexKey& key) { return key.assetId == assetId && SameOut(key.out, out); },
        [&](const CPutCandy_IndexKey& key, const CPutCandy_IndexValue& value) {
            // Goes on instead of giving up, because the same output can have another key with a
            // different amount or expiry. If none qualifies, nAmount and nExpired stay untouched.
            if (value.nHeight > tip) return Step::NEXT;
            nAmount = key.nAmount;
            nExpired = key.nExpired;
            found = true;
            return Step::STOP;
        });
    if (end == WalkEnd::BAD_VALUE) DamagedIndexRecord("failed to get putcandy index value");
    return found;
}

// Maps each candy output of the asset to its amount and expiry.
bool CBlockIndexDB::ReadPutCandyIndexByAssetId(const uint256& assetId,
                                               std::map<COutPoint, std::pair<int64_t, uint16_t>>& candies) const
{
    const int32_t tip = g_nChainHeight.load();
    size_t found = 0;
    const WalkEnd end = WalkFamily<CPutCandy_IndexKey, CPutCandy_IndexValue>(
        *this, DB_PUTCANDY_INDEX, assetId, [&](const CPutCandy_IndexKey& key) { return key.assetId == assetId; },
        [&](const CPutCandy_IndexKey& key, const CPutCandy_IndexValue& value) {
            if (value.nHeight <= tip) {
                // With several visible keys for one output the last in key order wins, whereas
                // ReadPutCandyIndex takes the first.
                candies[key.out] = std::make_pair(key.nAmount, key.nExpired);
                found++;
            }
            return Step::NEXT;
        });
    if (end == WalkEnd::BAD_VALUE) DamagedIndexRecord("failed to get putcandy index value");
    return found > 0;
}

// Walks all assets and keeps the full keys, so records that differ only in amount or expiry stay
// separate in the map.
bool CBlockIndexDB::ReadAllPutCandyIndex(std::map<CPutCandy_IndexKey, CPutCandy_IndexValue>& candies) const
{
    const int32_t tip = g_nChainHeight.load();
    size_t found = 0;
    const WalkEnd end = WalkFamily<CPutCandy_IndexKey, CPutCandy_IndexValue>(
        *this, DB_PUTCANDY_INDEX, uint256(), [](const CPutCandy_IndexKey&) { return true; },
        [&](const CPutCandy_IndexKey& key, const CPutCandy_IndexValue& value) {
            if (value.nHeight <= tip) {
                candies[key] = value;
                found++;
            }
            return Step::NEXT;
        });
    if (end == WalkEnd::BAD_VALUE) DamagedIndexRecord("failed to get putcandy index value");
    return found > 0;
}

bool CBlockIndexDB::WriteGetCandyIndex(const std::vector<std::pair<CGetCandy_IndexKey, CGetCandy_IndexValue>>& list)
{
    return WriteItems(*this, DB_GETCANDY_INDEX, list);
}
bool CBlockIndexDB::EraseGetCandyIndex(const std::vector<std::pair<CGetCandy_IndexKey, CGetCandy_IndexValue>>& list)
{
    return EraseItems(*this, DB_GETCANDY_INDEX, list);
}

// Here the amount is in the value, and asset, output and address are all in the key. The seek goes
// to that key, and match stops the walk as soon as one of the three differs.
bool CBlockIndexDB::ReadGetCandyIndex(const uint256& assetId, const COutPoint& out, const std::string& address,
                                      int64_t& nAmount) const
{
    const int32_t tip = g_nChainHeight.load();
    bool found = false;
    const WalkEnd end = WalkFamily<CGetCandy_IndexKey, CGetCandy_IndexValue>(
        *this, DB_GETCANDY_INDEX, CGetCandy_IndexKey(assetId, out, address),
        [&](const CGetCandy_IndexKey& key) {
            return key.assetId == assetId && SameOut(key.candyOut, out) && key.address == address;
        },
        [&](const CGetCandy_IndexKey&, const CGetCandy_IndexValue& value) {
            if (value.nHeight > tip) return Step::NEXT;
            nAmount = value.nAmount;
            found = true;
            return Step::STOP;
        });
    if (end == WalkEnd::BAD_VALUE) DamagedIndexRecord("failed to get getcandy index value");
    return found;
}

// Groups the claiming addresses by candy output. Addresses are appended to the vectors already in
// claims, so reusing a filled map would repeat them.
bool CBlockIndexDB::ReadGetCandyAddressesByAssetId(const uint256& assetId,
                                                   std::map<COutPoint, std::vector<std::string>>& claims) const
{
    const int32_t tip = g_nChainHeight.load();
    size_t found = 0;
    const WalkEnd end = WalkFamily<CGetCandy_IndexKey, CGetCandy_IndexValue>(
        *this, DB_GETCANDY_INDEX, assetId, [&](const CGetCandy_IndexKey& key) { return key.assetId == assetId; },
        [&](const CGetCandy_IndexKey& key, const CGetCandy_IndexValue& value) {
            if (value.nHeight <= tip) {
                claims[key.candyOut].push_back(key.address);
                found++;
            }
            return Step::NEXT;
        });
    if (end == WalkEnd::BAD_VALUE) DamagedIndexRecord("failed to get getcandy index value");
    return found > 0;
}

// The match covers the asset alone and the address is left to visit. If an asset's claims run
// through addresses A, B, A, a match on A would stop at B and lose the last one.
bool CBlockIndexDB::ReadGetCandyOutPointsByAddress(const uint256& assetId, const std::string& address,
                                                   std::vector<COutPoint>& outs) const
{
    const int32_t tip = g_nChainHeight.load();
    size_t found = 0;
    const WalkEnd end = WalkFamily<CGetCandy_IndexKey, CGetCandy_IndexValue>(
        *this, DB_GETCANDY_INDEX, assetId, [&](const CGetCandy_IndexKey& key) { return key.assetId == assetId; },
        [&](const CGetCandy_IndexKey& key, const CGetCandy_IndexValue& value) {
            if (value.nHeight <= tip && key.address == address) {
                outs.push_back(key.candyOut);
                found++;
            }
            return Step::NEXT;
        });
    if (end == WalkEnd::BAD_VALUE) DamagedIndexRecord("failed to get getcandy index value");
    return found > 0;
}

// Keys come whole from the caller, and the amount is stored as given, with no height beside it;
// the reader therefore cannot hide entries above the tip.
bool CBlockIndexDB::WriteAddIssueAmounts(const std::vector<std::pair<CAddIssueAmount_IndexKey, int64_t>>& list)
{
    CDBWrapperBatch batch(*this);
    for (const auto& item : list) batch.Write(AppKey(DB_ADDISSUEAMOUNT_INDEX, item.first), item.second);
    return WriteBatch(batch);
}

bool CBlockIndexDB::EraseAddIssueAmounts(const std::vector<CAddIssueAmount_IndexKey>& keys)
{
    CDBWrapperBatch batch(*this);
    for (const auto& key : keys) batch.Erase(AppKey(DB_ADDISSUEAMOUNT_INDEX, key));
    return WriteBatch(batch);
}

bool CBlockIndexDB::ReadAddIssueAmount(const CAddIssueAmount_IndexKey& key, int64_t& nAmount) const
{
    return Read(AppKey(DB_ADDISSUEAMOUNT_INDEX, key), nAmount);
}

// Replaces the total under this key with nTotal; nothing is added up here.
bool CBlockIndexDB::WriteGetCandyCountIndex(const CGetCandyCount_IndexKey& key, int64_t nTotal)
{
    return Write(AppKey(DB_GETCANDYCOUNT_INDEX, key), nTotal);
}
bool CBlockIndexDB::EraseGetCandyCountIndex(const CGetCandyCount_IndexKey& key)
{
    return Erase(AppKey(DB_GETCANDYCOUNT_INDEX, key));
}

// Seeks the key and compares the asset and the output of what it lands on, since that may be the
// next record. The value is not read, so a damaged one still counts as present.
bool CBlockIndexDB::HasGetCandyCountIndex(const CGetCandyCount_IndexKey& key) const
{
    std::unique_ptr<CDBWrapperIterator> it;
    CGetCandyCount_IndexKey first;
    return FirstKeyOfFamily(*this, DB_GETCANDYCOUNT_INDEX, key, first, it) && first.assetId == key.assetId &&
           SameOut(first.candyOut, key.candyOut);
}

bool CBlockIndexDB::ReadGetCandyCountIndex(const CGetCandyCount_IndexKey& key, int64_t& nTotal) const
{
    std::unique_ptr<CDBWrapperIterator> it;
    CGetCandyCount_IndexKey first;
    // A miss is an ordinary false; only a record that matches and then fails to decode is treated
    // as damage. nTotal is assigned last, so it changes only on success.
    if (!FirstKeyOfFamily(*this, DB_GETCANDYCOUNT_INDEX, key, first, it) || first.assetId != key.assetId ||
        !SameOut(first.candyOut, key.candyOut)) {
        return false;
    }
    int64_t total;
    // The iterator still stands on the key that was just compared, so this is the value of that
    // record.
    if (!it->GetValue(total)) DamagedIndexRecord("failed to get getcandy index value");
    nTotal = total;
    return true;
}

// The height in the key is the whole information; the zero is just a placeholder value. Writing
// the same height twice leaves one record.
bool CBlockIndexDB::WriteCandyHeight(int nHeight) { return Write(AppKey(DB_CANDYHEIGHT_INDEX, int32_t(nHeight)), int32_t(0)); }

bool CBlockIndexDB::EraseCandyHeights(const std::vector<int>& heights)
{
    CDBWrapperBatch batch(*this);
    for (int h : heights) batch.Erase(AppKey(DB_CANDYHEIGHT_INDEX, int32_t(h)));
    return WriteBatch(batch);
}

namespace {

// Gathers the heights of a family whose key body is a bare int32_t. They arrive in the order of
// the stored key bytes, which need not be numeric order, so a caller that needs them sorted must
// sort them.
bool ReadHeightKeys(const CBlockIndexDB& db, const std::string& prefix, std::vector<int>& heights)
{
    size_t found = 0;
    WalkFamilyKeys<int32_t>(db, prefix, int32_t(0), [&](const int32_t& h) {
        heights.push_back(h);
        found++;
        return Step::NEXT;
    });
    return found > 0;
}

} // namespace

bool CBlockIndexDB::ReadCandyHeights(std::vector<int>& heights) const
{
    return ReadHeightKeys(*this, DB_CANDYHEIGHT_INDEX, heights);
}

// Stores new change records and drops old ones in a single batch. The data is an opaque byte
// vector here; its format is the caller's matter.
bool CBlockIndexDB::WriteCandyBlockChanges(const std::vector<std::pair<int, std::vector<unsigned char>>>& records,
                                           const std::vector<int>& erase)
{
    CDBWrapperBatch batch(*this);
    // Erasures go in before the writes: a height that is in both lists ends up with its new
    // record. The other way round it would be lost.
    for (int h : erase) batch.Erase(AppKey(DB_CANDYCHANGES_INDEX, int32_t(h)));
    for (const auto& item : records) batch.Write(AppKey(DB_CANDYCHANGES_INDEX, int32_t(item.first)), item.second);
    // Asks for a synced write, unlike most of the list writers here.
    return WriteBatch(batch, true);
}

bool CBlockIndexDB::ReadCandyBlockChanges(int nHeight, std::vector<unsigned char>& data) const
{
    return Read(AppKey(DB_CANDYCHANGES_INDEX, int32_t(nHeight)), data);
}

// Appends the heights and reports no result; an empty family just leaves the vector as it was.
void CBlockIndexDB::ReadCandyBlockChangeHeights(std::vector<int>& heights) const
{
    ReadHeightKeys(*this, DB_CANDYCHANGES_INDEX, heights);
}

// Reads the heights first and then erases them in one synced batch. With no records the batch is
// empty and is still submitted.
bool CBlockIndexDB::EraseAllCandyBlockChanges()
{
    std::vector<int> heights;
    ReadCandyBlockChangeHeights(heights);
    CDBWrapperBatch batch(*this);
    for (int h : heights) batch.Erase(AppKey(DB_CANDYCHANGES_INDEX, int32_t(h)));
    return WriteBatch(batch, true);
}

// A family apart from the one WriteCandyHeight uses, though both are keyed by height; erasing a
// height in one does not touch the other.
bool CBlockIndexDB::WriteCandyHeightTotalAmount(int nHeight, int64_t nTotal)
{
    return Write(AppKey(DB_CANDYHEIGHT_TOTALAMOUNT_INDEX, int32_t(nHeight)), nTotal);
}

bool CBlockIndexDB::EraseCandyHeightTotalAmounts(const std::vector<int>& heights)
{
    CDBWrapperBatch batch(*this);
    for (int h : heights) batch.Erase(AppKey(DB_CANDYHEIGHT_TOTALAMOUNT_INDEX, int32_t(h)));
    return WriteBatch(batch);
}

bool CBlockIndexDB::ReadCandyHeightTotalAmount(int nHeight, int64_t& nTotal) const
{
    return Read(AppKey(DB_CANDYHEIGHT_TOTALAMOUNT_INDEX, int32_t(nHeight)), nTotal);
}

// Lists which heights have a total; the totals themselves are read one at a time with
// ReadCandyHeightTotalAmount.
bool CBlockIndexDB::ReadCandyHeightTotalAmounts(std::vector<int>& heights) const
{
    return ReadHeightKeys(*this, DB_CANDYHEIGHT_TOTALAMOUNT_INDEX, heights);
}

bool CBlockIndexDB::WriteMasternodePayeeIndex(const std::string& address, const CMasternodePayee_IndexValue& value)
{
    return Write(AppKey(DB_MASTERNODE_PAYEE_INDEX, address), value);
}
bool CBlockIndexDB::EraseMasternodePayeeIndex(const std::string& address)
{
    return Erase(AppKey(DB_MASTERNODE_PAYEE_INDEX, address));
}

// The seek may stop at a later address, so the address found must be equal to the one asked for.
// As the value is not read, this can be true for a record that ReadMasternodePayeeIndex fails to
// decode.
bool CBlockIndexDB::HasMasternodePayeeIndex(const std::string& address) const
{
    std::unique_ptr<CDBWrapperIterator> it;
    std::string first;
    return FirstKeyOfFamily(*this, DB_MASTERNODE_PAYEE_INDEX, address, first, it) && first == address;
}

bool CBlockIndexDB::ReadMasternodePayeeIndex(const std::string& address, CMasternodePayee_IndexValue& value) const
{
    return Read(AppKey(DB_MASTERNODE_PAYEE_INDEX, address), value);
}

// Payee records are not compared with the chain height. An address already in the map is
// overwritten with the stored value.
bool CBlockIndexDB::ReadAllMasternodePayeeIndex(std::map<std::string, CMasternodePayee_IndexValue>& payees) const
{
    size_t found = 0;
    const WalkEnd end = WalkFamily<std::string, CMasternodePayee_IndexValue>(
        *this, DB_MASTERNODE_PAYEE_INDEX, std::string(), [](const std::string&) { return true; },
        [&](const std::string& address, const CMasternodePayee_IndexValue& value) {
            payees[address] = value;
            found++;
            return Step::NEXT;
        });
    if (end == WalkEnd::BAD_VALUE) DamagedIndexRecord("failed to get masternode payee index value");
    return found > 0;
}

// The key is the bare text without a body, so there is one such record, and each write replaces
// the last.
bool CBlockIndexDB::WriteLocalStartSavePayeeHeight(int nHeight)
{
    return Write(DB_LOCALSTARTSAVEPAYEE_HEIGHT, int32_t(nHeight));
}

bool CBlockIndexDB::ReadLocalStartSavePayeeHeight(int& nHeight) const
{
    std::unique_ptr<CDBWrapperIterator> it(NewIterator());
    it->Seek(DB_LOCALSTARTSAVEPAYEE_HEIGHT);
    if (!it->Valid()) return false;
    // Only the bare prefix text is this record; a longer key of another family may follow.
    CDataStream expected(DB_STREAM_TYPE, DB_STREAM_VERSION);
    expected << DB_LOCALSTARTSAVEPAYEE_HEIGHT;
    // Compares all the key bytes, not just their beginning: the seek stops at the first key that
    // is not smaller, which may belong to something else.
    if (it->GetKeyBytes() != expected.str()) return false;
    int32_t height;
    if (!it->GetValue(height)) DamagedIndexRecord("failed to get local start save payee height index value");
    nHeight = height;
    return true;
}

// -- address, spent and timestamp indexes

bool CBlockIndexDB::AddAddressIndexEntries(const std::vector<std::pair<CAddressIndexEntryKey, CAmount>>& list)
{
    CDBWrapperBatch batch(*this);
    for (const auto& item : list) batch.Write(std::make_pair(DB_ADDRESSINDEX, item.first), item.second);
    return WriteBatch(batch);
}

bool CBlockIndexDB::RemoveAddressIndexEntries(const std::vector<std::pair<CAddressIndexEntryKey, CAmount>>& list)
{
    CDBWrapperBatch batch(*this);
    for (const auto& item : list) batch.Erase(std::make_pair(DB_ADDRESSINDEX, item.first));
    return WriteBatch(batch);
}

// Appends the entries of one address hash and type in key order. The height limits are inclusive
// and optional: start 100 and end 200 give heights 100 to 200, start 0 and end 200 give all up to
// 200. start has an effect only together with a positive end. Finding nothing still returns true.
bool CBlockIndexDB::ReadAddressIndexEntries(const blob160& addressHash, int type,
                                            std::vector<std::pair<CAddressIndexEntryKey, CAmount>>& entries, int start,
                                            int end) const
{
    std::unique_ptr<CDBWrapperIterator> it(NewIterator());
    if (start > 0 && end > 0) {
        // The seek key ends with the start height, so the entries below it are skipped without
        // being read.
        it->Seek(std::make_pair(DB_ADDRESSINDEX, CAddressIndexIteratorHeightKey(uint32_t(type), addressHash, start)));
    } else {
        it->Seek(std::make_pair(DB_ADDRESSINDEX, CAddressIndexIteratorKey(uint32_t(type), addressHash)));
    }
    while (it->Valid()) {
        boost::this_thread::interruption_point();
        std::pair<char, CAddressIndexEntryKey> key;
        // Keys lead with the type: the same hash of another type follows right after.
        if (!it->GetKey(key) || key.first != DB_ADDRESSINDEX || key.second.type != uint32_t(type) ||
            key.second.hashBytes != addressHash) {
            break;
        }
        // Stopping at the first height above end is right only because the keys of one address are
        // sorted by height.
        if (end > 0 && key.second.blockHeight > end) break;
        CAmount amount;
        if (!it->GetValue(amount)) DamagedIndexRecord("failed to get address index value");
        entries.emplace_back(key.second, amount);
        it->Next();
    }
    return true;
}

// A null value stands for an output that is no longer unspent and erases its record, so one list
// can carry both the new and the removed outputs of a change.
bool CBlockIndexDB::UpdateAddressUnspentEntries(
    const std::vector<std::pair<CAddressUnspentEntryKey, CAddressUnspentEntryValue>>& list)
{
    CDBWrapperBatch batch(*this);
    for (const auto& item : list) {
        if (item.second.IsNull()) {
            batch.Erase(std::make_pair(DB_ADDRESSUNSPENTINDEX, item.first));
        } else {
            batch.Write(std::make_pair(DB_ADDRESSUNSPENTINDEX, item.first), item.second);
        }
    }
    return WriteBatch(batch);
}

// Has no height limits: it reads the whole run of keys for this type and hash. An address without
// entries gives true and adds nothing.
bool CBlockIndexDB::ReadAddressUnspentEntries(
    const blob160& addressHash, int type,
    std::vector<std::pair<CAddressUnspentEntryKey, CAddressUnspentEntryValue>>& entries) const
{
    std::unique_ptr<CDBWrapperIterator> it(NewIterator());
    it->Seek(std::make_pair(DB_ADDRESSUNSPENTINDEX, CAddressIndexIteratorKey(uint32_t(type), addressHash)));
    while (it->Valid()) {
        boost::this_thread::interruption_point();
        std::pair<char, CAddressUnspentEntryKey> key;
        // The type and the hash are both compared, since the run of another address or type
        // follows without a gap.
        if (!it->GetKey(key) || key.first != DB_ADDRESSUNSPENTINDEX || key.second.type != uint32_t(type) ||
            key.second.hashBytes != addressHash) {
            break;
        }
        CAddressUnspentEntryValue value;
        if (!it->GetValue(value)) DamagedIndexRecord("failed to get address unspent value");
        entries.emplace_back(key.second, value);
        it->Next();
    }
    return true;
}

// Uses the same convention as the unspent entries: a null value erases the record, another one
// replaces it.
bool CBlockIndexDB::UpdateSpentOutputs(const std::vector<std::pair<CSpentOutputKey, CSpentOutputValue>>& list)
{
    CDBWrapperBatch batch(*this);
    for (const auto& item : list) {
        if (item.second.IsNull()) {
            batch.Erase(std::make_pair(DB_SPENTINDEX, item.first));
        } else {
            batch.Write(std::make_pair(DB_SPENTINDEX, item.first), item.second);
        }
    }
    return WriteBatch(batch);
}

bool CBlockIndexDB::ReadSpentOutput(const CSpentOutputKey& key, CSpentOutputValue& value) const
{
    return Read(std::make_pair(DB_SPENTINDEX, key), value);
}

// The time and the hash are both in the key and the value is a placeholder. Blocks with the same
// time thus keep separate records.
bool CBlockIndexDB::AddBlockTimestamp(const CBlockTimestampKey& key)
{
    CDBWrapperBatch batch(*this);
    batch.Write(std::make_pair(DB_TIMESTAMPINDEX, key), int32_t(0));
    return WriteBatch(batch);
}

// Appends the hashes of the blocks with low <= time <= high, in order of time. If high is below
// low, the first key found is already past the limit and nothing is added.
bool CBlockIndexDB::ReadBlockHashesByTime(uint32_t high, uint32_t low, std::vector<uint256>& hashes) const
{
    std::unique_ptr<CDBWrapperIterator> it(NewIterator());
    // The time has to be big-endian for byte order to follow numeric order: 255 is 00 00 00 ff and
    // 256 is 00 00 01 00, which sorts after it. Little-endian bytes would put 256 before 255. The
    // hash is left out, so the seek starts at the first block of that time.
    it->Seek(std::make_pair(DB_TIMESTAMPINDEX, BIGENDIAN32(low)));
    while (it->Valid()) {
        boost::this_thread::interruption_point();
        std::pair<char, CBlockTimestampKey> key;
        if (!it->GetKey(key) || key.first != DB_TIMESTAMPINDEX || key.second.timestamp > high) break;
        hashes.push_back(key.second.blockHash);
        it->Next();
    }
    return true;
}

bool CBlockIndexDB::EraseBlockTimestamp(const CBlockTimestampKey& key) { return Erase(std::make_pair(DB_TIMESTAMPINDEX, key)); }

bool CBlockIndexDB::EraseTxPositions(const std::vector<uint256>& txids)
{
    CDBWrapperBatch batch(*this);
    for (const uint256& txid : txids) batch.Erase(std::make_pair(DB_TXINDEX, txid));
    return WriteBatch(batch);
}

bool CBlockIndexDB::EraseLocalStartSavePayeeHeight() { return Erase(DB_LOCALSTARTSAVEPAYEE_HEIGHT); }

// Raises m_nJournalTop before the record is written, so that a reader does not take a stored
// journal for one beyond the bound. If the write fails, the bound is merely too high, which costs
// a later reader one seek.
bool CBlockIndexDB::WriteBlockJournal(const CBlockJournalKey& key, const CBlockIndexJournal& journal)
{
    int32_t top = m_nJournalTop.load();
    // A failed exchange loads the current value into top, and the loop tests again. It ends when
    // the bound is at least key.nHeight, and so does not lower a higher value set by another
    // thread.
    while (top < key.nHeight && !m_nJournalTop.compare_exchange_weak(top, key.nHeight)) {
    }
    return Write(AppKey(DB_BLOCKJOURNAL, key), journal);
}

// The bound stays as it is; the readers below lower it when they find the upper heights empty.
bool CBlockIndexDB::EraseBlockJournal(const CBlockJournalKey& key) { return Erase(AppKey(DB_BLOCKJOURNAL, key)); }

bool CBlockIndexDB::ReadBlockJournal(const CBlockJournalKey& key, CBlockIndexJournal& journal) const
{
    return Read(AppKey(DB_BLOCKJOURNAL, key), journal);
}

// Appends the keys of the journals at nHeight and above, and uses the finished walk to tighten the
// bound. Starting at a height works only if the journal keys sort by height.
void CBlockIndexDB::ReadBlockJournalKeysFrom(int32_t nHeight, std::vector<CBlockJournalKey>& keys) const
{
    // Negative heights mean the start of the chain, so they are raised to 0.
    const int32_t from = std::max(nHeight, 0);
    const int32_t top = m_nJournalTop.load();
    // Nothing is expected above the bound, so the database is not touched.
    if (from > top) return;
    int32_t found = -1;
    WalkFamilyKeys<CBlockJournalKey>(*this, DB_BLOCKJOURNAL, CBlockJournalKey(from, uint256()),
                                     [&](const CBlockJournalKey& key) {
                                         keys.push_back(key);
                                         found = std::max(found, key.nHeight);
                                         return Step::NEXT;
                                     });
    // The walk has seen all that is stored from here up. With from 100 and top 120, keys at 100
    // and 105 lower the bound to 105; with no keys it becomes 99, and the next call from 100
    // returns at once.
    LowerJournalTop(top, found >= 0 ? found : from - 1);
}

// Answers with a single seek. The first key at or after the height is enough, since a journal of a
// later height counts as well.
bool CBlockIndexDB::HasBlockJournalFrom(int32_t nHeight) const
{
    const int32_t from = std::max(nHeight, 0);
    const int32_t top = m_nJournalTop.load();
    if (from > top) return false;
    CBlockJournalKey first;
    std::unique_ptr<CDBWrapperIterator> it;
    if (FirstKeyOfFamily(*this, DB_BLOCKJOURNAL, CBlockJournalKey(from, uint256()), first, it)) return true;
    // The seek found no journal from this height on, so the bound drops to just below it.
    LowerJournalTop(top, from - 1);
    return false;
}

// Called from const readers, because the bound is a cache and not part of the stored data. The
// exchange does nothing if m_nJournalTop no longer equals the top the reader began with, so a
// higher bound set meanwhile by WriteBlockJournal is kept.
void CBlockIndexDB::LowerJournalTop(int32_t top, int32_t bound) const
{
    // Lowered only if no journal was written since top was read.
    if (bound < top) m_nJournalTop.compare_exchange_strong(top, bound);
}
