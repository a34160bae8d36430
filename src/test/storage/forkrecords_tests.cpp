/*
 * Pins the exact bytes of the records and index keys kept by the storage layer, since stored data
 * has to stay readable and key order decides what a scan meets. The helpers turn an object into
 * disk bytes and back, and turn a serialization failure into its message so that tests can compare
 * it. Sample records give each field a short, recognisable value, and the tests then compare whole
 * hex strings, change single fields or push a text past its limit. The last tests check the byte
 * order of keys and that short seek keys are true prefixes of the full ones.
 */
#include <storage/forkrecords.h>

#include <primitives/streams.h>
#include <util/clientversion.h>
#include <util/strencodings.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Gives the disk form of an object. A text over its limit makes this throw, which is what
// WriteError() relies on.
template <typename T>
std::vector<unsigned char> Bytes(const T& obj)
{
    CDataStream s(SER_DISK, NODE_CLIENT_VERSION);
    s << obj;
    return s.GetBytes();
}

// Needs a T with a default constructor. Bytes left over after the object are not reported, so
// tests that care about the size check it themselves.
template <typename T>
T FromBytes(const std::vector<unsigned char>& bytes)
{
    CDataStream s(bytes, SER_DISK, NODE_CLIENT_VERSION);
    T obj;
    s >> obj;
    return obj;
}

// Two digits per byte, so a substr offset in these tests is twice the byte offset.
std::string Hex(const std::vector<unsigned char>& b) { return ToHex(b, false); }
// Gives the characters without a size byte; the expected strings below spell that byte out.
std::string TextHex(const std::string& t) { return Hex(std::vector<unsigned char>(t.begin(), t.end())); }

/** The stored bytes of obj with its text of `len` marker characters one longer: what an
 *  unchecked writer would have stored. The marker must occur in that text only. */
template <typename T>
std::vector<unsigned char> OneLonger(const T& obj, char marker, size_t len)
{
    std::vector<unsigned char> b = Bytes(obj);
    const size_t at = size_t(std::find(b.begin(), b.end(), static_cast<unsigned char>(marker)) - b.begin());
    // If the marker is absent, the position equals the size and this check fails.
    EXPECT_LT(at, b.size());
    // A compact size takes one byte below 253, and up to 65535 it takes 0xfd plus two bytes. The
    // marker's first byte minus this width is where the text's size begins.
    const size_t prefix = len < 253 ? 1 : 3;
    CDataStream longer(SER_DISK, NODE_CLIENT_VERSION);
    // The size is written anew as a whole rather than raised in place. For a text of 300 it
    // changes from fd 2c 01 to fd 2d 01.
    WriteCompactSize(longer, len + 1);
    // Order of the pieces: everything before the old size, the new size, one extra marker, then
    // the old text and the rest of the record unchanged.
    std::vector<unsigned char> out(b.begin(), b.begin() + long(at - prefix));
    const std::vector<unsigned char> size = longer.GetBytes();
    out.insert(out.end(), size.begin(), size.end());
    out.push_back(static_cast<unsigned char>(marker));
    out.insert(out.end(), b.begin() + long(at), b.end());
    return out;
}

// Returns the failure text, or an empty string when the bytes read without error. Other exception
// types pass through and fail the test.
template <typename T>
std::string ReadError(const std::vector<unsigned char>& bytes)
{
    try {
        FromBytes<T>(bytes);
    } catch (const std::ios_base::failure& e) {
        return e.what();
    }
    return "";
}

// The counterpart for writing: an empty result means the object was accepted.
template <typename T>
std::string WriteError(const T& obj)
{
    try {
        Bytes(obj);
    } catch (const std::ios_base::failure& e) {
        return e.what();
    }
    return "";
}

// The height has four different bytes, so a wrong byte order would show. No field contains 'Q',
// which the limit test uses as its marker.
CAppId_AppInfo_IndexValue SampleApp()
{
    CAppData app;
    app.appName = "app";
    app.appDesc = "desc";
    app.devType = 2;
    app.devName = "dev";
    app.webUrl = "w";
    app.logoUrl = "l";
    app.coverUrl = "c";
    return CAppId_AppInfo_IndexValue("admin", app, 0x01020304);
}

// The amounts all differ and the two flags are opposite, so swapped fields change the bytes. There
// is no 'Q' here either.
CAssetId_AssetInfo_IndexValue SampleAsset()
{
    CAssetData a;
    a.shortName = "sn";
    a.assetName = "name";
    a.assetDesc = "d";
    a.assetUnit = "u";
    a.totalAmount = 1;
    a.firstIssueAmount = 2;
    a.firstActualAmount = 3;
    a.decimals = 8;
    a.destory = false;
    a.payCandy = true;
    a.candyAmount = 4;
    a.candyExpired = 0x0506;
    a.remarks = "r";
    return CAssetId_AssetInfo_IndexValue("admin", a, 7);
}

} // namespace

TEST(ForkRecordsTest, AppRecordLayout)
{
    CAppId_AppInfo_IndexValue v = SampleApp();
    // Each text is a size byte plus its characters, devType is a single byte, and the height comes
    // last with its lowest byte first, so 0x01020304 ends the record as 04030201.
    EXPECT_EQ(Hex(Bytes(v)), "05" + TextHex("admin") + "03" + TextHex("app") + "04" + TextHex("desc") + "02" + "03" +
                                 TextHex("dev") + "01" + TextHex("w") + "01" + TextHex("l") + "01" + TextHex("c") + "04030201");

    v.appData.appDesc.clear();
    const std::vector<unsigned char> b = Bytes(v);
    // Skips the size and text of "admin" (2 + 10 digits) and of "app" (2 + 6). The next byte is
    // the description's size: an empty text still takes one zero byte, so the fields after it can
    // be found.
    EXPECT_EQ(Hex(b).substr(2 + 10 + 2 + 6, 2), "00");
    const CAppId_AppInfo_IndexValue back = FromBytes<CAppId_AppInfo_IndexValue>(b);
    EXPECT_EQ(back.appData.appDesc, "");
    EXPECT_EQ(back.appData.appName, "app");
    EXPECT_EQ(back.appData.devType, 2);
    EXPECT_EQ(back.appData.coverUrl, "c");
    EXPECT_EQ(back.nHeight, 0x01020304);
}

TEST(ForkRecordsTest, AssetRecordLayout)
{
    const CAssetId_AssetInfo_IndexValue v = SampleAsset();
    const std::string hex = Hex(Bytes(v));
    // Amounts take 8 bytes, decimals and both flags one byte each, the expiry two bytes and the
    // height four, all with the lowest byte first. The expiry 0x0506 therefore appears as 0605.
    EXPECT_EQ(hex, "05" + TextHex("admin") + "02" + TextHex("sn") + "04" + TextHex("name") + "01" + TextHex("d") + "01" +
                       TextHex("u") + "0100000000000000" "0200000000000000" "0300000000000000" "08" "00" "01"
                       "0400000000000000" "0605" "01" + TextHex("r") + "07000000");

    // Any non-zero flag byte reads as true.
    std::vector<unsigned char> b = Bytes(v);
    // Adds up the fields before the flag: 6 for the admin, 3, 5, 2 and 2 for the texts, 24 for
    // three amounts and 1 for decimals, which gives offset 43.
    const size_t destoryAt = 1 + 5 + 1 + 2 + 1 + 4 + 1 + 1 + 1 + 1 + 24 + 1;
    ASSERT_EQ(b[destoryAt], 0);
    // The value 2 is neither of the bytes a bool is written as, so it shows that the reader tests
    // for non-zero.
    b[destoryAt] = 2;
    const CAssetId_AssetInfo_IndexValue back = FromBytes<CAssetId_AssetInfo_IndexValue>(b);
    EXPECT_TRUE(back.assetData.destory);
    EXPECT_TRUE(back.assetData.payCandy);
    EXPECT_EQ(back.assetData.candyExpired, 0x0506);
    EXPECT_EQ(back.assetData.remarks, "r");
    EXPECT_EQ(back.nHeight, 7);
}

TEST(ForkRecordsTest, TextLimitsHoldForWritersAndReaders)
{
    struct Case {
        const char* field;
        size_t limit;
        std::function<void(std::string)> set; // sets the field of the record under test
        // True when set() changes the app record, false for the asset record; it picks the type to
        // read and write below.
        bool app;
    };
    // The lambdas in the table hold references to these two objects, so each round assigns new
    // values to them instead of creating new objects.
    CAppId_AppInfo_IndexValue app;
    CAssetId_AssetInfo_IndexValue asset;
    const std::vector<Case> cases = {
        {"admin address", 34, [&](std::string t) { app.adminAddress = t; }, true},
        {"app name", 50, [&](std::string t) { app.appData.appName = t; }, true},
        {"app description", 600, [&](std::string t) { app.appData.appDesc = t; }, true},
        {"developer name", 100, [&](std::string t) { app.appData.devName = t; }, true},
        {"web URL", 300, [&](std::string t) { app.appData.webUrl = t; }, true},
        {"logo URL", 300, [&](std::string t) { app.appData.logoUrl = t; }, true},
        {"cover URL", 300, [&](std::string t) { app.appData.coverUrl = t; }, true},
        {"asset admin", 34, [&](std::string t) { asset.adminAddress = t; }, false},
        {"short name", 20, [&](std::string t) { asset.assetData.shortName = t; }, false},
        {"asset name", 20, [&](std::string t) { asset.assetData.assetName = t; }, false},
        {"asset description", 300, [&](std::string t) { asset.assetData.assetDesc = t; }, false},
        {"unit", 10, [&](std::string t) { asset.assetData.assetUnit = t; }, false},
        {"remarks", 500, [&](std::string t) { asset.assetData.remarks = t; }, false},
    };
    for (const Case& c : cases) {
        // Both records start afresh in each round. The field under test is then the one text with
        // 'Q' in it, as OneLonger() requires, and no field is left over its limit by the round
        // before.
        app = SampleApp();
        asset = SampleAsset();
        // A text of exactly the limit must still be accepted, by the check, the writer and the
        // reader alike.
        c.set(std::string(c.limit, 'Q'));
        if (c.app) {
            ASSERT_TRUE(app.IsWithinLimits()) << c.field;
            const CAppId_AppInfo_IndexValue back = FromBytes<CAppId_AppInfo_IndexValue>(Bytes(app));
            // Comparing the bytes covers all stored fields at once.
            EXPECT_EQ(Bytes(back), Bytes(app)) << c.field;
            // A record one byte over, as an unchecked writer would have stored it, does not read.
            EXPECT_EQ(ReadError<CAppId_AppInfo_IndexValue>(OneLonger(app, 'Q', c.limit)), "String length limit exceeded") << c.field;
            // One character more has to be refused twice over: IsWithinLimits() says so in
            // advance, and the writer throws if it is asked anyway.
            c.set(std::string(c.limit + 1, 'Q'));
            EXPECT_FALSE(app.IsWithinLimits()) << c.field;
            EXPECT_EQ(WriteError(app), "String length limit exceeded") << c.field;
        } else {
            ASSERT_TRUE(asset.IsWithinLimits()) << c.field;
            const CAssetId_AssetInfo_IndexValue back = FromBytes<CAssetId_AssetInfo_IndexValue>(Bytes(asset));
            EXPECT_EQ(Bytes(back), Bytes(asset)) << c.field;
            EXPECT_EQ(ReadError<CAssetId_AssetInfo_IndexValue>(OneLonger(asset, 'Q', c.limit)), "String length limit exceeded") << c.field;
            c.set(std::string(c.limit + 1, 'Q'));
            EXPECT_FALSE(asset.IsWithinLimits()) << c.field;
            EXPECT_EQ(WriteError(asset), "String length limit exceeded") << c.field;
        }
    }
}

TEST(ForkRecordsTest, NameValueIsThirtySixBytes)
{
    uint256 id;
    id.begin()[0] = 0xaa;
    const CNameId_IndexValue v(id, 258);
    const std::vector<unsigned char> b = Bytes(v);
    // 32 bytes of id plus a 4-byte height, with no size bytes in between.
    ASSERT_EQ(b.size(), 36u);
    // Digit 64 is byte 32, just after the id. 258 is 0x0102, stored with its lowest byte first.
    EXPECT_EQ(Hex(b).substr(64), "02010000");
    const CNameId_IndexValue back = FromBytes<CNameId_IndexValue>(b);
    EXPECT_EQ(back.id, id);
    EXPECT_EQ(back.nHeight, 258);
    // With the last byte gone the id still reads, but the height has three bytes left of the four
    // it needs.
    EXPECT_EQ(ReadError<CNameId_IndexValue>(std::vector<unsigned char>(b.begin(), b.end() - 1)), "CDataStream::read(): end of data");
}

TEST(ForkRecordsTest, KeySizesAndAddressLimit)
{
    const std::string prefix = "assettx";
    uint256 id;
    id.begin()[3] = 3;
    const COutPoint out(uint256S("0102"), 9);
    const std::string address(34, 'A');
    const CAssetTx_IndexKey tx(id, address, 4, out);
    const auto size = [](const auto& obj) { return GetSerializeSize(obj, SER_DISK, NODE_CLIENT_VERSION); };
    // A pair is written as its two halves with nothing added. The 37 is one byte for the class and
    // 36 for the outpoint (32 + 4), so the whole key takes 8 + 32 + 35 + 37 = 112 bytes.
    EXPECT_EQ(size(std::make_pair(prefix, tx)), size(prefix) + 32 + size(address) + 37);
    const CGetCandy_IndexKey claim(id, out, address);
    // 68 is the id (32) plus the outpoint (36). The count key further down is just these two and
    // has no address.
    EXPECT_EQ(size(std::make_pair(std::string("getcandy"), claim)), size(std::string("getcandy")) + 68 + size(address));
    const CAuth_IndexKey auth(id, address, 5);
    EXPECT_EQ(size(std::make_pair(std::string("auth"), auth)), size(std::string("auth")) + 32 + size(address) + 4);
    EXPECT_EQ(size(CGetCandyCount_IndexKey(id, out)), 68u);

    const CAssetTx_IndexKey back = FromBytes<CAssetTx_IndexKey>(Bytes(tx));
    EXPECT_EQ(back.id, id);
    EXPECT_EQ(back.address, address);
    EXPECT_EQ(back.txClass, 4);
    EXPECT_EQ(back.out, out);

    // A 35-character address would end every scan at its key: refused on both sides.
    const std::string longAddress(35, 'Q');
    EXPECT_EQ(WriteError(CAssetTx_IndexKey(id, longAddress, 4, out)), "String length limit exceeded");
    EXPECT_EQ(WriteError(CGetCandy_IndexKey(id, out, longAddress)), "String length limit exceeded");
    EXPECT_EQ(WriteError(CAuth_IndexKey(id, longAddress, 1)), "String length limit exceeded");
    // The writer refuses a 35-character address, so the stored form has to be made from a valid
    // 34-character key.
    EXPECT_EQ(ReadError<CAssetTx_IndexKey>(OneLonger(CAssetTx_IndexKey(id, std::string(34, 'Q'), 4, out), 'Q', 34)),
              "String length limit exceeded");
    EXPECT_EQ(ReadError<CGetCandy_IndexKey>(OneLonger(CGetCandy_IndexKey(id, out, std::string(34, 'Q')), 'Q', 34)),
              "String length limit exceeded");

    // Within one id, keys run by the address text, its length byte first.
    EXPECT_LT(Bytes(CAssetTx_IndexKey(id, std::string(33, 'z'), 9, out)), Bytes(CAssetTx_IndexKey(id, std::string(34, 'a'), 0, out)));
}

TEST(ForkRecordsTest, BlockIndexKeyIsNoTextPrefixKey)
{
    uint256 hash;
    hash.begin()[0] = 7;
    CDataStream s(SER_DISK, NODE_CLIENT_VERSION);
    // The key is one byte for 'b' and 32 for the hash. Once the first byte is taken as a size, 32
    // bytes are left, too few for a text of 98.
    s << std::make_pair('b', hash);
    std::pair<std::string, uint256> asTextKey;
    // 'b' reads as a text length of 98 that the key does not hold.
    EXPECT_THROW(s >> asTextKey, std::ios_base::failure);
}

TEST(ForkRecordsTest, AddressIndexKeys)
{
    blob160 hash;
    for (unsigned i = 0; i < 20; i++) hash.begin()[i] = uint8_t(i + 1);
    const uint256 txid = uint256S("ff");
    // The index passed in is wider than 32 bits. The key keeps the low 32 bits, so 0x1000000005 is
    // stored and read back as 5.
    const CAddressIndexEntryKey key(2, hash, 0x010203, 0x0a0b0c, txid, 0x1000000005ULL, true);
    const std::vector<unsigned char> b = Bytes(key);
    // 1 for the type, 20 for the hash, 4 for the height, 4 for the position in the block, 32 for
    // the transaction hash, 4 for the index and 1 for the spending flag.
    ASSERT_EQ(b.size(), 66u);
    // Height and position have their highest byte first, unlike the index near the end of the key,
    // so that byte order equals number order.
    EXPECT_EQ(Hex(b).substr(0, 2 + 40 + 16), "02" + Hex(std::vector<unsigned char>(hash.begin(), hash.end())) + "00010203" "000a0b0c");
    // Digit 58 is the end of the position field; 64 more skip the transaction hash and leave the
    // index and the flag.
    EXPECT_EQ(Hex(b).substr(58 + 64), "05000000" "01");
    const CAddressIndexEntryKey back = FromBytes<CAddressIndexEntryKey>(b);
    EXPECT_EQ(back.type, 2u);
    EXPECT_EQ(back.hashBytes, hash);
    EXPECT_EQ(back.blockHeight, 0x010203);
    EXPECT_EQ(back.txIndex, 0x0a0b0cu);
    EXPECT_EQ(back.txHash, txid);
    EXPECT_EQ(back.index, 5u);
    EXPECT_TRUE(back.spending);

    // Big-endian heights: 1 sorts before 256, and 255 before 256.
    const auto at = [&](int32_t h) { return Bytes(CAddressIndexEntryKey(2, hash, h, 0, txid, 0, false)); };
    // With the lowest byte first, 256 would be 00 01 00 00 and sort before 1, which would be 01 00
    // 00 00, and a scan by height would go wrong.
    EXPECT_LT(at(1), at(256));
    EXPECT_LT(at(255), at(256));
    EXPECT_LT(at(256), at(65536));

    // The seek keys must equal the first 21 and 25 bytes of the full key. A seek then lands at or
    // before the first entry for that address, or for that address and height.
    EXPECT_EQ(Bytes(CAddressIndexIteratorKey(2, hash)), std::vector<unsigned char>(b.begin(), b.begin() + 21));
    EXPECT_EQ(Bytes(CAddressIndexIteratorHeightKey(2, hash, 0x010203)), std::vector<unsigned char>(b.begin(), b.begin() + 25));
    const CAddressIndexIteratorHeightKey seek = FromBytes<CAddressIndexIteratorHeightKey>(Bytes(CAddressIndexIteratorHeightKey(2, hash, 300)));
    EXPECT_EQ(seek.blockHeight, 300);
}
