/*
 * Exercises the relay policy: which transactions count as standard, what an output must be worth,
 * which inputs may be spent and when a transaction can be replaced. Most tests are tables that
 * start from StandardTx, change one thing and compare the verdict, and on refusal the reason, with
 * the row. The policy reads its limits from globals, so the PolicyTest fixture puts them back
 * around the tests; parsed command line options are separate state that the option tests clear
 * themselves. MapView and FakePool supply the spent outputs and the pool ancestry that the policy
 * asks for.
 */
#include <policy/policy.h>
#include <policy/rbf.h>

#include <key/key.h>
#include <script/standard.h>
#include <test/fixtures/key_fixture.h>
#include <test/fixtures/policy_fixture.h>
#include <util/args.h>

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Puts the policy globals back to their defaults both before and after a test, so neither an
// earlier test nor this one can influence another through them.
class PolicyTest : public EllipticCurveTest
{
protected:
    void SetUp() override { Restore(); }
    void TearDown() override { Restore(); }
    // Does not cover g_nBytesPerSigOp or the parsed command line. A test that changes those has to
    // put them back itself, as BytesPerSigOpOption does.
    static void Restore()
    {
        fBareMultisigPermitted = DEFAULT_PERMIT_BAREMULTISIG;
        fDataCarrierAllowed = DEFAULT_ACCEPT_DATACARRIER;
        nDataCarrierMaxBytes = DEFAULT_DATACARRIER_SIZE;
        g_minRelayFeeRate = CFeePerKb(DEFAULT_MIN_RELAY_TX_FEE);
        g_assetPayloadRecogniser.Reset();
    }
};

// The same seed gives the same key and therefore the same script, so results do not vary between
// runs.
CScript PayToKeyHash(unsigned char seed) { return BuildScriptForDestination(FixedKey(seed).DerivePubKey().GetID()); }

// Takes its keys from seeds 10, 11 and so on. It does not check m against n, which lets the tests
// ask for impossible forms such as 2-of-1 and 0-of-1.
CScript Multisig(int m, int n)
{
    std::vector<CPubKey> keys;
    for (int i = 0; i < n; i++) keys.push_back(FixedKey(static_cast<unsigned char>(10 + i)).DerivePubKey());
    return BuildScriptForMultisig(m, keys);
}

/** OP_RETURN and pushes, size bytes in all. */
CScript DataCarrier(size_t size)
{
    CScript script;
    script << OP_RETURN;
    // One push of size-3 bytes with OP_PUSHDATA1 keeps the arithmetic simple above 77 bytes.
    const size_t body = size - 3;
    script.push_back(OP_PUSHDATA1);
    // The length is a single byte, so size has to lie between 3 and 258. For size 83 the body is
    // 80 bytes: opcode, push opcode and length byte make up the other 3.
    script.push_back(static_cast<unsigned char>(body));
    script.insert(script.end(), body, 0x42);
    return script;
}

/** A push-only signature script of exactly size bytes (size >= 4). */
CScript PushOnlyOfSize(size_t size)
{
    CScript script;
    const size_t body = size - 3;
    script.push_back(OP_PUSHDATA2);
    // OP_PUSHDATA2 takes its length low byte first. For size 1650 the body is 1647, or 0x066f,
    // written as 6f 06.
    script.push_back(static_cast<unsigned char>(body & 0xff));
    script.push_back(static_cast<unsigned char>(body >> 8));
    script.insert(script.end(), body, 0x01);
    return script;
}

// The baseline that the tables alter: one input with pushes the size of a signature and a
// compressed key, and one key hash output well above dust. The row "plain" proves that it is
// standard as it stands, so a refusal in another row comes from that row's change.
CMutableTransaction StandardTx()
{
    CMutableTransaction tx;
    tx.vin.emplace_back(uint256::FromBytes(Bytes(32, 1)).value(), 0, CScript() << Bytes(71, 0x30) << Bytes(33, 0x02));
    tx.vout.emplace_back(100000, PayToKeyHash(1));
    return tx;
}

/** Grows the first output's reserve until the whole transaction serializes to size bytes. */
void SetSerializedSize(CMutableTransaction& tx, size_t size)
{
    // One resize may miss the target if the encoding of the reserve's length grows along with the
    // reserve, so the size is measured again and corrected in a few passes.
    for (int i = 0; i < 4; i++) {
        const size_t now = CTransaction(tx).SerializedSize();
        if (now == size) return;
        // When now is larger than size, the unsigned subtraction wraps, but adding it to the
        // current length wraps back, so the reserve shrinks by the excess.
        tx.vout[0].vReserve.resize(tx.vout[0].vReserve.size() + size - now);
    }
    // A fatal assertion leaves only this helper: the test records the failure and carries on with
    // the transaction.
    ASSERT_EQ(CTransaction(tx).SerializedSize(), size);
}

// Pins both the limits, by rows on either side of them, and the order of the checks, by rows with
// two defects where the reason tells which check came first.
TEST_F(PolicyTest, StandardnessReasons)
{
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas in the table cannot capture anything; they work
        // on the transaction alone.
        void (*change)(CMutableTransaction&);
        const char* reason; // empty: standard
    } cases[] = {
        {"plain", [](CMutableTransaction&) {}, ""},
        {"version 0", [](CMutableTransaction& tx) { tx.nVersion = 0; }, "version"},
        {"version 1", [](CMutableTransaction& tx) { tx.nVersion = 1; }, ""},
        {"version 2", [](CMutableTransaction& tx) { tx.nVersion = 2; }, ""},
        {"version 103", [](CMutableTransaction& tx) { tx.nVersion = 103; }, ""},
        {"version 104", [](CMutableTransaction& tx) { tx.nVersion = 104; }, "version"},
        {"version -1", [](CMutableTransaction& tx) { tx.nVersion = -1; }, "version"},
        {"99999 bytes", [](CMutableTransaction& tx) { SetSerializedSize(tx, 99999); }, ""},
        {"100000 bytes", [](CMutableTransaction& tx) { SetSerializedSize(tx, 100000); }, "tx-size"},
        {"version before size",
         [](CMutableTransaction& tx) {
             // Too large and of a bad version at once: the version must be the reason reported.
             SetSerializedSize(tx, 100000);
             tx.nVersion = 104;
         },
         "version"},
        {"scriptSig 1650", [](CMutableTransaction& tx) { tx.vin[0].scriptSig = PushOnlyOfSize(1650); }, ""},
        {"scriptSig 1651", [](CMutableTransaction& tx) { tx.vin[0].scriptSig = PushOnlyOfSize(1651); }, "scriptsig-size"},
        {"scriptSig OP_DUP", [](CMutableTransaction& tx) { tx.vin[0].scriptSig << OP_DUP; }, "scriptsig-not-pushonly"},
        {"second input not push-only",
         [](CMutableTransaction& tx) {
             // The first input stays push-only, so this row fails unless the check goes on to
             // later inputs.
             tx.vin.push_back(tx.vin[0]);
             tx.vin[1].scriptSig = CScript() << OP_1 << OP_ADD;
         },
         "scriptsig-not-pushonly"},
        {"3-of-3", [](CMutableTransaction& tx) { tx.vout.emplace_back(10000, Multisig(3, 3)); }, ""},
        {"1-of-4", [](CMutableTransaction& tx) { tx.vout.emplace_back(10000, Multisig(1, 4)); }, "scriptpubkey"},
        {"2-of-1", [](CMutableTransaction& tx) { tx.vout.emplace_back(10000, Multisig(2, 1)); }, "scriptpubkey"},
        {"0-of-1", [](CMutableTransaction& tx) { tx.vout.emplace_back(10000, Multisig(0, 1)); }, "scriptpubkey"},
        {"nonstandard script", [](CMutableTransaction& tx) { tx.vout.emplace_back(10000, CScript() << OP_TRUE); }, "scriptpubkey"},
        {"data carrier 83", [](CMutableTransaction& tx) { tx.vout.emplace_back(0, DataCarrier(83)); }, ""},
        {"data carrier 84", [](CMutableTransaction& tx) { tx.vout.emplace_back(0, DataCarrier(84)); }, "scriptpubkey"},
        {"bare OP_RETURN", [](CMutableTransaction& tx) { tx.vout.emplace_back(0, CScript() << OP_RETURN); }, ""},
        {"two data carriers",
         [](CMutableTransaction& tx) {
             // Either carrier would pass alone; it is their number that is refused.
             tx.vout.emplace_back(0, DataCarrier(10));
             tx.vout.emplace_back(0, CScript() << OP_RETURN);
         },
         "multi-op-return"},
        {"output checked before carrier count",
         [](CMutableTransaction& tx) {
             tx.vout.emplace_back(0, DataCarrier(10));
             tx.vout.emplace_back(0, DataCarrier(10));
             // An output of value 1 is dust and comes after two carriers. The answer "dust" shows
             // that the outputs are all examined before the carriers are counted.
             tx.vout.emplace_back(1, PayToKeyHash(2));
         },
         "dust"},
        {"dust 5459", [](CMutableTransaction& tx) { tx.vout[0].nValue = 5459; }, "dust"},
        {"dust 5460", [](CMutableTransaction& tx) { tx.vout[0].nValue = 5460; }, ""},
        {"fork fields do not count for dust",
         [](CMutableTransaction& tx) {
             // Exactly the smallest value that passes for a plain key hash output. If the unlock
             // height or the 300 reserve bytes counted towards the size, the threshold would rise
             // above 5460 and the row would fail.
             tx.vout[0].nValue = 5460;
             tx.vout[0].nUnlockedHeight = 123456;
             tx.vout[0].vReserve.assign(300, 0);
         },
         ""},
        {"no outputs", [](CMutableTransaction& tx) { tx.vout.clear(); }, ""},
    };
    for (const Case& c : cases) {
        CMutableTransaction tx = StandardTx();
        c.change(tx);
        // The reason is compared only after a refusal, so the table makes no promise about its
        // content on success.
        std::string reason = "unchanged";
        const bool ok = IsStandardTransaction(CTransaction(tx), reason);
        EXPECT_EQ(ok, std::string(c.reason).empty()) << c.name;
        if (!ok) {
            EXPECT_EQ(reason, c.reason) << c.name;
        }
    }
}

// Follows an option from the command line through ApplyStandardnessOptions into the globals and on
// to the verdict of IsStandardTransaction.
TEST_F(PolicyTest, SettingsFromOptions)
{
    struct Case {
        std::vector<const char*> args;
        // The data carrier limit counts the whole script, opcode included: DataCarrier(10) is
        // refused at a limit of 9 and passes at 10. Switching carriers off gives the same reason
        // as exceeding the limit.
        CScript extraOutput;
        const char* reason;
    } cases[] = {
        {{}, Multisig(1, 1), ""},
        {{"-permitbaremultisig=0"}, Multisig(1, 1), "bare-multisig"},
        {{"-nopermitbaremultisig"}, Multisig(2, 3), "bare-multisig"},
        {{"-permitbaremultisig=0"}, PayToKeyHash(3), ""},
        {{"-datacarrier=0"}, DataCarrier(10), "scriptpubkey"},
        {{"-datacarriersize=9"}, DataCarrier(10), "scriptpubkey"},
        {{"-datacarriersize=10"}, DataCarrier(10), ""},
        {{"-datacarriersize=200"}, DataCarrier(120), ""},
        // A negative size must not wrap round into an unlimited one.
        {{"-datacarriersize=-1"}, CScript() << OP_RETURN, "scriptpubkey"},
    };
    for (const Case& c : cases) {
        // The first entry stands where a program name goes; the options follow it.
        std::vector<const char*> argv{"veskd"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        ParseCommandLineOptions(static_cast<int>(argv.size()), argv.data());
        // Must come after parsing and before the check, since the check looks at the globals and
        // not at the options.
        ApplyStandardnessOptions();
        CMutableTransaction tx = StandardTx();
        // A spendable output gets 10000, above the 5460 dust limit of a key hash output, so that
        // only the option under test can cause a refusal.
        tx.vout.emplace_back(c.extraOutput.IsUnspendable() ? 0 : 10000, c.extraOutput);
        std::string reason;
        const bool ok = IsStandardTransaction(CTransaction(tx), reason);
        EXPECT_EQ(ok, std::string(c.reason).empty()) << (c.args.empty() ? "" : c.args[0]);
        if (!ok) {
            EXPECT_EQ(reason, c.reason);
        }
    }
    // Parsing a bare command line drops the last row's options, which would otherwise reach the
    // next test that applies them. The globals themselves are reset by TearDown.
    const char* none[] = {"veskd"};
    ParseCommandLineOptions(1, none);
}

TEST_F(PolicyTest, BytesPerSigOpOption)
{
    const struct {
        // Null means no option is given, which must yield the default. A negative value ends as 0
        // instead of wrapping to a huge unsigned number.
        const char* arg;
        unsigned int value;
    } cases[] = {{nullptr, DEFAULT_BYTES_PER_SIGOP}, {"-bytespersigop=50", 50}, {"-bytespersigop=-3", 0}};
    for (const auto& c : cases) {
        std::vector<const char*> argv{"veskd"};
        if (c.arg) argv.push_back(c.arg);
        ParseCommandLineOptions(static_cast<int>(argv.size()), argv.data());
        ApplyStandardnessOptions();
        EXPECT_EQ(g_nBytesPerSigOp, c.value) << (c.arg ? c.arg : "default");
    }
    const char* none[] = {"veskd"};
    ParseCommandLineOptions(1, none);
    // Applying the now empty options brings g_nBytesPerSigOp back to its default, which Restore
    // leaves alone.
    ApplyStandardnessOptions();
}

// The expected values fit three times the fee for the output's size plus 148 bytes. A key hash
// output takes 8 bytes of value, 1 of length and 25 of script, so 34 + 148 = 182 bytes; at 10000
// per 1000 bytes the fee is 1820, and three times that is 5460. An unspendable data carrier has no
// threshold.
TEST_F(PolicyTest, DustThreshold)
{
    struct Case {
        const char* name;
        CScript script;
        CAmount rate;
        CAmount threshold;
    } cases[] = {
        {"pay to key hash", PayToKeyHash(1), 10000, 5460},
        {"pay to key hash, low fee", PayToKeyHash(1), 1000, 546},
        {"pay to script hash", BuildScriptForDestination(CScriptID(CScript() << OP_1)), 10000, 5400},
        {"pay to public key", BuildScriptForPubKey(FixedKey(1).DerivePubKey()), 10000, 5760},
        {"data carrier", DataCarrier(40), 10000, 0},
        {"zero rate", PayToKeyHash(1), 0, 0},
        // 182 bytes at 1 zell per kB round to nothing; a positive rate still costs the rate.
        {"tiny rate", PayToKeyHash(1), 1, 3},
    };
    for (const Case& c : cases) {
        CTxOut out(0, c.script);
        EXPECT_EQ(GetDustThreshold(out, CFeePerKb(c.rate)), c.threshold) << c.name;
        // The overload without a rate has to give the same answer from the global relay fee;
        // TearDown restores that fee.
        g_minRelayFeeRate = CFeePerKb(c.rate);
        EXPECT_EQ(GetDustThreshold(out), c.threshold) << c.name;
    }
}

// The payload header: flag, version, application id, command, then the body.
Bytes AssetReserve(uint32_t command, size_t size = 60)
{
    // The filler 0x5a stays in the application id at offsets 6 to 37 and in the body. Size must be
    // at least 42, because the header is written without a bounds check: 4 bytes of flag, 2 of
    // version, 32 of id and 4 of command.
    Bytes r(size, 0x5a);
    r[0] = 'v';
    r[1] = 'e';
    r[2] = 's';
    r[3] = 'k';
    r[4] = 1;
    r[5] = 0;
    // The command is stored low byte first at offsets 38 to 41, so 202 becomes ca 00 00 00.
    for (int i = 0; i < 4; i++) r[38 + i] = static_cast<unsigned char>(command >> (8 * i));
    return r;
}

// Stands in for the codec: accepts only reserves whose body starts with a marker that the
// garbage below does not have.
bool TestCodecAccepts(const Bytes& reserve) { return reserve.size() > 43 && reserve[42] == 0xC0 && reserve[43] == 0xDE; }
// Leaves the decision to the checks made before the codec is asked, so a refusal with this one set
// must come from them.
bool AcceptsEverything(const Bytes&) { return true; }

// Writes the marker into the first two body bytes, so the reserve must hold at least 44 bytes.
Bytes Decodable(Bytes r)
{
    r[42] = 0xC0;
    r[43] = 0xDE;
    return r;
}

TEST_F(PolicyTest, AssetOutputsAreExemptFromDustOnlyWhenTheCodecAcceptsThem)
{
    // Adds an output of value 0, which is dust unless it is exempt. An empty result therefore
    // means that the exemption applied, and "dust" that it did not.
    auto dustReason = [](const Bytes& reserve) {
        CMutableTransaction tx = StandardTx();
        tx.vout.emplace_back(0, PayToKeyHash(2));
        tx.vout.back().vReserve = reserve;
        std::string reason;
        return IsStandardTransaction(CTransaction(tx), reason) ? std::string() : reason;
    };

    // No codec registered: bytes with a command number at offset 38 get nothing.
    EXPECT_FALSE(IsDustExemptAssetOutput(CTxOut(0, PayToKeyHash(2))));
    // Without a codec even a reserve that TestCodecAccepts would take earns no exemption.
    EXPECT_EQ(dustReason(AssetReserve(202)), "dust");
    EXPECT_EQ(dustReason(Decodable(AssetReserve(202))), "dust");

    g_assetPayloadRecogniser.Set(&TestCodecAccepts);
    Bytes vpos = Decodable(AssetReserve(202));
    // The mark sits at offset 4, over the version and the start of the application id. Codec
    // marker and command 202 are left intact, so only the "vpos" mark can explain the refusal.
    vpos[4] = 'v';
    vpos[5] = 'p';
    vpos[6] = 'o';
    vpos[7] = 's';
    // Commands 200, 202 and 206 are exempt while the neighbours 199 and 207 are not, even if the
    // codec accepts them. 202 shifted up by one byte is 51712, so that row fails if only a single
    // byte of the command is compared.
    struct Case {
        const char* name;
        Bytes reserve;
        const char* reason;
    } cases[] = {
        {"decodable transfer", Decodable(AssetReserve(202)), ""},
        {"decodable issue", Decodable(AssetReserve(200)), ""},
        {"decodable get candy", Decodable(AssetReserve(206)), ""},
        {"garbage with transfer command", AssetReserve(202), "dust"},
        {"command 199", Decodable(AssetReserve(199)), "dust"},
        {"command 207", Decodable(AssetReserve(207)), "dust"},
        {"command in the high bytes", Decodable(AssetReserve(202u << 8)), "dust"},
        {"vpos", vpos, "dust"},
        {"default reserve", Bytes{'v', 'e', 's', 'k'}, "dust"},
    };
    for (const Case& c : cases) EXPECT_EQ(dustReason(c.reserve), c.reason) << c.name;

    // Even a codec that accepts anything only sees reserves of a whole header.
    g_assetPayloadRecogniser.Set(&AcceptsEverything);
    // 42 bytes are a complete header with an empty body, the shortest reserve that can be exempt.
    EXPECT_EQ(dustReason(AssetReserve(202, 42)), "");
    Bytes cut = AssetReserve(202, 60);
    // At 41 bytes the last command byte is gone. The codec would still say yes, so the length must
    // be checked first.
    cut.resize(41);
    EXPECT_EQ(dustReason(cut), "dust");

    g_assetPayloadRecogniser.Reset();
    EXPECT_EQ(dustReason(Decodable(AssetReserve(202))), "dust");
}

/** The spent outputs by outpoint, with the one lookup that the policy uses. */
struct MapView {
    std::map<COutPoint, CTxOut> outputs;
    // An unknown outpoint makes at() throw, so a test with an empty view passes only if no lookup
    // is made. The reference points into the map and is valid as long as the entry exists.
    const CTxOut& GetPrevOutput(const CTxIn& in) const { return outputs.at(in.prevout); }
};

TEST_F(PolicyTest, InputsStandard)
{
    // A redeem script that is only counted, never satisfied: n OP_CHECKSIG are n sigops, and the
    // table puts the limit between 15 and 16.
    auto redeemOf = [](int nCheckSig) {
        CScript s;
        for (int i = 0; i < nCheckSig; i++) s << OP_CHECKSIG;
        return s;
    };
    // One byte above the 520 that a script element may hold, so evaluating the push fails. The
    // push is written by hand with its length 0x0209 as 09 02.
    Bytes big(521, 1);
    CScript pushTooBig;
    pushTooBig.push_back(OP_PUSHDATA2);
    pushTooBig.push_back(521 & 0xff);
    pushTooBig.push_back(521 >> 8);
    pushTooBig.insert(pushTooBig.end(), big.begin(), big.end());

    const CScript r15 = redeemOf(15), r16 = redeemOf(16);
    const CScript p2sh15 = BuildScriptForDestination(CScriptID(r15));
    const CScript p2sh16 = BuildScriptForDestination(CScriptID(r16));
    // Signatures and keys in these rows are filler bytes, yet some rows are standard: the check
    // looks at script types and sigop counts and verifies no signature. A spent 1-of-4 multisig
    // passes although StandardnessReasons refuses the same script as a new output.
    struct Case {
        const char* name;
        CScript spent;
        CScript scriptSig;
        bool standard;
    } cases[] = {
        {"pay to key hash", PayToKeyHash(1), CScript() << Bytes(72, 1) << Bytes(33, 2), true},
        {"15 sigops redeem", p2sh15, CScript() << OP_0 << Bytes(r15.begin(), r15.end()), true},
        {"16 sigops redeem", p2sh16, CScript() << OP_0 << Bytes(r16.begin(), r16.end()), false},
        // The sigop count is taken from the top item only, not by running it.
        {"16 sigops below the top", p2sh15, CScript() << Bytes(r16.begin(), r16.end()) << Bytes(r15.begin(), r15.end()), true},
        {"empty scriptSig", p2sh15, CScript(), false},
        {"scriptSig fails to evaluate", p2sh15, pushTooBig, false},
        {"nonstandard spent script", CScript() << OP_TRUE, CScript(), false},
        {"spent multisig 1-of-4", Multisig(1, 4), CScript() << OP_0 << Bytes(72, 1), true},
    };
    for (const Case& c : cases) {
        CMutableTransaction tx = StandardTx();
        tx.vin[0].scriptSig = c.scriptSig;
        MapView view;
        view.outputs[tx.vin[0].prevout] = CTxOut(1000, c.spent);
        EXPECT_EQ(AreInputsStandard(CTransaction(tx), view), c.standard) << c.name;
    }

    // A spend is only as standard as its worst input.
    CMutableTransaction two = StandardTx();
    // Needs an outpoint of its own, or both inputs would share one entry in the view. The good
    // input comes first, so stopping after it would give the wrong answer.
    two.vin.push_back(CTxIn(uint256::FromBytes(Bytes(32, 2)).value(), 1));
    MapView view;
    view.outputs[two.vin[0].prevout] = CTxOut(1000, PayToKeyHash(1));
    view.outputs[two.vin[1].prevout] = CTxOut(1000, CScript() << OP_TRUE);
    EXPECT_FALSE(AreInputsStandard(CTransaction(two), view));

    // Coinbase and input-less transactions spend nothing: the view is never asked.
    CMutableTransaction coinbase;
    // A single input with a null outpoint is what makes this a coinbase. Its script is not
    // push-only, which must not matter here.
    coinbase.vin.emplace_back(COutPoint(), CScript() << OP_TRUE << OP_DUP);
    EXPECT_TRUE(AreInputsStandard(CTransaction(coinbase), MapView()));
    EXPECT_TRUE(AreInputsStandard(CTransaction(CMutableTransaction()), MapView()));
}

/** A pool of transactions with parent links, as the replaceability test sees it. */
class FakePool : public CRBFPoolView
{
public:
    // Adding to a std::map does not move existing entries, so the references from Add and the
    // pointers handed out as ancestors stay valid while the pool grows.
    std::map<uint256, CTransaction> txs;
    std::map<uint256, std::vector<uint256>> parents;

    // Parents are given by hash and must be in the pool by the time ancestors are collected.
    // Adding the same transaction again keeps the stored copy but replaces its parent list.
    const CTransaction& Add(const CMutableTransaction& mtx, std::vector<uint256> parentIds = {})
    {
        CTransaction tx(mtx);
        parents[tx.GetHash()] = std::move(parentIds);
        return txs.emplace(tx.GetHash(), tx).first->second;
    }
    bool HasTransaction(const uint256& hash) const override { return txs.count(hash) > 0; }
    void CollectAncestorTransactions(const uint256& hash, std::vector<const CTransaction*>& out) const override
    {
        // Goes depth first, each parent before its own ancestors. An ancestor reached by two paths
        // is listed twice, and an unknown hash makes at() throw; the links must not form a cycle,
        // or the recursion would not end.
        for (const uint256& parent : parents.at(hash)) {
            out.push_back(&txs.at(parent));
            CollectAncestorTransactions(parent, out);
        }
    }
};

// The tag goes into the outpoint and the output, so transactions with different tags have
// different hashes and can share a pool. Inputs within one transaction repeat the same outpoint
// and differ only in sequence.
CMutableTransaction TxWithSequences(std::vector<uint32_t> sequences, unsigned char tag)
{
    CMutableTransaction tx;
    for (uint32_t seq : sequences) tx.vin.emplace_back(uint256::FromBytes(Bytes(32, tag)).value(), 0, CScript(), seq);
    tx.vout.emplace_back(1000, PayToKeyHash(tag));
    return tx;
}

// One input with a sequence of at most 0xFFFFFFFD is enough to signal; 0xFFFFFFFE and 0xFFFFFFFF
// do not, however many inputs carry them. In a pool the signal is also inherited from unconfirmed
// ancestors.
TEST_F(PolicyTest, ReplaceByFeeSignal)
{
    struct Case {
        std::vector<uint32_t> sequences;
        bool signals;
    } cases[] = {
        {{}, false},
        {{0xFFFFFFFF}, false},
        {{0xFFFFFFFE}, false},
        {{0xFFFFFFFE, 0xFFFFFFFE}, false},
        {{0xFFFFFFFD}, true},
        {{0xFFFFFFFF, 0xFFFFFFFE, 0xFFFFFFFD}, true},
        {{0}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SignalsOptInRBF(CTransaction(TxWithSequences(c.sequences, 1))), c.signals) << c.sequences.size();
    }

    FakePool pool;
    // Only the grandparent of this chain signals. The child must find it two levels up, through a
    // parent that does not signal itself.
    const CTransaction& grandparent = pool.Add(TxWithSequences({0xFFFFFFFD}, 2));
    const CTransaction& parent = pool.Add(TxWithSequences({0xFFFFFFFF}, 3), {grandparent.GetHash()});
    const CTransaction& child = pool.Add(TxWithSequences({0xFFFFFFFE}, 4), {parent.GetHash()});
    const CTransaction& lone = pool.Add(TxWithSequences({0xFFFFFFFF}, 5));
    const CTransaction& signalling = pool.Add(TxWithSequences({0x10}, 6));
    EXPECT_TRUE(IsRBFOptIn(child, pool));
    EXPECT_TRUE(IsRBFOptIn(parent, pool));
    EXPECT_FALSE(IsRBFOptIn(lone, pool));
    EXPECT_TRUE(IsRBFOptIn(signalling, pool));

    // Neither signals nor is in the pool, so its ancestry is unknown and the answer must be an
    // exception, not false.
    const CTransaction outside(TxWithSequences({0xFFFFFFFF}, 7));
    try {
        IsRBFOptIn(outside, pool);
        ADD_FAILURE() << "no exception for a transaction outside the pool";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Cannot determine RBF opt-in signal for non-mempool transaction\n");
    }
    // One that signals by itself needs no pool entry.
    EXPECT_TRUE(IsRBFOptIn(CTransaction(TxWithSequences({1}, 8)), pool));
}

} // namespace
