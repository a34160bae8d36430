/*
 * Pins down the wire format and validation rules of the header, inventory and peer address types
 * by comparing exact bytes, exact log text and exact exception messages. Objects are written to a
 * CDataStream, shown as hex and mostly read back, so a change in field order, width or byte order
 * shows up as a differing string. Header validity is run under CaptureLog, because the expected
 * output tells which check rejected a header as well as that one did. The message and inventory
 * names are spelled out as literals here, so renaming or renumbering one means changing these
 * tables too.
 */
#include <net/protocol.h>

#include <primitives/hash.h>
#include <primitives/streams.h>
#include <test/fixtures/environment.h>
#include <util/clientversion.h>
#include <util/logging.h>
#include <util/strencodings.h>

#include <cstring>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

constexpr int NET_VERSION = 70210;
const CMessageHeader::MessageStartChars MAIN_START = {0xbf, 0x0c, 0x6b, 0xbd};
const CMessageHeader::MessageStartChars OTHER_START = {0xce, 0xe2, 0xca, 0xff};

/** Runs f with the log going to the console only, and returns what it wrote. */
template <typename F>
std::string CaptureLog(F f)
{
    CSavedLogSwitches saved;
    g_logToConsole = true;
    g_logToFile = false;
    g_logTimestamps = false;
    g_logThreadNames = false;
    g_logAtLineStart = true;
    ::testing::internal::CaptureStdout();
    f();
    return ::testing::internal::GetCapturedStdout();
}

std::string Hex(const CDataStream& s) { return ToHex(std::vector<unsigned char>(s.begin(), s.end()), false); }

// Writes the command field directly after construction, so a case can hold bytes a C string can't
// carry: "inv", a NUL and then "x" would end at the NUL if passed as the command. The copy is
// capped at the 12 bytes of the field and adds no terminator; shorter text keeps the NUL padding
// left by the constructor.
CMessageHeader HeaderWithCommandBytes(const CMessageHeader::MessageStartChars& start, const std::string& cmd12, uint32_t size)
{
    CMessageHeader h(start, "", size);
    std::memcpy(h.pchCommand, cmd12.data(), std::min<size_t>(cmd12.size(), 12));
    return h;
}

} // namespace

TEST(ProtocolTest, HeaderValidity)
{
    struct Case {
        const char* name;
        // Held as a pointer because an array member can't be initialized from another array; the
        // loop casts it back to the array reference that the header takes.
        const unsigned char* start;
        std::string command; // exactly the field bytes (padded with NULs to 12)
        uint32_t size;
        bool valid;
        std::string log;
    };
    // A string of length one. Writing the NUL inside a literal would cut the text short when it is
    // converted to std::string.
    const std::string nul(1, '\0');
    // The size limit is inclusive: 0x02000000 (33554432) passes and one more fails. The last two
    // cases combine an oversized payload with another defect and expect an empty log, which fixes
    // the order of the checks: network bytes and command come before the size, and rejection by
    // either of them is silent.
    const std::vector<Case> cases = {
        {"largest payload", MAIN_START, "version", 0x02000000, true, ""},
        {"oversized payload", MAIN_START, "version", 0x02000001, false,
         "CMessageHeader::IsValid(): (version, 33554433 bytes) nMessageSize > MAX_SIZE\n"},
        {"blank inside command", MAIN_START, "mn quorum", 0, true, ""},
        {"twelve characters, no NUL", MAIN_START, "abcdefghijkl", 0, true, ""},
        {"tilde is printable", MAIN_START, "a~", 0, true, ""},
        {"DEL byte", MAIN_START, "ver\x7fsion", 0, false, ""},
        {"control byte", MAIN_START, "ver\x1fsion", 0, false, ""},
        {"high byte", MAIN_START, "ver\x80sion", 0, false, ""},
        {"letter after padding", MAIN_START, "inv" + nul + "x", 0, false, ""},
        {"empty command", MAIN_START, "", 0, true, ""},
        {"other network", OTHER_START, "version", 0x02000001, false, ""},
        {"bad command before size", MAIN_START, "ver\x7f", 0x02000001, false, ""},
    };
    for (const Case& c : cases) {
        const CMessageHeader h = HeaderWithCommandBytes(
            *reinterpret_cast<const CMessageHeader::MessageStartChars*>(c.start), c.command, c.size);
        // Starts as the opposite of the expected result, so the case can't pass unless the lambda
        // really assigns it.
        bool valid = !c.valid;
        const std::string log = CaptureLog([&] { valid = h.IsValid(MAIN_START); });
        EXPECT_EQ(valid, c.valid) << c.name;
        EXPECT_EQ(log, c.log) << c.name;
    }
}

TEST(ProtocolTest, HeaderBytesAndChecksumOfEmptyPayload)
{
    CMessageHeader h(MAIN_START, NetMsgType::VERACK, 0);
    const std::vector<unsigned char> payload;
    // The header carries the first four bytes of the double SHA-256 of the payload. An empty
    // payload still has a checksum, 5df6e0e2, rather than zeros.
    const uint256 sum = DoubleSha256(payload.begin(), payload.end());
    std::memcpy(h.pchChecksum, sum.begin(), CMessageHeader::CHECKSUM_SIZE);

    CDataStream s(SER_NETWORK, NET_VERSION);
    s << h;
    ASSERT_EQ(s.size(), CMessageHeader::HEADER_SIZE);
    // The 24 bytes in order: 4 of network start, 12 of command padded with NULs, 4 of size and 4
    // of checksum.
    EXPECT_EQ(Hex(s), "bf0c6bbd"
                      "76657261636b000000000000"
                      "00000000"
                      "5df6e0e2");

    // Built with the other network's start bytes, so the final IsValid(MAIN_START) holds only if
    // reading replaced them.
    CMessageHeader back(OTHER_START);
    s >> back;
    EXPECT_EQ(back.CommandText(), "verack");
    EXPECT_EQ(back.nMessageSize, 0u);
    EXPECT_EQ(std::memcmp(back.pchChecksum, sum.begin(), 4), 0);
    EXPECT_TRUE(back.IsValid(MAIN_START));
}

TEST(ProtocolTest, HeaderConstructors)
{
    const CMessageHeader receiving(MAIN_START);
    // A header made for receiving starts with a size far above the accepted maximum, so it can't
    // be taken for a real length before the stream fills it.
    EXPECT_EQ(receiving.nMessageSize, 0xFFFFFFFFu);
    EXPECT_EQ(receiving.CommandText(), "");
    EXPECT_EQ(std::memcmp(receiving.pchMessageStart, MAIN_START, 4), 0);

    // Thirteen characters are cut to twelve, which fills the field and leaves no room for a NUL.
    // Code reading pchCommand must therefore bound itself by the field size, as the explicit
    // length 12 does below.
    const CMessageHeader longCommand(MAIN_START, "abcdefghijklm", 7);
    EXPECT_EQ(longCommand.CommandText(), "abcdefghijkl");
    EXPECT_EQ(std::string(longCommand.pchCommand, 12), "abcdefghijkl");
    EXPECT_EQ(longCommand.nMessageSize, 7u);
    for (unsigned char c : longCommand.pchChecksum) EXPECT_EQ(c, 0);

    const CMessageHeader shortCommand(MAIN_START, "ping", 8);
    EXPECT_EQ(std::string(shortCommand.pchCommand, 12), std::string("ping") + std::string(8, '\0'));
}

TEST(ProtocolTest, InventoryTypeNames)
{
    // The position in this list is the type number. "ERROR" only fills slot 0, so that names[1] is
    // "tx" and names[19] is "mnv".
    const std::vector<std::string> names = {"ERROR", "tx", "block", "filtered block", "zx", "txlvote", "spork", "mnw",
                                            "mnwb", "mvote", "mprop", "fbs", "fbvote", "mn quorum", "mnb", "mnp",
                                            "mxtx", "govobj", "govobjvote", "mnv"};
    const uint256 hash = uint256S("00000000000000000000000000000000000000000000000000000000000000ab");
    for (int type = 1; type <= 19; type++) {
        const CInv inv(type, hash);
        EXPECT_TRUE(inv.HasKnownType()) << type;
        EXPECT_EQ(inv.GetCommand(), names[type]);
        EXPECT_EQ(inv.ToString(), names[type] + " " + hash.ToString());
        // The way back from name to number works only while no two types share a name.
        EXPECT_EQ(CInv(names[type], hash).type, type);
    }
    // Both neighbours of the valid range 1 to 19, a negative number and one far outside.
    for (int type : {0, 20, -1, 1000}) {
        const CInv inv(type, hash);
        EXPECT_FALSE(inv.HasKnownType()) << type;
        try {
            inv.GetCommand();
            ADD_FAILURE() << "no exception for type " << type;
        } catch (const std::out_of_range& e) {
            EXPECT_EQ(std::string(e.what()), "CInv::GetCommand(): type=" + std::to_string(type) + " unknown type");
        }
    }
    // ToString must not throw where GetCommand does, so that an unknown item can still be printed.
    // It falls back to the type as eight hex digits: 20 gives 0x00000014 and -1 gives 0xffffffff.
    EXPECT_EQ(CInv(0, hash).ToString(), "0x00000000 " + hash.ToString());
    EXPECT_EQ(CInv(20, hash).ToString(), "0x00000014 " + hash.ToString());
    EXPECT_EQ(CInv(-1, hash).ToString(), "0xffffffff " + hash.ToString());

    // Lookup by name is exact: case and a trailing blank matter, and the filler name of slot 0 is
    // refused like an unknown one.
    for (const char* unknown : {"ERROR", "Tx", "", "mnv "}) {
        try {
            CInv inv(unknown, hash);
            ADD_FAILURE() << "no exception for " << unknown;
        } catch (const std::out_of_range& e) {
            EXPECT_EQ(std::string(e.what()), std::string("CInv::CInv(string, uint256): unknown type '") + unknown + "'");
        }
    }
}

TEST(ProtocolTest, InventoryOrderAndBytes)
{
    // The values tell byte order from numeric order. low has the smaller byte 0 but the larger
    // byte 31, so it sorts before high only when comparison starts at byte 0. lastByte differs
    // from low in byte 31 alone, which proves that the comparison reaches the end.
    uint256 low, high, lastByte;
    low.begin()[0] = 1;
    low.begin()[31] = 0xff;
    high.begin()[0] = 2;
    lastByte.begin()[0] = 1;
    lastByte.begin()[31] = 0xfe;

    // Type first, then the hash bytes from byte 0 up.
    EXPECT_TRUE(CInv(1, high) < CInv(2, low));
    // Types compare as signed numbers; as unsigned ones, -5 would sort after 0.
    EXPECT_TRUE(CInv(-5, high) < CInv(0, low));
    EXPECT_TRUE(CInv(1, low) < CInv(1, high));
    EXPECT_FALSE(CInv(1, high) < CInv(1, low));
    EXPECT_TRUE(CInv(1, lastByte) < CInv(1, low));
    EXPECT_FALSE(CInv(1, low) < CInv(1, low));

    std::vector<CInv> invs = {CInv(MSG_BLOCK, high), CInv(MSG_TX, low)};
    CDataStream s(SER_NETWORK, NET_VERSION);
    s << invs;
    // One count byte, then 36 bytes per item: a 4-byte type and a 32-byte hash.
    ASSERT_EQ(s.size(), 1u + 2 * 36);
    const std::string hex = Hex(s);
    // Count 02, then type 2 with its low byte first. In hex digits the first hash covers 10 to 73,
    // so the second item's type starts at 74.
    EXPECT_EQ(hex.substr(0, 10), "0202000000");
    EXPECT_EQ(hex.substr(10, 64), ToHex(std::vector<unsigned char>(high.begin(), high.end()), false));
    EXPECT_EQ(hex.substr(74, 8), "01000000");
    std::vector<CInv> back;
    s >> back;
    EXPECT_EQ(back, invs);
}

TEST(ProtocolTest, AllMessageTypeNames)
{
    const std::vector<std::string> expected = {
        "version", "verack", "addr", "inv", "getdata", "merkleblock", "getblocks", "getheaders", "tx", "headers", "block",
        "getaddr", "mempool", "ping", "pong", "alert", "notfound", "filterload", "filteradd", "filterclear", "reject",
        "sendheaders", "zx", "txlvote", "spork", "getsporks", "mnw", "mnget", "mnb", "mnp", "mxa", "mxi", "mxf", "mxs",
        "mxc", "mxsu", "mxtx", "mxq", "mxeg", "ssc", "govsync", "govobj", "govobjvote", "mnv"};
    const std::vector<std::string>& all = AllMessageTypeNames();
    EXPECT_EQ(all.size(), 44u);
    EXPECT_EQ(all, expected);
    // Repeated calls must return the same object, so callers can hold on to the reference.
    EXPECT_EQ(&all, &AllMessageTypeNames());
    const std::set<std::string> listed(all.begin(), all.end());
    // Six of these are names of inventory types in InventoryTypeNames. Being valid there doesn't
    // make a name a message type of this list.
    for (const char* namesOnly : {"mnwb", "mnvs", "mvote", "mprop", "fbs", "fbvote", "mn quorum"})
        EXPECT_EQ(listed.count(namesOnly), 0u) << namesOnly;
    // Every listed name fits the header's command field and passes its check.
    for (const std::string& name : all) {
        EXPECT_LE(name.size(), CMessageHeader::COMMAND_SIZE);
        EXPECT_TRUE(CMessageHeader(MAIN_START, name.c_str(), 0).IsValid(MAIN_START)) << name;
    }
}

TEST(ProtocolTest, PeerAddressForms)
{
    // An IPv4 address in its IPv6-mapped form: ten zero bytes, ff ff, then 10.1.2.3.
    unsigned char ip[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 10, 1, 2, 3};
    CPeerAddress addr(CNetworkEndpoint(CNetworkAddress(ip), 0x1f90), 0x0102030405060708ULL);
    EXPECT_EQ(addr.nTime, 100000000u);
    addr.nTime = 0x11223344;

    // Services are written low byte first, while the port 0x1f90 (8080) keeps network order, high
    // byte first.
    const std::string services = "0807060504030201";
    const std::string endpoint = "00000000000000000000ffff0a010203" "1f90";
    struct Case {
        const char* name;
        int type;
        int version;
        std::string hex;
        uint32_t timeBack;
    };
    // The time field depends on both stream type and version. On the network it appears from
    // version 31402 on; hashing omits it even at a newer version; disk always has it, preceded by
    // the stream's version as four bytes, low byte first, so 100 becomes 64000000.
    const std::vector<Case> cases = {
        {"network before the time field", SER_NETWORK, 31401, services + endpoint, 100000000},
        {"network with the time field", SER_NETWORK, 31402, "44332211" + services + endpoint, 0x11223344},
        {"hashing leaves the time out", SER_GETHASH, NET_VERSION, services + endpoint, 100000000},
        {"disk: version and time", SER_DISK, NODE_CLIENT_VERSION, "a86f1f00" "44332211" + services + endpoint, 0x11223344},
        {"disk of an old version still has the time", SER_DISK, 100, "64000000" "44332211" + services + endpoint, 0x11223344},
    };
    for (const Case& c : cases) {
        CDataStream s(c.type, c.version);
        s << addr;
        EXPECT_EQ(Hex(s), c.hex) << c.name;

        CPeerAddress back;
        // Junk values show that reading overwrites both fields. When the bytes hold no time, nTime
        // must come back as the default 100000000, not as the 5 set here.
        back.nServices = 99;
        back.nTime = 5;
        s >> back;
        EXPECT_TRUE(s.empty()) << c.name;
        EXPECT_EQ(back.nServices, addr.nServices) << c.name;
        EXPECT_EQ(back.nTime, c.timeBack) << c.name;
        EXPECT_EQ(static_cast<const CNetworkEndpoint&>(back), static_cast<const CNetworkEndpoint&>(addr)) << c.name;
        EXPECT_EQ(back.GetPortNumber(), 0x1f90) << c.name;
    }

    CPeerAddress plain;
    EXPECT_EQ(plain.nServices, 0u);
    EXPECT_EQ(plain.GetPortNumber(), 0);
    EXPECT_EQ(static_cast<const CNetworkAddress&>(plain), CNetworkAddress());
    // Init resets services and time but leaves the endpoint alone, hence the unchanged port below.
    addr.Init();
    EXPECT_EQ(addr.nServices, 0u);
    EXPECT_EQ(addr.nTime, 100000000u);
    EXPECT_EQ(addr.GetPortNumber(), 0x1f90);
}
