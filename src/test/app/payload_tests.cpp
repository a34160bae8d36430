/*
 * Pins the byte layout of the application header in a transaction output's reserve, and the rules
 * by which ParseReserve tells a payload from other reserve content. Headers are written with
 * AppendReserveHeader and compared with literal hex, then reserves are damaged or extended by hand
 * and parsed back. The tests share no state; CountingId and Flag supply the recognisable bytes
 * they build on.
 */
#include <app/payload.h>

#include <test/fixtures/hex_bytes.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using test_util::Bytes;
using test_util::FromHex;
using test_util::Hex;

/** The id whose memory bytes are 00 01 02 ... 1F. */
uint256 CountingId()
{
    uint256 id;
    // All 32 bytes differ, so a reversed or shifted copy of the id cannot go unnoticed.
    for (unsigned i = 0; i < id.size(); ++i) id.begin()[i] = static_cast<unsigned char>(i);
    return id;
}

Bytes Flag() { return Bytes{'v', 'e', 's', 'k'}; }

TEST(AppPayload, HeaderBytes)
{
    Bytes header;
    AppendReserveHeader(CAppHeader(1, CountingId(), PUT_CANDY_CMD), header);
    // Four flag bytes, the version in two bytes, the id's 32 bytes in memory order and the command
    // in four: 42 in total. Numbers are little-endian, so version 1 is 0100 and command 205 (0xCD)
    // is cd000000.
    Bytes expected = Flag();
    const Bytes rest = FromHex("0100"
                               "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f"
                               "cd000000");
    expected.insert(expected.end(), rest.begin(), rest.end());
    EXPECT_EQ(Hex(header), Hex(expected));
    ASSERT_EQ(header.size(), APP_HEADER_SIZE);

    Bytes transfer;
    AppendReserveHeader(CAppHeader(1, uint256(), TRANSFER_VESK_CMD), transfer);
    // Command 300 is 0x12C, hence 2c 01 00 00; it needs a second byte, which 205 does not.
    EXPECT_EQ(Hex(Bytes(transfer.begin() + APP_COMMAND_OFFSET, transfer.end())), "2c010000");

    // Appends, never clears; every byte of version and command lands where it belongs.
    Bytes appended{0xAA};
    // No two bytes within either number are equal, so a swapped byte order shows: BEEF must come
    // out as ef be, right after the AA already there and the flag.
    AppendReserveHeader(CAppHeader(0xBEEF, uint256(), 0x01020304), appended);
    EXPECT_EQ(appended.size(), 1 + APP_HEADER_SIZE);
    EXPECT_EQ(Hex(Bytes(appended.begin(), appended.begin() + 7)), "aa7665736befbe");
    EXPECT_EQ(Hex(Bytes(appended.end() - 4, appended.end())), "04030201");
}

TEST(AppPayload, ParseReserveSplitsOnlyPayloads)
{
    Bytes header;
    AppendReserveHeader(CAppHeader(1, CountingId(), TRANSFER_ASSET_CMD), header);
    // A header with no body is not a payload; this single extra byte makes it one. The variants
    // below start from it, so they differ from an accepted reserve in the bytes changed.
    Bytes oneByteBody = header;
    oneByteBody.push_back(0x0A);
    Bytes vposMarker = oneByteBody;
    // Offsets 4 to 7 hold the version and the first two bytes of the id, so the marker overlays
    // header fields.
    vposMarker[4] = 'v';
    vposMarker[5] = 'p';
    vposMarker[6] = 'o';
    vposMarker[7] = 's';
    Bytes otherFlag = oneByteBody;
    otherFlag[0] = 'x';
    Bytes longVpos = vposMarker;
    longVpos.resize(300, 0x11);

    struct Case {
        const char* name;
        Bytes reserve;
        bool payload;
    } cases[] = {
        {"default reserve", Flag(), false},
        {"empty", Bytes{}, false},
        {"header without body", header, false},
        {"one-byte body", oneByteBody, true},
        {"vpos marker", vposMarker, false},
        {"long vpos marker", longVpos, false},
        // The flag is the transaction checks' business.
        {"other flag", otherFlag, true},
    };
    for (const Case& c : cases) {
        // Both outputs start with values that the reserves do not contain, so a write made before
        // a refusal would be seen.
        CAppHeader parsed(7, uint256S("ff"), 9);
        Bytes body{0x55};
        const bool result = ParseReserve(c.reserve, parsed, body);
        EXPECT_EQ(result, c.payload) << c.name;
        if (!result) {
            // Outputs untouched.
            EXPECT_EQ(parsed.nVersion, 7) << c.name;
            EXPECT_EQ(parsed.appId, uint256S("ff")) << c.name;
            EXPECT_EQ(parsed.nAppCmd, 9u) << c.name;
            EXPECT_EQ(body, Bytes{0x55}) << c.name;
        } else {
            EXPECT_EQ(parsed.nVersion, 1) << c.name;
            EXPECT_EQ(parsed.appId, CountingId()) << c.name;
            EXPECT_EQ(parsed.nAppCmd, uint32_t(TRANSFER_ASSET_CMD)) << c.name;
            // Appended behind what the vector held.
            EXPECT_EQ(body, (Bytes{0x55, 0x0A})) << c.name;
        }
    }
}

TEST(AppPayload, HeaderAndBodyComeBackAsWritten)
{
    const CAppHeader header(0x0102, CountingId(), 0xA0B0C0D0);
    Bytes reserve;
    AppendReserveHeader(header, reserve);
    // 3000 less the 42 header bytes leaves 2958.
    const Bytes body = test_util::Pattern(2958); // the longest body a 3000-byte reserve holds
    reserve.insert(reserve.end(), body.begin(), body.end());
    CAppHeader parsed;
    Bytes parsedBody;
    ASSERT_TRUE(ParseReserve(reserve, parsed, parsedBody));
    EXPECT_EQ(parsed.nVersion, header.nVersion);
    EXPECT_EQ(parsed.appId, header.appId);
    EXPECT_EQ(parsed.nAppCmd, header.nAppCmd);
    EXPECT_EQ(parsedBody, body);

    // A default header is all zero.
    const CAppHeader null;
    EXPECT_EQ(null.nVersion, 0);
    EXPECT_TRUE(null.appId.IsNull());
    EXPECT_EQ(null.nAppCmd, 0u);
}

TEST(AppPayload, VersionBytesVPAndIdStartingOSAreTheMarker)
{
    Bytes reserve{'v', 'e', 's', 'k', 'v', 'p', 'o', 's'};
    // 60 bytes exceed the 42-byte header, so length is no ground for refusal here; the marker is.
    reserve.resize(60, 0);
    CAppHeader parsed;
    Bytes body;
    EXPECT_FALSE(ParseReserve(reserve, parsed, body));
}

TEST(AppPayload, CommandNames)
{
    const std::pair<uint32_t, const char*> names[] = {
        {100, "register_app"},   {101, "set_auth"},      {102, "set_auth"},     {103, "extenddata"},
        {200, "issue_asset"},    {201, "add_asset"},     {202, "transfer_asset"}, {203, "destory_asset"},
        {204, "change_asset"},   {205, "put_candy"},     {206, "get_candy"},    {300, "veskpay_tx"},
        {0, ""},                 {104, ""},              {199, ""},             {207, ""},
    };
    // Commands 101 and 102 share one name, and a number outside the table's known commands gives
    // an empty string. The spelling "destory_asset" is part of the expected text.
    for (const auto& [command, name] : names) EXPECT_EQ(GetAppCommandName(command), name) << command;
}

} // namespace
