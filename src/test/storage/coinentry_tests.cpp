/*
 * Pins the serialised form of a coin entry byte by byte, then the rules around it: how outputs are
 * spent and trimmed, what an entry made from a transaction keeps, and how damaged input fails. The
 * format tests go through Bytes and Read as a round trip. EntryWith leaves its entries untrimmed,
 * so the tests can see trailing spent outputs disappear on the way. A changed byte expectation
 * here means a changed disk format.
 */
#include <storage/coinentry.h>

#include <key/pubkey.h>
#include <primitives/streams.h>
#include <util/clientversion.h>
#include <util/strencodings.h>

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

const std::string KEY_HASH(40, 'c');

// The script is 76 a9 14, the 20-byte hash and 88 ac, the standard pay-to-key-hash form, which the
// record shortens to a form byte and the hash.
CTxOut KeyHashOutput(CAmount value)
{
    const std::vector<unsigned char> script = DecodeHexString("76a914" + KEY_HASH + "88ac");
    return CTxOut(value, CScript(script.begin(), script.end()));
}

/** An entry of n outputs of which only those listed are unspent. */
CCoinsEntry EntryWith(size_t n, const std::set<size_t>& unspent, bool coinbase)
{
    CCoinsEntry e;
    e.fCoinbaseTx = coinbase;
    e.vout.resize(n);
    // Output i is worth i + 1 coins, so a value read back at the wrong position would not match.
    for (size_t i : unspent) e.vout[i] = KeyHashOutput(CAmount(i + 1) * 100000000);
    e.nTxHeight = 5;
    e.nTxVersion = 103;
    return e;
}

std::vector<unsigned char> Bytes(const CCoinsEntry& e)
{
    CDataStream s(SER_DISK, NODE_CLIENT_VERSION);
    s << e;
    return s.GetBytes();
}

CCoinsEntry Read(const std::vector<unsigned char>& b)
{
    CDataStream s(b, SER_DISK, NODE_CLIENT_VERSION);
    CCoinsEntry e;
    s >> e;
    // Leftover bytes would mean that reader and writer disagree on the record's length.
    EXPECT_TRUE(s.empty());
    return e;
}

} // namespace

// The header code adds 1 for coinbase, 2 for output 0, 4 for output 1 and 8 for each nonzero mask
// byte. Mask bits start at output 2. With outputs 0 and 1 both spent, some mask byte must be
// nonzero, so that count is stored less one. Outputs 0, 2 and 20 give 2 + 2 * 8 = 0x12 and mask 01
// 00 04, since 20 - 2 = 18 is bit 2 of the third byte.
TEST(CoinEntryTest, HeaderCodesAndMasks)
{
    struct Case {
        const char* name;
        size_t outputs;
        std::set<size_t> unspent;
        std::string header;     // header code and mask bytes of the plain entry
        std::string coinbaseHeader;
        size_t readsBack;       // outputs after reading and trimming
    };
    const std::vector<Case> cases = {
        {"only output 0", 1, {0}, "02", "03", 1},
        {"only output 0 of three", 3, {0}, "02", "03", 1},
        {"only output 1", 2, {1}, "04", "05", 2},
        {"outputs 0 and 1", 2, {0, 1}, "06", "07", 2},
        {"13 outputs, only 12", 13, {12}, "00" "0004", "01" "0004", 13},
        {"11 outputs, only 10", 11, {10}, "00" "0001", "01" "0001", 11},
        {"0 and 2 to 9", 10, {0, 2, 3, 4, 5, 6, 7, 8, 9}, "0a" "ff", "0b" "ff", 10},
        {"0, 2 and 20", 21, {0, 2, 20}, "12" "010004", "13" "010004", 21},
        {"only 2", 3, {2}, "00" "01", "01" "01", 3},
        {"1 and 9", 10, {1, 9}, "0c" "80", "0d" "80", 10},
    };
    for (const Case& c : cases) {
        for (bool coinbase : {false, true}) {
            const CCoinsEntry e = EntryWith(c.outputs, c.unspent, coinbase);
            const std::string hex = ToHex(Bytes(e), false);
            // Version 103 is one VarInt byte.
            EXPECT_EQ(hex.substr(0, 2), "67") << c.name;
            EXPECT_EQ(hex.substr(2, (coinbase ? c.coinbaseHeader : c.header).size()), coinbase ? c.coinbaseHeader : c.header)
                << c.name << " coinbase " << coinbase;
            EXPECT_EQ(hex.substr(hex.size() - 2), "05") << c.name;

            const CCoinsEntry back = Read(Bytes(e));
            // Trailing spent outputs are not recorded: three outputs with only the first unspent
            // come back as one.
            ASSERT_EQ(back.vout.size(), c.readsBack) << c.name;
            for (size_t i = 0; i < back.vout.size(); i++) {
                EXPECT_EQ(back.IsAvailable(i), c.unspent.count(i) == 1) << c.name << " " << i;
                if (c.unspent.count(i)) {
                    EXPECT_EQ(back.vout[i], e.vout[i]) << c.name << " " << i;
                } else {
                    EXPECT_EQ(back.vout[i], CTxOut()) << c.name << " " << i;
                }
            }
            EXPECT_EQ(back.fCoinbaseTx, coinbase);
            EXPECT_EQ(back.nTxHeight, 5);
            EXPECT_EQ(back.nTxVersion, 103);
        }
    }
}

// The amount 200000000 has 8 trailing zeros and the digit 2, so its code is 1 + (2 - 1) * 10 + 8 =
// 19, or 0x13. The entry height is the VarInt b0 a0 2d: 48, then (48 + 1) * 128 + 32 = 6304, then
// (6304 + 1) * 128 + 45 = 807085.
TEST(CoinEntryTest, WholeRecordBytes)
{
    CCoinsEntry e = EntryWith(2, {1}, true);
    e.nTxHeight = 807085;
    e.vout[1].nUnlockedHeight = 300;
    e.vout[1].vReserve.clear();
    // Version, code 5, the output (2 coins: code 19, key hash form, height 300, empty reserve), height.
    EXPECT_EQ(ToHex(Bytes(e), false), "67" "05" "13" "00" + KEY_HASH + "2c01000000000000" "00" "b0a02d");
}

TEST(CoinEntryTest, ReadingGivesBack18AvailabilityBitsThenTrims)
{
    // 13 outputs, only 12: the two mask bytes give 2 + 16 places, trimmed to 13.
    CCoinsEntry e = EntryWith(13, {12}, false);
    std::vector<unsigned char> b = Bytes(e);
    const CCoinsEntry back = Read(b);
    EXPECT_EQ(back.vout.size(), 13u);
    for (size_t i = 0; i < 12; i++) EXPECT_TRUE(back.vout[i].IsNull()) << i;
    EXPECT_TRUE(back.IsAvailable(12));
}

TEST(CoinEntryTest, OldVersionOutputsKeepTheirForkFields)
{
    // The extreme versions check that a negative and the largest 32-bit value survive the VarInt.
    // Only versions above 100 get an unlock height here, but the outputs must come back whole for
    // every version.
    for (int32_t version : {1, 2, 100, 101, 102, 103, -1, 0x7fffffff}) {
        CMutableTransaction mtx;
        mtx.nVersion = version;
        mtx.vin.resize(1);
        // A real prevout keeps the transaction from counting as coinbase.
        mtx.vin[0].prevout = COutPoint(uint256S("01"), 0);
        mtx.vout = {KeyHashOutput(1), KeyHashOutput(2)};
        mtx.vout[1].nUnlockedHeight = version > 100 ? 123456 : 0;
        const CTransaction tx(mtx);
        const CCoinsEntry e(tx, 42);
        EXPECT_FALSE(e.fCoinbaseTx);
        const CCoinsEntry back = Read(Bytes(e));
        EXPECT_EQ(back.nTxVersion, version);
        ASSERT_EQ(back.vout.size(), 2u);
        EXPECT_EQ(back.vout[0].nUnlockedHeight, 0);
        EXPECT_EQ(back.vout[0].vReserve, DefaultTxOutReserve());
        EXPECT_EQ(back.vout[1], tx.vout[1]);
        EXPECT_EQ(back, e);
    }
}

TEST(CoinEntryTest, FromTransactionDropsUnspendable)
{
    CMutableTransaction mtx;
    mtx.vin.resize(1); // a null prevout: coinbase
    CTxOut data(0, CScript() << OP_RETURN << std::vector<unsigned char>{1, 2});
    CTxOut lateReturn(5, CScript() << OP_DUP << OP_RETURN);
    mtx.vout = {KeyHashOutput(1), data, lateReturn, data};
    const CCoinsEntry e(CTransaction(mtx), 7);
    EXPECT_TRUE(e.fCoinbaseTx);
    // The middle one becomes null, the last one is trimmed away; a later OP_RETURN stays.
    ASSERT_EQ(e.vout.size(), 3u);
    EXPECT_TRUE(e.IsAvailable(0));
    EXPECT_FALSE(e.IsAvailable(1));
    EXPECT_TRUE(e.IsAvailable(2));

    mtx.vout = {data};
    const CCoinsEntry empty(CTransaction(mtx), 7);
    EXPECT_TRUE(empty.vout.empty());
    // Dropping the only output must also release the vector's memory, not just clear it.
    EXPECT_EQ(empty.vout.capacity(), 0u);
    EXPECT_TRUE(empty.IsFullySpent());
}

TEST(CoinEntryTest, SpendOutput)
{
    CCoinsEntry e = EntryWith(4, {0, 1, 2, 3}, false);
    // A position past the end and a second spend of the same output both return false and change
    // nothing.
    EXPECT_FALSE(e.SpendOutput(4));
    EXPECT_EQ(e.vout.size(), 4u);
    EXPECT_TRUE(e.SpendOutput(2));
    EXPECT_EQ(e.vout.size(), 4u);
    EXPECT_FALSE(e.SpendOutput(2));
    EXPECT_EQ(e.vout[2], CTxOut());
    // Trimming runs back over output 2, spent earlier, so four places become two.
    EXPECT_TRUE(e.SpendOutput(3));
    EXPECT_EQ(e.vout.size(), 2u);
    EXPECT_FALSE(e.IsFullySpent());
    // Spending output 0 leaves a null place in front of output 1; the next spend empties the
    // vector and frees it.
    EXPECT_TRUE(e.SpendOutput(0));
    EXPECT_TRUE(e.SpendOutput(1));
    EXPECT_TRUE(e.vout.empty());
    EXPECT_EQ(e.vout.capacity(), 0u);
    EXPECT_TRUE(e.IsFullySpent());

    e.Reset();
    EXPECT_EQ(e.nTxVersion, 0);
    EXPECT_EQ(e.nTxHeight, 0);

    // An entry changed from outside may be left untrimmed: the answer must not lean on the trim.
    const CTxOut unspent(5, CScript() << OP_TRUE);
    e.vout = {unspent, CTxOut()};
    EXPECT_FALSE(e.IsFullySpent());
    e.vout = {CTxOut(), CTxOut()};
    EXPECT_TRUE(e.IsFullySpent());
}

TEST(CoinEntryTest, CountMaskBytes)
{
    struct Case {
        size_t outputs;
        std::set<size_t> unspent;
        unsigned int bytes, nonzero;
    };
    // Bytes are counted up to the last nonzero mask byte. Output 26 is mask bit 24, so {2, 26}
    // needs 4 bytes, 2 of them nonzero, while 27 places with only output 0 unspent need none.
    for (const Case& c : std::vector<Case>{{2, {0, 1}, 0, 0}, {10, {9}, 1, 1}, {11, {10}, 2, 1}, {27, {2, 26}, 4, 2}, {27, {0}, 0, 0}}) {
        const CCoinsEntry e = EntryWith(c.outputs, c.unspent, false);
        unsigned int bytes = 1, nonzero = 1; // added to, not set
        e.CountMaskBytes(bytes, nonzero);
        EXPECT_EQ(bytes, 1 + c.bytes) << c.outputs;
        EXPECT_EQ(nonzero, 1 + c.nonzero) << c.outputs;
    }
}

TEST(CoinEntryTest, BadRecordsFailTheRead)
{
    // Decompressing a full public key needs the verification context, so the handle has to live
    // through the reads.
    const CVerifyContextHandle keyContext;
    const std::vector<unsigned char> good = Bytes(EntryWith(1, {0}, false));
    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
        std::string error;
    };
    std::vector<unsigned char> cut = good;
    cut.resize(good.size() - 3); // inside the reserve
    // Only the key is bad: script form 04 with x coordinate 5, for which the curve has no point.
    // The fields after it are complete, so the read cannot fail for lack of data.
    std::vector<unsigned char> offCurve = DecodeHexString("67" "02" "14" "04" + std::string(63, '0') + "5" "0000000000000000" "00" "05");
    const std::vector<Case> cases = {
        {"ends inside the reserve", cut, "CDataStream::read(): end of data"},
        {"undecodable key", offCurve, "CCompressedScript::Unserialize(): undecodable special script"},
        {"no height", std::vector<unsigned char>(good.begin(), good.end() - 1), "CDataStream::read(): end of data"},
    };
    for (const Case& c : cases) {
        CDataStream s(c.bytes, SER_DISK, NODE_CLIENT_VERSION);
        CCoinsEntry e;
        try {
            s >> e;
            ADD_FAILURE() << c.name;
        } catch (const std::ios_base::failure& ex) {
            EXPECT_EQ(std::string(ex.what()), c.error) << c.name;
        }
    }
}

TEST(CoinEntryDeathTest, WritingASpentEntryIsAnInternalError)
{
    const CCoinsEntry spent = EntryWith(3, {}, false);
    // With outputs 0 and 1 spent and no nonzero mask byte, the count stored less one would be -1,
    // so the writer asserts.
    EXPECT_DEATH(Bytes(spent), "fFirst \\|\\| fSecond \\|\\| nMaskCode");
}

TEST(CoinEntryTest, MemoryUsage)
{
    EXPECT_EQ(CCoinsEntry().GetMemoryUsage(), 0u);
    CCoinsEntry e = EntryWith(2, {0, 1}, false);
    // Spare capacity goes first, so that the base figure covers just the two outputs.
    e.vout.shrink_to_fit();
    const size_t base = e.GetMemoryUsage();
    EXPECT_GE(base, 2 * sizeof(CTxOut));
    EXPECT_EQ(base % 16, 0u);
    // A script past its inline buffer adds its heap block; the 25-byte ones add nothing.
    e.vout[1].scriptPubKey = CScript(std::vector<unsigned char>(100, 0x51));
    EXPECT_GE(e.GetMemoryUsage(), base + 100);
}
