/*
 * Checks how the address book and the ban list are kept on disk: exact layout, round trips and the
 * way damaged or foreign files are refused. Both files hold the four network magic bytes, the
 * serialized data and a double SHA-256 over everything before it. A read compares the checksum
 * before it looks at the magic or the data, so a test that aims at a later check has to supply a
 * file with a matching checksum. The fixture selects the main network and a data directory for
 * each test, and failures are told apart by their log text.
 */
#include <net/addrdb.h>

#include <consensus/chainparams.h>
#include <net/addrman.h>
#include <net/netbase.h>
#include <primitives/hash.h>
#include <primitives/streams.h>
#include <test/fixtures/environment.h>
#include <test/fixtures/log_capture.h>
#include <util/clientversion.h>
#include <util/time.h>

#include <string>

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

namespace {

// ASSERT macros need a void function, so a text that fails to parse is recorded as a failure and
// the address is returned regardless.
CNetworkAddress Addr(const std::string& text)
{
    CNetworkAddress a;
    EXPECT_TRUE(ResolveHostAddress(text, a, false)) << text;
    return a;
}

class AddrFileTest : public UtilEnvironmentTest
{
protected:
    void SetUp() override
    {
        UtilEnvironmentTest::SetUp();
        UseDataDir();
        SelectChainParams("main");
    }
    void TearDown() override
    {
        // A test may stop on a fatal assertion while another network is selected, so the choice is
        // reset here and not just at the test's end.
        SelectChainParams("main");
        UtilEnvironmentTest::TearDown();
    }
    /** What a read logs, and its result. */
    template <typename F>
    std::pair<bool, std::string> Logged(F read)
    {
        // The capture has to exist before the read starts, and it is finished only after the read
        // has returned, so the text covers the whole call.
        CConsoleLogCapture capture;
        const bool ok = read();
        return {ok, capture.Finish()};
    }
};

TEST_F(AddrFileTest, EmptyBookFile)
{
    CAddrMan book;
    ASSERT_TRUE(CPeersFile().Write(book));
    const std::string bytes = ReadWholeFile(CPeersFile().Path());
    // The sum is 4 magic + 1 version + 1 key size + 32 key + 12 for three counters + 1024 empty
    // buckets of 4 bytes each + 32 checksum = 4178.
    ASSERT_EQ(bytes.size(), 4178u);
    EXPECT_EQ(bytes.substr(0, 4), std::string(reinterpret_cast<const char*>(Params().MessageStart()), 4));
    EXPECT_EQ(bytes.substr(4, 2), std::string("\x01\x20", 2));
    // The key at offsets 6 to 37 is not compared. The third counter is the bucket count with bit
    // 30 flipped: 1024 + 1073741824 = 1073742848, stored low byte first.
    EXPECT_EQ(bytes.substr(38, 12), std::string("\0\0\0\0\0\0\0\0\x00\x04\x00\x40", 12)); // 0, 0, 1073742848
    EXPECT_EQ(bytes.substr(50, 4096), std::string(4096, '\0'));
    const uint256 checksum = DoubleSha256(bytes.begin(), bytes.end() - 32);
    EXPECT_EQ(bytes.substr(4146), std::string(checksum.begin(), checksum.end()));

    // Only the final name is left: the temporary file was renamed.
    int files = 0;
    for (const auto& entry : boost::filesystem::directory_iterator(CPeersFile().Path().parent_path())) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("peers.dat", 0) == 0) files++;
        EXPECT_EQ(name.find("peers.dat."), std::string::npos) << name;
    }
    EXPECT_EQ(files, 1);
}

TEST_F(AddrFileTest, BookRoundTripAndFailures)
{
    CAddrMan book;
    CPeerAddress peer(CNetworkEndpoint(Addr("1.2.3.4"), 5555), 1);
    peer.nTime = static_cast<uint32_t>(GetTime());
    ASSERT_TRUE(book.Add(peer, Addr("5.6.7.8")));
    ASSERT_TRUE(CPeersFile().Write(book));

    CAddrMan loaded;
    ASSERT_TRUE(CPeersFile().Read(loaded));
    EXPECT_EQ(loaded.Size(), 1u);

    const boost::filesystem::path path = CPeersFile().Path();
    const std::string good = ReadWholeFile(path);

    // Any flipped byte: the checksum.
    for (size_t pos : {size_t(0), size_t(5), good.size() / 2, good.size() - 1}) {
        std::string bad = good;
        bad[pos] ^= 0x01;
        WriteWholeFile(path, bad);
        CAddrMan target;
        const auto r = Logged([&] { return CPeersFile().Read(target); });
        EXPECT_FALSE(r.first);
        EXPECT_NE(r.second.find("ERROR: Read: Checksum mismatch, data corrupted\n"), std::string::npos) << pos;
    }

    // Shorter than a checksum.
    WriteWholeFile(path, good.substr(0, 20));
    auto r = Logged([&] { return CPeersFile().Read(loaded); });
    EXPECT_FALSE(r.first);
    EXPECT_NE(r.second.find("ERROR: Read: Deserialize or I/O error - "), std::string::npos) << r.second;

    // A key size other than 32, with a valid checksum: the book is emptied.
    std::string data = good.substr(0, good.size() - 32);
    // Offset 5 is the key size, after 4 magic bytes and 1 version byte. The checksum must be
    // computed again, or the read would stop there and never reach the key.
    data[5] = 31;
    const uint256 sum = DoubleSha256(data.begin(), data.end());
    WriteWholeFile(path, data + std::string(sum.begin(), sum.end()));
    // The truncated file failed before the book was touched, so the entry from the first good read
    // is still there; the next failure happens during parsing and empties it.
    ASSERT_EQ(loaded.Size(), 1u);
    r = Logged([&] { return CPeersFile().Read(loaded); });
    EXPECT_FALSE(r.first);
    EXPECT_NE(r.second.find("ERROR: Read: Deserialize or I/O error - Incorrect keysize in addrman deserialization"),
              std::string::npos)
        << r.second;
    EXPECT_EQ(loaded.Size(), 0u);

    boost::filesystem::remove(path);
    r = Logged([&] { return CPeersFile().Read(loaded); });
    EXPECT_FALSE(r.first);
    // A file not there yet is the first start: said, but not as an error.
    EXPECT_NE(r.second.find("Read: no file " + path.string() + " yet\n"), std::string::npos) << r.second;
    EXPECT_EQ(r.second.find("ERROR"), std::string::npos) << r.second;
}

TEST_F(AddrFileTest, FileOfAnotherNetwork)
{
    SelectChainParams("test");
    // The cached directory is dropped after each change of network so that Path() is worked out
    // for the newly selected one.
    ResetDataDirectoryCache();
    CAddrMan book;
    BanMap bans;
    ASSERT_TRUE(CPeersFile().Write(book));
    ASSERT_TRUE(CBanListFile().Write(bans));
    const std::string peers = ReadWholeFile(CPeersFile().Path());
    const std::string banlist = ReadWholeFile(CBanListFile().Path());

    SelectChainParams("main");
    ResetDataDirectoryCache();
    // The bytes are copied unchanged, so their checksum still matches and the magic is the first
    // thing that can fail.
    WriteWholeFile(CPeersFile().Path(), peers);
    WriteWholeFile(CBanListFile().Path(), banlist);
    auto r = Logged([&] { return CPeersFile().Read(book); });
    EXPECT_FALSE(r.first);
    EXPECT_NE(r.second.find("ERROR: Read: Invalid network magic number\n"), std::string::npos) << r.second;
    r = Logged([&] { return CBanListFile().Read(bans); });
    EXPECT_FALSE(r.first);
    EXPECT_NE(r.second.find("ERROR: Read: Invalid network magic number\n"), std::string::npos) << r.second;
}

TEST_F(AddrFileTest, BanList)
{
    BanMap bans;
    bans[CNetworkSubnet(Addr("1.2.3.4"))] = CBanRecord(100, 200, BAN_REASON_MANUAL);
    bans[CNetworkSubnet(Addr("10.0.0.0"), 8)] = CBanRecord(300, 400, BAN_REASON_MISBEHAVING);
    ASSERT_TRUE(CBanListFile().Write(bans));
    // The sum is 4 magic, 1 for the record count, two pairs of a 33-byte subnet and a 21-byte
    // record, and 32 checksum, 145 bytes in all.
    EXPECT_EQ(ReadWholeFile(CBanListFile().Path()).size(), 4u + 1 + 2 * (33 + 21) + 32);

    BanMap loaded;
    // This entry is not in the file; the size of 2 after the read shows that loading replaces the
    // map and does not merge into it.
    loaded[CNetworkSubnet(Addr("9.9.9.9"))] = CBanRecord();
    ASSERT_TRUE(CBanListFile().Read(loaded));
    ASSERT_EQ(loaded.size(), 2u);
    const CBanRecord& rec = loaded.at(CNetworkSubnet(Addr("10.0.0.0"), 8));
    EXPECT_EQ(rec.nRecordVersion, 1);
    EXPECT_EQ(rec.nCreatedTime, 300);
    EXPECT_EQ(rec.nBannedUntil, 400);
    EXPECT_EQ(rec.BanReasonToString(), "node misbehaving");
    EXPECT_EQ(loaded.at(CNetworkSubnet(Addr("1.2.3.4"))).BanReasonToString(), "manually added");
    EXPECT_EQ(CBanRecord().BanReasonToString(), "unknown");

    // Two records for one subnet: the first stays.
    CDataStream s(SER_DISK, NODE_CLIENT_VERSION);
    // A BanMap cannot hold one subnet twice, so the stream is written by hand as a count followed
    // by key and value pairs.
    WriteCompactSize(s, 2);
    s << CNetworkSubnet(Addr("1.2.3.4")) << CBanRecord(1, 2, BAN_REASON_MANUAL);
    s << CNetworkSubnet(Addr("1.2.3.4")) << CBanRecord(3, 4, BAN_REASON_UNKNOWN);
    BanMap twice;
    s >> twice;
    ASSERT_EQ(twice.size(), 1u);
    EXPECT_EQ(twice.begin()->second.nCreatedTime, 1);
}

} // namespace
