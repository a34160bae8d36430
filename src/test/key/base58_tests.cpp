/*
 * Tests Base58 text and its checksummed form in layers. Plain encoding and decoding come first,
 * compared with vectors from another implementation and with hand-made edge cases. Then come the
 * versioned payload and the addresses and secrets built on it. Validity there depends on the
 * network: calls without a network argument use the one chosen by SelectChainParams, so the tests
 * select it before building or parsing. Several checks reuse a filled output to show whether a
 * failure empties it or leaves it alone.
 */
#include <consensus/chainparams.h>
#include <key/base58.h>

#include <key/key.h>
#include <script/standard.h>
#include <test/fixtures/key_fixture.h>
#include <util/strencodings.h>

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;


// Texts written by python3-base58, an independent implementation.
TEST(Base58, MatchesIndependentVectors)
{
    const auto rows = ReadTestDataTable("base58_vectors.tsv");
    // An empty or shortened table would otherwise pass without testing much.
    ASSERT_GE(rows.size(), 40u);
    for (const auto& row : rows) {
        ASSERT_EQ(row.size(), 3u);
        // The row for empty input has an empty first column, which stands for no bytes.
        const Bytes bytes = row[0].empty() ? Bytes{} : DecodeHexString(row[0]);
        EXPECT_EQ(EncodeBase58(bytes), row[1]) << row[0];
        EXPECT_EQ(EncodeBase58Check(bytes), row[2]) << row[0];
        Bytes back;
        ASSERT_TRUE(DecodeBase58(row[1], back)) << row[1];
        EXPECT_EQ(back, bytes);
        ASSERT_TRUE(DecodeBase58Check(row[2], back)) << row[2];
        EXPECT_EQ(back, bytes);
    }
}

TEST(Base58, Decoding)
{
    struct Case {
        const char* text;
        bool ok;
        const char* hex;
    } cases[] = {
        {"112", true, "000001"},
        {"", true, ""},
        {"1", true, "00"},
        {"  1112  ", true, "00000001"},
        {"\t\n\v\f\r2\r\n", true, "01"},
        {"   ", true, ""},
        {"2 2", false, ""},
        {"z", true, "39"},
        {"0", false, ""},
        {"O", false, ""},
        {"I", false, ""},
        {"l", false, ""},
        {"11l1", false, ""},
        {"3mJr0", false, ""},
        {"2-", false, ""},
        {"\x80", false, ""},
    };
    for (const Case& c : cases) {
        // Starts filled, so that empty input has to clear the output and not merely return true.
        Bytes out{0xAA};
        EXPECT_EQ(DecodeBase58(c.text, out), c.ok) << '"' << c.text << '"';
        if (c.ok) {
            EXPECT_EQ(ToHex(out), c.hex) << '"' << c.text << '"';
        }
    }
    // A NUL inside a string object ends nothing early: the text is refused.
    Bytes out;
    // The explicit length 6 keeps the NUL and the letters after it in the string; a plain literal
    // would stop at "112" and be accepted.
    EXPECT_FALSE(DecodeBase58(std::string("112\0zz", 6), out));
    EXPECT_TRUE(DecodeBase58(std::string("112", 3), out));
    EXPECT_EQ(EncodeBase58(Bytes{0, 0, 1}), "112");
    EXPECT_EQ(EncodeBase58(Bytes{}), "");
    EXPECT_EQ(EncodeBase58(Bytes{0}), "1");
}

// Decoding is quadratic in the length: a text longer than any key is refused before any work.
TEST(Base58, LengthLimit)
{
    Bytes out{0xAA};
    // The highest digit throughout gives the largest number that fits the limit, and it must
    // survive the round trip.
    const std::string longest(MAX_BASE58_TEXT_LENGTH, 'z');
    ASSERT_TRUE(DecodeBase58(longest, out));
    EXPECT_EQ(EncodeBase58(out), longest);
    EXPECT_FALSE(DecodeBase58(longest + "z", out));
    // Whitespace counts: the limit is on the text as given.
    EXPECT_FALSE(DecodeBase58(longest + " ", out));
    // The same text as a C string meets the same limit.
    EXPECT_FALSE(DecodeBase58((longest + "z").c_str(), out));
    // A checked text and an address over the limit give the plain invalid answer.
    const std::string address = EncodeBase58Check(Bytes(21, 0x11));
    // The spaces bring the text to exactly the limit; the next check has one more and fails,
    // though the address inside is the same.
    ASSERT_TRUE(DecodeBase58Check(std::string(MAX_BASE58_TEXT_LENGTH - address.size(), ' ') + address, out));
    EXPECT_FALSE(DecodeBase58Check(std::string(MAX_BASE58_TEXT_LENGTH + 1 - address.size(), ' ') + address, out));
    // The accepted text above had filled the output, so this shows that the refusal empties it.
    EXPECT_TRUE(out.empty());
    CBase58Payload payload;
    // Sixteen times 2^20 characters: quadratic work on these would hang the test, so the length
    // must be checked first.
    EXPECT_FALSE(payload.SetString(std::string(16 << 20, '2')));
}

TEST(Base58, CheckedDecoding)
{
    Bytes out;
    const std::string good = EncodeBase58Check(Bytes{1, 2, 3, 4, 5});
    ASSERT_TRUE(DecodeBase58Check(good, out));
    EXPECT_EQ(out, (Bytes{1, 2, 3, 4, 5}));
    // Every changed character breaks the checksum (or the alphabet).
    for (size_t i = 0; i < good.size(); i++) {
        std::string bad = good;
        // Picks a character that differs from the present one: '2' in general, and '3' where a '2'
        // already stands.
        bad[i] = bad[i] == '2' ? '3' : '2';
        EXPECT_FALSE(DecodeBase58Check(bad, out)) << bad;
        EXPECT_TRUE(out.empty());
    }
    // Three decoded bytes cannot carry a checksum.
    EXPECT_FALSE(DecodeBase58Check(EncodeBase58(Bytes{1, 2, 3}), out));
    EXPECT_FALSE(DecodeBase58Check("", out));
    EXPECT_FALSE(DecodeBase58Check(good + std::string(1, '\0') + "x", out));
    CBase58Address withNul(good + std::string(1, '\0'));
    // A text that fails to parse leaves the address equal to a fresh one.
    EXPECT_TRUE(withNul == CBase58Address());
    // No data at all is valid as long as its four checksum bytes are there.
    EXPECT_TRUE(DecodeBase58Check(EncodeBase58Check(Bytes{}), out));
    EXPECT_TRUE(out.empty());
}

// The version bytes are compared before the data: 0C with FF FF sorts below 4C with 00. With equal
// versions the data decides, and 00 comes before 00 00 because it is a prefix of it.
TEST(Base58, PayloadOrdering)
{
    CBase58Payload a, b, c;
    a.SetData({0x0C}, Bytes{0xFF, 0xFF}.data(), 2);
    b.SetData({0x4C}, Bytes{0x00}.data(), 1);
    c.SetData({0x4C}, Bytes{0x00, 0x00}.data(), 2);
    EXPECT_EQ(a.CompareTo(b), -1);
    EXPECT_EQ(b.CompareTo(a), 1);
    EXPECT_EQ(b.CompareTo(c), -1);
    EXPECT_EQ(c.CompareTo(c), 0);
    CBase58Payload d;
    ASSERT_TRUE(d.SetString(c.ToString()));
    EXPECT_TRUE(d == c);
    // The payload has three bytes, one of version and two of data. Read with a version length of
    // 3, all of them become version and no data is left, so it differs from the original.
    ASSERT_TRUE(d.SetString(c.ToString(), 3));
    EXPECT_FALSE(d == c);
    // A text too short for its version bytes leaves an empty payload.
    EXPECT_FALSE(d.SetString(c.ToString(), 4));
    EXPECT_TRUE(d == CBase58Payload());
}

class Base58KeyTest : public EllipticCurveTest
{
protected:
    // Gives every test of this fixture the main network at its start, whatever the one before it
    // selected.
    void SetUp() override { SelectChainParams("main"); }
};

TEST_F(Base58KeyTest, Addresses)
{
    for (int i = 0; i < 32; i++) {
        CKey key;
        // Alternates compressed and uncompressed keys; both are hashed to 20 bytes, so the kind
        // does not change the address length.
        key.GenerateNew(i % 2 == 0);
        CBase58Address addr;
        addr.SetKeyId(key.DerivePubKey().GetID(), Params("main"));
        const std::string text = addr.ToString();
        // One prefix byte of 76, 20 hash bytes and 4 checksum bytes come to 34 digits in base 58
        // whatever the hash is.
        EXPECT_EQ(text.size(), 34u) << text;
        CBase58Address parsed;
        ASSERT_TRUE(parsed.SetString(text));
        EXPECT_TRUE(parsed.IsValidFor(Params("main")));
        EXPECT_FALSE(parsed.IsValidFor(Params("test")));
    }

    const CKeyID id(blob160(DecodeHexString("00112233445566778899aabbccddeeff00112233")));
    CBase58Address onTest;
    // An explicit network overrides the selected one, which is still main here.
    onTest.SetKeyId(id, Params("test"));
    CBase58Address parsed(onTest.ToString());
    EXPECT_TRUE(parsed.IsValidFor(Params("test")));
    EXPECT_FALSE(parsed.IsValidFor(Params("main")));

    CBase58Address script;
    script.SetScriptHash(id, Params("main"));
    EXPECT_TRUE(CBase58Address(script.ToString()).IsValidFor(Params("main")));
    // Key and script addresses of the same 20 bytes differ by their prefix byte, which also
    // changes the checksum.
    EXPECT_NE(script.ToString(), [&] { CBase58Address a; a.SetKeyId(id, Params("main")); return a.ToString(); }());
}

TEST_F(Base58KeyTest, AddressesOfTheSelectedNetwork)
{
    const CKeyID id(blob160(DecodeHexString("00112233445566778899aabbccddeeff00112233")));
    struct Case {
        const char* network;
        const char* other;
        unsigned char keyPrefix, scriptPrefix, secretPrefix;
    } cases[] = {{"main", "test", 76, 16, 204}, {"test", "main", 140, 19, 239}, {"regtest", "main", 140, 19, 239}};
    // Test and regtest share their prefixes, so their addresses cannot be told apart; that is why
    // both are set against main.
    for (const Case& c : cases) {
        SelectChainParams(c.network);
        CBase58Address keyAddr, scriptAddr;
        keyAddr.SetKeyId(id);
        scriptAddr.SetScriptHash(id);
        Bytes raw;
        ASSERT_TRUE(DecodeBase58Check(keyAddr.ToString(), raw));
        EXPECT_EQ(raw[0], c.keyPrefix) << c.network;
        ASSERT_TRUE(DecodeBase58Check(scriptAddr.ToString(), raw));
        EXPECT_EQ(raw[0], c.scriptPrefix) << c.network;
        EXPECT_TRUE(CBase58Address(keyAddr.ToString()).IsValid()) << c.network;

        CKeyID back;
        ASSERT_TRUE(keyAddr.GetKeyId(back));
        EXPECT_EQ(back, id);
        EXPECT_FALSE(keyAddr.IsScriptAddress());
        // The hash is there, but a script hash must not be handed out as a key's.
        EXPECT_FALSE(scriptAddr.GetKeyId(back));
        EXPECT_TRUE(scriptAddr.IsScriptAddress());
        blob160 hashBytes;
        int type = 0;
        ASSERT_TRUE(keyAddr.GetHashAndType(hashBytes, type));
        // The type number is 1 for a key hash and 2 for a script hash.
        EXPECT_EQ(type, 1);
        EXPECT_EQ(hashBytes, id);
        ASSERT_TRUE(scriptAddr.GetHashAndType(hashBytes, type));
        EXPECT_EQ(type, 2);

        // An address of the other network is no address here.
        CBase58Address foreign;
        foreign.SetKeyId(id, Params(c.other));
        EXPECT_FALSE(CBase58Address(foreign.ToString()).IsValid()) << c.network;
        // The getters check the selected network themselves, so a caller that skips IsValid still
        // gets a refusal.
        EXPECT_FALSE(foreign.GetKeyId(back));
        EXPECT_FALSE(foreign.GetHashAndType(hashBytes, type));

        // The secret prefix with 20 data bytes is neither an address nor a secret.
        CBase58Payload odd;
        // Fails both ways: the length fits an address but the prefix does not, and the prefix fits
        // a secret but 20 bytes are too few.
        odd.SetData({c.secretPrefix}, id.begin(), 20);
        CBase58Address notAddr(odd.ToString());
        EXPECT_FALSE(notAddr.IsValid());
        EXPECT_FALSE(notAddr.GetHashAndType(hashBytes, type));
        CBase58Secret notSecret;
        EXPECT_FALSE(notSecret.SetString(odd.ToString()));

        CKey key;
        key.GenerateNew(true);
        CBase58Secret secret(key);
        ASSERT_TRUE(DecodeBase58Check(secret.ToString(), raw));
        EXPECT_EQ(raw[0], c.secretPrefix);
        CBase58Secret parsed;
        EXPECT_TRUE(parsed.SetString(secret.ToString()));
        CBase58Secret foreignSecret;
        foreignSecret.SetKey(key, Params(c.other));
        EXPECT_FALSE(parsed.SetString(foreignSecret.ToString())) << c.network;
    }
    SelectChainParams("main");
    EXPECT_FALSE(CBase58Address("not an address").IsValid());
}

TEST_F(Base58KeyTest, Secrets)
{
    CKey key;
    key.GenerateNew(true);
    CBase58Secret compressed;
    compressed.SetKey(key, Params("main"));
    CBase58Secret parsed;
    ASSERT_TRUE(parsed.SetString(compressed.ToString()));
    EXPECT_TRUE(parsed.GetKey() == key);
    EXPECT_TRUE(parsed.GetKey().IsCompressed());

    CKey uncompressed;
    // The same 32 secret bytes with only the compression flag changed.
    uncompressed.SetSecret(key.begin(), key.end(), false);
    CBase58Secret plain(uncompressed);
    ASSERT_TRUE(parsed.SetString(plain.ToString()));
    EXPECT_FALSE(parsed.GetKey().IsCompressed());
    EXPECT_TRUE(parsed.GetKey() == uncompressed);

    // A secret is 32 bytes, or 33 with a final 01 that marks a compressed key. Another final byte,
    // another length or another prefix makes it invalid.
    struct Case {
        const char* name;
        Bytes version;
        Bytes data;
        bool valid;
    } cases[] = {
        {"32 bytes", {204}, Bytes(32, 7), true},
        {"33 bytes ending in 01", {204}, [] { Bytes b(32, 7); b.push_back(1); return b; }(), true},
        {"33 bytes ending in 02", {204}, [] { Bytes b(32, 7); b.push_back(2); return b; }(), false},
        {"34 bytes", {204}, Bytes(34, 1), false},
        {"31 bytes", {204}, Bytes(31, 7), false},
        {"address prefix", {76}, Bytes(32, 7), false},
        {"test network prefix", {239}, Bytes(32, 7), false},
    };
    for (const Case& c : cases) {
        CBase58Payload payload;
        payload.SetData(c.version, c.data.data(), c.data.size());
        CBase58Secret secret;
        // Calls the base class's reader on purpose: the secret's own SetString refuses bad
        // payloads, and IsValidFor has to see them here.
        secret.CBase58Payload::SetString(payload.ToString());
        EXPECT_EQ(secret.IsValidFor(Params("main")), c.valid) << c.name;
    }
    // A valid text whose secret is zero gives an invalid key.
    CBase58Payload zero;
    zero.SetData({204}, Bytes(32, 0).data(), 32);
    CBase58Secret zeroSecret;
    // Reading checks only prefix, length and marker. Zero is outside the range of private keys, so
    // a caller must also ask the key whether it is valid.
    ASSERT_TRUE(zeroSecret.SetString(zero.ToString()));
    EXPECT_FALSE(zeroSecret.GetKey().IsValid());
    // The pattern matches the text of the failed assertion, with the parentheses escaped, so
    // rewording that condition means changing it here too.
    EXPECT_DEATH(CBase58Secret().GetKey(), "vchData.size\\(\\) >= 32");
    EXPECT_DEATH(CBase58Secret().SetKey(CKey()), "vchSecret.IsValid\\(\\)");
}

// The kind held by the destination, key or script, selects the prefix, and the prefix gives the
// kind back when the address is read.
TEST_F(Base58KeyTest, Destinations)
{
    const blob160 hash(DecodeHexString("00112233445566778899aabbccddeeff00112233"));
    const CKeyID keyID(hash);
    const CScriptID scriptID(hash);
    for (const char* network : {"main", "test"}) {
        SelectChainParams(network);
        struct Case {
            CTxDestination dest;
            bool isScript;
        } cases[] = {{keyID, false}, {scriptID, true}};
        for (const Case& c : cases) {
            const CBase58Address addr(c.dest);
            ASSERT_TRUE(addr.IsValid()) << network;
            EXPECT_EQ(addr.IsScriptAddress(), c.isScript);
            EXPECT_TRUE(addr.GetDestination() == c.dest) << network;
            // Through the text and back, and through the builder and the script solver.
            const CBase58Address parsed(addr.ToString());
            EXPECT_TRUE(parsed.GetDestination() == c.dest);
            CTxDestination fromScript;
            // The locking script keeps the kind too, so the solver must return the destination it
            // was built from.
            ASSERT_TRUE(ExtractScriptDestination(BuildScriptForDestination(parsed.GetDestination()), fromScript));
            EXPECT_TRUE(fromScript == c.dest);
        }
        // Same 20 bytes, different kinds: different addresses.
        EXPECT_NE(CBase58Address(CTxDestination(keyID)).ToString(), CBase58Address(CTxDestination(scriptID)).ToString());

        CBase58Address byId;
        ASSERT_TRUE(byId.SetScriptId(scriptID));
        EXPECT_EQ(byId.ToString(), CBase58Address(CTxDestination(scriptID)).ToString());
    }

    SelectChainParams("main");
    // No destination: false, and whatever was there stays.
    CBase58Address addr{CTxDestination(keyID)};
    const std::string before = addr.ToString();
    // The address already holds a key, which shows that a refused call does not clear it.
    EXPECT_FALSE(addr.SetDestination(CNoDestination()));
    EXPECT_EQ(addr.ToString(), before);
    EXPECT_FALSE(CBase58Address(CTxDestination(CNoDestination())).IsValid());
    EXPECT_TRUE(std::holds_alternative<CNoDestination>(CBase58Address(CTxDestination(CNoDestination())).GetDestination()));

    // Addresses of another network, malformed texts and secrets have no destination here.
    CBase58Address foreign;
    // Setting for an explicit network succeeds although main is selected; only the reading below
    // turns it away.
    ASSERT_TRUE(foreign.SetDestination(keyID, Params("test")));
    CKey key;
    key.GenerateNew(true);
    // The first and last texts carry a correct checksum, so they are turned away by network and by
    // prefix, not by a decoding error.
    for (const std::string& text : {foreign.ToString(), std::string("not an address"), CBase58Secret(key).ToString()}) {
        EXPECT_TRUE(std::holds_alternative<CNoDestination>(CBase58Address(text).GetDestination())) << text;
    }
}

} // namespace
