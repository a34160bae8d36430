/*
 * Checks the application payload codec in both directions against protobuf bodies built by hand.
 * The small writer produces a complete body for each message; the fill functions must reproduce
 * those bytes, and the parsers must accept them and refuse damaged variants. BodyOf and
 * HeaderBytes split a reserve into header and body, so most tests deal with the body alone.
 * Further tests cover byte fields of unusual length, outputs after a failed parse, the relay
 * policy's payload check, and a reading of the bodies by protoc where it is installed.
 */
#include <app/codec.h>

#include <app/identifiers.h>
#include <primitives/serialize.h>
#include <test/buildpaths.h>
#include <test/fixtures/environment.h>
#include <test/fixtures/hex_bytes.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <boost/filesystem/operations.hpp>

namespace {

using test_util::Bytes;
using test_util::FromHex;
using test_util::Hex;

// A protobuf writer of its own, so that bodies the codec did not write can be made and the
// codec's output is checked against the wire format rather than against the library it uses.
struct Body {
    Bytes bytes;

    // Writes seven bits per byte, lowest group first, with the top bit set on every byte but the
    // last. For 300 the loop emits 0xAC (0x2C with the top bit) and leaves 2, so the result is AC
    // 02.
    Body& Varint(uint64_t n)
    {
        while (n >= 0x80) {
            bytes.push_back(static_cast<unsigned char>(n | 0x80));
            n >>= 7;
        }
        bytes.push_back(static_cast<unsigned char>(n));
        return *this;
    }
    // The key is the field number shifted left by three, with wire type 0 in the low bits: Int(3,
    // 42) gives 18 2A.
    Body& Int(int field, uint64_t n) { return Varint(uint64_t(field) << 3).Varint(n); }
    // Wire type 2 puts a byte count between key and content: Text(2, "R") gives 12 01 52. Strings
    // and raw byte fields look the same on the wire, so this serves both.
    Body& Text(int field, const std::string& s)
    {
        Varint((uint64_t(field) << 3) | 2).Varint(s.size());
        bytes.insert(bytes.end(), s.begin(), s.end());
        return *this;
    }
    Body& Raw(const Bytes& b)
    {
        bytes.insert(bytes.end(), b.begin(), b.end());
        return *this;
    }
};

// The explicit length keeps the second byte; built from the literal alone, the string would end at
// the zero.
const std::string VERSION("\x01\x00", 2);

// Gives 32 consecutive byte values, so a shifted or reversed id shows up: Id32(1) runs from 0x01
// to 0x20. The highest start used is 0xE0, which ends exactly at 0xFF.
std::string Id32(unsigned char first)
{
    std::string s(32, '\0');
    for (int i = 0; i < 32; ++i) s[i] = static_cast<char>(first + i);
    return s;
}

uint256 IdOf(const std::string& s) { return uint256(Bytes(s.begin(), s.end())); }

// The asset application id is used whatever the command, even for registrations; ParseReserve is
// expected to split such a reserve all the same.
CAppHeader Header(uint32_t command) { return CAppHeader(g_nAppPayloadVersion, AssetAppId(), command); }

Bytes BodyOf(const Bytes& reserve)
{
    CAppHeader header;
    Bytes body;
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value. On failure the test is marked failed but the caller still runs on with
    // whatever body holds.
    EXPECT_TRUE(ParseReserve(reserve, header, body));
    return body;
}

// Takes the header from the codec's own writer, so comparisons that use it test the body
// independently but not the header layout.
Bytes HeaderBytes(const CAppHeader& header)
{
    Bytes h;
    AppendReserveHeader(header, h);
    return h;
}

// Complete bodies of all eight messages, fields in number order.
Body RegisterBody()
{
    // Field 5, the developer type, is a byte string holding one raw byte and not a varint.
    return Body().Text(1, VERSION).Text(2, "admin").Text(3, "name").Text(4, "desc").Text(5, "\x02").Text(6, "dev")
        .Text(7, "http://w").Text(8, "http://l").Text(9, "http://c");
}
Body AuthBody() { return Body().Text(1, VERSION).Text(2, "\x01").Text(3, "admin").Text(4, "user").Int(5, 7); }
Body ExtendBody() { return Body().Text(1, VERSION).Int(2, 7).Text(3, "data"); }
Body IssueBody()
{
    // Fields 9 and 13 are byte strings: decimals in one byte, the candy expiry in two with the low
    // byte first, so 03 00 is 3. The zero flag in field 11 is written out, since a missing field
    // would make the body incomplete.
    return Body().Text(1, VERSION).Text(2, "S").Text(3, "N").Text(4, "D").Text(5, "U").Int(6, 100).Int(7, 10).Int(8, 9)
        .Text(9, "\x08").Int(10, 1).Int(11, 0).Int(12, 5).Text(13, std::string("\x03\x00", 2)).Text(14, "R");
}
Body CommonBody() { return Body().Text(1, VERSION).Text(2, Id32(1)).Int(3, 42).Text(4, "R"); }
Body PutCandyBody() { return Body().Text(1, VERSION).Text(2, Id32(1)).Int(3, 42).Text(4, std::string("\x02\x00", 2)).Text(5, "R"); }
// Byte for byte the same as CommonBody. Nothing in a body tells the two messages apart; the
// command in the header has to.
Body GetCandyBody() { return Body().Text(1, VERSION).Text(2, Id32(1)).Int(3, 42).Text(4, "R"); }
Body TransferBody() { return Body().Text(1, VERSION).Text(2, "R"); }

/** One parser per message, reporting only whether the body parses. */
struct Kind {
    const char* name;
    std::function<bool(const Bytes&)> parses;
    // Builds a fresh body on each call, so a test can append to it without affecting the next one.
    Body (*complete)();
};

// Each parser gets a new record per call, so no result depends on an earlier parse. The order
// matters: another test takes its failure labels from this list by index.
std::vector<Kind> Kinds()
{
    return {
        {"RegisterData", [](const Bytes& b) { CAppData d; return ParseRegisterData(b, d); }, RegisterBody},
        {"AuthData", [](const Bytes& b) { CAuthData d; return ParseAuthData(b, d); }, AuthBody},
        {"ExtendData", [](const Bytes& b) { CExtendData d; return ParseExtendData(b, d); }, ExtendBody},
        {"IssueData", [](const Bytes& b) { CAssetData d; return ParseIssueData(b, d); }, IssueBody},
        {"CommonData", [](const Bytes& b) { CCommonData d; return ParseCommonData(b, d); }, CommonBody},
        {"PutCandyData", [](const Bytes& b) { CPutCandyData d; return ParsePutCandyData(b, d); }, PutCandyBody},
        {"GetCandyData", [](const Bytes& b) { CGetCandyData d; return ParseGetCandyData(b, d); }, GetCandyBody},
        {"TransferVeskData", [](const Bytes& b) { std::string r; return ParseTransferVeskData(b, r); }, TransferBody},
    };
}

TEST(AppCodec, TransferBodiesAreTheWireBytes)
{
    const CAppHeader header(g_nAppPayloadVersion, TransferAppId(), TRANSFER_VESK_CMD);
    Bytes expected = HeaderBytes(header);
    // Reads as key 0A, length 2, version 01 00, then key 12 with length 0. An empty remark is
    // therefore still written as a field, and the parser needs it to be there.
    const Bytes empty = FromHex("0a0201001200");
    expected.insert(expected.end(), empty.begin(), empty.end());
    EXPECT_EQ(Hex(FillTransferVeskData(header, "")), Hex(expected));

    EXPECT_EQ(Hex(BodyOf(FillTransferVeskData(header, "abc"))), "0a0201001203616263");
    for (const char* remark : {"", "abc"}) {
        // Starting from a non-empty text proves that parsing an empty remark overwrites the old
        // one.
        std::string parsed = "old";
        ASSERT_TRUE(ParseTransferVeskData(BodyOf(FillTransferVeskData(header, remark)), parsed));
        EXPECT_EQ(parsed, remark);
    }

    // A negative amount is the ten-byte varint of its two's complement.
    CCommonData common;
    common.assetId = IdOf(Id32(0));
    common.amount = -1;
    const Bytes body = BodyOf(FillCommonData(Header(TRANSFER_ASSET_CMD), common));
    const std::string hex = Hex(body);
    // 18 is the key of field 3. Nine FF bytes carry 63 one-bits and the final 01 carries the
    // sixty-fourth.
    EXPECT_NE(hex.find("18ffffffffffffffffff01"), std::string::npos) << hex;
    CCommonData parsed;
    ASSERT_TRUE(ParseCommonData(body, parsed));
    EXPECT_EQ(parsed.amount, -1);
}

TEST(AppCodec, EveryFillWritesTheCompleteMessageInFieldOrder)
{
    // Field values chosen apart from defaults, so a field dropped or swapped shows.
    CAppData app{"name", "desc", 2, "dev", "http://w", "http://l", "http://c"};
    CAuthData auth{1, "user", 7};
    CExtendData extend{7, "data"};
    CAssetData asset{"S", "N", "D", "U", 100, 10, 9, 8, true, false, 5, 3, "R"};
    CCommonData common{IdOf(Id32(1)), 42, "R"};
    CPutCandyData put{IdOf(Id32(1)), 42, 2, "R"};
    CGetCandyData get{IdOf(Id32(1)), 42, "R"};
    // destory set and payCandy clear: the hand-made body has 10 = 1 and 11 = 0.
    const std::pair<Bytes, Body> cases[] = {
        {FillRegisterData("admin", Header(REGISTER_APP_CMD), app), RegisterBody()},
        {FillAuthData("admin", Header(ADD_AUTH_CMD), auth), AuthBody()},
        {FillExtendData(Header(CREATE_EXTEND_TX_CMD), extend), ExtendBody()},
        {FillIssueData(Header(ISSUE_ASSET_CMD), asset), IssueBody()},
        {FillCommonData(Header(TRANSFER_ASSET_CMD), common), CommonBody()},
        {FillPutCandyData(Header(PUT_CANDY_CMD), put), PutCandyBody()},
        {FillGetCandyData(Header(GET_CANDY_CMD), get), GetCandyBody()},
        {FillTransferVeskData(Header(TRANSFER_VESK_CMD), "R"), TransferBody()},
    };
    // Runs parallel to the cases above and to Kinds(); a new message must go in at the same index
    // in all three, or headers and labels no longer match the bodies.
    const uint32_t commands[] = {REGISTER_APP_CMD, ADD_AUTH_CMD, CREATE_EXTEND_TX_CMD, ISSUE_ASSET_CMD,
                                 TRANSFER_ASSET_CMD, PUT_CANDY_CMD, GET_CANDY_CMD, TRANSFER_VESK_CMD};
    for (size_t i = 0; i < 8; ++i) {
        Bytes expected = HeaderBytes(Header(commands[i]));
        expected.insert(expected.end(), cases[i].second.bytes.begin(), cases[i].second.bytes.end());
        // Comparing whole byte strings also catches fields written out of order or left out, which
        // a parse would not notice in the first case.
        EXPECT_EQ(Hex(cases[i].first), Hex(expected)) << Kinds()[i].name;
    }
}

TEST(AppCodec, RecordsComeBackThroughReserveAndParse)
{
    // A developer type of 0xFE has its top bit set, so a sign error in the one-byte conversion
    // would show.
    CAppData app{"name", "desc", 0xFE, "dev", "https://w", "https://l", "https://c"};
    CAppData appBack;
    std::string admin;
    ASSERT_TRUE(ParseRegisterData(BodyOf(FillRegisterData("XadminAddress", Header(REGISTER_APP_CMD), app)), appBack, &admin));
    EXPECT_EQ(admin, "XadminAddress");
    EXPECT_EQ(appBack.appName, app.appName);
    EXPECT_EQ(appBack.appDesc, app.appDesc);
    EXPECT_EQ(appBack.devType, app.devType);
    EXPECT_EQ(appBack.devName, app.devName);
    EXPECT_EQ(appBack.webUrl, app.webUrl);
    EXPECT_EQ(appBack.logoUrl, app.logoUrl);
    EXPECT_EQ(appBack.coverUrl, app.coverUrl);

    // The permission number is the largest 32-bit value, which a signed conversion on the way
    // would turn into -1.
    CAuthData auth{2, "ALL_USER", 0xFFFFFFFF};
    CAuthData authBack;
    ASSERT_TRUE(ParseAuthData(BodyOf(FillAuthData("Xadmin", Header(DELETE_AUTH_CMD), auth)), authBack, &admin));
    EXPECT_EQ(admin, "Xadmin");
    EXPECT_EQ(authBack.setType, 2);
    EXPECT_EQ(authBack.userAddress, "ALL_USER");
    EXPECT_EQ(authBack.auth, 0xFFFFFFFFu);
    // Without the admin output the body still parses.
    EXPECT_TRUE(ParseAuthData(BodyOf(FillAuthData("Xadmin", Header(DELETE_AUTH_CMD), auth)), authBack));

    // The embedded zero byte shows that the data is carried by length and is not cut at a
    // terminator.
    CExtendData extend{123456, std::string("a\0b", 3)};
    CExtendData extendBack;
    ASSERT_TRUE(ParseExtendData(BodyOf(FillExtendData(Header(CREATE_EXTEND_TX_CMD), extend)), extendBack));
    EXPECT_EQ(extendBack.auth, extend.auth);
    EXPECT_EQ(extendBack.extendData, extend.extendData);

    // Puts the amounts at both ends of the signed 64-bit range, and decimals and expiry at the
    // largest values their one and two bytes can hold.
    CAssetData asset{"SN", "name", "desc", "unit", INT64_MAX, -5, 0, 255, true, true, INT64_MIN, 0xFFFF, "remarks"};
    CAssetData assetBack;
    ASSERT_TRUE(ParseIssueData(BodyOf(FillIssueData(Header(ISSUE_ASSET_CMD), asset)), assetBack));
    // Equal hashes stand in for comparing the record field by field; the two extremes below are
    // also checked directly.
    EXPECT_EQ(HashAssetIssue(assetBack, SER_GETHASH, 70210), HashAssetIssue(asset, SER_GETHASH, 70210));
    EXPECT_EQ(assetBack.candyExpired, 0xFFFF);
    EXPECT_EQ(assetBack.candyAmount, INT64_MIN);

    // Every byte of this id is 0xE0 or higher, so bytes above 0x7F must survive the trip through
    // text.
    CCommonData common{IdOf(Id32(0xE0)), 1, "r"};
    CCommonData commonBack;
    ASSERT_TRUE(ParseCommonData(BodyOf(FillCommonData(Header(CHANGE_ASSET_CMD), common)), commonBack));
    EXPECT_EQ(commonBack.assetId, common.assetId);
    EXPECT_EQ(commonBack.amount, 1);
    EXPECT_EQ(commonBack.remarks, "r");

    // The two expiry bytes differ, so reading them in the wrong order would give 0x0201, 513,
    // instead of 258.
    CPutCandyData put{IdOf(Id32(9)), 77, 0x0102, "p"};
    CPutCandyData putBack;
    ASSERT_TRUE(ParsePutCandyData(BodyOf(FillPutCandyData(Header(PUT_CANDY_CMD), put)), putBack));
    EXPECT_EQ(putBack.assetId, put.assetId);
    EXPECT_EQ(putBack.amount, 77);
    EXPECT_EQ(putBack.expired, 0x0102);
    EXPECT_EQ(putBack.remarks, "p");

    CGetCandyData get{IdOf(Id32(3)), 5, "g"};
    CGetCandyData getBack;
    ASSERT_TRUE(ParseGetCandyData(BodyOf(FillGetCandyData(Header(GET_CANDY_CMD), get)), getBack));
    EXPECT_EQ(getBack.assetId, get.assetId);
    EXPECT_EQ(getBack.amount, 5);
    EXPECT_EQ(getBack.remarks, "g");
}

TEST(AppCodec, ParseRules)
{
    for (const Kind& kind : Kinds()) {
        const Bytes complete = kind.complete().bytes;
        EXPECT_TRUE(kind.parses(complete)) << kind.name;
        // No bytes at all is well-formed protobuf, so this refusal comes from the required fields
        // being absent.
        EXPECT_FALSE(kind.parses(Bytes{})) << kind.name << ": empty body";

        // A zero key ends the reading before the end of the body.
        Bytes trailingZero = complete;
        trailingZero.push_back(0);
        EXPECT_FALSE(kind.parses(trailingZero)) << kind.name << ": trailing zero";

        // Fields unknown to the schema are skipped, whatever their wire type.
        EXPECT_TRUE(kind.parses(Body(kind.complete()).Int(15, 1).bytes)) << kind.name << ": unknown varint";
        // Field 99 also needs a two-byte key, 9A 06, so skipping is tried with a longer key than
        // that of field 15.
        EXPECT_TRUE(kind.parses(Body(kind.complete()).Text(99, "x").bytes)) << kind.name << ": unknown bytes";

        // Cut anywhere inside, the body no longer parses: a field goes missing or breaks off.
        for (size_t cut = 0; cut < complete.size(); ++cut) {
            // Some cuts fall between fields and leave valid wire format. The transfer body cut
            // after four bytes holds a whole version field, and fails only because the remark is
            // missing.
            EXPECT_FALSE(kind.parses(Bytes(complete.begin(), complete.begin() + cut))) << kind.name << " cut at " << cut;
        }
    }

    // A body with every field but one fails; the missing field appended at the end completes it.
    const Bytes withoutAmount = Body().Text(1, VERSION).Text(2, Id32(1)).Text(4, "R").bytes;
    CCommonData common;
    EXPECT_FALSE(ParseCommonData(withoutAmount, common));
    // The amount now follows field 4, so parsing must not depend on fields arriving in number
    // order.
    ASSERT_TRUE(ParseCommonData(Body{withoutAmount}.Int(3, 9).bytes, common));
    EXPECT_EQ(common.amount, 9);

    // A declared field with the wrong wire type is unknown, so the field counts as missing.
    EXPECT_FALSE(ParseCommonData(Body().Text(1, VERSION).Text(2, Id32(1)).Text(3, "x").Text(4, "R").bytes, common));

    // A field given twice keeps the last value.
    std::string remark;
    // The version is repeated between the two remarks, so the repeated fields need not be adjacent
    // either.
    ASSERT_TRUE(ParseTransferVeskData(Body().Text(1, VERSION).Text(2, "first").Text(1, "\x09").Text(2, "second").bytes, remark));
    EXPECT_EQ(remark, "second");
    ASSERT_TRUE(ParseCommonData(Body(CommonBody()).Int(3, 1000).bytes, common));
    EXPECT_EQ(common.amount, 1000);

    // The version is never read.
    ASSERT_TRUE(ParseTransferVeskData(Body().Text(1, "").Text(2, "v").bytes, remark));
    EXPECT_EQ(remark, "v");

    // A body of another kind lacks required fields.
    CAssetData asset;
    // The shared field numbers do not help: field 3 is a varint here but text in an issue, and the
    // fields from 5 on are absent.
    EXPECT_FALSE(ParseIssueData(CommonBody().bytes, asset));
    CAppData app;
    EXPECT_FALSE(ParseRegisterData(TransferBody().bytes, app));
}

TEST(AppCodec, ShortAndLongByteFields)
{
    // Builds an otherwise complete issue body, so the two byte fields passed in are all that
    // varies between cases.
    auto issue = [](const std::string& decimals, const std::string& expiry) {
        return Body().Text(1, VERSION).Text(2, "S").Text(3, "N").Text(4, "D").Text(5, "U").Int(6, 1).Int(7, 1).Int(8, 1)
            .Text(9, decimals).Int(10, 0).Int(11, 1).Int(12, 1).Text(13, expiry).Text(14, "").bytes;
    };
    // Decimals come from the first byte and the expiry from the first two, low byte first; missing
    // bytes count as zero and extra ones are ignored. So 0A FF FF gives 10 decimals, 06 01 gives 6
    // + 256 = 262, and a third byte 09 leaves that at 262.
    const struct {
        std::string decimals, expiry;
        uint8_t nDecimals;
        uint16_t nExpiry;
    } issues[] = {
        {"\x04", "\x05", 4, 5},
        {"\x0a\xff\xff", std::string("\x06\x01", 2), 10, 262},
        {"", "", 0, 0},
        {"\x07", std::string("\x06\x01\x09", 3), 7, 262},
    };
    for (const auto& c : issues) {
        CAssetData asset;
        ASSERT_TRUE(ParseIssueData(issue(c.decimals, c.expiry), asset)) << Hex(Bytes(c.expiry.begin(), c.expiry.end()));
        EXPECT_EQ(asset.decimals, c.nDecimals);
        EXPECT_EQ(asset.candyExpired, c.nExpiry);
    }

    CPutCandyData put;
    ASSERT_TRUE(ParsePutCandyData(Body().Text(1, VERSION).Text(2, Id32(1)).Int(3, 1).Text(4, "\x05").Text(5, "").bytes, put));
    // One byte where two are usual: 05 is read as the low byte.
    EXPECT_EQ(put.expired, 5);

    CAppData app;
    ASSERT_TRUE(ParseRegisterData(Body().Text(1, VERSION).Text(2, "a").Text(3, "n").Text(4, "d").Text(5, "").Text(6, "v")
                                      .Text(7, "w").Text(8, "l").Text(9, "c").bytes, app));
    // An empty developer type is present as a field, so the parse succeeds and the value falls to
    // 0.
    EXPECT_EQ(app.devType, 0);
    CAuthData auth;
    ASSERT_TRUE(ParseAuthData(Body().Text(1, VERSION).Text(2, "\x02\x01").Text(3, "a").Text(4, "u").Int(5, 1).bytes, auth));
    EXPECT_EQ(auth.setType, 2);

    // An asset id needs exactly 32 bytes.
    for (size_t n : {0, 31, 33}) {
        // For 33 the full id gets one 'x' appended; for 0 and 31 it is cut short. Unlike the short
        // byte fields above, an id of the wrong length is neither padded nor trimmed but fails the
        // parse.
        const std::string id = Id32(1).substr(0, std::min<size_t>(n, 32)) + std::string(n > 32 ? n - 32 : 0, 'x');
        CCommonData common;
        EXPECT_FALSE(ParseCommonData(Body().Text(1, VERSION).Text(2, id).Int(3, 1).Text(4, "").bytes, common)) << n;
        CPutCandyData putCandy;
        EXPECT_FALSE(ParsePutCandyData(Body().Text(1, VERSION).Text(2, id).Int(3, 1).Text(4, "\x01").Text(5, "").bytes, putCandy)) << n;
        CGetCandyData getCandy;
        EXPECT_FALSE(ParseGetCandyData(Body().Text(1, VERSION).Text(2, id).Int(3, 1).Text(4, "").bytes, getCandy)) << n;
    }
}

TEST(AppCodec, AFailedParseLeavesTheOutputsAlone)
{
    const CAppData app{"keep", "keep", 9, "keep", "keep", "keep", "keep"};
    CAppData appOut = app;
    std::string admin = "keep";
    // Complete but for the last field.
    Bytes broken = RegisterBody().bytes;
    broken.resize(broken.size() - 10);
    EXPECT_FALSE(ParseRegisterData(broken, appOut, &admin));
    EXPECT_EQ(appOut.appName, "keep");
    EXPECT_EQ(appOut.devType, 9);
    EXPECT_EQ(admin, "keep");

    CCommonData common{IdOf(Id32(5)), 5, "keep"};
    // Complete except that the id is one byte short.
    EXPECT_FALSE(ParseCommonData(Body().Text(1, VERSION).Text(2, Id32(1).substr(1)).Int(3, 1).Text(4, "x").bytes, common));
    // Amount and remark were readable in that body, so the id's length has to be checked before
    // any output is assigned.
    EXPECT_EQ(common.assetId, IdOf(Id32(5)));
    EXPECT_EQ(common.amount, 5);
    EXPECT_EQ(common.remarks, "keep");

    std::string remark = "keep";
    // A lone key of field 1 with no length after it, which breaks the wire format itself and not
    // just the required fields.
    EXPECT_FALSE(ParseTransferVeskData(Bytes{0x0A}, remark));
    EXPECT_EQ(remark, "keep");
}

TEST(AppCodec, AssetPayloadTestForTheRelayPolicy)
{
    // Zero amounts and empty remarks are meant to pass: the check asks whether the payload
    // decodes, not whether its values make sense.
    CCommonData common{IdOf(Id32(1)), 0, ""};
    CAssetData asset;
    CPutCandyData put{IdOf(Id32(1)), 1, 1, ""};
    CGetCandyData get{IdOf(Id32(1)), 1, ""};
    Bytes garbage = HeaderBytes(Header(TRANSFER_ASSET_CMD));
    garbage.push_back(0x0A);
    // Acceptance needs three things together: the asset application id, an asset command, and a
    // body that parses as that command's message. The refused cases each break at least one. A
    // common body under the issue command fails because the command selects the parser.
    const struct {
        const char* name;
        Bytes reserve;
        bool accepted;
    } cases[] = {
        {"issue", FillIssueData(Header(ISSUE_ASSET_CMD), asset), true},
        {"add issue", FillCommonData(Header(ADD_ASSET_CMD), common), true},
        {"transfer", FillCommonData(Header(TRANSFER_ASSET_CMD), common), true},
        {"destroy", FillCommonData(Header(DESTORY_ASSET_CMD), common), true},
        {"change", FillCommonData(Header(CHANGE_ASSET_CMD), common), true},
        {"put candy", FillPutCandyData(Header(PUT_CANDY_CMD), put), true},
        {"get candy", FillGetCandyData(Header(GET_CANDY_CMD), get), true},
        {"body of another command", FillCommonData(Header(ISSUE_ASSET_CMD), common), false},
        {"undecodable body", garbage, false},
        {"other application id", FillCommonData(CAppHeader(1, TransferAppId(), TRANSFER_ASSET_CMD), common), false},
        {"coin transfer", FillTransferVeskData(CAppHeader(1, TransferAppId(), TRANSFER_VESK_CMD), ""), false},
        {"registration", FillRegisterData("a", Header(REGISTER_APP_CMD), CAppData()), false},
        {"default reserve", Bytes{'v', 'e', 's', 'k'}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsDecodableAssetPayload(c.reserve), c.accepted) << c.name;
}

// protoc's raw decoder knows nothing of our schema; what it reads is plain wire format. Prints the
// numbers of the top-level fields it saw, in order.
std::vector<int> DecodeRawFieldNumbers(const std::string& protoc, const boost::filesystem::path& dir, const Bytes& body)
{
    const boost::filesystem::path in = dir / "body.bin";
    WriteWholeFile(in, std::string(body.begin(), body.end()));
    // Error output is merged into the pipe, so protoc's complaints are read here and do not
    // clutter the test output.
    const std::string command = "'" + protoc + "' --decode_raw < '" + in.string() + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return {-1};
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), pipe)) > 0) out.append(buf, n);
    // Neither -1 nor -2 can be a field number, so a failed run never equals an expected list.
    if (pclose(pipe) != 0) return {-2};
    std::vector<int> fields;
    size_t pos = 0;
    while (pos < out.size()) {
        const size_t end = out.find('\n', pos);
        const std::string line = out.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        pos = end == std::string::npos ? out.size() : end + 1;
        // protoc indents the contents of anything it takes for a nested message and closes it with
        // a brace, so only top-level fields start with a digit. stoi stops at the first non-digit:
        // "3: 42" gives 3.
        if (!line.empty() && line[0] >= '0' && line[0] <= '9') fields.push_back(std::stoi(line));
    }
    return fields;
}

TEST(AppCodec, AnIndependentDecoderReadsEveryBody)
{
    const std::string protoc = TEST_PROTOC;
    // The path is fixed at build time, so the tool may be absent on the machine that runs the
    // test.
    if (!boost::filesystem::exists(protoc)) GTEST_SKIP() << "protoc not installed";
    ScopedTempDir dir;
    CAppData app{"name", "desc", 1, "dev", "http://w", "http://l", "http://c"};
    CAssetData asset{"S", "N", "D", "U", -1, 2, 3, 4, true, true, 5, 6, "R"};
    const uint256 id = IdOf(Id32(0x30));
    const struct {
        const char* name;
        Bytes reserve;
        int fields;
    } cases[] = {
        {"RegisterData", FillRegisterData("admin", Header(REGISTER_APP_CMD), app), 9},
        {"AuthData", FillAuthData("admin", Header(ADD_AUTH_CMD), CAuthData{1, "user", 3}), 5},
        {"ExtendData", FillExtendData(Header(CREATE_EXTEND_TX_CMD), CExtendData{3, "data"}), 3},
        {"IssueData", FillIssueData(Header(ISSUE_ASSET_CMD), asset), 14},
        {"CommonData", FillCommonData(Header(TRANSFER_ASSET_CMD), CCommonData{id, -1, "R"}), 4},
        {"PutCandyData", FillPutCandyData(Header(PUT_CANDY_CMD), CPutCandyData{id, 7, 3, "R"}), 5},
        {"GetCandyData", FillGetCandyData(Header(GET_CANDY_CMD), CGetCandyData{id, 7, "R"}), 4},
        {"TransferVeskData", FillTransferVeskData(Header(TRANSFER_VESK_CMD), ""), 2},
    };
    for (const auto& c : cases) {
        std::vector<int> expected;
        // Fields must appear once each and in ascending order; for AuthData the list is 1, 2, 3,
        // 4, 5.
        for (int f = 1; f <= c.fields; ++f) expected.push_back(f);
        EXPECT_EQ(DecodeRawFieldNumbers(protoc, dir.Path(), BodyOf(c.reserve)), expected) << c.name;
    }
    // The decoder fails on what is not wire format, so the check above can fail.
    EXPECT_EQ(DecodeRawFieldNumbers(protoc, dir.Path(), Bytes{0x0A, 0x05}), std::vector<int>{-2});
}

} // namespace
