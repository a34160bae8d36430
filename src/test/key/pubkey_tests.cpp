/*
 * Tests CPubKey and CExtendedPubKey: length and validity rules, ids, lax DER parsing, low S, key
 * recovery from compact signatures, child derivation and the serialized forms. The fixture signs a
 * fixed hash with a fixed secret and splits the DER signature into r and s, from which the tests
 * build well-formed and damaged signatures by hand. Private-key operations serve as the reference
 * for the public ones, such as deriving the same child on both sides. Curve work depends on shared
 * state that has to be started first, which the last test does for itself.
 */
#include <key/pubkey.h>

#include <key/key.h>
#include <primitives/streams.h>
#include <test/fixtures/key_fixture.h>
#include <util/strencodings.h>

#include <secp256k1.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// The order of the secp256k1 group, most significant byte first. Scalars are valid from 1 to one
// below it.
const Bytes ORDER = DecodeHexString("fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364141");

// Fixture holding a compressed key pair, a hash and the parts of its signature. The static helpers
// build DER by hand, so a test can get one field wrong and leave the rest intact.
class PubKeyTest : public EllipticCurveTest
{
protected:
    CKey key;
    CPubKey pub;
    uint256 hash;
    Bytes r, s; // of a DER signature of hash by key, as 32 bytes each

    void SetUp() override
    {
        const Bytes secret(32, 0x42);
        key.SetSecret(secret.begin(), secret.end(), true);
        pub = key.DerivePubKey();
        hash = uint256S("8f434346648f6b96df89dda901c5176b10a6d83961dd3c1ac88b59b2dc327aa4");
        Bytes sig;
        // An ASSERT here leaves SetUp early with r and s empty; gtest then skips the test body.
        ASSERT_TRUE(key.SignDer(hash, sig));
        // 30 len 02 rlen r 02 slen s, each value right-aligned into 32 bytes.
        size_t pos = 3;
        // Index 3 is R's length byte, after the sequence tag, the sequence length and R's tag.
        const size_t rlen = sig[pos++];
        r = Bytes(sig.begin() + pos, sig.begin() + pos + rlen);
        // Steps over R's bytes and the 02 tag of S, so that pos lands on S's length.
        pos += rlen + 1;
        const size_t slen = sig[pos++];
        s = Bytes(sig.begin() + pos, sig.begin() + pos + slen);
        r = Fit32(r);
        s = Fit32(s);
    }

    // DER integers vary in size: a 33-byte value loses its leading sign zero, and a 31-byte one
    // gains a zero in front. The value itself must fit in 32 bytes, or the padding count below
    // would wrap around.
    static Bytes Fit32(Bytes v)
    {
        while (v.size() > 32 && v[0] == 0) v.erase(v.begin());
        v.insert(v.begin(), 32 - v.size(), 0);
        return v;
    }

    // A DER integer with the minimal encoding: no leading zeros but one before a high bit.
    static Bytes MinimalInteger(Bytes v)
    {
        while (v.size() > 1 && v[0] == 0) v.erase(v.begin());
        // A set high bit would make a DER integer negative. ORDER starts with FF, so it is encoded
        // in 33 bytes with 00 in front.
        if (v[0] & 0x80) v.insert(v.begin(), 0);
        return v;
    }

    // Length fields are passed as raw bytes and never compared with the values, which lets the
    // parsing test write long, padded or false lengths.
    static Bytes Der(const Bytes& seqLen, const Bytes& rLen, const Bytes& rv, const Bytes& sLen, const Bytes& sv)
    {
        // Sized up front: growing a one-byte vector trips gcc 12's -Warray-bounds at -O3.
        Bytes out;
        // The 3 counts the sequence tag and the two integer tags.
        out.reserve(3 + seqLen.size() + rLen.size() + rv.size() + sLen.size() + sv.size());
        out.push_back(0x30);
        out.insert(out.end(), seqLen.begin(), seqLen.end());
        out.push_back(0x02);
        out.insert(out.end(), rLen.begin(), rLen.end());
        out.insert(out.end(), rv.begin(), rv.end());
        out.push_back(0x02);
        out.insert(out.end(), sLen.begin(), sLen.end());
        out.insert(out.end(), sv.begin(), sv.end());
        return out;
    }

    // The 4 stands for two integer tags and two length bytes. One-byte lengths suffice: even two
    // 33-byte values add up to 70, below the 128 where DER needs the long form.
    Bytes Plain(const Bytes& rv, const Bytes& sv) const
    {
        return Der({static_cast<unsigned char>(rv.size() + sv.size() + 4)}, {static_cast<unsigned char>(rv.size())}, rv,
                   {static_cast<unsigned char>(sv.size())}, sv);
    }

    // Byte-wise subtraction from the last byte up, for a 32-byte v no larger than ORDER. With a
    // last byte of 0x42, 0x41 - 0x42 is -1, so 0xFF is stored and 1 is borrowed from the next
    // byte.
    static Bytes OrderMinus(const Bytes& v)
    {
        Bytes out(32);
        int borrow = 0;
        for (int i = 31; i >= 0; i--) {
            int d = ORDER[i] - v[i] - borrow;
            borrow = d < 0;
            out[i] = static_cast<unsigned char>(d + (borrow ? 256 : 0));
        }
        return out;
    }
};

TEST(PubKey, HeaderDecidesLength)
{
    // size is what the key reports afterwards: 33 or 65 when the header fits the range length, 0
    // for an invalid key.
    struct Case {
        unsigned char header;
        size_t rangeLen;
        bool valid;
        unsigned int size;
    } cases[] = {
        {0x02, 33, true, 33}, {0x03, 33, true, 33}, {0x04, 65, true, 65}, {0x06, 65, true, 65},
        {0x07, 65, true, 65}, {0x04, 33, false, 0}, {0x02, 65, false, 0}, {0x05, 65, false, 0},
        {0x00, 33, false, 0}, {0x02, 32, false, 0}, {0xFF, 65, false, 0},
    };
    for (const Case& c : cases) {
        // The 0xAB filler is arbitrary, since IsValid looks at header and length and not at the
        // curve.
        Bytes bytes(c.rangeLen, 0xAB);
        bytes[0] = c.header;
        CPubKey k(bytes.begin(), bytes.end());
        EXPECT_EQ(k.IsValid(), c.valid) << int(c.header) << "/" << c.rangeLen;
        EXPECT_EQ(k.size(), c.size) << int(c.header) << "/" << c.rangeLen;
        // An invalid key has size 0 and so must not report itself as compressed.
        EXPECT_EQ(k.IsCompressed(), c.size == 33);
    }
    EXPECT_FALSE(CPubKey().IsValid());
    EXPECT_FALSE(CPubKey(Bytes{}).IsValid());
}

TEST(PubKey, IdOfInvalidKeyHashesNoBytes)
{
    // RIPEMD-160(SHA-256("")), from Python's hashlib.
    EXPECT_EQ(ToHex(CPubKey().GetID()), "b472a266d0bd89c13706a4132ccfb16f7c3b9fcb");
}

TEST_F(PubKeyTest, IdIsHash160OfSerializedKey)
{
    // Key of secret 42..42 from Python's cryptography package; id from its hashlib over the 33 bytes.
    EXPECT_EQ(ToHex(pub), "0324653eac434488002cc06bbfb7f10fe18991e35f9fe4302dbea6d2353dc0ab1c");
    EXPECT_EQ(ToHex(pub.GetID()), "14db4138d56a2ecfb10881a9be394d9f321985b2");
}

TEST_F(PubKeyTest, PointValidityAsksTheLibrary)
{
    // 0x06 is a hybrid header, which passes the length check, but these coordinates are not on the
    // curve. That separates IsValid from IsValidPoint.
    Bytes hybrid(65, 0x11);
    hybrid[0] = 0x06;
    CPubKey junk(hybrid.begin(), hybrid.end());
    EXPECT_TRUE(junk.IsValid());
    EXPECT_FALSE(junk.IsValidPoint());
    EXPECT_TRUE(pub.IsValidPoint());
    EXPECT_FALSE(CPubKey().IsValidPoint());

    CPubKey full = pub;
    // The conversion happens in place, so it is done on a copy and pub stays compressed.
    ASSERT_TRUE(full.MakeUncompressed());
    EXPECT_EQ(full.size(), 65u);
    EXPECT_EQ(full[0], 0x04);
    EXPECT_TRUE(full.IsValidPoint());
    // The id hashes the serialized bytes, so one point has two ids, one for each form.
    EXPECT_NE(full.GetID(), pub.GetID());
    CKey uncompressed;
    uncompressed.SetSecret(key.begin(), key.end(), false);
    // Expanding the compressed key must give the same bytes as deriving from the secret with the
    // compressed flag off.
    EXPECT_EQ(full, uncompressed.DerivePubKey());
    // Expansion needs a real point, so it reports failure both for junk coordinates and for an
    // empty key.
    EXPECT_FALSE(junk.MakeUncompressed());
    CPubKey none;
    EXPECT_FALSE(none.MakeUncompressed());
}

TEST_F(PubKeyTest, LaxDerParsing)
{
    const Bytes rMin = MinimalInteger(r), sMin = MinimalInteger(s);
    Bytes r33 = r;
    r33.insert(r33.begin(), 0x00); // one leading zero more than needed
    Bytes rBig = r;
    // With 01 in front the value is at least 2^256, above the order whatever r is.
    rBig.insert(rBig.begin(), 0x01); // 33 significant bytes
    const Bytes seq = {static_cast<unsigned char>(rMin.size() + sMin.size() + 4)};
    const Bytes rl = {static_cast<unsigned char>(rMin.size())};
    const Bytes sl = {static_cast<unsigned char>(sMin.size())};

    Bytes trailing = Plain(rMin, sMin);
    trailing.push_back(0x01);
    trailing.push_back(0x99);
    Bytes truncated = Plain(rMin, sMin);
    truncated.pop_back();

    // Parsing and verifying are judged apart. Values out of range still parse but turn into the
    // zero signature, which verifies for no key; broken structure fails both.
    struct Case {
        const char* name;
        Bytes sig;
        bool parses;
        bool verifies;
    } cases[] = {
        {"strict", Plain(rMin, sMin), true, true},
        {"three-byte sequence length", Der({0x83, 0x00, 0x00, seq[0]}, rl, rMin, sl, sMin), true, true},
        {"sequence length is not checked", Der({0x05}, rl, rMin, sl, sMin), true, true},
        {"long-form R length with zero padding", Der(seq, {0x88, 0, 0, 0, 0, 0, 0, 0, rl[0]}, rMin, sl, sMin), true, true},
        {"R length in 8 significant bytes", Der(seq, {0x88, 1, 0, 0, 0, 0, 0, 0, rl[0]}, rMin, sl, sMin), false, false},
        // Nine length bytes would wrap a 64-bit length around to the real one.
        {"R length in 9 significant bytes", Der(seq, {0x89, 1, 0, 0, 0, 0, 0, 0, 0, rl[0]}, rMin, sl, sMin), false, false},
        {"R length beyond the input", Der(seq, {0x84, 0x7F, 0xFF, 0xFF, 0xFF}, rMin, sl, sMin), false, false},
        {"sequence length bytes beyond the input", Bytes{0x30, 0x85, 0x00, 0x00}, false, false},
        {"R of 33 bytes with a leading zero", Plain(r33, sMin), true, true},
        {"R of 33 significant bytes", Plain(rBig, sMin), true, false},
        {"R equal to the order", Plain(MinimalInteger(ORDER), sMin), true, false},
        {"zero R and S", Plain({0}, {0}), true, false},
        {"empty R and S", Plain({}, {}), true, false},
        {"bytes after S are ignored", trailing, true, true},
        {"cut short", truncated, false, false},
        {"wrong sequence tag", [&] { Bytes b = Plain(rMin, sMin); b[0] = 0x31; return b; }(), false, false},
        {"wrong integer tag", [&] { Bytes b = Plain(rMin, sMin); b[2] = 0x03; return b; }(), false, false},
        {"tag only", Bytes{0x30}, false, false},
        {"no S", Der(seq, rl, rMin, {}, {}), false, false},
    };
    // Parsing needs no precomputed tables, so a bare context is enough for it. VerifySignature is
    // called without one.
    secp256k1_context* ctx = secp256k1_context_create(SECP256K1_CONTEXT_NONE);
    for (const Case& c : cases) {
        secp256k1_ecdsa_signature sig;
        EXPECT_EQ(ParseLaxDerSignature(ctx, &sig, c.sig.data(), c.sig.size()) == 1, c.parses) << c.name;
        // The same bytes go through the public method, which has to accept what the lax parser
        // lets through as long as the numbers are right.
        EXPECT_EQ(pub.VerifySignature(hash, c.sig), c.verifies) << c.name;
    }
    secp256k1_context_destroy(ctx);
    EXPECT_FALSE(pub.VerifySignature(hash, Bytes{}));
}

TEST_F(PubKeyTest, HighSVerifiesButIsNotLowS)
{
    const Bytes low = Plain(MinimalInteger(r), MinimalInteger(s));
    // If (r, s) verifies, so does (r, order - s). Verification accepts both, so callers that want
    // a single form must ask IsLowSSignature as well.
    const Bytes high = Plain(MinimalInteger(r), MinimalInteger(OrderMinus(s)));
    EXPECT_TRUE(CPubKey::IsLowSSignature(low));
    EXPECT_TRUE(pub.VerifySignature(hash, low));
    EXPECT_FALSE(CPubKey::IsLowSSignature(high));
    EXPECT_TRUE(pub.VerifySignature(hash, high));
    // Overflowing values become the zero signature, which counts as low.
    Bytes rBig = r;
    rBig.insert(rBig.begin(), 0x01);
    // S is high here, yet the oversized R makes the whole signature zero, so the answer changes to
    // true.
    EXPECT_TRUE(CPubKey::IsLowSSignature(Plain(rBig, MinimalInteger(OrderMinus(s)))));
    // A signature that does not parse is not low either.
    EXPECT_FALSE(CPubKey::IsLowSSignature(Bytes{0x30}));
    // Another hash or another key does not verify.
    EXPECT_FALSE(pub.VerifySignature(uint256S("01"), low));
    CKey other;
    other.GenerateNew(true);
    EXPECT_FALSE(other.DerivePubKey().VerifySignature(hash, low));
}

TEST_F(PubKeyTest, CompactRecovery)
{
    Bytes sig;
    ASSERT_TRUE(key.SignRecoverable(hash, sig));
    // The header is 27 plus a recovery id from 0 to 3, plus 4 for a compressed key. A header of 32
    // gives (32 - 27) & 3 = 1.
    const int recid = (sig[0] - 27) & 3;
    CPubKey full = pub;
    ASSERT_TRUE(full.MakeUncompressed());
    // Runs through the four recovery ids in both forms: 27 to 30 uncompressed, 31 to 34
    // compressed.
    for (int header = 27; header <= 34; header++) {
        Bytes variant = sig;
        variant[0] = static_cast<unsigned char>(header);
        CPubKey rec;
        const bool ok = rec.RecoverFromCompactSignature(hash, variant);
        // With the signer's recovery id the key must come back, in the form the header names.
        if (((header - 27) & 3) == recid) {
            ASSERT_TRUE(ok) << header;
            EXPECT_EQ(rec, header >= 31 ? pub : full) << header;
        }
        // A wrong recovery id may fail or give some other key, so just the form is checked.
        if (ok) {
            EXPECT_EQ(rec.IsCompressed(), header >= 31) << header;
        }
    }
    CPubKey rec;
    Bytes shorter(sig.begin(), sig.end() - 1), longer = sig;
    longer.push_back(0);
    EXPECT_FALSE(rec.RecoverFromCompactSignature(hash, shorter));
    EXPECT_FALSE(rec.RecoverFromCompactSignature(hash, longer));
    // Failed recoveries must leave a fresh key invalid.
    EXPECT_FALSE(rec.IsValid());
    Bytes zero(65, 0);
    // 31 is an acceptable header, so the refusal comes from the zero r and s.
    zero[0] = 31;
    EXPECT_FALSE(rec.RecoverFromCompactSignature(hash, zero));
    // A different hash recovers some other key.
    ASSERT_TRUE(rec.RecoverFromCompactSignature(uint256S("02"), sig));
    EXPECT_NE(rec, pub);
}

TEST_F(PubKeyTest, PublicDerivationMatchesPrivate)
{
    CExtendedKey master;
    const Bytes seed = DecodeHexString("000102030405060708090a0b0c0d0e0f");
    master.SetMasterFromSeed(seed.data(), static_cast<unsigned int>(seed.size()));
    const CExtendedPubKey masterPub = master.ToExtPubKey();
    // Indexes up to 0x7FFFFFFF are the ones a public key can derive; from 0x80000000 on,
    // derivation is hardened and needs the private key.
    for (unsigned int child : {0u, 1u, 7u, 0x7FFFFFFFu}) {
        CExtendedKey priv;
        CExtendedPubKey pubChild;
        ASSERT_TRUE(master.DeriveChild(priv, child));
        ASSERT_TRUE(masterPub.DeriveChild(pubChild, child));
        // Deriving and then dropping the secret must equal dropping it and then deriving, with
        // chain code, depth, index and parent fingerprint included.
        EXPECT_EQ(pubChild, priv.ToExtPubKey()) << child;
        EXPECT_EQ(pubChild.nDepth, 1);
        EXPECT_EQ(pubChild.nChild, child);
    }
}

TEST_F(PubKeyTest, PublicDerivationContracts)
{
    CPubKey child;
    ChainCode cc, ccChild;
    EXPECT_TRUE(pub.DeriveChild(child, ccChild, 0x7FFFFFFF, cc));
    // EXPECT_DEATH runs the statement in a child process and matches its error output against a
    // regular expression, hence the escaped brackets. The patterns hold the text of the asserted
    // conditions, so rewording an assertion breaks these lines.
    EXPECT_DEATH(pub.DeriveChild(child, ccChild, 0x80000000, cc), "\\(nChild >> 31\\) == 0");
    CPubKey full = pub;
    ASSERT_TRUE(full.MakeUncompressed());
    // Derivation works on the 33-byte form, so a valid but uncompressed key is stopped as well.
    EXPECT_DEATH(full.DeriveChild(child, ccChild, 1, cc), "begin\\(\\) \\+ 33 == end\\(\\)");
    EXPECT_DEATH(CPubKey().DeriveChild(child, ccChild, 1, cc), "IsValid\\(\\)");
    CExtendedPubKey ext;
    ext.pubkey = full;
    // 74 bytes: depth 1, parent fingerprint 4, child index 4, chain code 32 and key 33.
    unsigned char code[74];
    EXPECT_DEATH(ext.EncodeBip32(code), "pubkey.size\\(\\) == 33");
}

TEST_F(PubKeyTest, StreamForm)
{
    CDataStream ss(SER_NETWORK, 0);
    ss << pub;
    // One length byte and the 33 key bytes.
    EXPECT_EQ(ss.size(), 34u);
    EXPECT_EQ(static_cast<unsigned char>(ss[0]), 33);
    CPubKey back;
    ss >> back;
    EXPECT_EQ(back, pub);

    // len is the length announced in the stream, first the header byte. The header decides the
    // resulting size: 65 bytes that start with 02 are read whole, but give a 33-byte key.
    struct Case {
        const char* name;
        uint64_t len;
        unsigned char first;
        bool valid;
        unsigned int size;
    } cases[] = {
        {"length 65, compressed header", 65, 0x02, true, 33},
        {"length 33, compressed header", 33, 0x03, true, 33},
        {"length 66 is skipped", 66, 0x02, false, 0},
        {"length 300 is skipped", 300, 0x04, false, 0},
        {"length 0", 0, 0x00, false, 0},
    };
    for (const Case& c : cases) {
        CDataStream in(SER_NETWORK, 0);
        // Writes one byte for lengths below 253 and three for 300, so the reader has to handle the
        // longer prefix as well.
        WriteCompactSize(in, c.len);
        Bytes body(c.len, 0x55);
        // For length 0 the body is empty and has no first byte to set.
        if (c.len) body[0] = c.first;
        in.write(reinterpret_cast<const char*>(body.data()), body.size());
        in << static_cast<unsigned char>(0xEE); // a marker after the key
        CPubKey k = pub; // a valid key before reading must not shine through
        in >> k;
        EXPECT_EQ(k.IsValid(), c.valid) << c.name;
        EXPECT_EQ(k.size(), c.size) << c.name;
        // Only the marker may be left: a bad key has to be consumed whole, or the fields after it
        // would be read from the wrong place.
        ASSERT_EQ(in.size(), 1u) << c.name;
        EXPECT_EQ(static_cast<unsigned char>(in[0]), 0xEE) << c.name;
    }
}

TEST_F(PubKeyTest, ExtendedPubKeyEncoding)
{
    CExtendedKey master;
    const Bytes seed(16, 7);
    master.SetMasterFromSeed(seed.data(), static_cast<unsigned int>(seed.size()));
    CExtendedKey child;
    // The high bit makes this hardened child 5, which the private key can derive.
    ASSERT_TRUE(master.DeriveChild(child, 0x80000005));
    const CExtendedPubKey xpub = child.ToExtPubKey();
    unsigned char code[74];
    xpub.EncodeBip32(code);
    EXPECT_EQ(code[0], 1);
    // The child index is stored most significant byte first, at bytes 5 to 8.
    EXPECT_EQ(ToHex(code + 5, code + 9), "80000005");
    EXPECT_EQ(ToHex(code + 41, code + 74), ToHex(xpub.pubkey));
    const CKeyID parent = master.key.DerivePubKey().GetID();
    // Bytes 1 to 4 are the parent's fingerprint, the first four bytes of its key id.
    EXPECT_EQ(ToHex(code + 1, code + 5), ToHex(parent.begin(), parent.begin() + 4));
    CExtendedPubKey back;
    back.DecodeBip32(code);
    EXPECT_EQ(back, xpub);
    // Byte 41 is the key's header. 04 calls for 65 bytes where the field has 33, so decoding ends
    // with an invalid key.
    code[41] = 0x04;
    back.DecodeBip32(code);
    EXPECT_FALSE(back.pubkey.IsValid());

    CDataStream ss(SER_DISK, 0);
    ss << xpub;
    // The stream form puts one length byte, 74, in front of the encoding.
    ASSERT_EQ(ss.size(), 75u);
    EXPECT_EQ(static_cast<unsigned char>(ss[0]), 74);
    CExtendedPubKey read;
    ss >> read;
    EXPECT_EQ(read, xpub);
    // One below, one above and zero. The body matches the announced length, so the stream does not
    // run dry and the size check itself has to refuse.
    for (unsigned char len : {73, 75, 0}) {
        CDataStream bad(SER_DISK, 0);
        bad << len;
        Bytes body(len, 0x02);
        bad.write(reinterpret_cast<const char*>(body.data()), body.size());
        try {
            bad >> read;
            ADD_FAILURE() << "length " << int(len) << " was read";
        } catch (const std::runtime_error& e) {
            // Comparing the text tells this refusal apart from other runtime errors, such as a
            // stream that ends early.
            EXPECT_STREQ(e.what(), "Invalid extended key size\n");
        }
    }
}

TEST(VerifyContextHandle, CountsReferences)
{
    const Bytes secret(32, 0x42);
    // A plain TEST gets no fixture, so it starts and stops the curve support itself.
    StartEllipticCurve();
    CKey key;
    key.SetSecret(secret.begin(), secret.end(), true);
    {
        CVerifyContextHandle outer;
        const CPubKey pub = key.DerivePubKey();
        {
            // A second handle while the first is alive must share the context; if its destructor
            // freed it, the check after this block would fail.
            CVerifyContextHandle inner;
            EXPECT_TRUE(pub.IsValidPoint());
        }
        // The context survives the inner handle.
        EXPECT_TRUE(pub.IsValidPoint());
    }
    {
        // And can be made again after the last handle went.
        CVerifyContextHandle again;
        EXPECT_TRUE(key.DerivePubKey().IsValidPoint());
    }
    // Comes last, after the final use of key and the end of the last handle.
    StopEllipticCurve();
}

} // namespace
