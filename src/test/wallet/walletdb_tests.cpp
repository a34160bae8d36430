/*
 * Checks the wallet's database layer against real Berkeley DB files in a temporary directory, from
 * the exact bytes of each record up to whole wallets closed and opened again. Small helpers build
 * record keys and values by hand, so stored forms are compared with independent bytes and damaged
 * files can be made on purpose. Most tests write a file through CWalletDB or as raw records, load
 * it into a fresh CWallet, then compare both the wallet and the file's records with what is
 * expected. Chain parameters, command line options, the mocked clock and the shutdown request are
 * process-wide, so tests that change them put them back at the end. The last part makes Berkeley
 * DB's own writes fail, to see that a key pool top-up is kept whole or not at all.
 */
#include <wallet/walletdb.h>

#include <consensus/chainparams.h>
#include <key/base58.h>
#include <primitives/hash.h>
#include <test/fixtures/environment.h>
#include <test/fixtures/key_fixture.h>
#include <test/fixtures/log_capture.h>
#include <test/fixtures/wallet_file_fixture.h>
#include <test/fixtures/wallet_fixture.h>
#include <util/args.h>
#include <util/shutdown.h>
#include <util/time.h>
#include <util/warnings.h>
#include <wallet/wallet.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <set>
#include <tuple>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

namespace {

using test_wallet::PHRASE;

namespace fs = boost::filesystem;

/** Bytes written as they are: a record key or value built by hand. */
struct Raw {
    // Goes to the stream without a length in front, unlike a plain std::string, so Text() and the
    // other helpers have to supply any length a field needs.
    std::string bytes;
    template <typename Stream>
    void Serialize(Stream& s) const
    {
        s.write(bytes.data(), bytes.size());
    }
};

// A string as the stream stores it: a length byte, then the characters, so Text("key") is 03 6B 65
// 79. The single length byte holds only for short strings; the compact size form uses more bytes
// from a length of 253 on.
std::string Text(const std::string& s)
{
    return std::string(1, static_cast<char>(s.size())) + s;
}

// The lowest n bytes of v, least significant first: LE(300, 4) is 2C 01 00 00. n may be at most 8,
// since a shift by 64 bits is undefined. Negative numbers are passed as uint64_t, so -5 becomes FB
// followed by seven FF bytes.
std::string LE(uint64_t v, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
    return out;
}

std::string Bytes(const unsigned char* p, size_t n)
{
    return std::string(reinterpret_cast<const char*>(p), n);
}

// A public key as a field: its size in one byte, then its bytes. The same form is used inside
// record keys and inside values.
std::string PubKeyField(const CPubKey& pk)
{
    return std::string(1, static_cast<char>(pk.size())) + Bytes(pk.begin(), pk.size());
}

// Serves in three roles: the value of "version", the value of "minversion", and the four bytes
// that open versioned values such as pool entries and locators.
const std::string STREAM_VERSION = LE(2060200, 4); // A8 6F 1F 00

// A fixed key whose 32-byte secret is the number b, big-endian. The same b gives the same key, so
// a test can rebuild it anywhere instead of passing it around. b must not be 0, which is no valid
// secret.
CKey KeyFromByte(unsigned char b)
{
    std::vector<unsigned char> secret(32, 0);
    secret[31] = b;
    CKey key;
    key.SetSecret(secret.begin(), secret.end(), true);
    return key;
}

using test_wallet::RawPairs;

class WalletFileTest : public EllipticCurveTest
{
protected:
    // The ledger entry counter is global and the loader raises it, so it starts from 0 in each
    // test; otherwise a check on it could pass because of an earlier test. A failed ASSERT here
    // keeps the test body from running.
    void SetUp() override
    {
        SelectChainParams("regtest");
        g_lastLedgerEntryNumber = 0;
        ASSERT_TRUE(env.Open(dir.Path()));
    }
    // The selected chain is global state, so later tests in the process get the main chain back.
    void TearDown() override { SelectChainParams("main"); }

    /** Every record of the file, read by the library alone once the environment let it go. */
    std::map<std::string, std::string> Records(const std::string& file)
    {
        // Tests let their CWalletDB handles go out of scope before they call this, so the flush
        // finds no open handle of theirs on the file.
        env.Flush(false);
        return RawPairs(dir.Path() / file);
    }

    /** A file holding exactly these raw records besides its "version". */
    void WriteRaw(const std::string& file, const std::vector<std::pair<std::string, std::string>>& records)
    {
        CDB db(env, file, "cr+");
        // The records go in after the open has created the file, so a "version" among them
        // replaces the one written on creation. A failed ASSERT leaves only this helper; the
        // calling test goes on.
        for (const auto& record : records) ASSERT_TRUE(db.Write(Raw{record.first}, Raw{record.second}));
    }

    // Loads through a handle of its own that is closed on return, so Records() can follow at once
    // while the wallet object is still alive.
    WalletLoadResult Load(CWallet& wallet, const std::string& file)
    {
        CWalletDB db(env, file, "cr+");
        return db.LoadWallet(wallet);
    }

    // Declared before env and so destroyed after it: the environment is gone before its directory
    // object is.
    ScopedTempDir dir;
    CDBEnv env;
};

// ---- stored forms ------------------------------------------------------------------------------

TEST_F(WalletFileTest, EveryWriterStoresItsRecordsBytes)
{
    // Each writer is called with fixed values, then the whole file is compared with bytes put
    // together by hand. A changed field order, width or record name shows up here before it makes
    // existing wallet files unreadable.
    const CKey key = KeyFromByte(7);
    const CPubKey pub = key.DerivePubKey();
    const CPrivKey der = key.ExportDer();
    const std::string pk = PubKeyField(pub);
    const CScript script(std::vector<unsigned char>{0x51, 0x52});
    const CScriptID sid(script);
    CHDChain chain;
    ASSERT_TRUE(chain.SetSeed(SecureByteVector(32, 0x5e), true));
    // The chain's value is not spelled out by hand: it is compared with the chain's own
    // serialization at version 2060200. For this record the test therefore pins the name and the
    // stream version, not the inner layout.
    CDataStream chainStream(SER_DISK, 2060200);
    chainStream << chain;
    CMasterKey master;
    master.vchEncryptedKey.assign(48, 0x11);
    master.vchKeySalt.assign(8, 0x22);
    master.nDeriveIterations = 25000;
    const uint256 blockHash = DoubleSha256(pk.begin(), pk.end());
    CKeyPoolEntry pool(pub, true);
    // Wider than 32 bits, so a time cut to four bytes would show. It is stored as 05 04 03 02 01
    // 00 00 00.
    pool.nTime = 0x0102030405;
    CAccountingEntry entry;
    entry.strAccount = "acct";
    entry.nCreditDebit = -5;
    entry.nTime = 300;
    entry.strOtherAccount = "other";
    entry.strComment = "moved";
    entry.nOrderPos = 5;
    CAccountRecord account;
    account.vchPubKey = pub;
    CHDPubKey hdPub;
    CExtendedKey ext;
    chain.DeriveChildExtendedKey(0, false, 0, ext);
    hdPub.extPubKey = ext.ToExtPubKey();
    hdPub.hdchainID = chain.GetID();
    const std::string hdpk = PubKeyField(hdPub.extPubKey.pubkey);
    // The check hash of a plain key covers the public key's bytes followed by the DER private key,
    // without any length bytes. It is stored after the private key, so the loader can tell a
    // damaged record.
    SecureByteVector pubPriv(pub.begin(), pub.end());
    pubPriv.insert(pubPriv.end(), der.begin(), der.end());
    const uint256 keyHash = DoubleSha256(pubPriv.begin(), pubPriv.end());

    // Key metadata takes 12 bytes: a version of 1 in four bytes, then the creation time in eight.
    // KeyTimes() relies on this size and on the time starting at byte 4.
    const std::string meta = LE(1, 4) + LE(1700000000, 8);
    CKeyMetaEntry keyMeta(1700000000);

    const unsigned int nBefore = g_walletDbUpdateCount.load();
    {
        CWalletDB db(env, "w.dat", "cr+");
        ASSERT_TRUE(db.WriteAddressLabel("addr", "label"));
        ASSERT_TRUE(db.WriteAddressPurpose("addr", "receive"));
        ASSERT_TRUE(db.WriteDestinationData("addr", "rr0", "data"));
        ASSERT_TRUE(db.WritePlainKey(pub, der, keyMeta));
        ASSERT_TRUE(db.WriteHDPubKeyRecord(hdPub, keyMeta));
        ASSERT_TRUE(db.WriteMasterKeyRecord(1, master));
        ASSERT_TRUE(db.WriteDefaultPubKey(pub));
        ASSERT_TRUE(db.WriteHDChainRecord(chain));
        ASSERT_TRUE(db.WriteRedeemScript(sid, script));
        ASSERT_TRUE(db.WriteWatchScript(script));
        ASSERT_TRUE(db.WriteKeyPoolEntry(7, pool));
        ASSERT_TRUE(db.WriteNextOrderPosition(3));
        ASSERT_TRUE(db.WriteBestBlockLocator(CBlockLocator({blockHash})));
        ASSERT_TRUE(db.WriteKeyTopUpOwed(CBlockLocator({keyHash})));
        // The three writers the flush thread need not see.
        const unsigned int nCounted = g_walletDbUpdateCount.load();
        ASSERT_TRUE(db.WriteMinimumVersion(2060200));
        ASSERT_TRUE(db.WriteAccountRecord("acct", account));
        ASSERT_TRUE(db.WriteLedgerEntry(9, entry));
        EXPECT_EQ(g_walletDbUpdateCount.load(), nCounted);
        // Fourteen calls raise the counter by 14, although the two key writers and the locator
        // writer each store two records: the counter goes by calls here, not by records.
        EXPECT_EQ(nCounted - nBefore, 14u);
    }
    const auto records = Records("w.dat");
    // Seventeen calls leave 21 records: three of the calls store two, and creating the file adds
    // "version". The locator writer puts an empty locator under "bestblock" and the real one under
    // "bestblock_nomerkle". A ledger entry's own account and number stand only in its record key,
    // not in the value.
    const std::map<std::string, std::string> expected = {
        {Text("version"), STREAM_VERSION},
        {Text("name") + Text("addr"), Text("label")},
        {Text("purpose") + Text("addr"), Text("receive")},
        {Text("destdata") + Text("addr") + Text("rr0"), Text("data")},
        {Text("keymeta") + pk, meta},
        {Text("key") + pk, std::string(1, static_cast<char>(der.size())) + Bytes(der.data(), der.size()) +
                              Bytes(keyHash.begin(), 32)},
        {Text("keymeta") + hdpk, meta},
        {Text("hdpubkey") + hdpk, LE(1, 4) + std::string(1, 74) +
                                      [&] {
                                          // EncodeBip32 fills an array given by the caller, so a
                                          // lambda called on the spot turns it into a string
                                          // inside the initializer. The byte 74 in front is the
                                          // length of this code.
                                          unsigned char code[74];
                                          hdPub.extPubKey.EncodeBip32(code);
                                          return Bytes(code, 74);
                                      }() +
                                      Bytes(chain.GetID().begin(), 32) + LE(0, 4) + LE(0, 4)},
        {Text("mkey") + LE(1, 4), std::string(1, 48) + std::string(48, 0x11) + std::string(1, 8) + std::string(8, 0x22) +
                                      LE(0, 4) + LE(25000, 4) + std::string(1, 0)},
        {Text("defaultkey"), pk},
        {Text("hdchain"), chainStream.str()},
        {Text("cscript") + Bytes(sid.begin(), 20), "\x02\x51\x52"},
        {Text("watchs") + "\x02\x51\x52", "1"},
        {Text("pool") + LE(7, 8), STREAM_VERSION + LE(0x0102030405, 8) + pk + std::string(1, 1)},
        {Text("orderposnext"), LE(3, 8)},
        {Text("bestblock"), STREAM_VERSION + std::string(1, 0)},
        {Text("bestblock_nomerkle"), STREAM_VERSION + std::string(1, 1) + Bytes(blockHash.begin(), 32)},
        {Text("keytopupowed"), STREAM_VERSION + std::string(1, 1) + Bytes(keyHash.begin(), 32)},
        {Text("minversion"), STREAM_VERSION},
        {Text("acc") + Text("acct"), STREAM_VERSION + pk},
        // The comment carries a 0 byte and the value map holding the order position.
        {Text("acentry") + Text("acct") + LE(9, 8), STREAM_VERSION + LE(uint64_t(-5), 8) + LE(300, 8) + Text("other") +
                                                         Text(std::string("moved") + '\0' + "\x01" + Text("n") + Text("5"))},
    };
    // Going record by record lets a failure name the record at fault. The size check afterwards
    // catches the opposite case, a record in the file that nothing here expects.
    for (const auto& item : expected) {
        const auto it = records.find(item.first);
        ASSERT_NE(it, records.end()) << "missing record " << item.first;
        EXPECT_EQ(it->second, item.second) << "record " << item.first;
    }
    EXPECT_EQ(records.size(), expected.size());
}

// Writers of keys and scripts refuse to replace a record that exists, while erasing is lenient and
// encryption removes the plain record it supersedes.
TEST_F(WalletFileTest, WritersWithoutOverwriteAndErasers)
{
    const CKey key = KeyFromByte(9);
    const CPubKey pub = key.DerivePubKey();
    const CScript a(std::vector<unsigned char>{0x51});
    const CScript b(std::vector<unsigned char>{0x52});
    CWalletDB db(env, "w.dat", "cr+");
    ASSERT_TRUE(db.WritePlainKey(pub, key.ExportDer(), CKeyMetaEntry(5)));
    EXPECT_FALSE(db.WritePlainKey(pub, key.ExportDer(), CKeyMetaEntry(6))) << "a plain key is written once";
    // Under an id already used, the old script stays.
    ASSERT_TRUE(db.WriteRedeemScript(CScriptID(a), a));
    // The script b is offered under the id of a, so a writer that overwrote would leave a script
    // that does not match its id. The read below proves that a stayed.
    EXPECT_FALSE(db.WriteRedeemScript(CScriptID(a), b));
    CScript read;
    ASSERT_TRUE(db.Read(std::make_pair(std::string("cscript"), CScriptID(a)), read));
    EXPECT_EQ(read, a);
    // Encryption leaves no plain copy, the legacy one absent or not.
    ASSERT_TRUE(db.WriteEncryptedKey(pub, std::vector<unsigned char>(48, 3), CKeyMetaEntry(5)));
    EXPECT_FALSE(db.Exists(std::make_pair(std::string("key"), pub)));
    EXPECT_FALSE(db.Exists(std::make_pair(std::string("wkey"), pub)));
    // Erasing what is not there succeeds.
    EXPECT_TRUE(db.EraseAddressLabel("nothing"));
    EXPECT_TRUE(db.EraseKeyPoolEntry(12345));
    // The encrypted chain replaces the plain one.
    CHDChain chain;
    ASSERT_TRUE(chain.SetSeed(SecureByteVector(32, 1), true));
    ASSERT_TRUE(db.WriteHDChainRecord(chain));
    // The same unencrypted chain object serves both calls, since the test looks only at which of
    // the two record names is left.
    ASSERT_TRUE(db.WriteEncryptedHDChain(chain));
    EXPECT_FALSE(db.Exists(std::string("hdchain")));
    EXPECT_TRUE(db.Exists(std::string("chdchain")));
    // A stop between a derived key's two records leaves its metadata alone: the key's record
    // still goes in when it is derived again, and then only once.
    CExtendedKey ext;
    chain.DeriveChildExtendedKey(0, false, 0, ext);
    CHDPubKey hd;
    hd.extPubKey = ext.ToExtPubKey();
    hd.hdchainID = chain.GetID();
    const CPubKey& derived = hd.extPubKey.pubkey;
    // Puts in the metadata alone, with time 5, as a stop after the first of the two records would
    // leave it.
    ASSERT_TRUE(db.Write(std::make_pair(std::string("keymeta"), derived), CKeyMetaEntry(5), false));
    EXPECT_TRUE(db.WriteHDPubKeyRecord(hd, CKeyMetaEntry(6)));
    EXPECT_TRUE(db.Exists(std::make_pair(std::string("hdpubkey"), derived)));
    EXPECT_FALSE(db.WriteHDPubKeyRecord(hd, CKeyMetaEntry(7))) << "a derived key is written once";
    CKeyMetaEntry meta;
    ASSERT_TRUE(db.Read(std::make_pair(std::string("keymeta"), derived), meta));
    // The time went from 5 to 6 with the successful write and stayed at 6 when the write with 7
    // was refused. So leftover metadata is replaced, but a refused write changes nothing.
    EXPECT_EQ(meta.nCreateTime, 6);
}

// A key takes two records, its metadata and the key itself, and the writers must store both or
// neither. Each writer is tried with the second record blocked, then with the way clear, and at
// last inside a batch of the caller.
TEST_F(WalletFileTest, AKeysRecordsAreKeptTogetherOrNotAtAll)
{
    // The key's second record is already there (as a write cut short would leave it): the
    // refused write must not leave the metadata behind, or the key's next write fails for ever.
    const CKey key = KeyFromByte(11);
    const CPubKey pub = key.DerivePubKey();
    CHDPubKey hdPubKey;
    hdPubKey.extPubKey.pubkey = pub;
    // The string is both the name of the record that blocks the writer and part of the test file's
    // name, so it must match the record the function stores.
    const std::pair<std::string, std::function<bool(CWalletDB&)>> writers[] = {
        {"key", [&](CWalletDB& db) { return db.WritePlainKey(pub, key.ExportDer(), CKeyMetaEntry(5)); }},
        {"hdpubkey", [&](CWalletDB& db) { return db.WriteHDPubKeyRecord(hdPubKey, CKeyMetaEntry(5)); }},
    };
    for (const auto& writer : writers) {
        SCOPED_TRACE(writer.first);
        CWalletDB db(env, "together-" + writer.first + ".dat", "cr+");
        // Occupies the place of the second record. The value is never read as a key; that the
        // record exists is enough for the write to be refused.
        ASSERT_TRUE(db.Write(std::make_pair(writer.first, pub), Raw{"x"}));
        EXPECT_FALSE(writer.second(db));
        EXPECT_FALSE(db.Exists(std::make_pair(std::string("keymeta"), pub)));
        ASSERT_TRUE(db.Erase(std::make_pair(writer.first, pub)));
        EXPECT_TRUE(writer.second(db)) << "written again once the way is clear";
        EXPECT_TRUE(db.Exists(std::make_pair(std::string("keymeta"), pub)));
        EXPECT_TRUE(db.Exists(std::make_pair(writer.first, pub)));
    }
    // Inside a caller's batch the records join it: its abort takes them out again.
    CWalletDB db(env, "together-batch.dat", "cr+");
    // The writer must take part in the batch that is already open. If it committed on its own, the
    // abort below would come too late and both records would still be found.
    ASSERT_TRUE(db.BeginBatch());
    ASSERT_TRUE(db.WritePlainKey(pub, key.ExportDer(), CKeyMetaEntry(5)));
    ASSERT_TRUE(db.AbortBatch());
    EXPECT_FALSE(db.Exists(std::make_pair(std::string("keymeta"), pub)));
    EXPECT_FALSE(db.Exists(std::make_pair(std::string("key"), pub)));
}

// A key whose record the file refuses is not the wallet's: an import that failed must not sign
// for it until the next start forgets it.
TEST_F(WalletFileTest, AKeyWhoseRecordTheFileRefusesIsNotKeptInMemory)
{
    const CKey key = KeyFromByte(12);
    const CPubKey pub = key.DerivePubKey();
    {
        CWalletDB db(env, "refused.dat", "cr+");
        ASSERT_TRUE(db.Write(std::make_pair(std::string("key"), pub), Raw{"x"}));
    }
    // The wallet is not loaded from the file, so it starts without the key and only AddKeyPair
    // could have put it in memory.
    CWallet wallet(env, "refused.dat");
    EXPECT_FALSE(wallet.AddKeyPair(key, pub));
    EXPECT_FALSE(wallet.HaveKey(pub.GetID()));
    CKey out;
    EXPECT_FALSE(wallet.GetKey(pub.GetID(), out));
}

// Records as older or damaged files hold them must still be read in a defined way. Output objects
// are filled with the opposite value beforehand, so a reader that leaves a field untouched is
// caught.
TEST_F(WalletFileTest, ReadersOfOddStoredForms)
{
    const CPubKey pub = KeyFromByte(3).DerivePubKey();
    const uint256 h = DoubleSha256(pub.begin(), pub.end());
    WriteRaw("w.dat", {
                          // A pool entry of an older file, without the internal flag.
                          {Text("pool") + LE(1, 8), STREAM_VERSION + LE(10, 8) + PubKeyField(pub)},
                          // A public key field of 66 bytes: skipped, the key invalid.
                          {Text("pool") + LE(2, 8), STREAM_VERSION + LE(10, 8) + std::string(1, 66) + std::string(66, 2) +
                                                        std::string(1, 1)},
                          {Text("bestblock_nomerkle"), STREAM_VERSION + std::string(1, 1) + Bytes(h.begin(), 32)},
                      });
    CWalletDB db(env, "w.dat");
    CKeyPoolEntry entry;
    // Set to the wrong value first: an entry without the flag must be read as external, not keep
    // what the caller's object happened to hold.
    entry.fInternal = true;
    ASSERT_TRUE(db.ReadKeyPoolEntry(1, entry));
    EXPECT_FALSE(entry.fInternal);
    EXPECT_EQ(entry.vchPubKey, pub);
    ASSERT_TRUE(db.ReadKeyPoolEntry(2, entry));
    EXPECT_FALSE(entry.vchPubKey.IsValid());
    // The previous read left the flag false, so true can only come from the byte after the 66
    // skipped ones. It shows that the skip ended at the right place in the stream.
    EXPECT_TRUE(entry.fInternal) << "the bytes after the skipped key are read";
    EXPECT_FALSE(db.ReadKeyPoolEntry(3, entry));

    CBlockLocator locator;
    ASSERT_TRUE(db.ReadBestBlockLocator(locator)) << "only the newer record";
    ASSERT_EQ(locator.vHave.size(), 1u);
    EXPECT_EQ(locator.vHave[0], h);
    CAccountRecord account;
    // Starts valid, so the check below shows that a failed read clears the caller's record instead
    // of leaving an old key in it.
    account.vchPubKey = pub;
    EXPECT_FALSE(db.ReadAccountRecord("none", account));
    EXPECT_FALSE(account.vchPubKey.IsValid());

    WriteRaw("empty.dat", {});
    CWalletDB empty(env, "empty.dat");
    // With neither locator record in the file the reader reports failure, which sets a missing
    // position apart from an empty locator that was stored.
    EXPECT_FALSE(empty.ReadBestBlockLocator(locator));
}

// The position of a ledger entry travels as the text "n" in its value map, and -1 means that it
// has none. This covers parsing, the round trip through the file, and the listing by account.
TEST_F(WalletFileTest, OrderPositionFieldAndAccountingEntries)
{
    struct Case {
        const char* text;
        int64_t expected;
    } cases[] = {{"12abc", 12}, {"abc", 0}, {"-3", -3}, {"9000000000", 9000000000}};
    for (const Case& c : cases) {
        int64_t n = 99;
        ReadOrderPositionField(n, {{"n", c.text}});
        EXPECT_EQ(n, c.expected) << c.text;
    }
    int64_t n = 99;
    // Without the field the position is -1, not 0, since 0 is a real position, the first one.
    ReadOrderPositionField(n, {});
    EXPECT_EQ(n, -1);
    std::map<std::string, std::string> map;
    // Writing -1 adds nothing to the map, so an unordered entry gets no "n" at all and reads back
    // as -1.
    WriteOrderPositionField(-1, map);
    EXPECT_TRUE(map.empty());

    // Unordered without a map: the comment is stored as it is; ordered: it reads back clean.
    CAccountingEntry plain;
    plain.strAccount = "a";
    plain.strComment = "plain";
    CAccountingEntry ordered = plain;
    ordered.nOrderPos = 5;
    ordered.strComment = "ordered";
    {
        CWalletDB db(env, "w.dat", "cr+");
        ASSERT_TRUE(db.WriteLedgerEntry(1, plain));
        ASSERT_TRUE(db.WriteLedgerEntry(256, ordered));
        CAccountingEntry other = plain;
        other.strAccount = "b";
        other.nCreditDebit = 7;
        ASSERT_TRUE(db.WriteLedgerEntry(2, other));
    }
    const auto records = Records("w.dat");
    const std::string value1 = records.at(Text("acentry") + Text("a") + LE(1, 8));
    // The value ends in the length byte 5 and "plain", six bytes in all: neither the zero byte nor
    // a map was added behind the comment.
    EXPECT_EQ(value1.substr(value1.size() - 6), Text("plain"));

    CWalletDB db(env, "w.dat");
    std::list<CAccountingEntry> entries;
    db.ListAccountCreditDebit("a", entries);
    // Key order: the little-endian number 256 sorts before 1.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries.front().nEntryNo, 256u);
    EXPECT_EQ(entries.front().strComment, "ordered");
    EXPECT_EQ(entries.front().nOrderPos, 5);
    // The "n" field moves into nOrderPos on reading and is taken out of the map, as the map and
    // the zero byte are taken out of the comment.
    EXPECT_TRUE(entries.front().mapValue.empty());
    EXPECT_EQ(entries.back().nOrderPos, -1);
    EXPECT_EQ(entries.back().strComment, "plain");
    entries.clear();
    // "*" stands for every account and so also finds the entry of "b". An account without entries
    // gives an empty list.
    db.ListAccountCreditDebit("*", entries);
    EXPECT_EQ(entries.size(), 3u);
    EXPECT_EQ(db.SumAccountCreditDebit("b"), 7);
    entries.clear();
    db.ListAccountCreditDebit("nobody", entries);
    EXPECT_TRUE(entries.empty());
}

// ---- the loader --------------------------------------------------------------------------------

struct LoadFiles {
    // One key with the record key and the three forms its value can take: with the right hash,
    // with a wrong one, and in the old form without any. The loader tests combine them into files.
    CPubKey pub;
    std::string keyRecordKey;
    std::string keyValueGoodHash;
    std::string keyValueBadHash;
    std::string keyValueNoHash;
    std::string meta;
};

// The values are put together by hand from the fixed key 42, without the database writers, so the
// loader is tested on its own. A key value is a length byte, the DER private key and, in the newer
// form, the 32-byte hash over public and private key.
LoadFiles MakeLoadFiles()
{
    LoadFiles f;
    const CKey key = KeyFromByte(42);
    f.pub = key.DerivePubKey();
    const CPrivKey der = key.ExportDer();
    SecureByteVector pubPriv(f.pub.begin(), f.pub.end());
    pubPriv.insert(pubPriv.end(), der.begin(), der.end());
    const uint256 good = DoubleSha256(pubPriv.begin(), pubPriv.end());
    const std::string derField = std::string(1, static_cast<char>(der.size())) + Bytes(der.data(), der.size());
    f.keyRecordKey = Text("key") + PubKeyField(f.pub);
    f.keyValueGoodHash = derField + Bytes(good.begin(), 32);
    // As long as a real hash, so the record still parses and only the comparison of the hashes can
    // fail.
    f.keyValueBadHash = derField + std::string(32, 0x5a);
    f.keyValueNoHash = derField;
    f.meta = LE(1, 4) + LE(1600000000, 8);
    return f;
}

// Each case is one small file with the result the loader must give. Damage to a key or to the HD
// chain counts as LOAD_CORRUPT; a bad label or HD public key is only LOAD_NONCRITICAL_ERROR. A
// minimum version one above 2060200 stops the load before the key gets in.
TEST_F(WalletFileTest, LoaderResultsByFile)
{
    const LoadFiles f = MakeLoadFiles();
    const std::string name = Text("name") + Text(CBase58Address(f.pub.GetID()).ToString());
    const std::string keymeta = Text("keymeta") + PubKeyField(f.pub);
    CHDChain chain;
    ASSERT_TRUE(chain.SetSeed(SecureByteVector(32, 0x33), true));
    CHDPubKey hdPub;
    CExtendedKey ext;
    chain.DeriveChildExtendedKey(0, false, 0, ext);
    hdPub.extPubKey = ext.ToExtPubKey();
    CDataStream hdPubValue(SER_DISK, 2060200);
    hdPubValue << hdPub;
    // fKeyLoaded tells whether the wallet must know the key afterwards, which does not follow from
    // the result: with an unreadable HD chain the load is corrupt, yet the sound key is in. An
    // empty logText means that the log is not checked.
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> records;
        WalletLoadResult expected;
        bool fKeyLoaded;
        const char* logText;
    } cases[] = {
        {"a sound file", {{f.keyRecordKey, f.keyValueGoodHash}, {keymeta, f.meta}, {name, Text("x")}}, LOAD_OK, true, ""},
        {"a key of the old form, without its hash", {{f.keyRecordKey, f.keyValueNoHash}, {keymeta, f.meta}}, LOAD_OK, true, ""},
        {"a minimum version from the future",
         {{Text("minversion"), LE(2060201, 4)}, {f.keyRecordKey, f.keyValueGoodHash}},
         LOAD_TOO_NEW,
         false,
         ""},
        {"a key whose hash does not match",
         {{f.keyRecordKey, f.keyValueBadHash}, {name, Text("x")}},
         LOAD_CORRUPT,
         false,
         "Error reading wallet database: CPubKey/CPrivKey corrupt"},
        {"a key record with an invalid public key",
         {{Text("key") + std::string(1, 33) + std::string(33, 9), f.keyValueNoHash}},
         LOAD_CORRUPT,
         false,
         "Error reading wallet database: CPubKey corrupt"},
        {"a key whose private half belongs to another",
         {{f.keyRecordKey, [] {
               // The private key of 43 is stored under the public key of 42. The value has no
               // hash, so no hash check can catch this; the loader has to compare the two halves.
               const CPrivKey other = KeyFromByte(43).ExportDer();
               return std::string(1, static_cast<char>(other.size())) + Bytes(other.data(), other.size());
           }()}},
         LOAD_CORRUPT,
         false,
         "Error reading wallet database: CPrivKey corrupt"},
        {"an unreadable HD chain", {{Text("hdchain"), "\x01"}, {f.keyRecordKey, f.keyValueGoodHash}}, LOAD_CORRUPT, true, ""},
        {"an unreadable label beside a sound key",
         {{f.keyRecordKey, f.keyValueGoodHash}, {keymeta, f.meta}, {name, "\x09short"}},
         LOAD_NONCRITICAL_ERROR,
         true,
         ""},
        {"an HD public key under another key",
         {{Text("hdpubkey") + PubKeyField(f.pub), hdPubValue.str()}},
         LOAD_NONCRITICAL_ERROR,
         false,
         "Error reading wallet database: CHDPubKey corrupt"},
        {"encrypted at version 40000",
         {{Text("version"), LE(40000, 4)}, {Text("ckey") + PubKeyField(f.pub), std::string(1, 48) + std::string(48, 1)}},
         LOAD_NEED_REWRITE,
         true,
         ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string file = "case" + std::to_string(n++) + ".dat";
        WriteRaw(file, c.records);
        const auto before = Records(file);
        CWallet wallet(env, file);
        // Created after the wallet and finished before the checks, so the captured log covers
        // little more than the load itself.
        CConsoleLogCapture capture;
        const WalletLoadResult result = Load(wallet, file);
        const std::string log = capture.Finish();
        EXPECT_EQ(result, c.expected) << c.what;
        EXPECT_EQ(wallet.HaveKey(f.pub.GetID()), c.fKeyLoaded) << c.what;
        if (*c.logText) {
            // The line break is part of the search, so the message must end there with nothing
            // added behind it.
            EXPECT_NE(log.find(std::string(c.logText) + "\n"), std::string::npos) << c.what << ": " << log;
        }
        // Only a sound file is written to, and this one had nothing to upgrade.
        if (c.expected != LOAD_OK) {
            EXPECT_EQ(Records(file), before) << c.what;
        }
    }
}

// A corrupt key must not cost the user the records beside it. The label, the default key and the
// pool entry belong to another key and are loaded although the result is LOAD_CORRUPT.
TEST_F(WalletFileTest, LoaderKeepsTheRestOfADamagedFile)
{
    const LoadFiles f = MakeLoadFiles();
    const CPubKey other = KeyFromByte(44).DerivePubKey();
    const std::string name = Text("name") + Text(CBase58Address(other.GetID()).ToString());
    WriteRaw("w.dat", {{f.keyRecordKey, f.keyValueBadHash},
                       {name, Text("kept label")},
                       {Text("defaultkey"), PubKeyField(other)},
                       {Text("pool") + LE(4, 8), STREAM_VERSION + LE(10, 8) + PubKeyField(other) + std::string(1, 0)}});
    CWallet wallet(env, "w.dat");
    EXPECT_EQ(Load(wallet, "w.dat"), LOAD_CORRUPT);
    CAddressBookRecord entry;
    ASSERT_TRUE(wallet.GetAddressBookEntry(other.GetID(), entry));
    EXPECT_EQ(entry.name, "kept label");
    EXPECT_EQ(wallet.GetDefaultKey(), other);
    // The entry's last byte is 0, which marks it as external, so it counts here.
    EXPECT_EQ(wallet.ExternalKeyPoolSize(), 1u);
}

TEST_F(WalletFileTest, LoaderUpgradesTheVersionOnce)
{
    // 10300 stands for 300; an unencrypted file of 40000 is upgraded like any old one.
    for (const int stored : {10300, 40000, 2060199}) {
        const std::string file = "v" + std::to_string(stored) + ".dat";
        WriteRaw(file, {{Text("version"), LE(stored, 4)}});
        // Makes sure of the starting point: creating the file stores the current version, and
        // without the old number in its place the upgrade below would prove nothing.
        ASSERT_EQ(Records(file).at(Text("version")), LE(stored, 4));
        CWallet wallet(env, file);
        EXPECT_EQ(Load(wallet, file), LOAD_OK);
        const auto after = Records(file);
        EXPECT_EQ(after.at(Text("version")), STREAM_VERSION) << stored;
        CWallet again(env, file);
        EXPECT_EQ(Load(again, file), LOAD_OK);
        EXPECT_EQ(Records(file), after) << "a second load writes nothing";
    }
}

// FirstKeyTime() tells how far back the chain has to be scanned. A value too late would miss
// payments, so one key or script of unknown age pulls the result down to 1.
TEST_F(WalletFileTest, FirstKeyTimeFromTheRecords)
{
    const LoadFiles f = MakeLoadFiles();
    const std::string keymeta = Text("keymeta") + PubKeyField(f.pub);
    // Metadata of a derived key (no key record) whose key sorts before or after the first one.
    const auto otherMeta = [](unsigned char prefix) {
        std::string pub = PubKeyField(KeyFromByte(45).DerivePubKey());
        // Byte 0 is the length and byte 1 the prefix of a compressed key. Both 02 and 03 are valid
        // with the same x coordinate, so the two keys are well formed and differ only in where
        // their records sort.
        pub[1] = static_cast<char>(prefix);
        return Text("keymeta") + pub;
    };
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> records;
        // 1600000000 when each key's time is known, otherwise 1, which stands for an unknown age.
        // A stored time of 0 gives 1 as well, even when other keys carry later times.
        int64_t expected;
    } cases[] = {
        {"keys with their times", {{f.keyRecordKey, f.keyValueGoodHash}, {keymeta, f.meta}}, 1600000000},
        {"a watched script", {{f.keyRecordKey, f.keyValueGoodHash}, {keymeta, f.meta}, {Text("watchs") + "\x01\x51", "1"}}, 1},
        {"a key without metadata", {{f.keyRecordKey, f.keyValueGoodHash}}, 1},
        // A key of unknown age is scanned for from the start, whatever the file's other keys say.
        {"metadata with time 0", {{f.keyRecordKey, f.keyValueGoodHash}, {keymeta, LE(1, 4) + LE(0, 8)}}, 1},
        {"metadata with time 0 beside later keys",
         {{f.keyRecordKey, f.keyValueGoodHash}, {keymeta, LE(1, 4) + LE(0, 8)}, {otherMeta(0x02), f.meta}, {otherMeta(0x03), f.meta}},
         1},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string file = "t" + std::to_string(n++) + ".dat";
        WriteRaw(file, c.records);
        CWallet wallet(env, file);
        ASSERT_EQ(Load(wallet, file), LOAD_OK) << c.what;
        EXPECT_EQ(wallet.FirstKeyTime(), c.expected) << c.what;
    }
}

std::string Entry(int64_t nTime, int64_t nOrderPos)
{
    std::string comment = "c";
    // Builds the same tail as the ledger writer: for position 5 the comment is "c", 00, then a map
    // of one pair, 01 01 'n' 01 '5'. The zero byte is made by count, since a literal starting with
    // it would end there and be taken as empty.
    if (nOrderPos != -1) comment += std::string(1, '\0') + "\x01" + Text("n") + Text(std::to_string(nOrderPos));
    return STREAM_VERSION + LE(1, 8) + LE(nTime, 8) + Text("") + Text(comment);
}

// The loader gives entries without a position one that follows their time. Times 300, 100 and 200
// for the entries 1, 2 and 3 become the positions 2, 0 and 1.
TEST_F(WalletFileTest, OrderPositionsFollowTime)
{
    struct Case {
        const char* what;
        // account, entry number, time, stored position
        std::vector<std::tuple<std::string, uint64_t, int64_t, int64_t>> entries;
        // In the second case the positions 0 and 1 are already stored for the times 200 and 300.
        // The new entry of time 100 takes 0, so the others move up to 1 and 2.
        std::map<uint64_t, int64_t> expected; // entry number -> position
        int64_t nNext;
    } cases[] = {
        {"three unordered entries", {{"", 1, 300, -1}, {"", 2, 100, -1}, {"", 3, 200, -1}}, {{1, 2}, {2, 0}, {3, 1}}, 3},
        {"an older new entry moves the others up", {{"", 1, 200, 0}, {"", 2, 300, 1}, {"", 3, 100, -1}}, {{1, 1}, {2, 2}, {3, 0}}, 3},
        {"entries of every account", {{"", 1, 300, -1}, {"savings", 2, 100, -1}, {"x", 3, 200, -1}}, {{1, 2}, {2, 0}, {3, 1}}, 3},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string file = "o" + std::to_string(n++) + ".dat";
        std::vector<std::pair<std::string, std::string>> records;
        for (const auto& e : c.entries) {
            records.emplace_back(Text("acentry") + Text(std::get<0>(e)) + LE(std::get<1>(e), 8), Entry(std::get<2>(e), std::get<3>(e)));
        }
        WriteRaw(file, records);
        CWallet wallet(env, file);
        ASSERT_EQ(Load(wallet, file), LOAD_OK) << c.what;
        std::map<uint64_t, int64_t> positions;
        // Entry numbers do not repeat within a case, not even across accounts, so the number alone
        // can serve as the map's key.
        for (const CAccountingEntry& entry : wallet.AccountingEntries()) positions[entry.nEntryNo] = entry.nOrderPos;
        EXPECT_EQ(positions, c.expected) << c.what << " in memory";
        const auto stored = Records(file);
        // The next free position must be stored along with the new ones; if it were left behind,
        // the next entry would get a position already in use.
        EXPECT_EQ(stored.at(Text("orderposnext")), LE(c.nNext, 8)) << c.what;
        // A second load finds every entry in order and changes nothing.
        CWallet again(env, file);
        ASSERT_EQ(Load(again, file), LOAD_OK);
        positions.clear();
        for (const CAccountingEntry& entry : again.AccountingEntries()) positions[entry.nEntryNo] = entry.nOrderPos;
        EXPECT_EQ(positions, c.expected) << c.what << " in the file";
        EXPECT_EQ(Records(file), stored) << c.what;
    }
    // The highest number used above is 3 and SetUp() began at 0, so the loads themselves raised
    // the counter. A new entry numbered below that could meet an existing record.
    EXPECT_GE(g_lastLedgerEntryNumber.load(), 3u) << "the loader raises the entry counter to the highest number";
}

// An error that does not stop the load still holds back every upgrade, so a file that could not be
// read in full is left as it was found.
TEST_F(WalletFileTest, NoncriticalErrorStillLoadsEntriesButWritesNothing)
{
    const LoadFiles f = MakeLoadFiles();
    // Two things here would normally be written, the old version and the missing order position.
    // The label claims nine bytes and has none, which turns the result into a non-critical error
    // and blocks both.
    WriteRaw("w.dat", {{Text("version"), LE(40000, 4)},
                       {Text("acentry") + Text("") + LE(1, 8), Entry(100, -1)},
                       {Text("name") + Text("bad"), "\x09"},
                       {f.keyRecordKey, f.keyValueGoodHash}});
    const auto before = Records("w.dat");
    CWallet wallet(env, "w.dat");
    EXPECT_EQ(Load(wallet, "w.dat"), LOAD_NONCRITICAL_ERROR);
    EXPECT_EQ(wallet.AccountingEntries().size(), 1u);
    EXPECT_EQ(wallet.FirstKeyTime(), 1) << "a key without metadata";
    EXPECT_EQ(Records("w.dat"), before) << "neither version nor order positions are written";
}

// ---- transactions ------------------------------------------------------------------------------

CWalletTx Unordered(uint32_t nId, uint32_t nTimeReceived)
{
    CMutableTransaction m;
    // Below the limit named further down, so the unlock height 5 and the reserve "abcd" are
    // dropped when the transaction is stored.
    m.nVersion = 1;
    uint256 prev;
    // The id goes into the hash of the spent output, so transactions made with different ids have
    // different hashes.
    std::memcpy(prev.begin(), &nId, sizeof(nId));
    m.vin.emplace_back(prev, 0);
    // Fields a version of 100 or less does not store.
    m.vout.emplace_back(1000 + nId, CScript(std::vector<unsigned char>{0x51}), 5);
    m.vout.back().vReserve = {'a', 'b', 'c', 'd'};
    CWalletTx wtx(nullptr, CTransaction(m));
    wtx.nTimeReceived = nTimeReceived;
    // An ordinary map entry has to survive the round trip, while "version" is a name with a field
    // of its own and is dropped from the map. Only "keep" comes back.
    wtx.mapValue["keep"] = "y";
    wtx.mapValue["version"] = "dropped";
    return wtx;
}

// Transactions are ordered by the loader just as ledger entries are. The received times 300, 100
// and 200 give a, b and c the positions 2, 0 and 1, and the next free one is 3.
TEST_F(WalletFileTest, TransactionRecordsLoadInTimeOrder)
{
    const CWalletTx a = Unordered(1, 300), b = Unordered(2, 100), c = Unordered(3, 200);
    {
        CWalletDB db(env, "w.dat", "cr+");
        for (const CWalletTx* wtx : {&a, &b, &c}) ASSERT_TRUE(db.WriteWalletTx(wtx->GetHash(), *wtx));
    }
    CWallet wallet(env, "w.dat");
    ASSERT_EQ(Load(wallet, "w.dat"), LOAD_OK);
    const std::map<uint256, int64_t> expected = {{a.GetHash(), 2}, {b.GetHash(), 0}, {c.GetHash(), 1}};
    std::map<uint256, int64_t> positions;
    for (const CWalletTx& wtx : wallet.WalletTxs()) {
        positions[wtx.GetHash()] = wtx.nOrderPos;
        // The fields with a slot of their own never stay in the map.
        EXPECT_EQ(wtx.mapValue, (std::map<std::string, std::string>{{"keep", "y"}}));
        // A version of 100 or less stores no unlock height and reserve: the defaults come back.
        EXPECT_EQ(wtx.tx.vout.at(0).nUnlockedHeight, 0);
        EXPECT_EQ(std::string(wtx.tx.vout.at(0).vReserve.begin(), wtx.tx.vout.at(0).vReserve.end()), "vesk");
    }
    EXPECT_EQ(positions, expected);
    EXPECT_EQ(Records("w.dat").at(Text("orderposnext")), LE(3, 8));
    // The positions were written back: a second load finds them.
    CWallet again(env, "w.dat");
    ASSERT_EQ(Load(again, "w.dat"), LOAD_OK);
    positions.clear();
    for (const CWalletTx& wtx : again.WalletTxs()) positions[wtx.GetHash()] = wtx.nOrderPos;
    EXPECT_EQ(positions, expected);
}

// A transaction record that cannot be used is left out, and the loader turns on -rescan so the
// chain can supply the transaction again. A value the user gave for the option takes precedence.
TEST_F(WalletFileTest, DamagedTransactionAsksForARescan)
{
    const CWalletTx good = Unordered(1, 100);
    const CWalletTx other = Unordered(2, 100);
    CDataStream whole(SER_DISK, 2060200);
    whole << good;
    // Half of a valid serialization: reading starts well and then runs out of bytes.
    const std::string cut = whole.str().substr(0, whole.size() / 2);
    const std::string txKey = Text("tx");
    struct Case {
        const char* what;
        std::string key;
        std::string value;
    } cases[] = {
        {"a record cut short", txKey + Bytes(good.GetHash().begin(), 32), cut},
        {"a record under another hash", txKey + Bytes(other.GetHash().begin(), 32), whole.str()},
    };
    const LoadFiles f = MakeLoadFiles();
    int n = 0;
    for (const Case& c : cases) {
        for (const bool fGiven : {false, true}) {
            // Sets the options anew for each run. This also clears the -rescan that the load
            // before may have turned on, which would otherwise make the next check pass by itself.
            SetCommandLine(fGiven ? std::vector<std::string>{"-rescan=0"} : std::vector<std::string>{});
            const std::string file = "tx" + std::to_string(n++) + ".dat";
            WriteRaw(file, {{c.key, c.value}, {f.keyRecordKey, f.keyValueGoodHash}});
            CWallet wallet(env, file);
            EXPECT_EQ(Load(wallet, file), LOAD_NONCRITICAL_ERROR) << c.what;
            EXPECT_TRUE(wallet.WalletTxs().empty()) << c.what;
            EXPECT_TRUE(wallet.HaveKey(f.pub.GetID())) << c.what << ": the other records are in";
            EXPECT_EQ(GetBoolOption("-rescan", false), !fGiven) << c.what << ": a user's -rescan=0 stands";
        }
    }
    // Takes the options back, so that neither the user's value nor the one set by the loader
    // reaches a later test.
    SetCommandLine({});
}

TEST_F(WalletFileTest, EraseAllWalletTxTakesEveryTransactionOut)
{
    WriteRaw("empty.dat", {});
    {
        CWallet wallet(env, "empty.dat");
        CWalletDB db(env, "empty.dat");
        std::vector<CWalletTx> erased;
        // A file without transactions is no error: the call succeeds and the list stays empty.
        EXPECT_EQ(db.EraseAllWalletTx(wallet, erased), LOAD_OK);
        EXPECT_TRUE(erased.empty());
    }
    const CWalletTx a = Unordered(1, 10), b = Unordered(2, 20);
    {
        CWalletDB db(env, "w.dat", "cr+");
        ASSERT_TRUE(db.WriteWalletTx(a.GetHash(), a));
        ASSERT_TRUE(db.WriteWalletTx(b.GetHash(), b));
        ASSERT_TRUE(db.WriteAddressLabel("addr", "stays"));
    }
    {
        CWallet wallet(env, "w.dat");
        CWalletDB db(env, "w.dat", "r+");
        std::vector<CWalletTx> erased;
        ASSERT_EQ(db.EraseAllWalletTx(wallet, erased), LOAD_OK);
        std::set<uint256> hashes;
        for (const CWalletTx& wtx : erased) hashes.insert(wtx.GetHash());
        // Compared as sets, since records come back in the order of their hashes and not in the
        // order they were written.
        EXPECT_EQ(hashes, (std::set<uint256>{a.GetHash(), b.GetHash()}));
    }
    const auto records = Records("w.dat");
    // The record name with its length byte is three bytes long, 02 't' 'x', which is why three
    // bytes of each key are compared.
    for (const auto& record : records) EXPECT_NE(record.first.substr(0, 3), Text("tx")) << "a transaction stayed";
    EXPECT_EQ(records.count(Text("name") + Text("addr")), 1u);
}

TEST_F(WalletFileTest, ZappingALoadedWalletTakesOutEveryTransactionRecordAndKeepsTheRest)
{
    // One record loads, one is cut short (the load skips it): both go, and the next load is clean.
    const CWalletTx good = Unordered(1, 100);
    const CWalletTx cutTx = Unordered(2, 100);
    CDataStream whole(SER_DISK, 2060200);
    whole << cutTx;
    const LoadFiles f = MakeLoadFiles();
    WriteRaw("zap.dat", {{Text("tx") + Bytes(cutTx.GetHash().begin(), 32), whole.str().substr(0, whole.size() / 2)},
                         {f.keyRecordKey, f.keyValueGoodHash},
                         {Text("defaultkey"), PubKeyField(f.pub)}});
    {
        CWalletDB db(env, "zap.dat", "r+");
        ASSERT_TRUE(db.WriteWalletTx(good.GetHash(), good));
    }
    // The option is given explicitly, so the load of the cut record below cannot switch -rescan
    // on.
    SetCommandLine({"-rescan=0"});
    {
        CWallet wallet(env, "zap.dat");
        ASSERT_EQ(Load(wallet, "zap.dat"), LOAD_NONCRITICAL_ERROR);
        ASSERT_EQ(wallet.WalletTxs().size(), 1u);
        std::vector<CWalletTx> zapped;
        EXPECT_TRUE(wallet.ZapWalletTxs(zapped));
        // Only the readable transaction can be handed back. That the cut record left the file too
        // shows in the second load, which is LOAD_OK where the first was a non-critical error.
        ASSERT_EQ(zapped.size(), 1u);
        EXPECT_EQ(zapped[0].GetHash(), good.GetHash());
        EXPECT_TRUE(wallet.WalletTxs().empty());
        EXPECT_EQ(wallet.GetDefaultKey(), f.pub) << "zapping leaves the loaded records alone";
    }
    SetCommandLine({});
    CWallet again(env, "zap.dat");
    EXPECT_EQ(Load(again, "zap.dat"), LOAD_OK);
    EXPECT_TRUE(again.WalletTxs().empty());
    EXPECT_TRUE(again.HaveKey(f.pub.GetID()));
}

// ---- a wallet on its file ----------------------------------------------------------------------

/** A first run on the fixed phrase, or on a new one (a chain the node made itself) when phrase is empty. */
std::unique_ptr<CWallet> FirstRun(CDBEnv& env, const std::string& file, unsigned int nPool, const char* phrase = PHRASE,
                                  const char* seedHex = "")
{
    // The new file is loaded before the chain is made, as at a real start. The checks are EXPECT
    // because ASSERT needs a function that returns nothing.
    auto wallet = std::make_unique<CWallet>(env, file);
    {
        CWalletDB db(env, file, "cr+");
        EXPECT_EQ(db.LoadWallet(*wallet), LOAD_OK);
    }
    std::string error;
    EXPECT_TRUE(wallet->GenerateNewHDChain(SecureString(seedHex, seedHex + std::strlen(seedHex)),
                                           SecureString(phrase, phrase + std::strlen(phrase)), SecureString(), error));
    // The target counts for each side of the pool: a target of 3 makes three external and three
    // internal keys. It has to be set before the top-up that uses it.
    wallet->SetKeyPoolTarget(nPool);
    EXPECT_TRUE(wallet->TopUpKeyPool());
    return wallet;
}

// Uses a wallet as a node would, closes it and loads the file into a new one. What the user could
// notice must be the same, and the key chain must go on where it stopped.
TEST_F(WalletFileTest, WalletComesBackFromItsFile)
{
    int64_t firstKeyTime = 0;
    std::vector<CPubKey> handedOut;
    CPubKey defaultKey;
    {
        // The empty phrase makes a fresh chain whose keys carry their real creation time. With
        // given words the first key time would be 1, and the check that it survives the reload
        // would say little.
        auto wallet = FirstRun(env, "w.dat", 5, "");
        for (int i = 0; i < 3; ++i) {
            CPubKey pub;
            ASSERT_TRUE(wallet->TakeKeyFromPool(pub, false));
            handedOut.push_back(pub);
        }
        defaultKey = handedOut[0];
        ASSERT_TRUE(wallet->SetDefaultKey(defaultKey));
        ASSERT_TRUE(wallet->SetAddressBookEntry(defaultKey.GetID(), "mine", "receive"));
        ASSERT_TRUE(wallet->StoreDestinationData(defaultKey.GetID(), "rr1", "v"));
        CAccountingEntry entry;
        entry.strAccount = "a";
        entry.nOrderPos = wallet->NextOrderPosition();
        ASSERT_TRUE(wallet->RecordAccountingEntry(entry));
        CBlockLocator locator;
        locator.vHave = {uint256(std::vector<unsigned char>(32, 9))};
        ASSERT_TRUE(wallet->WriteBestBlockLocator(locator));
        firstKeyTime = wallet->FirstKeyTime();
    }
    const auto records = Records("w.dat");
    // Read straight from the file, this shows that the label is stored under the address in its
    // text form.
    EXPECT_EQ(records.at(Text("name") + Text(CBase58Address(defaultKey.GetID()).ToString())), Text("mine"));

    auto wallet = std::make_unique<CWallet>(env, "w.dat");
    ASSERT_EQ(Load(*wallet, "w.dat"), LOAD_OK);
    EXPECT_TRUE(wallet->HasHDChain());
    for (const CPubKey& pub : handedOut) EXPECT_TRUE(wallet->HaveKey(pub.GetID()));
    EXPECT_EQ(wallet->GetDefaultKey(), defaultKey);
    // The three handed out left the pool for good (each take tops the pool up first).
    EXPECT_EQ(wallet->ExternalKeyPoolSize(), 4u);
    EXPECT_EQ(wallet->InternalKeyPoolSize(), 5u);
    std::string value;
    EXPECT_TRUE(wallet->GetDestData(defaultKey.GetID(), "rr1", value));
    EXPECT_EQ(value, "v");
    ASSERT_EQ(wallet->AccountingEntries().size(), 1u);
    EXPECT_EQ(wallet->AccountingEntries().front().nOrderPos, 0);
    // The start-up scan goes on from the stored position, and derived keys (metadata, no key
    // record) keep their birth time: a reload must not rescan the whole chain.
    EXPECT_EQ(wallet->GetBestBlockLocator().vHave, std::vector<uint256>{uint256(std::vector<unsigned char>(32, 9))});
    EXPECT_GT(firstKeyTime, 1);
    EXPECT_EQ(wallet->FirstKeyTime(), firstKeyTime);
    // The chain goes on at the next index: nothing handed out before comes again.
    wallet->SetKeyPoolTarget(5);
    ASSERT_TRUE(wallet->TopUpKeyPool());
    std::set<CKeyID> seen;
    for (const CPubKey& pub : handedOut) seen.insert(pub.GetID());
    for (int i = 0; i < 6; ++i) {
        CPubKey pub;
        ASSERT_TRUE(wallet->TakeKeyFromPool(pub, false));
        EXPECT_TRUE(seen.insert(pub.GetID()).second) << "key " << i << " handed out twice";
        CHDPubKey hd;
        ASSERT_TRUE(wallet->GetHDPubKey(pub.GetID(), hd));
        // The first three external keys are the children 0 to 2, so any key taken after the reload
        // must have an index of 3 or more.
        EXPECT_GE(hd.extPubKey.nChild, 3u);
    }
}

// After a salvage an encrypted key may have several candidate secrets, and which one is right can
// only be told with the master key. The unlock tries them, keeps the one that gives the public
// key, and removes the rest from the file.
TEST_F(WalletFileTest, TheUnlockChoosesAmongAKeysSalvagedSecrets)
{
    SecureByteVector master(32, 0x3c);
    // All keys share one master key, and the public key's hash goes into the encryption as a
    // further input, so each ciphertext belongs to its own key.
    const auto encrypted = [&](const CKey& key) {
        std::vector<unsigned char> out;
        EXPECT_TRUE(EncryptWalletSecret(master, SecureByteVector(key.begin(), key.end()), key.DerivePubKey().GetHash(), out));
        return out;
    };
    const auto misread = [](std::vector<unsigned char> bytes) {
        // One flipped bit leaves the length and the record's form intact, so the loader has no way
        // to notice; only decrypting shows the damage.
        bytes[20] ^= 0x40;
        return bytes;
    };
    const auto field = [](const std::vector<unsigned char>& v) { return std::string(1, static_cast<char>(v.size())) + Bytes(v.data(), v.size()); };
    const auto candidateKey = [&](const CPubKey& pub, const std::vector<unsigned char>& secret) {
        // The id of the secret is part of the record key, so several candidates for one public key
        // can stand side by side without replacing each other.
        const uint256 id = KeyCandidateId(secret);
        return Text("ckeycand") + PubKeyField(pub) + Bytes(id.begin(), id.size());
    };
    // Three sound keys beside it prove the master key whichever way the damaged one goes.
    std::vector<std::pair<std::string, std::string>> base;
    for (unsigned char b = 1; b <= 3; ++b) {
        const CKey other = KeyFromByte(b);
        base.emplace_back(Text("ckey") + PubKeyField(other.DerivePubKey()), field(encrypted(other)));
    }
    const CKey key = KeyFromByte(9);
    const CPubKey pub = key.DerivePubKey();
    const std::vector<unsigned char> good = encrypted(key);
    const std::vector<unsigned char> bad = misread(good);
    std::vector<unsigned char> bad3 = good;
    // Flips a bit in another place than the first damaged copy, so the two differ and get
    // different candidate ids.
    bad3[30] ^= 0x01;
    struct Case {
        const char* what;
        std::vector<unsigned char> record;
        std::vector<std::vector<unsigned char>> candidates;
        bool fOpensWithKey;
    };
    const std::vector<Case> cases = {
        {"a misread record, the good copy among its candidates", bad, {bad3, good}, true},
        {"the good record, a misread candidate", good, {bad}, true},
        {"a misread record and misread candidates only", bad, {bad3}, false},
    };
    for (const Case& c : cases) {
        // The position of the case in the vector numbers the file. This works only because the
        // loop takes each case by reference.
        const std::string file = std::string("w") + std::to_string(&c - &cases[0]) + ".dat";
        std::vector<std::pair<std::string, std::string>> records = base;
        records.emplace_back(Text("ckey") + PubKeyField(pub), field(c.record));
        for (const auto& secret : c.candidates) records.emplace_back(candidateKey(pub, secret), field(secret));
        WriteRaw(file, records);
        {
            auto wallet = std::make_unique<CWallet>(env, file);
            ASSERT_EQ(Load(*wallet, file), LOAD_OK) << c.what;
            // The unlock succeeds even when no secret of the damaged key fits, since the sound
            // keys prove the master key. The key without a usable secret is then listed among the
            // set-aside addresses.
            ASSERT_TRUE(wallet->UnlockWithMasterKey(master)) << c.what;
            CKey got;
            EXPECT_EQ(wallet->GetKey(pub.GetID(), got), c.fOpensWithKey) << c.what;
            if (c.fOpensWithKey) {
                EXPECT_TRUE(got == key) << c.what;
            }
            EXPECT_EQ(wallet->SetAsideAddresses().empty(), c.fOpensWithKey) << c.what;
        }
        const auto stored = Records(file);
        if (c.fOpensWithKey) {
            // Just the good record: every other secret left the file with the choice.
            EXPECT_EQ(stored.at(Text("ckey") + PubKeyField(pub)), field(good)) << c.what;
            for (const auto& secret : c.candidates) EXPECT_EQ(stored.count(candidateKey(pub, secret)), 0u) << c.what;
        } else {
            // Nothing proven, nothing dropped: a later salvage or backup may still hold the key.
            EXPECT_EQ(stored.at(Text("ckey") + PubKeyField(pub)), field(c.record)) << c.what;
            for (const auto& secret : c.candidates) EXPECT_EQ(stored.count(candidateKey(pub, secret)), 1u) << c.what;
        }
        // Loads the file again to show that the outcome rests on what was stored, not on the state
        // of the first wallet object.
        auto reloaded = std::make_unique<CWallet>(env, file);
        ASSERT_EQ(Load(*reloaded, file), LOAD_OK) << c.what;
        ASSERT_TRUE(reloaded->UnlockWithMasterKey(master)) << c.what;
        CKey got;
        EXPECT_EQ(reloaded->GetKey(pub.GetID(), got), c.fOpensWithKey) << c.what;
    }
    // The warning text is global and the unlock may have set it, so it is cleared for the tests
    // that follow.
    SetMiscWarning("");
}

/** The creation time of each key's metadata record in the file. */
std::map<std::string, int64_t> KeyTimes(const std::map<std::string, std::string>& records)
{
    std::map<std::string, int64_t> times;
    const std::string prefix = Text("keymeta");
    for (const auto& record : records) {
        // The prefix includes the length byte, so a longer record name that merely starts with the
        // same letters cannot match. Values of any other size than 12 bytes are passed over.
        if (record.first.compare(0, prefix.size(), prefix) != 0 || record.second.size() != 12) continue;
        int64_t nTime = 0;
        // Reads the eight time bytes from the last to the first, as they are stored little-endian:
        // 2C 01 and six zeros give 300. The cast to unsigned char keeps a byte of 80 or more from
        // being sign-extended and spoiling the result.
        for (int i = 7; i >= 0; --i) nTime = (nTime << 8) | static_cast<unsigned char>(record.second[4 + i]);
        times[record.first] = nTime;
    }
    return times;
}

// Runs a first start and a later one under a mocked clock and reads the birth time of every key
// from the file. Keys of a restored chain keep the time 1 even when made later; keys of a fresh
// chain get the time at which they were made.
TEST_F(WalletFileTest, AChainOfGivenWordsOrSeedIsOfUnknownAgeAcrossRestarts)
{
    // A restored chain may have been paid in any block, also at the keys it makes after the
    // restore; a chain of fresh randomness dates each key when it is made.
    struct Case {
        const char* what;
        const char* phrase;
        const char* seedHex;
        bool fUnknownAge;
    } cases[] = {
        {"given words", PHRASE, "", true},
        {"given seed", "", "000102030405060708090a0b0c0d0e0f", true},
        {"made by the node", "", "", false},
    };
    const int64_t NOW = 1700000000;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = "age" + std::to_string(n++) + ".dat";
        SetMockedTime(NOW);
        // The returned wallet is dropped at once, so it is closed before the file is read.
        FirstRun(env, file, 3, c.phrase, c.seedHex);
        const auto first = KeyTimes(Records(file));
        // A target of 3 gives three external and three internal keys. After the top-up to 6 below
        // there are twelve, six of them new.
        ASSERT_EQ(first.size(), 6u);
        for (const auto& key : first) EXPECT_EQ(key.second, c.fUnknownAge ? 1 : NOW);

        // The next start, a day later, tops the pool up past the keys the file holds.
        SetMockedTime(NOW + 86400);
        CWallet wallet(env, file);
        ASSERT_EQ(Load(wallet, file), LOAD_OK);
        EXPECT_EQ(wallet.FirstKeyTime(), c.fUnknownAge ? 1 : NOW);
        wallet.SetKeyPoolTarget(6);
        ASSERT_TRUE(wallet.TopUpKeyPool());
        const auto after = KeyTimes(Records(file));
        ASSERT_EQ(after.size(), 12u);
        for (const auto& key : after) {
            // A chain of unknown age has 1 throughout. Otherwise a key that was already in the
            // file keeps NOW, and one made on the second start has the time a day later.
            EXPECT_EQ(key.second, c.fUnknownAge ? 1 : first.count(key.first) ? NOW : NOW + 86400);
        }
        EXPECT_EQ(wallet.FirstKeyTime(), c.fUnknownAge ? 1 : NOW);
    }
    // The mocked clock is global; without this later tests would run at the time set above.
    SetMockedTime(0);
}

/** Makes the library's writes fail as on a full disk while fail is set. */
class FullDisk
{
public:
    // The hooks replace the system calls for the whole process, not for one environment, so only
    // one object of this class should exist at a time.
    FullDisk()
    {
        db_env_set_func_pwrite(&FullDisk::PWrite);
        db_env_set_func_write(&FullDisk::Write);
    }
    ~FullDisk()
    {
        // Clears the flag before the hooks are taken out, so a test that left early does not leave
        // it set for the next object. Null makes the library use its own calls again.
        fail = false;
        db_env_set_func_pwrite(nullptr);
        db_env_set_func_write(nullptr);
    }
    // A copy's destructor would remove the hooks while the first object still relies on them.
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;
    // Static because the library takes plain function pointers, which carry no object. Atomic
    // because the writes may come from another thread than the one that sets it.
    static std::atomic<bool> fail;

private:
    static ssize_t PWrite(int fd, const void* buf, size_t n, off_t offset)
    {
        // Answers as the system call does on a full disk, with -1 and errno set, so the library
        // goes through its normal error handling. With the flag clear the call is passed on
        // unchanged.
        if (fail) {
            errno = ENOSPC;
            return -1;
        }
        return ::pwrite(fd, buf, n, offset);
    }
    static ssize_t Write(int fd, const void* buf, size_t n)
    {
        if (fail) {
            errno = ENOSPC;
            return -1;
        }
        return ::write(fd, buf, n);
    }
};
std::atomic<bool> FullDisk::fail{false};

// Its own environments: the one of the other fixture would be open while the disk fills.
class WalletFullDiskTest : public EllipticCurveTest
{
};

// Returns a copy of the chain's account 0, so its key counters can be compared before and after an
// operation on the wallet.
CHDAccount FirstAccount(const CWallet& wallet)
{
    CHDChain chain;
    CHDAccount account;
    EXPECT_TRUE(wallet.GetPlainHDChain(chain) && chain.GetAccount(0, account));
    return account;
}

// The disk fills up in the middle of a large top-up. In memory the wallet must go back to the
// state before it, and after a restart no key already handed out may be lost or offered again.
TEST_F(WalletFullDiskTest, TopUpOnAFullDiskFailsKeepsNoneOfItsKeysAndLosesNoKeyHandedOut)
{
    SelectChainParams("regtest");
    ScopedTempDir dir;
    // Declared before both environments, so the hooks are in place when they open and are removed
    // only after they are gone.
    FullDisk disk;
    std::vector<CPubKey> handedOut;
    std::set<CKeyID> poolBefore;
    {
        CDBEnv env;
        ASSERT_TRUE(env.Open(dir.Path()));
        auto wallet = FirstRun(env, "w.dat", 3);
        for (int i = 0; i < 4; ++i) {
            CPubKey pub;
            ASSERT_TRUE(wallet->TakeKeyFromPool(pub, false));
            handedOut.push_back(pub);
        }
        // Each take fills the pool to 3 and removes one key, so two external and three internal
        // keys are left. Pool and counters are noted just before the disk fills.
        poolBefore = wallet->GetAllReserveKeys();
        const CHDAccount countersBefore = FirstAccount(*wallet);
        FullDisk::fail = true;
        // More records than the log's buffer holds: many keys are made before a write fails.
        wallet->SetKeyPoolTarget(200);
        EXPECT_FALSE(wallet->TopUpKeyPool()) << "a write that cannot be kept fails the top-up";
        // Writes work again from here, yet the environment still counts as unwritable below: the
        // failure is remembered and not tried anew.
        FullDisk::fail = false;
        // The fill's keys and counters went with it: no pool key the file does not hold, and the
        // chain goes on after the kept keys, without a gap.
        EXPECT_EQ(wallet->GetAllReserveKeys(), poolBefore);
        const CHDAccount countersAfter = FirstAccount(*wallet);
        EXPECT_EQ(countersAfter.nExternalChainCounter, countersBefore.nExternalChainCounter);
        EXPECT_EQ(countersAfter.nInternalChainCounter, countersBefore.nInternalChainCounter);
        CHDChain chain;
        ASSERT_TRUE(wallet->GetPlainHDChain(chain));
        CExtendedKey next;
        // Derives the key the failed top-up would have made first. The wallet must not know it, or
        // it would hold a key that its file lacks.
        chain.DeriveChildExtendedKey(0, false, countersBefore.nExternalChainCounter, next);
        EXPECT_FALSE(wallet->HaveKey(next.key.DerivePubKey().GetID()));
        // The node stops, and till then no key leaves the pool: its removal could not be
        // recorded, and a restart would hand it out again.
        EXPECT_TRUE(env.IsUnwritable());
        EXPECT_TRUE(IsShutdownAfterFailure());
        // The shutdown request is global, so it is withdrawn once it has been checked.
        ResetShutdownRequest();
        // Keys are still in the pool, so the index of -1 below comes from the refusal and not from
        // an empty pool.
        ASSERT_GT(wallet->ExternalKeyPoolSize(), 0u);
        int64_t nIndex = 0;
        CKeyPoolEntry entry;
        wallet->ReserveKeyFromKeyPool(nIndex, entry, false);
        EXPECT_EQ(nIndex, -1);
        // The wallet refers to the environment, so it goes first; then the environment is shut
        // down before a new one opens the same directory.
        wallet.reset();
        env.Flush(true);
    }
    // With room again, every key handed out before is there.
    CDBEnv env;
    ASSERT_TRUE(env.Open(dir.Path()));
    CWallet wallet(env, "w.dat");
    {
        CWalletDB db(env, "w.dat", "cr+");
        EXPECT_EQ(db.LoadWallet(wallet), LOAD_OK);
    }
    const std::set<CKeyID> poolAfter = wallet.GetAllReserveKeys();
    for (const CPubKey& pub : handedOut) {
        EXPECT_TRUE(wallet.HaveKey(pub.GetID()));
        // A key that was handed out and then found in the pool again could be given to a second
        // payer.
        EXPECT_EQ(poolAfter.count(pub.GetID()), 0u);
    }
    // The fill is one transaction, there whole or not at all: a commit whose log write failed can
    // still reach the file when the log is written later.
    const bool fWhole = wallet.ExternalKeyPoolSize() == 200 && wallet.InternalKeyPoolSize() == 200 &&
                        std::includes(poolAfter.begin(), poolAfter.end(), poolBefore.begin(), poolBefore.end());
    // Either just the five keys from before, or 200 on each side with those five among them. A
    // number in between, such as 120 external keys, would mean that part of the fill was kept.
    EXPECT_TRUE(poolAfter == poolBefore || fWhole) << wallet.ExternalKeyPoolSize() << "+" << wallet.InternalKeyPoolSize();
    SelectChainParams("main");
}

} // namespace
