/*
 * Checks transaction records from the outside: byte layout, ids, equality, ordering, value sums,
 * size adjustment and text forms. Expected bytes are put together by hand with a small chained
 * writer and compared with what the serializer produces, so an error in the serializer cannot hide
 * in the expectation. One sample transaction, and its hand-built layout, serve the tests of
 * layout, reading back and truncation. The version stored in a transaction decides whether its
 * outputs carry an unlock height and a reserve; for an output serialized alone, the stream's
 * version decides. The later tests build outputs whose reserve holds a command, and use them to
 * check how outputs are classified and summed.
 */
#include <primitives/transaction.h>

#include <primitives/amount.h>
#include <primitives/hash.h>
#include <primitives/script.h>
#include <primitives/serialize.h>
#include <primitives/streams.h>
#include <primitives/uint256.h>
#include <util/strencodings.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

typedef std::vector<unsigned char> Bytes;

// Little-endian assembly by hand, so that expected layouts do not come from the serializer.
struct Wire {
    Bytes b;
    // Appends the low width bytes of v, least significant first, so Le(5000, 8) gives 88 13 and
    // six zero bytes. Width must not exceed 8, since a shift by 64 bits is undefined; the callers
    // use 1, 4 and 8.
    Wire& Le(uint64_t v, int width)
    {
        for (int i = 0; i < width; i++) b.push_back(uint8_t(v >> (8 * i)));
        return *this;
    }
    // Appends bytes without a count, which suits fixed-size fields such as a hash. Like the other
    // writers it returns the object itself, so calls chain in wire order.
    Wire& Raw(const Bytes& v)
    {
        b.insert(b.end(), v.begin(), v.end());
        return *this;
    }
    // Lengths below 253 only: one count byte.
    Wire& Var(const Bytes& v)
    {
        // A larger vector would need the wider count form, such as fd 00 01 for 256, and the cast
        // would wrap: a size of 256 would be written as 0.
        b.push_back(uint8_t(v.size()));
        return Raw(v);
    }
};

Bytes B(const CScript& s) { return Bytes(s.begin(), s.end()); }
Bytes Vesk() { return {'v', 'e', 's', 'k'}; }

// The argument first becomes stored byte 0, which is the last pair of digits in the hash's text
// form; fill goes into the other 31 bytes.
uint256 HashOfByte(unsigned char first, unsigned char fill = 0)
{
    Bytes v(32, fill);
    v[0] = first;
    return uint256(v);
}

// The version here belongs to the stream, not to the transaction. It changes the bytes of a lone
// output, but not those of a whole transaction, which goes by its own nVersion.
template <typename T>
Bytes Ser(const T& v, int type = SER_NETWORK, int version = TX_PROTOCOL_VERSION)
{
    CDataStream ss(type, version);
    ss << v;
    return ss.GetBytes();
}

template <typename T>
T Deser(const Bytes& bytes, int version = TX_PROTOCOL_VERSION)
{
    CDataStream ss(bytes, SER_NETWORK, version);
    T v;
    ss >> v;
    // Leftover bytes mean that the reader took fewer fields than the writer put down, for example
    // when it skipped the unlock height and reserve. Without this check such a misread could pass
    // unnoticed.
    EXPECT_TRUE(ss.empty());
    return v;
}

// One input and two outputs, the second with its own unlock height and reserve.
CMutableTransaction SampleTx(int32_t version)
{
    CMutableTransaction mtx;
    mtx.nVersion = version;
    // The first stored byte differs from the rest, so a hash written in reverse order would not
    // match the expected layout.
    mtx.vin.emplace_back(HashOfByte(0x11, 0x22), 3, CScript() << OP_1 << OP_2, 0xFFFFFFFE);
    mtx.vout.emplace_back(5000, CScript() << OP_DUP);
    // The first output keeps the default unlock height 0 and the default reserve, while this one
    // sets both, so the layout covers default and explicit values.
    mtx.vout.emplace_back(7, CScript() << OP_RETURN, 1234567);
    mtx.vout[1].vReserve = {0xde, 0xad};
    mtx.nLockTime = 99;
    return mtx;
}

Bytes ExpectedSampleBytes(int32_t version, bool forkFields)
{
    Wire w;
    // The cast keeps the bit pattern of a negative version: -1 goes out as ff ff ff ff. The single
    // byte after it is the input count.
    w.Le(uint32_t(version), 4).Le(1, 1);
    const uint256 prev = HashOfByte(0x11, 0x22);
    w.Raw(Bytes(prev.begin(), prev.end())).Le(3, 4);
    w.Var({OP_1, OP_2}).Le(0xFFFFFFFE, 4);
    w.Le(2, 1);
    w.Le(5000, 8).Var({OP_DUP});
    // The two extra fields follow the script of their own output, before the next output begins;
    // they are not gathered at the end. The sample takes 73 bytes without them and 97 with them.
    if (forkFields) w.Le(0, 8).Var(Vesk());
    w.Le(7, 8).Var({OP_RETURN});
    if (forkFields) w.Le(1234567, 8).Var({0xde, 0xad});
    w.Le(99, 4);
    return w.b;
}

} // namespace

// --- serialized form -------------------------------------------------------------------------

TEST(Transaction, LayoutByVersion)
{
    // The boundary lies between 100 and 101, and the version is compared as a signed number. Read
    // as unsigned, -1 would be the largest version of all and would wrongly gain the extra fields.
    const struct {
        int32_t version;
        bool forkFields;
    } cases[] = {
        {-1, false}, {0, false}, {1, false}, {100, false}, {101, true}, {102, true}, {103, true}, {0x7fffffff, true},
    };
    for (const auto& c : cases) {
        const CMutableTransaction mtx = SampleTx(c.version);
        const Bytes expected = ExpectedSampleBytes(c.version, c.forkFields);
        EXPECT_EQ(ToHex(Ser(mtx)), ToHex(expected)) << c.version;
        const CTransaction tx(mtx);
        // Network, disk and hash streams, and any stream version, all give the same bytes.
        EXPECT_EQ(Ser(tx, SER_NETWORK), expected) << c.version;
        EXPECT_EQ(Ser(tx, SER_DISK, 2060200), expected) << c.version;
        // Stream version 50 lies below the boundary of 101, yet transactions of version 101 and up
        // must still write the extra fields here. The id would otherwise depend on the stream used
        // for hashing.
        EXPECT_EQ(Ser(tx, SER_GETHASH, 50), expected) << c.version;
        EXPECT_EQ(tx.SerializedSize(), expected.size()) << c.version;
        // The id is the double SHA-256 of exactly these serialized bytes, so a change to the
        // layout changes ids as well.
        EXPECT_EQ(tx.GetHash(), DoubleSha256(expected.begin(), expected.end())) << c.version;
        EXPECT_EQ(mtx.ComputeHash(), tx.GetHash()) << c.version;
    }
}

TEST(Transaction, Version100And101DifferByForkFieldsOnly)
{
    const CTransaction v100(SampleTx(100));
    const CTransaction v101(SampleTx(101));
    // Per output: 8 bytes of unlock height plus the reserve's count byte and bytes.
    const size_t extra = (8 + 1 + 4) + (8 + 1 + 2);
    // That is 13 bytes for the first output, with its default four-byte reserve, and 11 for the
    // second, with two bytes: 24 in all, from 73 to 97.
    EXPECT_EQ(Ser(v101).size(), Ser(v100).size() + extra);
    EXPECT_NE(v100.GetHash(), v101.GetHash());

    // The id covers the unlock height and the reserve exactly when the version carries them.
    for (int32_t version : {100, 101}) {
        CMutableTransaction height = SampleTx(version);
        height.vout[0].nUnlockedHeight = 42;
        CMutableTransaction reserve = SampleTx(version);
        // Even a zero byte at the end must change the id, because the count in front of the
        // reserve goes from 2 to 3.
        reserve.vout[1].vReserve.push_back(0x00);
        const uint256 base = SampleTx(version).ComputeHash();
        EXPECT_EQ(height.ComputeHash() != base, version == 101) << version;
        EXPECT_EQ(reserve.ComputeHash() != base, version == 101) << version;
    }
}

TEST(Transaction, ReserveBytesOnTheWire)
{
    CMutableTransaction mtx;
    mtx.vout.emplace_back(1, CScript());
    EXPECT_EQ(mtx.nVersion, 103);
    // A default output's reserve: the count 4 and "vesk".
    const Bytes withDefault = Ser(mtx);
    // The last 4 bytes are the lock time, and the 5 before them are the reserve's count and its
    // four bytes.
    const Bytes tail(withDefault.end() - 4 - 5, withDefault.end() - 4);
    EXPECT_EQ(ToHex(tail), "047665736b");

    mtx.vout[0].vReserve.clear();
    const Bytes withEmpty = Ser(mtx);
    EXPECT_EQ(withEmpty.size() + 4, withDefault.size());
    // An empty reserve still writes its count, a single zero, right before the 4-byte lock time.
    // Dropping that byte would make a reader take the first lock time byte as the count.
    EXPECT_EQ(withEmpty[withEmpty.size() - 5], 0x00);
}

TEST(Transaction, ReadBackByVersion)
{
    for (int32_t version : {-1, 100, 101, 103}) {
        const Bytes bytes = ExpectedSampleBytes(version, version > 100);
        const CTransaction tx = Deser<CTransaction>(bytes);
        EXPECT_EQ(tx.nVersion, version);
        ASSERT_EQ(tx.vout.size(), 2u);
        EXPECT_EQ(tx.GetHash(), DoubleSha256(bytes.begin(), bytes.end()));
        // The mixing rounds are not on the wire, so whatever the writer held, a transaction that
        // was read back has the default of -10.
        for (const CTxOut& out : tx.vout) EXPECT_EQ(out.nMixingRounds, -10);
        if (version > 100) {
            EXPECT_EQ(tx.vout[1].nUnlockedHeight, 1234567);
            EXPECT_EQ(tx.vout[1].vReserve, Bytes({0xde, 0xad}));
        } else {
            // Outputs without the fields read back as new outputs have them.
            EXPECT_EQ(tx.vout[1].nUnlockedHeight, 0);
            EXPECT_EQ(tx.vout[1].vReserve, Vesk());
        }
        EXPECT_EQ(tx.vin[0].nSequence, 0xFFFFFFFEu);
        EXPECT_EQ(Ser(tx), bytes) << version;
        EXPECT_EQ(Ser(Deser<CMutableTransaction>(bytes)), bytes) << version;
    }
}

TEST(Transaction, WritingOldVersionDropsForkFields)
{
    CMutableTransaction mtx = SampleTx(100);
    mtx.vout[0].nUnlockedHeight = 777;
    mtx.vout[0].vReserve = Bytes(50, 0xab);
    // Writing succeeds without an error, and the height 777 and the 50 reserve bytes are simply
    // lost. Code that needs these fields has to set a version of 101 or higher first.
    EXPECT_EQ(Ser(mtx), ExpectedSampleBytes(100, false));
}

TEST(Transaction, LoneOutputFollowsStreamVersion)
{
    CTxOut out(1000, CScript() << OP_TRUE, 55);
    out.vReserve = {0x01};
    // The chain returns a reference into a temporary object, so the bytes are copied out here
    // before that object is destroyed at the end of the statement.
    const Bytes with = Wire().Le(1000, 8).Var({OP_TRUE}).Le(55, 8).Var({0x01}).b;
    const Bytes without = Wire().Le(1000, 8).Var({OP_TRUE}).b;
    // No transaction version is at hand for an output on its own, so the stream's version takes
    // its place, with the same boundary between 100 and 101.
    EXPECT_EQ(Ser(out, SER_NETWORK, 70210), with);
    EXPECT_EQ(Ser(out, SER_NETWORK, 101), with);
    EXPECT_EQ(Ser(out, SER_NETWORK, 100), without);
    EXPECT_EQ(Deser<CTxOut>(with, 70210), out);
    const CTxOut old = Deser<CTxOut>(without, 100);
    EXPECT_EQ(old.nUnlockedHeight, 0);
    EXPECT_EQ(old.vReserve, Vesk());

    // A list of outputs on its own carries the fields for every output.
    const std::vector<CTxOut> list{out, out};
    // The braces make this one byte with the value 2, the list's count. With parentheses it would
    // be two zero bytes.
    Bytes listBytes{2};
    listBytes.insert(listBytes.end(), with.begin(), with.end());
    listBytes.insert(listBytes.end(), with.begin(), with.end());
    EXPECT_EQ(Ser(list), listBytes);
}

TEST(Transaction, OutputHashCoversAllFourFields)
{
    CTxOut out(123, CScript() << OP_DUP, 9);
    out.vReserve = {0x05, 0x06};
    const Bytes fields = Wire().Le(123, 8).Var({OP_DUP}).Le(9, 8).Var({0x05, 0x06}).b;
    EXPECT_EQ(out.GetHash(), DoubleSha256(fields.begin(), fields.end()));
    CTxOut rounds = out;
    rounds.nMixingRounds = 3;
    // Rounds live only in memory and must not affect the hash, although they do count when two
    // outputs are compared.
    EXPECT_EQ(rounds.GetHash(), out.GetHash());
    CTxOut height = out;
    height.nUnlockedHeight = 10;
    EXPECT_NE(height.GetHash(), out.GetHash());
}

TEST(Transaction, ShortOrForgedDataFails)
{
    const Bytes full = ExpectedSampleBytes(103, true);
    // The cuts leave no bytes at all, end inside the version, end inside the previous output's
    // index (bytes 37 to 40), and drop only the last byte of the lock time.
    for (size_t cut : {size_t(0), size_t(3), size_t(40), full.size() - 1}) {
        CDataStream ss(Bytes(full.begin(), full.begin() + cut), SER_NETWORK, TX_PROTOCOL_VERSION);
        CTransaction tx;
        try {
            ss >> tx;
            ADD_FAILURE() << "read " << cut << " bytes";
        } catch (const std::ios_base::failure& e) {
            EXPECT_NE(std::string(e.what()).find("end of data"), std::string::npos) << e.what();
        }
    }
    // A transaction announcing 2^25 outputs over a few bytes fails with the end of the data.
    const Bytes forged = Wire().Le(103, 4).Le(0, 1).Le(0xfe, 1).Le(0x02000000, 4).Le(1, 8).b;
    CDataStream ss(forged, SER_NETWORK, TX_PROTOCOL_VERSION);
    CTransaction tx;
    // The byte fe announces a four-byte count, here 33554432. Only 8 bytes follow, which the first
    // output's value uses up, so the read of its script count already finds no data.
    EXPECT_THROW(ss >> tx, std::ios_base::failure);
}

// --- records --------------------------------------------------------------------------------

TEST(Transaction, DefaultsAndResets)
{
    const CTransaction tx;
    EXPECT_EQ(tx.nVersion, DEFAULT_TX_VERSION);
    // A default transaction holds a null id, not the hash of its empty serialized form. A real id
    // appears once it is built from a mutable transaction or read from a stream.
    EXPECT_TRUE(tx.GetHash().IsNull());
    EXPECT_EQ(tx.nLockTime, 0u);
    EXPECT_EQ(CMutableTransaction().nVersion, 103);

    CTxOut out;
    EXPECT_TRUE(out.IsNull());
    EXPECT_EQ(out.nValue, -1);
    EXPECT_EQ(out.nMixingRounds, -10);
    EXPECT_EQ(out.vReserve, Vesk());
    out = CTxOut(5, CScript() << OP_DUP, 8);
    out.vReserve = {1, 2, 3};
    out.nMixingRounds = 2;
    EXPECT_FALSE(out.IsNull());
    out.Reset();
    // Comparing outputs takes in the rounds, unlock height and reserve, so this fails if Reset
    // leaves any of the values set above in place.
    EXPECT_EQ(out, CTxOut());

    COutPoint p(HashOfByte(1), 0);
    EXPECT_FALSE(p.IsNull());
    p.Reset();
    EXPECT_TRUE(p.IsNull());
    // A null hash alone is not enough: the index must be 4294967295 too. Index 0 with a null hash
    // is an ordinary reference.
    EXPECT_FALSE(COutPoint(uint256(), 0).IsNull());
    EXPECT_EQ(CTxIn().nSequence, 0xFFFFFFFFu);
    EXPECT_TRUE(CTxIn().prevout.IsNull());
}

TEST(Transaction, CopiesKeepCachedHashAndMemoryFields)
{
    CMutableTransaction mtx = SampleTx(103);
    mtx.vin[0].scriptAux = CScript() << OP_9;
    mtx.vout[0].nMixingRounds = 4;
    CTransaction tx(mtx);
    const CTransaction copy = tx;
    EXPECT_EQ(copy.GetHash(), tx.GetHash());
    // The auxiliary script and the mixing rounds are not serialized, so a copy made through the
    // byte form would lose them. Both the step from mutable to final and the plain copy must carry
    // them over.
    EXPECT_EQ(B(copy.vin[0].scriptAux), B(CScript() << OP_9));
    EXPECT_EQ(copy.vout[0].nMixingRounds, 4);

    // Editing goes through a mutable copy; the old transaction keeps its id.
    CMutableTransaction edit(tx);
    edit.nLockTime = 1;
    EXPECT_NE(CTransaction(edit).GetHash(), tx.GetHash());
    // Going through a mutable copy without an edit ends at the same id, since the id depends on
    // the serialized content alone.
    EXPECT_EQ(CTransaction(CMutableTransaction(tx)).GetHash(), tx.GetHash());
}

TEST(Transaction, Equality)
{
    CTxOut a(10, CScript() << OP_DUP, 3);
    CTxOut b = a;
    EXPECT_EQ(a, b);
    b.nMixingRounds = 1;
    EXPECT_NE(a, b) << "memory-only rounds count too";
    b = a;
    b.vReserve.push_back(0);
    EXPECT_NE(a, b);
    b = a;
    b.nUnlockedHeight = 4;
    EXPECT_NE(a, b);

    CTxIn x(HashOfByte(3), 1, CScript() << OP_1, 5);
    CTxIn y = x;
    y.scriptAux = CScript() << OP_2;
    EXPECT_EQ(x, y) << "scriptAux takes no part";
    y.nSequence = 6;
    EXPECT_NE(x, y);
}

TEST(Transaction, OutPointOrderIsByStoredBytes)
{
    Bytes lowFirst(32, 0xff);
    lowFirst[0] = 0x01;
    Bytes highFirst(32, 0x00);
    highFirst[0] = 0x02;
    // As numbers, with the last stored byte weighing most, the first hash is far larger, but its
    // stored byte 01 comes before 02. The indexes 9 and 0 show that the hash decides before the
    // index is looked at.
    EXPECT_LT(COutPoint(uint256(lowFirst), 9), COutPoint(uint256(highFirst), 0));
    EXPECT_FALSE(COutPoint(uint256(highFirst), 0) < COutPoint(uint256(lowFirst), 9));
    EXPECT_LT(COutPoint(uint256(lowFirst), 1), COutPoint(uint256(lowFirst), 2));
    // An outpoint must not be less than itself; ordered containers such as std::map rely on this
    // to recognize equal keys.
    EXPECT_FALSE(COutPoint(uint256(lowFirst), 2) < COutPoint(uint256(lowFirst), 2));
    // A later stored byte decides when the first ones are equal, whatever its numeric weight.
    Bytes lastHigh(32, 0x00);
    lastHigh[31] = 0x01;
    Bytes firstHigh(32, 0x00);
    firstHigh[0] = 0x01;
    EXPECT_LT(COutPoint(uint256(lastHigh), 0), COutPoint(uint256(firstHigh), 0));
}

TEST(Transaction, CoinbaseTest)
{
    // A coinbase has exactly one input, and that input's outpoint must be null in both hash and
    // index. The cases break one condition at a time.
    const struct {
        std::vector<COutPoint> prevouts;
        bool coinbase;
    } cases[] = {
        {{COutPoint()}, true},
        {{COutPoint(uint256(), 0)}, false},
        {{COutPoint(), COutPoint()}, false},
        {{}, false},
        {{COutPoint(HashOfByte(1), 0xFFFFFFFF)}, false},
    };
    for (const auto& c : cases) {
        CMutableTransaction mtx;
        for (const COutPoint& p : c.prevouts) mtx.vin.emplace_back(p);
        EXPECT_EQ(CTransaction(mtx).IsCoinbaseTx(), c.coinbase) << c.prevouts.size();
    }
}

// --- value sums ------------------------------------------------------------------------------

namespace {

// A 42-byte payload header with the command in bytes 38 to 41; "vpos" in bytes 4 to 7 optional.
Bytes AppReserve(uint32_t command, bool vpos = false, size_t size = 42)
{
    // The size must be at least 4, or 8 with the second marker, because those bytes are written
    // without a check.
    Bytes r(size, 0);
    r[0] = 'v';
    r[1] = 'e';
    r[2] = 's';
    r[3] = 'k';
    if (vpos) {
        r[4] = 'v';
        r[5] = 'p';
        r[6] = 'o';
        r[7] = 's';
    }
    // The command is stored least significant byte first, so 200 puts c8 in byte 38. The second
    // condition stops at the end of a short reserve: size 41 receives only three command bytes,
    // and size 31 none.
    for (int i = 0; i < 4 && 38 + i < int(size); i++) r[38 + i] = uint8_t(command >> (8 * i));
    return r;
}

CTxOut Out(CAmount value, const Bytes& reserve = Vesk())
{
    CTxOut o(value, CScript() << OP_TRUE);
    o.vReserve = reserve;
    return o;
}

} // namespace

TEST(Transaction, AssetOutputRecognition)
{
    // Commands 200 to 206 count as assets, with 199 and 207 just outside. Adding 1 << 24 leaves
    // the low byte at 200, so it shows that all four bytes are compared. The second marker, or one
    // byte less than 42, rules an asset out.
    const struct {
        Bytes reserve;
        bool asset;
    } cases[] = {
        {AppReserve(200), true},
        {AppReserve(206), true},
        {AppReserve(203, false, 100), true},
        {AppReserve(199), false},
        {AppReserve(207), false},
        {AppReserve(200 + (1u << 24)), false},
        {AppReserve(200, true), false},
        {AppReserve(200, false, 41), false},
        {Vesk(), false},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++) {
        EXPECT_EQ(IsAssetTxOut(Out(1, cases[i].reserve)), cases[i].asset) << i;
    }
}

// The three output kinds: an asset command, another payload, or none at all.
TEST(Transaction, PlainCoinAndVposOutputs)
{
    // Besides the asset commands, 100 also makes an output not plain, while 300 leaves it plain.
    // At 41 bytes the command is incomplete and is not read, so even 205 counts as plain. The
    // second marker needs at least 31 bytes to be recognized, and it keeps the command from being
    // read.
    const struct {
        Bytes reserve;
        bool plain;
        bool vpos;
        uint32_t command; // handed back by IsPlainCoinOutput; 0 when not read
    } cases[] = {
        {Vesk(), true, false, 0},
        {AppReserve(300), true, false, 300},
        {AppReserve(100), false, false, 100},
        {AppReserve(205), false, false, 205},
        {AppReserve(205, false, 41), true, false, 0},
        {AppReserve(205, true), true, true, 0},
        {AppReserve(0, true, 31), true, true, 0},
        {AppReserve(0, true, 30), true, false, 0},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++) {
        const CTxOut out = Out(1, cases[i].reserve);
        // Reset for each case, so a command from an earlier output cannot pass as the result of
        // one whose command is not read.
        uint32_t command = 0;
        EXPECT_EQ(out.IsPlainCoinOutput(&command), cases[i].plain) << i;
        EXPECT_EQ(command, cases[i].command) << i;
        EXPECT_EQ(out.IsVposMarked(), cases[i].vpos) << i;
    }
}

TEST(Transaction, GetValueOut)
{
    const std::string coinError = "CTransaction::GetValueOut(): vesk value out of range";
    const std::string assetError = "CTransaction::GetValueOut(): asset value out of range";
    // The bounds are inclusive and apply both to single values and to the sum: MAX_MONEY - 1 plus
    // 1 passes, while MAX_MONEY plus 1 throws although each value is in range. An output of the
    // other kind is skipped before its value is checked, so -1 in an asset output does not disturb
    // the coin sum.
    const struct {
        std::vector<CTxOut> outs;
        bool fAsset;
        CAmount sum; // -1: throws
    } cases[] = {
        {{}, false, 0},
        {{Out(MAX_MONEY)}, false, MAX_MONEY},
        {{Out(MAX_MONEY + 1)}, false, -1},
        {{Out(MAX_MONEY - 1), Out(1)}, false, MAX_MONEY},
        {{Out(MAX_MONEY), Out(1)}, false, -1},
        {{Out(-1)}, false, -1},
        {{Out(0), Out(0)}, false, 0},
        // Asset outputs count only in the asset sum, and the "vpos" coinbase is never one.
        {{Out(5), Out(7, AppReserve(200))}, false, 5},
        {{Out(5), Out(7, AppReserve(200))}, true, 7},
        {{Out(5, AppReserve(200, true))}, false, 5},
        {{Out(5, AppReserve(200, true))}, true, 0},
        // Each sum has its own bound: a coin-range breach in an asset output is fine.
        {{Out(MAX_MONEY + 1, AppReserve(202))}, false, 0},
        {{Out(MAX_ASSET_AMOUNT, AppReserve(202))}, true, MAX_ASSET_AMOUNT},
        {{Out(MAX_ASSET_AMOUNT, AppReserve(202)), Out(1, AppReserve(204))}, true, -1},
        {{Out(-1, AppReserve(201))}, true, -1},
        {{Out(-1, AppReserve(201))}, false, 0},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++) {
        CMutableTransaction mtx;
        mtx.vout = cases[i].outs;
        const CTransaction tx(mtx);
        if (cases[i].sum >= 0) {
            EXPECT_EQ(tx.GetValueOut(cases[i].fAsset), cases[i].sum) << i;
        } else {
            try {
                tx.GetValueOut(cases[i].fAsset);
                ADD_FAILURE() << "no exception in case " << i;
            } catch (const std::runtime_error& e) {
                // The message tells which of the two bounds was broken, so a throw from the wrong
                // check fails here as well.
                EXPECT_EQ(e.what(), cases[i].fAsset ? assetError : coinError) << i;
            }
        }
    }
}

// --- sizes and priority ------------------------------------------------------------------------

TEST(Transaction, ModifiedSize)
{
    // Each input takes off 41 bytes plus its script size, counted up to 110. For scripts of 10 and
    // 20 bytes, 1000 becomes 1000 - 51 - 61 = 888. An offset is taken off only when the size is
    // strictly above it, so 42 becomes 1 but 41 stays 41 and the result never reaches 0 that way.
    const struct {
        std::vector<size_t> scriptSizes;
        unsigned int given;
        unsigned int expected;
    } cases[] = {
        {{300}, 200, 49},  // offset 41 + 110
        {{300}, 100, 100}, // not above the offset: unchanged
        {{0}, 100, 59},
        {{0}, 41, 41},
        {{0}, 42, 1},
        {{10, 20}, 1000, 1000 - 51 - 61},
        {{}, 77, 77},
    };
    for (const auto& c : cases) {
        CMutableTransaction mtx;
        for (size_t n : c.scriptSizes) {
            CTxIn in(HashOfByte(1), 0);
            // The bytes become the script as they are, with no push opcode in front, so its size
            // is exactly n.
            in.scriptSig = CScript(Bytes(n, OP_NOP));
            mtx.vin.push_back(in);
        }
        const CTransaction tx(mtx);
        EXPECT_EQ(tx.ModifiedSize(c.given), c.expected) << c.given;
    }

    // Size 0 takes the serialized size.
    CMutableTransaction mtx;
    mtx.vin.emplace_back(HashOfByte(1), 0, CScript(Bytes(5, OP_NOP)));
    const CTransaction tx(mtx);
    // The offset is 41 + 5 = 46. This transaction serializes to 56 bytes, which leaves 10 and
    // makes the priority below 1000 / 10 = 100.
    EXPECT_EQ(tx.ModifiedSize(0), tx.SerializedSize() - 46);
    EXPECT_DOUBLE_EQ(tx.PriorityFromInputs(1000.0, 0), 1000.0 / (tx.SerializedSize() - 46));
    EXPECT_DOUBLE_EQ(tx.PriorityFromInputs(900.0, 300), 900.0 / 254);
}

// --- text forms --------------------------------------------------------------------------------

TEST(Transaction, TextForms)
{
    const uint256 h = HashOfByte(0xab, 0x01);
    const std::string hashText = h.ToString();
    ASSERT_EQ(hashText.size(), 64u);
    EXPECT_EQ(hashText.substr(62), "ab");

    EXPECT_EQ(COutPoint(h, 7).ToString(), "COutPoint(" + hashText + ", 7)");
    EXPECT_EQ(COutPoint(h, 4294967295u).ToHashIndexString(), hashText + "-4294967295");

    const CScript longSig(Bytes(20, 0xcd));
    // An ordinary input shows only the first 24 hex digits of its script, and its sequence only
    // when it differs from 4294967295. A null outpoint switches to the coinbase form, which prints
    // the whole script.
    const struct {
        CTxIn in;
        std::string text;
    } inputs[] = {
        {CTxIn(COutPoint(h, 1), longSig), "CTxIn(COutPoint(" + hashText + ", 1), scriptSig=" + "cdcdcdcdcdcdcdcdcdcdcdcd" + ")"},
        {CTxIn(COutPoint(h, 1), CScript() << OP_1, 0xFFFFFFFE),
         "CTxIn(COutPoint(" + hashText + ", 1), scriptSig=51, nSequence=4294967294)"},
        {CTxIn(COutPoint(), longSig), "CTxIn(COutPoint(" + uint256().ToString() + ", 4294967295), coinbase " + ToHex(longSig) + ")"},
        {CTxIn(COutPoint(h, 0), CScript(), 0), "CTxIn(COutPoint(" + hashText + ", 0), scriptSig=, nSequence=0)"},
    };
    for (const auto& c : inputs) EXPECT_EQ(c.in.ToString(), c.text);

    CTxOut out(123456789, CScript(Bytes(20, 0x0f)), 42);
    out.vReserve = Bytes(20, 0xee);
    // Script and reserve are each cut to 30 hex digits, that is 15 of their 20 bytes. The value is
    // shown in units of 100000000 with eight decimals.
    EXPECT_EQ(out.ToString(), std::string("CTxOut(nValue=1.23456789, scriptPubKey=") + "0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f" +
                                  ", nUnlockedHeight=42, vReserve=" + std::string(30, 'e') + ")");
    EXPECT_EQ(CTxOut(100000000, CScript()).ToString(),
              "CTxOut(nValue=1.00000000, scriptPubKey=, nUnlockedHeight=0, vReserve=7665736b)");

    CMutableTransaction mtx = SampleTx(103);
    const CTransaction tx(mtx);
    const std::string expected = "CTransaction(hash=" + tx.GetHash().ToString().substr(0, 10) +
                                 ", ver=103, vin.size=1, vout.size=2, nLockTime=99)\n" + "    " + tx.vin[0].ToString() +
                                 "\n" + "    " + tx.vout[0].ToString() + "\n" + "    " + tx.vout[1].ToString() + "\n";
    EXPECT_EQ(tx.ToString(), expected);
    // Dropping the leading C and putting CMutable in front gives the mutable type's name. The rest
    // must match, including the id, which the mutable form has to compute.
    EXPECT_EQ(mtx.ToString(), "CMutable" + expected.substr(1));
}

