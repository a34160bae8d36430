/*
 * Runs the block-tree database against real files in temporary directories and checks what it
 * stores, finds, hides and refuses. Each fixture test gets a new database and a chain tip it may
 * move, since many readers leave out entries above that tip. Records go in through the database's
 * own writers, or through a raw handle when a test needs bytes those writers would not produce.
 * Only one handle may have the files open, so tests close one before opening the other. Block
 * index loads fill a map kept here, through a callback that creates entries on demand.
 */
#include <storage/blocktree.h>

#include <consensus/chain.h>
#include <consensus/chainparams.h>
#include <consensus/forkconsensus.h>
#include <primitives/block.h>
#include <primitives/script.h>
#include <primitives/streams.h>
#include <primitives/transaction.h>
#include <storage/blockrecords.h>
#include <storage/coins.h>
#include <storage/forkrecords.h>
#include <test/buildpaths.h>
#include <test/fixtures/db_fixture.h>
#include <test/fixtures/environment.h>
#include <util/clientversion.h>
#include <util/logging.h>
#include <util/strencodings.h>
#include <util/ui_interface.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using dbtest::Hash;
using dbtest::LogCapture;
using dbtest::RawDB;

// The database fills whatever block map its caller owns; the tests keep their own.
std::map<uint256, CBlockIndex*> blockMap;

// Passed to LoadBlockIndexGuts as the callback that turns a hash into an entry. It creates an
// entry the first time a hash is asked for, so a child may name its parent before the parent's own
// record is read, or when there is none. A null hash gives nullptr, which is how a block without a
// parent ends up with an empty pprev.
CBlockIndex* AddEntry(const uint256& hash)
{
    if (hash.IsNull()) return nullptr;
    auto it = blockMap.find(hash);
    if (it == blockMap.end()) {
        it = blockMap.emplace(hash, new CBlockIndex()).first;
        // The entry borrows the map's own key. Nodes of a std::map do not move when others are
        // inserted, so the pointer holds until the map is cleared.
        it->second->pBlockHash = &it->first;
    }
    return it->second;
}

void ClearBlockMap()
{
    // The map holds plain pointers, so the entries must be deleted before clear() drops the only
    // record of them. Pointers a test obtained from AddEntry dangle afterwards.
    for (auto& kv : blockMap) delete kv.second;
    blockMap.clear();
}

// ---- Block-tree database ------------------------------------------------------------------

class BlockTreeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SelectChainParams("main");
        // The tip height is a process-wide global: it is saved here and put back in TearDown so
        // that other tests do not inherit the height set for this one.
        m_savedTip = g_nChainHeight.load();
        g_nChainHeight = 1000;
        m_db = std::make_unique<CBlockIndexDB>(Path(), 1 << 20, false, false);
    }
    void TearDown() override
    {
        // The database is closed first, while its directory still exists; m_dir removes that only
        // when the fixture itself is destroyed.
        m_db.reset();
        ClearBlockMap();
        g_nChainHeight = m_savedTip;
    }
    boost::filesystem::path Path() const { return m_dir.Path() / "index"; }
    /** Closes the database and returns a raw handle on its files. */
    std::unique_ptr<RawDB> Reopen()
    {
        // LevelDB locks its directory, so the database has to be closed before the raw handle
        // opens the same files. A test that wants m_db again must reset the raw handle and
        // construct a new database on Path().
        m_db.reset();
        return std::make_unique<RawDB>(Path());
    }
    ScopedTempDir m_dir;
    std::unique_ptr<CBlockIndexDB> m_db;
    int32_t m_savedTip = -1;
};

// Builds a key of a text-named family. Streaming the prefix puts its length in front, so
// "candyheight" starts with the byte 0x0b; the body is appended as it stands and must already be
// in stored form.
std::string SerializedKey(const std::string& prefix, const std::string& body)
{
    CDataStream ss(SER_DISK, NODE_CLIENT_VERSION);
    ss << prefix;
    return ss.str() + body;
}

std::string Bytes(const uint256& h) { return std::string(reinterpret_cast<const char*>(h.begin()), 32); }

/** A hash far below any target: the proof of work holds for every sane bits value. */
uint256 TinyHash(uint64_t n)
{
    uint256 h;
    // These are the least significant bytes, so the hash read as a number equals n for n up to
    // 65535; higher bits of n are dropped. A multiple of 65536 gives the null hash, for which
    // AddEntry returns nullptr.
    h.begin()[0] = static_cast<unsigned char>(n);
    h.begin()[1] = static_cast<unsigned char>(n >> 8);
    return h;
}

TEST_F(BlockTreeTest, NewDatabaseAndFlags)
{
    // Starts as true so that the false checked below must have been written by the read; a new
    // database reports the flag as off and the call as successful.
    bool reindex = true;
    EXPECT_TRUE(m_db->GetReindexFlag(reindex));
    EXPECT_FALSE(reindex);
    // An odd starting value shows that a failed read leaves the caller's variable alone.
    int last = -5;
    EXPECT_FALSE(m_db->ReadLastFileNumber(last));
    EXPECT_EQ(last, -5);
    CBlockFileInfo info;
    EXPECT_FALSE(m_db->ReadFileInfo(0, info));
    EXPECT_TRUE(m_db->LoadBlockIndexGuts(AddEntry, CScript()));
    EXPECT_TRUE(blockMap.empty());
    EXPECT_TRUE(m_db->GetObfuscationKey() == std::vector<unsigned char>(8, 0));

    EXPECT_TRUE(m_db->SetReindexFlag(true));
    EXPECT_TRUE(m_db->GetReindexFlag(reindex));
    EXPECT_TRUE(reindex);
    EXPECT_TRUE(m_db->SetReindexFlag(false));
    EXPECT_TRUE(m_db->GetReindexFlag(reindex));
    EXPECT_FALSE(reindex);

    struct Case {
        const char* name;
        bool write;
        bool value;
    };
    // The third flag is never written: reading it has to return false and leave the output
    // untouched, which differs from a flag stored as false.
    for (const Case& c : {Case{"txindex", true, true}, Case{"addressindex", true, false}, Case{"spentindex", false, false}}) {
        SCOPED_TRACE(c.name);
        if (c.write) {
            EXPECT_TRUE(m_db->WriteNamedFlag(c.name, c.value));
        }
        // Preset to the opposite of the expected value, so a read that succeeds without filling
        // the output is caught.
        bool got = !c.value;
        const bool sentinel = got;
        EXPECT_EQ(m_db->ReadNamedFlag(c.name, got), c.write);
        EXPECT_EQ(got, c.write ? c.value : sentinel);
    }

    auto raw = Reopen();
    const std::vector<std::string> keys = raw->Keys();
    // Turning the reindex flag off removes its key instead of storing a false value, so after the
    // on and off above no "R" may remain.
    EXPECT_EQ(std::count(keys.begin(), keys.end(), std::string("R")), 0);
    std::string stored;
    // Nine bytes: the letter F, the length 7 and the seven characters of the name. The explicit
    // size is the length of the whole key.
    ASSERT_TRUE(raw->Get(std::string("F\x07txindex", 9), stored));
    EXPECT_EQ(stored, "1");
    // The literal is split because the a of addressindex is a hex digit and would otherwise be
    // taken into the \x0c escape. The key is 1 + 1 + 12 = 14 bytes.
    ASSERT_TRUE(raw->Get(std::string("F\x0c" "addressindex", 14), stored));
    EXPECT_EQ(stored, "0");
    // The name has a zero byte inside, counted in its length of 14, so the size must be given; a
    // plain C string would stop after the first character.
    EXPECT_FALSE(raw->Get(std::string("\x0e\x00obfuscate_key", 15), stored));
}

TEST_F(BlockTreeTest, FlushBatchAndTransactionIndexRoundTrip)
{
    // Below the proof-of-work exemption heights, so this entry needs a hash that meets its bits
    // when it is loaded again.
    CBlockIndex* genesis = AddEntry(TinyHash(1));
    genesis->nHeight = 0;
    genesis->nBits = 0x1e0ffff0;
    genesis->nStatus = BLOCK_HAVE_DATA | BLOCK_HAVE_UNDO_DATA;
    genesis->nFile = 2;
    genesis->nBlockDataPos = 300;
    genesis->nUndoDataPos = 40;
    genesis->nTx = 1;
    CBlockIndex* header = AddEntry(Hash(2, 0xb0));
    header->pprev = genesis;
    header->nHeight = 1500000; // no proof-of-work test on reload
    CBlockFileInfo fi;
    fi.nBlockCount = 3;
    fi.nLastHeight = 1;
    // One batch carries the file record for file 2, the last file number and both index entries,
    // as a flush does. The reads below check each of these parts.
    ASSERT_TRUE(m_db->WriteIndexBatch({{2, &fi}}, 2, {genesis, header}));
    ASSERT_TRUE(m_db->WriteTxPositions({{Hash(9), CTxDiskPosition(2, 300, 81)}}));

    int last = 0;
    EXPECT_TRUE(m_db->ReadLastFileNumber(last));
    EXPECT_EQ(last, 2);
    CBlockFileInfo back;
    ASSERT_TRUE(m_db->ReadFileInfo(2, back));
    EXPECT_EQ(back.nBlockCount, 3u);
    CTxDiskPosition pos;
    ASSERT_TRUE(m_db->ReadTxPosition(Hash(9), pos));
    EXPECT_EQ(pos.nFile, 2);
    EXPECT_EQ(pos.nBlockPos, 300u);
    EXPECT_EQ(pos.nTxOffset, 81u);

    // Frees genesis and header, so neither may be used from here on. The load has to rebuild both
    // entries and the link between them from the stored records alone.
    ClearBlockMap();
    ASSERT_TRUE(m_db->LoadBlockIndexGuts(AddEntry, CScript()));
    ASSERT_EQ(blockMap.size(), 2u);
    const CBlockIndex* g = blockMap.at(TinyHash(1));
    const CBlockIndex* h = blockMap.at(Hash(2, 0xb0));
    // The link is restored by hash through AddEntry, so it does not depend on which of the two
    // records comes first in key order.
    EXPECT_EQ(h->pprev, g);
    EXPECT_EQ(g->pprev, nullptr);
    EXPECT_EQ(g->nFile, 2);
    EXPECT_EQ(g->nBlockDataPos, 300u);
    EXPECT_EQ(g->nUndoDataPos, 40u);
    EXPECT_EQ(g->nTx, 1u);
    EXPECT_EQ(h->nFile, 0); // header only: nothing stored, loads as 0
}

/** A stored record as the flush would write it, from explicit fields. */
CStoredBlockIndex Record(const uint256& hash, const uint256& prev, int height, uint32_t bits, uint32_t nonce = 7)
{
    // Status, file number and positions keep their defaults; a test that needs them sets them on
    // the returned record.
    CStoredBlockIndex r;
    r.hashBlock = hash;
    r.hashPrevBlock = prev;
    r.nHeight = height;
    r.nVersion = 0x20000000;
    r.hashMerkleRoot = Hash(77, 0x3e);
    r.nTime = 1600000000;
    r.nBits = bits;
    r.nNonce = nonce;
    return r;
}

TEST_F(BlockTreeTest, LoadBlockIndexGutsRules)
{
    constexpr uint32_t EASY = 0x1e0ffff0; // the fork block's bits; the tiny hashes meet it
    constexpr uint32_t HARD = 0x1b00ffff; // no ordinary hash meets it
    // A standard pay-to-public-key-hash script: three opening bytes, a 20-byte hash and two
    // closing bytes. The same script is given to the load, which needs it to recognise the fork
    // block built with it.
    const CScript payee = CScript(std::vector<unsigned char>{0x76, 0xa9, 0x14}) +
                          CScript(std::vector<unsigned char>(20, 0x31)) + CScript(std::vector<unsigned char>{0x88, 0xac});
    const uint256 parentHash = TinyHash(5);

    // The fork block built on the parent with a hard target: only the exemption lets it load.
    CBlockIndex parentEntry;
    parentEntry.pBlockHash = &parentHash;
    const CBlock fork = CreateForkFirstBlock(&parentEntry, 0x20000000, 1600000000, HARD, payee);
    const uint256 forkHash = fork.GetHash();

    CStoredBlockIndex zeroHash = Record(uint256(), parentHash, 1092826, HARD);
    // The record carries no hash, so the load must compute one from the header fields. Computing
    // it here the same way gives the entry the case looks for.
    const uint256 zeroHashFiledAs = zeroHash.GetBlockHeader().GetHash();

    struct Case {
        const char* name;
        std::vector<CStoredBlockIndex> records;
        bool ok;
        std::string logPart;
        std::vector<uint256> present;
    };
    // The cases close in on who escapes the proof-of-work test. At height 807085 the fork block
    // loads with HARD bits, while another hash at that height fails. Height 1092825 is still
    // tested and 1092826 is not, even with bits of 0 further up. The parent appears in several
    // results without a record of its own, because naming it as the previous block is enough for
    // AddEntry to create it.
    const Case cases[] = {
        {"parent and child with good proofs",
         {Record(parentHash, uint256(), 807084, EASY), Record(TinyHash(6), parentHash, 807086, EASY)}, true, "",
         {parentHash, TinyHash(6)}},
        {"zero hash bytes: filed under the header's X11 hash", {zeroHash}, true, "", {zeroHashFiledAs, parentHash}},
        {"fork block skips the proof", {Record(parentHash, uint256(), 807084, EASY), Record(forkHash, parentHash, 807085, HARD, 0)},
         true, "", {forkHash, parentHash}},
        {"other block at the fork height is tested",
         {Record(Hash(42, 0xf0), parentHash, 807085, HARD, 0)}, false, "ERROR: LoadBlockIndexGuts: CheckProofOfWork failed: CBlockIndex(pprev=", {}},
        {"VPOS heights skip the proof", {Record(Hash(43, 0xf0), parentHash, 1092826, HARD), Record(Hash(44, 0xf0), parentHash, 2000000, 0)},
         true, "", {Hash(43, 0xf0), Hash(44, 0xf0)}},
        {"bad proof below the VPOS height", {Record(Hash(45, 0xf0), parentHash, 1092825, HARD)}, false,
         "ERROR: LoadBlockIndexGuts: CheckProofOfWork failed: CBlockIndex(pprev=", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Entries left by an earlier case would satisfy the presence checks below, so each case
        // starts with an empty map and its own directory.
        ClearBlockMap();
        ScopedTempDir dir;
        // Declared after dir, so it is destroyed first and the files are closed before the
        // directory is removed.
        CBlockIndexDB db(dir.Path() / "index", 1 << 20, false, false);
        for (const CStoredBlockIndex& r : c.records) {
            // The key needs some hash even when the record's own is null. The case then expects
            // the entry under the header's hash, so the key does not decide where it is filed.
            ASSERT_TRUE(db.Write(std::make_pair('b', r.hashBlock.IsNull() ? Hash(0, 0) : r.hashBlock), r));
        }
        LogCapture capture;
        EXPECT_EQ(db.LoadBlockIndexGuts(AddEntry, payee), c.ok);
        const std::string log = capture.Take();
        if (!c.logPart.empty()) {
            EXPECT_NE(log.find(c.logPart), std::string::npos) << log;
            // The message must name the record that failed; in the failing cases that is the last
            // one, here its only one.
            EXPECT_NE(log.find("nHeight=" + std::to_string(c.records.back().nHeight)), std::string::npos) << log;
        } else {
            EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
        }
        for (const uint256& h : c.present) {
            // The fatal check has to come before blockMap[h] is used, since operator[] on a
            // missing hash would insert a null pointer and the next line would dereference it.
            ASSERT_TRUE(blockMap.count(h)) << h.ToString();
            EXPECT_EQ(*blockMap[h]->pBlockHash, h);
        }
    }

    // Linking and field copies of the last good load.
    ClearBlockMap();
    {
        CStoredBlockIndex onDisk = Record(TinyHash(6), parentHash, 807086, EASY);
        // Only undo data is marked as present, so the file number and undo position are stored
        // while the block position set below is dropped and loads as 0.
        onDisk.nStatus = BLOCK_HAVE_UNDO_DATA;
        onDisk.nFile = 4;
        onDisk.nUndoDataPos = 99;
        onDisk.nBlockDataPos = 12345; // not stored: the status says no block data
        ScopedTempDir dir;
        CBlockIndexDB db(dir.Path() / "index", 1 << 20, false, false);
        ASSERT_TRUE(db.Write(std::make_pair('b', onDisk.hashBlock), onDisk));
        ASSERT_TRUE(db.LoadBlockIndexGuts(AddEntry, payee));
        const CBlockIndex* e = blockMap.at(TinyHash(6));
        ASSERT_NE(e->pprev, nullptr);
        // No record exists for the parent in this database: the entry is the empty one AddEntry
        // made when the child named it.
        EXPECT_EQ(e->pprev, blockMap.at(parentHash));
        EXPECT_EQ(e->nFile, 4);
        EXPECT_EQ(e->nUndoDataPos, 99u);
        EXPECT_EQ(e->nBlockDataPos, 0u);
        EXPECT_EQ(e->nHeight, 807086);
        EXPECT_EQ(e->nStatus, uint32_t(BLOCK_HAVE_UNDO_DATA));
        EXPECT_EQ(e->nBits, EASY);
    }
}

// Writes one record into each of 22 families, then opens the files raw and checks key lengths,
// sort order and a few values byte by byte. Data written by this layout must stay readable, so a
// failure here means a change of the stored format, not just of a class.
TEST_F(BlockTreeTest, KeyLayoutsAsStored)
{
    const uint256 id = Hash(1, 0xa1);
    const COutPoint out(Hash(2, 0xa2), 3);
    const blob160 addr(std::vector<unsigned char>(20, 0x44));
    CBlockIndex entry;
    const uint256 blockHash = TinyHash(9);
    entry.pBlockHash = &blockHash;
    entry.nHeight = 1500000;
    CBlockFileInfo fi;
    ASSERT_TRUE(m_db->WriteIndexBatch({{7, &fi}}, 7, {&entry}));
    ASSERT_TRUE(m_db->AddAddressIndexEntries({{CAddressIndexEntryKey(2, addr, 5, 1, Hash(3), 0, false), 100}}));
    ASSERT_TRUE(m_db->UpdateAddressUnspentEntries({{CAddressUnspentEntryKey(2, addr, Hash(3), 1), CAddressUnspentEntryValue(5, CScript(), 5)}}));
    ASSERT_TRUE(m_db->UpdateSpentOutputs({{CSpentOutputKey(Hash(3), 1), CSpentOutputValue(Hash(4), 0, 6, 5, 2, addr)}}));
    ASSERT_TRUE(m_db->AddBlockTimestamp(CBlockTimestampKey(1600000000, blockHash)));
    ASSERT_TRUE(m_db->UpdateAuthIndex({{CAuth_IndexKey(id, "Vaddr", 1), 5}}));
    ASSERT_TRUE(m_db->WriteAppTxIndex({{CAppTx_IndexKey(id, "Vaddr", 1, out), 5}}));
    ASSERT_TRUE(m_db->WriteAssetTxIndex({{CAssetTx_IndexKey(id, "Vaddr", 1, out), 5}}));
    ASSERT_TRUE(m_db->WritePutCandyIndex({{CPutCandy_IndexKey(id, out, 1000, 30), CPutCandy_IndexValue(5, blockHash, 1)}}));
    ASSERT_TRUE(m_db->WriteGetCandyIndex({{CGetCandy_IndexKey(id, out, "Vaddr"), CGetCandy_IndexValue(10, 6, blockHash, 2)}}));
    ASSERT_TRUE(m_db->WriteCandyHeight(5));
    ASSERT_TRUE(m_db->WriteAppInfoIndex({{id, CAppId_AppInfo_IndexValue("Vadmin", CAppData(), 5)}}));
    ASSERT_TRUE(m_db->WriteAppNameIndex({{"App", CNameIndexValue(id, 5)}}));
    ASSERT_TRUE(m_db->WriteGetCandyCountIndex(CGetCandyCount_IndexKey(id, out), 10));
    ASSERT_TRUE(m_db->WriteMasternodePayeeIndex("Vmn", CMasternodePayee_IndexValue(258, 65536, 3)));
    ASSERT_TRUE(m_db->WriteAssetInfoIndex({{id, CAssetId_AssetInfo_IndexValue("Vadmin", CAssetData(), 5)}}));
    ASSERT_TRUE(m_db->WriteAssetNameIndex({{"Coin", CNameIndexValue(id, 5)}}));
    ASSERT_TRUE(m_db->WriteShortNameIndex({{"CN", CNameIndexValue(id, 5)}}));
    ASSERT_TRUE(m_db->WriteCandyHeightTotalAmount(5, 99));
    ASSERT_TRUE(m_db->WriteLocalStartSavePayeeHeight(1088804));

    auto raw = Reopen();
    // Family by leading bytes -> expected key length. Letter families, then each text prefix.
    struct Family {
        std::string lead;
        size_t length;
    };
    const std::string addrText = std::string("\x05Vaddr", 6);
    // Lengths are written as sums of their parts. For example the putcandy body of 78 bytes is a
    // 32-byte id, a 36-byte outpoint, an 8-byte amount and a 2-byte expiry, and "Vaddr" takes 6
    // bytes with its length. The single letter a is followed by type 1, address 20, height 4,
    // transaction index 4, hash 32, index 4 and spending flag 1, 67 in all.
    const Family families[] = {
        {"b", 33},
        {"f", 5},
        {"l", 1},
        {"a", 67},
        {"u", 58},
        {"p", 37},
        {"s", 37},
        {std::string("\x04") + "auth", 5 + 32 + 6 + 4},
        {std::string("\x05") + "apptx", 6 + 32 + 6 + 37},
        {std::string("\x07") + "assettx", 8 + 32 + 6 + 37},
        {std::string("\x08") + "putcandy", 9 + 78},
        {std::string("\x08") + "getcandy", 9 + 68 + 6},
        {std::string("\x0b") + "candyheight", 12 + 4},
        {std::string("\x0d") + "appid_appinfo", 14 + 32},
        {std::string("\x0d") + "appname_appid", 14 + 4},
        {std::string("\x0d") + "getcandycount", 14 + 68},
        {std::string("\x10") + "masternode_payee", 17 + 4},
        {std::string("\x11") + "assetid_assetinfo", 18 + 32},
        {std::string("\x11") + "assetname_assetid", 18 + 5},
        {std::string("\x11") + "shortname_assetid", 18 + 3},
        {std::string("\x17") + "candyheight_totalamount", 24 + 4},
        {std::string("\x1a") + "localstartsavepayee_height", 27},
    };
    std::vector<std::string> keys = raw->Keys();
    // One record was written per family, so an equal count proves that no writer left an
    // additional key behind.
    EXPECT_EQ(keys.size(), sizeof(families) / sizeof(families[0]));
    for (const Family& f : families) {
        SCOPED_TRACE(ToHex(f.lead));
        // The longest lead that begins the key names its family ("candyheight" vs "candyheight_totalamount").
        auto it = std::find_if(keys.begin(), keys.end(), [&](const std::string& k) {
            if (k.compare(0, f.lead.size(), f.lead) != 0) return false;
            for (const Family& other : families)
                if (other.lead.size() > f.lead.size() && k.compare(0, other.lead.size(), other.lead) == 0) return false;
            return true;
        });
        ASSERT_NE(it, keys.end());
        EXPECT_EQ(it->size(), f.length);
    }
    // All fifteen application-layer keys sort before the first letter key.
    auto firstLetter = std::find_if(keys.begin(), keys.end(), [](const std::string& k) { return uint8_t(k[0]) >= 0x20; });
    // Text families begin with their name's length, at most 0x1a here, which sorts below the
    // letters. Of the 22 families 7 have a letter, which leaves 15.
    EXPECT_EQ(std::distance(keys.begin(), firstLetter), 15);

    std::string stored;
    ASSERT_TRUE(raw->Get(SerializedKey("masternode_payee", std::string("\x03Vmn", 4)), stored));
    // Stored order differs from the constructor's: times 3 in four bytes, height 258 as 02 01 00
    // 00, then time 65536 in eight bytes, all little-endian.
    EXPECT_EQ(ToHex(stored), "03000000020100000000010000000000");
    ASSERT_TRUE(raw->Get(SerializedKey("appname_appid", std::string("\x03" "app", 4)), stored)); // lower-cased
    // A 32-byte id and a 4-byte height.
    EXPECT_EQ(stored.size(), 36u);
    ASSERT_TRUE(raw->Get(SerializedKey("candyheight", std::string("\x05\x00\x00\x00", 4)), stored));
    EXPECT_EQ(stored, std::string(4, '\0'));
    // 1600000000 is 0x5f5e1000. With the high byte first, byte order of the keys is also time
    // order, which a range read over times depends on.
    ASSERT_TRUE(raw->Get(std::string("s\x5f\x5e\x10\x00", 5) + Bytes(blockHash), stored)); // time big-endian
    EXPECT_EQ(stored, std::string(4, '\0'));
}

TEST_F(BlockTreeTest, PayeeRecordsRoundTrip)
{
    ASSERT_TRUE(m_db->WriteMasternodePayeeIndex("VmnLonger", CMasternodePayee_IndexValue(258, 65536, 3)));
    ASSERT_TRUE(m_db->WriteMasternodePayeeIndex("Vmn", CMasternodePayee_IndexValue(1, 2, 4)));
    CMasternodePayee_IndexValue v;
    ASSERT_TRUE(m_db->ReadMasternodePayeeIndex("VmnLonger", v));
    EXPECT_EQ(v.nPayeeTimes, 3);
    EXPECT_EQ(v.nHeight, 258);
    EXPECT_EQ(v.blockTime, 65536);
    EXPECT_TRUE(m_db->HasMasternodePayeeIndex("Vmn"));
    // The address is stored with its length in front, so a shorter address cannot match the
    // beginning of a longer one.
    EXPECT_FALSE(m_db->HasMasternodePayeeIndex("Vm")); // a prefix of a stored address
    std::map<std::string, CMasternodePayee_IndexValue> all;
    EXPECT_TRUE(m_db->ReadAllMasternodePayeeIndex(all));
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all.begin()->first, "Vmn");
    EXPECT_TRUE(m_db->EraseMasternodePayeeIndex("Vmn"));
    EXPECT_FALSE(m_db->HasMasternodePayeeIndex("Vmn"));

    int height = -1;
    LogCapture capture;
    EXPECT_FALSE(m_db->ReadLocalStartSavePayeeHeight(height)); // the payee records follow in key order
    // A record that was never written is an ordinary answer: the read returns false and logs
    // nothing.
    EXPECT_EQ(capture.Take(), "");
    ASSERT_TRUE(m_db->WriteLocalStartSavePayeeHeight(1088804));
    EXPECT_TRUE(m_db->ReadLocalStartSavePayeeHeight(height));
    EXPECT_EQ(height, 1088804);
}

// Journal keys are walked upwards from a height, and the walk has to stop at the family's end by
// comparing the name, before it tries to decode a foreign key. The two neighbours added below
// would otherwise produce an extra height or a logged error.
TEST_F(BlockTreeTest, FamilyWalksEndAtTheFamilysLastKey)
{
    const CBlockIndexJournal journal;
    ASSERT_TRUE(m_db->WriteBlockJournal(CBlockJournalKey(7, Hash(1)), journal));
    ASSERT_TRUE(m_db->WriteBlockJournal(CBlockJournalKey(9, Hash(2)), journal));
    {
        // Next in byte order: a family of a name as long and a key too short for a journal key,
        // then one of a longer name beginning alike.
        auto raw = Reopen();
        // "blockjournam" has the same length byte, 0x0c, and differs only in its last letter, so
        // it follows directly. "blockjournal_x" has 14 characters and sorts after it under 0x0e.
        for (const std::string& name : {std::string("blockjournam"), std::string("blockjournal_x")}) {
            CDataStream k(SER_DISK, NODE_CLIENT_VERSION);
            k << name << uint8_t(1);
            raw->Put(k.str(), std::string(1, '\0'));
        }
        // The raw handle must let go of the files before the database can open them again.
        raw.reset();
        m_db = std::make_unique<CBlockIndexDB>(Path(), 1 << 20, false, false);
    }
    LogCapture capture;
    struct Case {
        int32_t from;
        std::vector<int32_t> heights;
    };
    // From the top down, so each look seeks: one that found none lets those above it skip that.
    for (const Case& c : {Case{10, {}}, Case{8, {9}}, Case{0, {7, 9}}}) {
        // Has and the key list must agree for the same start. From 8 only height 9 qualifies; from
        // 0 both do, in ascending order.
        EXPECT_EQ(m_db->HasBlockJournalFrom(c.from), !c.heights.empty()) << "from " << c.from;
        std::vector<CBlockJournalKey> keys;
        m_db->ReadBlockJournalKeysFrom(c.from, keys);
        std::vector<int32_t> heights;
        for (const CBlockJournalKey& key : keys) heights.push_back(key.nHeight);
        EXPECT_EQ(heights, c.heights) << "from " << c.from;
    }
    EXPECT_EQ(capture.Take(), "");
}

// The database remembers from which height a seek found nothing. A write at or above that height
// must update what it remembers, or later looks would skip a journal that exists.
TEST_F(BlockTreeTest, AJournalWrittenAfterASeekThatFoundNoneIsFound)
{
    const CBlockIndexJournal journal;
    std::vector<CBlockJournalKey> keys;
    // The seeks that find nothing let the next ones above them skip the database.
    m_db->ReadBlockJournalKeysFrom(5, keys);
    m_db->ReadBlockJournalKeysFrom(3, keys);
    ASSERT_TRUE(keys.empty());
    ASSERT_TRUE(m_db->WriteBlockJournal(CBlockJournalKey(7, Hash(1)), journal));
    // The seek from 3 found nothing, so without an update by the write at 7 this look from 6 would
    // be answered from memory with false.
    EXPECT_TRUE(m_db->HasBlockJournalFrom(6));
    m_db->ReadBlockJournalKeysFrom(6, keys);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].nHeight, 7);
    keys.clear();
    EXPECT_FALSE(m_db->HasBlockJournalFrom(8));
    m_db->ReadBlockJournalKeysFrom(8, keys);
    EXPECT_TRUE(keys.empty());
    // The boundary case: the empty seek started at 8 and the new journal has exactly that height.
    ASSERT_TRUE(m_db->WriteBlockJournal(CBlockJournalKey(8, Hash(2)), journal));
    EXPECT_TRUE(m_db->HasBlockJournalFrom(8));
    m_db->ReadBlockJournalKeysFrom(8, keys);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].nHeight, 8);
}

TEST_F(BlockTreeTest, NamesAndRecordsHideEntriesAboveTheTip)
{
    const uint256 id = Hash(1, 0xa1);
    g_nChainHeight = 10;
    // With the tip at 10, the entry at height 10 is visible and the one at 11 is not, although
    // both are stored.
    ASSERT_TRUE(m_db->WriteAssetNameIndex({{"MixedCase", CNameIndexValue(id, 10)}, {"Later", CNameIndexValue(id, 11)}}));
    CNameIndexValue v;
    // Writer and reader both lower-case the name, so any ASCII spelling reaches the same key.
    for (const char* asked : {"mixedcase", "MIXEDCASE", "MixedCase"}) EXPECT_TRUE(m_db->ReadAssetNameIndex(asked, v)) << asked;
    EXPECT_EQ(v.id, id);
    EXPECT_FALSE(m_db->ReadAssetNameIndex("later", v)); // tip + 1
    g_nChainHeight = 11;
    EXPECT_TRUE(m_db->ReadAssetNameIndex("later", v));
    // Erasing goes by the name alone, in any case; the value passed along is not needed to match
    // the stored one.
    EXPECT_TRUE(m_db->EraseAssetNameIndex({{"MIXEDcase", CNameIndexValue()}}));
    EXPECT_FALSE(m_db->ReadAssetNameIndex("mixedcase", v));
    // Short names and application names are separate families.
    EXPECT_FALSE(m_db->ReadShortNameIndex("later", v));
    EXPECT_FALSE(m_db->ReadAppNameIndex("later", v));
    // An empty batch counts as success, so callers need not check for one.
    EXPECT_TRUE(m_db->WriteAssetNameIndex({}));
}

// Name keys are stored on disk, so lower-casing must give the same bytes whatever locale the
// process runs in. Bytes from 128 up, which some single-byte locales treat as letters, must pass
// unchanged.
TEST(BlockTreeNames, LowerCasingFollowsAsciiOnly)
{
    std::string all;
    for (int c = 1; c < 256; c++) all.push_back(static_cast<char>(c));
    const char* saved = std::setlocale(LC_ALL, nullptr);
    // The text setlocale returned may be overwritten by the next call, so it is copied before the
    // loop changes the locale.
    const std::string savedLocale = saved ? saved : "C";
    for (const char* locale : {"C", "C.UTF-8", ""}) {
        std::setlocale(LC_ALL, locale);
        const std::string lower = LowerCaseNameKey(all);
        // Byte c sits at index c - 1 because the string starts at 1. For example 'A' (65) must
        // become 97, while 0xc4 stays 0xc4.
        for (int c = 1; c < 256; c++) {
            const char expect = (c >= 'A' && c <= 'Z') ? char(c + 32) : char(c);
            ASSERT_EQ(lower[c - 1], expect) << c << " in " << locale;
        }
    }
    std::setlocale(LC_ALL, savedLocale.c_str());
}

CAssetId_AssetInfo_IndexValue Asset(int height, const std::string& remarks = "r")
{
    CAssetData data;
    data.shortName = "S";
    data.assetName = "Asset";
    data.remarks = remarks;
    return CAssetId_AssetInfo_IndexValue("Vadmin", data, height);
}

/** The over-long record the writers refuse: same layout, no limit on the remarks. */
void PutAssetRecordUnchecked(RawDB& raw, const uint256& id, const CAssetId_AssetInfo_IndexValue& v)
{
    // The fields go out one by one in stored order. The order and types must match the record's
    // own serialization, or the reader would fail for a reason other than the length of the
    // remarks.
    CDataStream ss(SER_DISK, NODE_CLIENT_VERSION);
    ss << v.adminAddress << v.assetData.shortName << v.assetData.assetName << v.assetData.assetDesc << v.assetData.assetUnit
       << v.assetData.totalAmount << v.assetData.firstIssueAmount << v.assetData.firstActualAmount << v.assetData.decimals
       << v.assetData.destory << v.assetData.payCandy << v.assetData.candyAmount << v.assetData.candyExpired
       << v.assetData.remarks << v.nHeight;
    raw.Put(SerializedKey("assetid_assetinfo", Bytes(id)), ss.str());
}

TEST_F(BlockTreeTest, AssetRecordReads)
{
    g_nChainHeight = 20;
    ASSERT_TRUE(m_db->WriteAssetInfoIndex({{Hash(1, 0xa1), Asset(5)}, {Hash(2, 0xa1), Asset(21)}, {Hash(3, 0xa1), Asset(20)}}));
    // The list already holds an id to show that results are appended and the caller's items kept.
    std::vector<uint256> ids{Hash(99)};
    EXPECT_TRUE(m_db->ReadAssetIdList(ids));
    // Hash(2) is absent because its height, 21, is above the tip of 20; height 20 itself still
    // counts.
    EXPECT_EQ(ids, (std::vector<uint256>{Hash(99), Hash(1, 0xa1), Hash(3, 0xa1)}));
    CAssetId_AssetInfo_IndexValue v;
    EXPECT_TRUE(m_db->ReadAssetInfoIndex(Hash(1, 0xa1), v));
    EXPECT_EQ(v.assetData.assetName, "Asset");
    EXPECT_FALSE(m_db->ReadAssetInfoIndex(Hash(2, 0xa1), v));

    auto raw = Reopen();
    // Replaces the record that was above the tip with one at height 5. Its 500 characters of
    // remarks are the longest accepted, and the 501 on the next line are the first that are not.
    PutAssetRecordUnchecked(*raw, Hash(2, 0xa1), Asset(5, std::string(500, 'x')));
    PutAssetRecordUnchecked(*raw, Hash(4, 0xa1), Asset(5, std::string(501, 'x')));
    raw.reset();
    m_db = std::make_unique<CBlockIndexDB>(Path(), 1 << 20, false, false);
    EXPECT_TRUE(m_db->ReadAssetInfoIndex(Hash(2, 0xa1), v));
    // A stored name over the limit does not decode: damage, which no reader may report as absence.
    LogCapture capture;
    // Damage is thrown and not returned as false, so a caller cannot take an unreadable asset for
    // one that does not exist.
    EXPECT_THROW((void)m_db->ReadAssetInfoIndex(Hash(4, 0xa1), v), dbwrapper_error);
    EXPECT_NE(capture.Take().find("ERROR: damaged record in "), std::string::npos);
    ids.clear();
    LogCapture listCapture;
    EXPECT_THROW((void)m_db->ReadAssetIdList(ids), dbwrapper_error);
    // The list walk must not skip the damaged record and return a shorter list: it throws too,
    // with a single message of its own.
    EXPECT_EQ(listCapture.Take(), "ERROR: failed to get assetid_assetinfo index value\n");
}

TEST_F(BlockTreeTest, AssetTransactionScans)
{
    g_nChainHeight = 100;
    const uint256 asset = Hash(1, 0xa1);
    auto out = [](int n) { return COutPoint(Hash(n, 0x70), 0); };
    // The number after the address is the entry's class, which the filter is matched against, and
    // the last one is its height. The final entry belongs to another asset and must not show up in
    // scans of the first.
    ASSERT_TRUE(m_db->WriteAssetTxIndex({
        {CAssetTx_IndexKey(asset, "Vaaa", 1, out(1)), 20},
        {CAssetTx_IndexKey(asset, "Vaaa", 2, out(2)), 10},
        {CAssetTx_IndexKey(asset, "Vaaa", 3, out(3)), 30},
        {CAssetTx_IndexKey(asset, "Vbbb", 4, out(4)), 10},
        {CAssetTx_IndexKey(asset, "Vbbb", 3, out(5)), 101}, // above the tip
        {CAssetTx_IndexKey(Hash(2, 0xa1), "Vaaa", 1, out(6)), 5},
    }));
    struct Case {
        const char* address; // null: every address
        uint8_t filter;
        std::vector<int> outs;
    };
    // Filter 1 returns every class, 2 every class here except 3, while 3 and 4 return just their
    // own. Entries 2 and 4 share height 10, so key order puts the one of "Vaaa" first. "Vbbb" has
    // a class 3 entry, but at height 101, above the tip, so that scan finds nothing.
    const Case cases[] = {
        {nullptr, 1, {2, 4, 1, 3}}, // ascending height; equal heights in key order
        {nullptr, 2, {2, 4, 1}},
        {nullptr, 3, {3}},
        {nullptr, 4, {4}},
        {"Vaaa", 1, {2, 1, 3}},
        {"Vbbb", 3, {}},
        {"Vccc", 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.address ? c.address : "*") + " filter " + std::to_string(c.filter));
        std::vector<COutPoint> got;
        const bool found = c.address ? m_db->ReadAssetTxsByAddress(asset, c.address, c.filter, got)
                                     : m_db->ReadAssetTxsByAssetId(asset, c.filter, got);
        std::vector<COutPoint> expect;
        for (int n : c.outs) expect.push_back(out(n));
        // Compares the order as well as the content, so a scan that forgets to sort by height
        // fails.
        EXPECT_EQ(got, expect);
        EXPECT_EQ(found, !expect.empty());
        // A caller's list that already holds items does not make an empty result look found.
        std::vector<COutPoint> prefilled{out(99)};
        const bool again = c.address ? m_db->ReadAssetTxsByAddress(asset, c.address, c.filter, prefilled)
                                     : m_db->ReadAssetTxsByAssetId(asset, c.filter, prefilled);
        EXPECT_EQ(again, !expect.empty());
    }
    std::vector<uint256> ids;
    EXPECT_TRUE(m_db->ReadAssetIdsByAddress("Vaaa", ids));
    // "Vaaa" has three entries under the first asset, yet that asset is listed once.
    EXPECT_EQ(ids, (std::vector<uint256>{asset, Hash(2, 0xa1)}));
    ids.clear();
    EXPECT_FALSE(m_db->ReadAssetIdsByAddress("Vzzz", ids));
    // The key identifies the entry to remove; the height of 0 differs from the stored 10 and does
    // not matter.
    EXPECT_TRUE(m_db->EraseAssetTxIndex({{CAssetTx_IndexKey(asset, "Vaaa", 2, out(2)), 0}}));
    std::vector<COutPoint> got;
    EXPECT_TRUE(m_db->ReadAssetTxsByAssetId(asset, 1, got));
    // Four entries were visible and one was erased; the one at height 101 still does not count.
    EXPECT_EQ(got.size(), 3u);
}

TEST_F(BlockTreeTest, AppTransactionScansAndPermissions)
{
    g_nChainHeight = 100;
    const uint256 app = Hash(1, 0xa9);
    // The characters are chosen against the lengths: by text 'a' would come first, but the key
    // starts the address with its length, and 33 sorts before 34.
    const std::string addr33(33, 'z'), addr34(34, 'a');
    ASSERT_TRUE(m_db->WriteAppTxIndex({
        {CAppTx_IndexKey(app, addr34, 1, COutPoint(Hash(1), 0)), 5},
        {CAppTx_IndexKey(app, addr33, 1, COutPoint(Hash(2), 0)), 5},
        {CAppTx_IndexKey(app, addr33, 1, COutPoint(Hash(3), 0)), 6},
    }));
    std::vector<COutPoint> outs;
    EXPECT_TRUE(m_db->ReadAppTxsByAppId(app, outs));
    ASSERT_EQ(outs.size(), 3u);
    EXPECT_EQ(outs[0].hash, Hash(2)); // the 33-character address sorts first
    // Unlike the asset scans, this one returns key order and not height order: Hash(1) comes last
    // although its height, 5, is lower than that of Hash(3).
    EXPECT_EQ(outs[2].hash, Hash(1));
    std::vector<uint256> ids;
    EXPECT_TRUE(m_db->ReadAppIdsByAddress(addr33, ids));
    EXPECT_EQ(ids, std::vector<uint256>{app}); // once, although two entries
    {
        // A key whose address is 35 bytes long ends the scan there, quietly.
        auto raw = Reopen();
        CDataStream k(SER_DISK, NODE_CLIENT_VERSION);
        // The length byte 35 places this key after both valid addresses of the same application,
        // so their three entries are read before the scan reaches it.
        k << std::string("apptx") << app << std::string(35, 'b') << uint8_t(1) << COutPoint(Hash(4), 0);
        raw->Put(k.str(), std::string("\x05\x00\x00\x00", 4));
        raw.reset();
        m_db = std::make_unique<CBlockIndexDB>(Path(), 1 << 20, false, false);
    }
    // Its application id sorts after the first one, so a walk over the family meets the overlong
    // address before it gets here.
    ASSERT_TRUE(m_db->WriteAppTxIndex({{CAppTx_IndexKey(Hash(2, 0xa9), addr33, 1, COutPoint(Hash(5), 0)), 5}}));
    outs.clear();
    ids.clear();
    LogCapture capture;
    EXPECT_TRUE(m_db->ReadAppTxsByAppId(app, outs));
    EXPECT_EQ(outs.size(), 3u);
    // The whole-family walk stops at the bad key: the later application is not reached.
    EXPECT_TRUE(m_db->ReadAppIdsByAddress(addr33, ids));
    EXPECT_EQ(ids, std::vector<uint256>{app});
    EXPECT_EQ(capture.Take(), "");

    ASSERT_TRUE(m_db->UpdateAuthIndex({{CAuth_IndexKey(app, "Vu", 1), 7}, {CAuth_IndexKey(app, "Vu", 2), 0},
                                       {CAuth_IndexKey(app, "Vu", 3), -1}, {CAuth_IndexKey(app, "Vuu", 4), 9}}));
    std::map<uint32_t, int> auths{{1, 100}};
    // Permission 1 is stored with 7, but the map already has it, so 100 stays. Permissions 2 and
    // 3, written with 0 and -1, are not reported, and 4 belongs to the longer address "Vuu".
    EXPECT_TRUE(m_db->ReadAuthIndex(app, "Vu", auths));
    EXPECT_EQ(auths, (std::map<uint32_t, int>{{1, 100}})); // the caller's value stays
    std::map<uint32_t, int> none{{5, 5}};
    // The result tells whether records were found, not whether the map has content: it is false
    // although the caller's map has an entry.
    EXPECT_FALSE(m_db->ReadAuthIndex(app, "Vx", none));
}

TEST_F(BlockTreeTest, CandyOffersClaimsAndTotals)
{
    g_nChainHeight = 50;
    const uint256 asset = Hash(1, 0xc1);
    const COutPoint c1(Hash(1, 0xc2), 0), c2(Hash(2, 0xc2), 1);
    // Amount and expiry are part of the key, not of the value, so the reader has to find the offer
    // by asset and outpoint and take both from the key it meets. The heights 50 and 51 lie on
    // either side of the tip.
    ASSERT_TRUE(m_db->WritePutCandyIndex({{CPutCandy_IndexKey(asset, c1, 1000, 30), CPutCandy_IndexValue(50, Hash(7), 1)},
                                          {CPutCandy_IndexKey(asset, c2, 2000, 60), CPutCandy_IndexValue(51, Hash(8), 1)}}));
    int64_t amount = 0;
    uint16_t expiry = 0;
    EXPECT_TRUE(m_db->ReadPutCandyIndex(asset, c1, amount, expiry));
    EXPECT_EQ(amount, 1000);
    EXPECT_EQ(expiry, 30);
    EXPECT_FALSE(m_db->ReadPutCandyIndex(asset, c2, amount, expiry)); // tip + 1
    std::map<COutPoint, std::pair<int64_t, uint16_t>> byAsset;
    EXPECT_TRUE(m_db->ReadPutCandyIndexByAssetId(asset, byAsset));
    EXPECT_EQ(byAsset.size(), 1u);
    std::map<CPutCandy_IndexKey, CPutCandy_IndexValue> all;
    EXPECT_TRUE(m_db->ReadAllPutCandyIndex(all));
    EXPECT_EQ(all.size(), 1u);

    ASSERT_TRUE(m_db->WriteGetCandyIndex({{CGetCandy_IndexKey(asset, c1, "Vlonger"), CGetCandy_IndexValue(3, 40, Hash(9), 0)},
                                          {CGetCandy_IndexKey(asset, c1, "Vsh"), CGetCandy_IndexValue(4, 41, Hash(9), 1)}}));
    std::map<COutPoint, std::vector<std::string>> claims;
    EXPECT_TRUE(m_db->ReadGetCandyAddressesByAssetId(asset, claims));
    // The shorter address comes first, since its length byte 3 sorts before 7, although "Vlonger"
    // precedes "Vsh" as text.
    EXPECT_EQ(claims[c1], (std::vector<std::string>{"Vsh", "Vlonger"}));
    EXPECT_TRUE(m_db->ReadGetCandyIndex(asset, c1, "Vsh", amount));
    EXPECT_EQ(amount, 4);
    std::vector<COutPoint> outs{c2};
    // The list is not empty beforehand, yet a search without a match returns false. The next
    // search appends to it and keeps c2 in front.
    EXPECT_FALSE(m_db->ReadGetCandyOutPointsByAddress(asset, "Vnobody", outs));
    EXPECT_TRUE(m_db->ReadGetCandyOutPointsByAddress(asset, "Vsh", outs));
    EXPECT_EQ(outs, (std::vector<COutPoint>{c2, c1}));

    const CGetCandyCount_IndexKey count(asset, c1);
    EXPECT_FALSE(m_db->HasGetCandyCountIndex(count));
    ASSERT_TRUE(m_db->WriteGetCandyCountIndex(count, 7));
    int64_t total = 0;
    EXPECT_TRUE(m_db->HasGetCandyCountIndex(count));
    EXPECT_TRUE(m_db->ReadGetCandyCountIndex(count, total));
    EXPECT_EQ(total, 7);
    EXPECT_FALSE(m_db->HasGetCandyCountIndex(CGetCandyCount_IndexKey(asset, c2)));
    {
        auto raw = Reopen();
        CDataStream k(SER_DISK, NODE_CLIENT_VERSION);
        k << std::string("getcandycount") << count;
        // Written over the good total under the same key, so the record still exists but can no
        // longer be decoded.
        raw->Put(k.str(), std::string(4, '\x01')); // four bytes cannot hold the 64-bit total
        raw.reset();
        m_db = std::make_unique<CBlockIndexDB>(Path(), 1 << 20, false, false);
    }
    LogCapture capture;
    EXPECT_THROW((void)m_db->ReadGetCandyCountIndex(count, total), dbwrapper_error);
    EXPECT_EQ(capture.Take(), "ERROR: failed to get getcandy index value\n");
    // The presence check does not decode the value, so it still says true for the damaged record
    // that the read just refused.
    EXPECT_TRUE(m_db->HasGetCandyCountIndex(count));

    ASSERT_TRUE(m_db->WriteCandyHeight(256));
    ASSERT_TRUE(m_db->WriteCandyHeight(1));
    ASSERT_TRUE(m_db->WriteCandyHeightTotalAmount(3, 333));
    std::vector<int> heights;
    EXPECT_TRUE(m_db->ReadCandyHeights(heights));
    // As little-endian bytes 256 is 00 01 00 00 and 1 is 01 00 00 00, so 256 comes first. It is
    // listed although the tip is 50: this family is not filtered by height. The 3 written to the
    // total amounts stays out of the list.
    EXPECT_EQ(heights, (std::vector<int>{256, 1})); // little-endian key order
    heights.clear();
    EXPECT_TRUE(m_db->ReadCandyHeightTotalAmounts(heights));
    EXPECT_EQ(heights, std::vector<int>{3});
    EXPECT_TRUE(m_db->ReadCandyHeightTotalAmount(3, total));
    EXPECT_EQ(total, 333);
    // 12345 was never written; erasing a missing height is not an error.
    EXPECT_TRUE(m_db->EraseCandyHeights({256, 1, 12345}));
    heights.clear();
    EXPECT_FALSE(m_db->ReadCandyHeights(heights));
}

TEST_F(BlockTreeTest, AddressIndexRanges)
{
    const blob160 addr(std::vector<unsigned char>(20, 0x44));
    const blob160 other(std::vector<unsigned char>(20, 0x45));
    std::vector<std::pair<CAddressIndexEntryKey, CAmount>> entries;
    // The heights 255 and 256 test the byte order: stored with the low byte first, 256 (00 01)
    // would sort before 255 (ff 00) and break the ascending ranges below.
    for (int h : {50, 100, 150, 200, 255, 256, 300})
        entries.push_back({CAddressIndexEntryKey(2, addr, h, 0, Hash(h), 0, false), CAmount(h)});
    // Another address at height 120, inside several of the ranges, must never appear in the
    // results.
    entries.push_back({CAddressIndexEntryKey(2, other, 120, 0, Hash(1), 0, false), 1});
    ASSERT_TRUE(m_db->AddAddressIndexEntries(entries));
    struct Case {
        int start, end;
        std::vector<int> heights;
    };
    const Case cases[] = {
        {0, 0, {50, 100, 150, 200, 255, 256, 300}},
        {100, 0, {50, 100, 150, 200, 255, 256, 300}}, // a start without an end is ignored
        {0, 200, {50, 100, 150, 200}},
        {100, 200, {100, 150, 200}},
        {255, 256, {255, 256}},
        {301, 400, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + ".." + std::to_string(c.end));
        std::vector<std::pair<CAddressIndexEntryKey, CAmount>> got;
        // Returns true even when the range is empty, as for 301 to 400, so callers have to look at
        // the list. Both bounds are inclusive.
        EXPECT_TRUE(m_db->ReadAddressIndexEntries(addr, 2, got, c.start, c.end));
        std::vector<int> heights;
        for (const auto& e : got) heights.push_back(e.first.blockHeight);
        EXPECT_EQ(heights, c.heights);
    }
    ASSERT_TRUE(m_db->RemoveAddressIndexEntries({entries[0]}));
    std::vector<std::pair<CAddressIndexEntryKey, CAmount>> got;
    // Without bounds the read covers all heights: seven were written and the one at 50 was
    // removed.
    EXPECT_TRUE(m_db->ReadAddressIndexEntries(addr, 2, got));
    EXPECT_EQ(got.size(), 6u);

    const CAddressUnspentEntryKey u1(2, addr, Hash(1), 0), u2(2, addr, Hash(2), 1);
    ASSERT_TRUE(m_db->UpdateAddressUnspentEntries({{u1, CAddressUnspentEntryValue(5, CScript(), 9)},
                                                   {u2, CAddressUnspentEntryValue(6, CScript(), 9)}}));
    ASSERT_TRUE(m_db->UpdateAddressUnspentEntries({{u1, CAddressUnspentEntryValue()}})); // amount -1: removal
    std::vector<std::pair<CAddressUnspentEntryKey, CAddressUnspentEntryValue>> unspent;
    EXPECT_TRUE(m_db->ReadAddressUnspentEntries(addr, 2, unspent));
    ASSERT_EQ(unspent.size(), 1u);
    EXPECT_EQ(unspent[0].second.amount, 6);

    const CSpentOutputKey sk(Hash(3), 1);
    ASSERT_TRUE(m_db->UpdateSpentOutputs({{sk, CSpentOutputValue(Hash(4), 2, 8, 50, 2, addr)}}));
    CSpentOutputValue sv;
    EXPECT_TRUE(m_db->ReadSpentOutput(sk, sv));
    EXPECT_EQ(sv.inputIndex, 2);
    // A default-constructed value means removal here as well, so updates and deletions can go
    // through the same batch call.
    ASSERT_TRUE(m_db->UpdateSpentOutputs({{sk, CSpentOutputValue()}}));
    EXPECT_FALSE(m_db->ReadSpentOutput(sk, sv));

    for (uint32_t t : {100u, 200u, 300u}) ASSERT_TRUE(m_db->AddBlockTimestamp(CBlockTimestampKey(t, Hash(t))));
    std::vector<uint256> hashes;
    // The upper time comes first and the lower one second. Of 100, 200 and 300 only 200 lies
    // between 150 and 250; with the two swapped, the call below succeeds but finds nothing.
    EXPECT_TRUE(m_db->ReadBlockHashesByTime(250, 150, hashes));
    EXPECT_EQ(hashes.size(), 1u);
    hashes.clear();
    EXPECT_TRUE(m_db->ReadBlockHashesByTime(150, 250, hashes));
    EXPECT_TRUE(hashes.empty());
    // The hash is part of the key, so two blocks with the same time are both kept. The read from
    // 200 to 200 then returns both, which shows that both ends are inclusive.
    EXPECT_TRUE(m_db->AddBlockTimestamp(CBlockTimestampKey(200, Hash(201))));
    EXPECT_TRUE(m_db->ReadBlockHashesByTime(200, 200, hashes));
    EXPECT_EQ(hashes.size(), 2u);
}

TEST_F(BlockTreeTest, PythonReadsTheStoredLayout)
{
    // Trying the import first lets the test be skipped on a machine without the module, where the
    // script itself would fail.
    if (std::system("/usr/bin/python3 -c 'import plyvel' >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "python3-plyvel is not installed (apt-get install -y python3-plyvel)";
    }
    g_nChainHeight = 100;
    const blob160 addr(std::vector<unsigned char>(20, 0x44));
    ASSERT_TRUE(m_db->WriteMasternodePayeeIndex("Vmn", CMasternodePayee_IndexValue(258, 65536, 3)));
    ASSERT_TRUE(m_db->WriteAssetNameIndex({{"Coin", CNameIndexValue(Hash(1, 0xa1), 5)}}));
    ASSERT_TRUE(m_db->AddAddressIndexEntries({{CAddressIndexEntryKey(2, addr, 300, 1, Hash(3), 4, true), -70}}));
    ASSERT_TRUE(m_db->WriteCandyHeightTotalAmount(256, 12345));
    // The script opens the same files in another process, which LevelDB's lock forbids while this
    // handle is open.
    m_db.reset();
    const std::string script = std::string(TEST_DATA_DIR) + "/blocktree_layout_check.py";
    // Error output is merged into the pipe, so a Python traceback shows up in the failure message
    // below.
    const std::string cmd = "/usr/bin/python3 " + script + " " + Path().string() + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string output;
    char buf[256];
    while (size_t n = fread(buf, 1, sizeof(buf), p)) output.append(buf, n);
    // pclose waits for the script and returns its status; it is 0 only if the script ended
    // normally with exit code 0.
    const int status = pclose(p);
    EXPECT_EQ(status, 0) << output;
    // An independent reader has to see the same values: the name in lower case, the heights 256
    // and 300 decoded in the byte order of their own family, and the amount of -70 with its sign.
    EXPECT_EQ(output, "payee Vmn times=3 height=258 time=65536\n"
                      "assetname coin height=5\n"
                      "candyheight_totalamount 256 12345\n"
                      "address type=2 height=300 txindex=1 index=4 spending=1 amount=-70\n"
                      "obfuscation key record: absent\n");
}

} // namespace
