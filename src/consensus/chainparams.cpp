/*
 * Builds the fixed settings of three networks as static objects and hands out the selected one.
 * Each network class fills the protected members of CChainParams in its constructor, builds its
 * genesis block from the shared text and key, and asserts the resulting hashes. All three objects
 * exist for the whole run, and selection merely points pCurrentParams at one of them.
 * SelectChainParams therefore has to run before the first call of Params() without a name, while
 * Params(name) works without a selection.
 */
#include <consensus/chainparams.h>

#include <consensus/merkle.h>
#include <primitives/amount.h>
#include <primitives/arith_uint256.h>
#include <primitives/script.h>
#include <util/chainparamsbase.h>
#include <util/strencodings.h>
#include <util/tinyformat.h>

#include <consensus/assert.h>
#include <cstring>
#include <stdexcept>

// Our network's own genesis values; contrib/genesis/README.md tells how they were made.
const char* const GENESIS_TIMESTAMP_TEXT =
    "Vesk 19/Jan/2014 - A network of its own: own genesis text, own keys, own rules, one code.";
// Hex of the public key that the genesis output pays to. It is part of the coinbase, so changing
// one digit changes the merkle root and with it the genesis hash of every network.
const char* const GENESIS_OUTPUT_KEY_HEX =
    "04725d3535eafb2cfa48f6af6bee8d41f9f3e7b2de8eb867d280995e46e5b59afbe4f3738d7ef2a7534137cd567a5592f94514f9154145048b8d134b2c49578fa7";

// Each network's genesis time and target are those set in its parameters below; these nonces
// were searched for our own coinbase with them (contrib/genesis tells how).
static const uint32_t MAIN_GENESIS_NONCE = 30984903;
static const uint32_t TEST_GENESIS_NONCE = 3862665763u;
static const uint32_t REGTEST_GENESIS_NONCE = 1096448;

// One root serves all three networks because their coinbase transactions are identical: same text,
// key and reward of 50 coins. Time, nonce and target differ, but they are in the header, which the
// merkle root does not cover.
static const char* const GENESIS_MERKLE_ROOT = "fb77fdc2c80d8f328949f11a86938eaa80cf3fdf87ebc3cefc85e27ed11f0828";
// Written with the most significant digit first, as uint256S reads it. The compact target
// 0x1e0ffff0 expands to 00000ffff0 followed by zeros, and this hash, starting 00000b1f, lies below
// it.
static const char* const MAIN_GENESIS_HASH = "00000b1fd4ced72563c516b56472d2b44b3d0ee28502a4fdc4ce501bdcf880b6";
static const char* const TEST_GENESIS_HASH = "0000010eb407a8ea84f2ee40dfbf2dd507f9b64362ce4387709b04d41c1aaaee";
static const char* const REGTEST_GENESIS_HASH = "6564d73d6b7f11aa0cfc66c16c820f39542a3fac558ea1bd9c0b7f611a85a0d6";

// Assembles the coinbase first, then the header around it. The block's hash depends on every
// argument: the reward enters through the merkle root, the other three directly as header fields.
// Time, nonce and target bits are all uint32_t, so the compiler does not notice swapped arguments;
// the callers' hash assertions do.
CBlock BuildGenesisBlock(uint32_t nTime, uint32_t nNonce, uint32_t nBits, CAmount genesisReward)
{
    // strlen leaves out the terminating zero byte, so only the visible characters are pushed into
    // the script. Including it would change the genesis hash.
    const size_t nTextLen = std::strlen(GENESIS_TIMESTAMP_TEXT);
    const std::vector<unsigned char> text(GENESIS_TIMESTAMP_TEXT, GENESIS_TIMESTAMP_TEXT + nTextLen);

    CMutableTransaction txNew;
    txNew.nVersion = 1;
    txNew.nLockTime = 0;
    txNew.vin.resize(1);
    // A default outpoint refers to no earlier output, which is what marks the transaction as a
    // coinbase.
    txNew.vin[0].prevout = COutPoint();
    txNew.vin[0].nSequence = 0xFFFFFFFF;
    // Both numbers in script-number form: 4 is pushed as one data byte, not as OP_4.
    txNew.vin[0].scriptSig = CScript() << CScriptNumber(486604799) << CScriptNumber(4) << text;
    txNew.vout.resize(1);
    // Pays to the bare public key rather than to a hash of it: the script is the key followed by
    // OP_CHECKSIG.
    txNew.vout[0] = CTxOut(genesisReward, CScript() << DecodeHexChars(GENESIS_OUTPUT_KEY_HEX) << OP_CHECKSIG);

    CBlock genesis;
    genesis.nTime = nTime;
    genesis.nBits = nBits;
    genesis.nNonce = nNonce;
    genesis.nVersion = 1;
    // CTransaction is built from the finished txNew; later edits to txNew would not reach the
    // block.
    genesis.vtx.push_back(CTransaction(txNew));
    genesis.hashPrevBlock.Reset();
    // Has to follow the push into vtx, since the root is computed from the block's transactions.
    // With a single transaction the root is simply that transaction's hash.
    genesis.hashMerkleRoot = ComputeBlockMerkleRoot(genesis);
    return genesis;
}

// Gives the plain members a defined value before a network's constructor body runs, so a setting
// left out there reads as zero or false instead of garbage. Strings and vectors start empty by
// themselves; regtest relies on this for its planned checkpoint heights.
CChainParams::CChainParams()
    : consensus(), abMessageStart{0, 0, 0, 0}, nP2PPort(0), nTipAgeLimit(0), nHeadersDelay(0), nPruneFloorHeight(0),
      nBip44CoinType(0), fMiningNeedsPeers(false), fConsistencyChecksDefault(false), fStandardTxOnly(false),
      fMineOnDemand(false), fReportTestnetField(false), checkpoints{{}, 0, 0, 0.0}, nMixingPoolMaxEntries(0),
      nFulfilledRequestTtl(0), nZaplockKeepDepth(0)
{
}

// The argument order follows the field order of CDeploymentParams, because the braces fill it by
// position. Both overrides stay 0 unless given; DEPLOYMENT_ZOM0001 on main and test is the one
// deployment that passes them.
static void SetDeployment(ConsensusParams& c, DeploymentPos pos, int bit, int64_t start, int64_t timeout,
                          int64_t windowOverride = 0, int64_t thresholdOverride = 0)
{
    c.deployments[pos] = CDeploymentParams{bit, start, timeout, windowOverride, thresholdOverride};
}

// Writes exactly four bytes, so out must have room for them. A helper is needed because an array
// member cannot be assigned from a list after construction.
static void SetMessageStart(unsigned char* out, unsigned char a, unsigned char b, unsigned char c, unsigned char d)
{
    out[0] = a;
    out[1] = b;
    out[2] = c;
    out[3] = d;
}

// Heights of the checkpoint table; their hashes exist once this chain has blocks there.
static const std::vector<int> MAIN_CHECKPOINT_HEIGHTS = {1500, 4991, 9918, 16912, 23912, 35457, 45479, 55895,
                                                         68899, 74619, 75095, 88805, 107996, 137993, 167996, 207992,
                                                         312645, 407452, 523412, 523930, 750000, 807085, 817480, 934502};
// Objects in one source file are initialised in the order of their definition. Both height tables
// must therefore stay above the static network objects, whose constructors copy them.
static const std::vector<int> TEST_CHECKPOINT_HEIGHTS = {261, 1999, 2999};

class CMainParams : public CChainParams
{
public:
    CMainParams()
    {
        strNetworkName = "main";
        // Counted in blocks, not time: at 150 seconds each, 210240 blocks take 365 days, but at
        // the 30-second VPOS spacing the same count takes 73 days. The payment increase period
        // below likewise covers 17280 blocks, or 30 days at 150 seconds.
        consensus.nSubsidyDeclineInterval = 210240;
        consensus.nMnPaymentsStartHeight = 100000;
        consensus.nMnPaymentsIncreaseHeight = 158000;
        consensus.nMnPaymentsIncreasePeriod = 17280;
        consensus.nZaplockKeepBlocks = 24;
        consensus.nBudgetPaymentsStartHeight = 328008;
        consensus.nBudgetCycleBlocks = 16616;
        consensus.nBudgetWindowBlocks = 100;
        consensus.nProposalEstablishSecs = 86400;
        consensus.nSuperblockStartHeight = 614820;
        consensus.nSuperblockCycleBlocks = 16616;
        consensus.nGovernanceQuorumMin = 10;
        consensus.nGovernanceBloomElements = 20000;
        consensus.nMnMinConfirmations = 15;
        // The three majority values belong together: 750 and 950 are counts out of the last 1000
        // blocks, so both must stay at or below the window size.
        consensus.nMajorityEnforceUpgrade = 750;
        consensus.nMajorityRejectOutdated = 950;
        consensus.nMajorityWindowBlocks = 1000;
        consensus.nBip34Height = 1;
        consensus.hashBip34Block = uint256(); // not known yet: the shortcut never applies
        // 95% of the 2016-block window is 1915.2, rounded up to 1916.
        consensus.nRuleChangeThreshold = 1916;
        consensus.nRuleChangeWindow = 2016;
        // Both times are below the genesis time 1390095618, so this period was over before the
        // chain's first block.
        SetDeployment(consensus, DEPLOYMENT_TESTDUMMY, 28, 1199145601, 1230767999);
        SetDeployment(consensus, DEPLOYMENT_CSV, 0, 1486252800, 1517788800);
        // Uses its own window of 4032 blocks, twice the general one, with a lower threshold: 80%
        // of 4032 is 3225.6, rounded up to 3226.
        SetDeployment(consensus, DEPLOYMENT_ZOM0001, 1, 1508025600, 1539561600, 4032, 3226);
        consensus.hashPowLimit = uint256S("00000fffff000000000000000000000000000000000000000000000000000000");
        consensus.fPowAllowMinDifficulty = false;
        consensus.fPowNoRetarget = false;
        // Seconds per block. The timespan below holds 86400 / 150 = 576 such blocks.
        // BlockSpacingOf passes this value and nVposBlockSpacing on to ExpectedBlocksSince, which
        // returns 0 if either is not positive.
        consensus.nPowBlockSpacing = 150;
        consensus.nPowTargetTimespan = 86400;
        consensus.nVposBlockSpacing = 30;
        consensus.nChainWorkFloor = uint256S("0x0000000000000000000000000000000000000000000000172210fe351643b3f1");
        consensus.hashAssumeValid = uint256(); // none until the checkpoint block exists

        SetMessageStart(abMessageStart, 0x62, 0x69, 0x6E, 0xCC);
        vchAlertPubKey = DecodeHexChars("0377bf63a6978fbc399ec633012bb7520800662caeba9cfc200eb4f091b6099d72");
        nP2PPort = 5555;
        nTipAgeLimit = 21600;
        nHeadersDelay = 86400;
        nPruneFloorHeight = 100000;

        genesis = BuildGenesisBlock(1390095618, MAIN_GENESIS_NONCE, 0x1e0ffff0, 50 * ZELLS_PER_COIN);
        consensus.hashGenesisBlock = genesis.GetHash();
        // The hash covers the merkle root too, so a change to the coinbase trips this assertion
        // before the next one. A change to time, nonce or target trips only this one.
        CONSENSUS_ASSERT(consensus.hashGenesisBlock == uint256S(MAIN_GENESIS_HASH));
        CONSENSUS_ASSERT(genesis.hashMerkleRoot == uint256S(GENESIS_MERKLE_ROOT));

        vSeedHosts.clear(); // no seed hosts of this network exist yet
        vOfficialMasternodes.clear(); // their collateral transactions do not exist yet
        // Stored as byte vectors because the lengths differ: one byte for addresses and secret
        // keys, four for extended keys.
        avchBase58Prefixes[PREFIX_PUBKEY_ADDRESS] = {76};
        avchBase58Prefixes[PREFIX_SCRIPT_ADDRESS] = {16};
        avchBase58Prefixes[PREFIX_SECRET_KEY] = {204};
        avchBase58Prefixes[PREFIX_EXT_PUBLIC_KEY] = {0x04, 0x88, 0xB2, 0x1E};
        avchBase58Prefixes[PREFIX_EXT_SECRET_KEY] = {0x04, 0x88, 0xAD, 0xE4};
        nBip44CoinType = 5;
        vFixedSeedAddrs.clear(); // no node of this network has a fixed address yet
        fMiningNeedsPeers = true;
        fConsistencyChecksDefault = false;
        fStandardTxOnly = true;
        fMineOnDemand = false;
        fReportTestnetField = false;
        nMixingPoolMaxEntries = 3;
        nFulfilledRequestTtl = 3600;
        // Holds the same number as consensus.nZaplockKeepBlocks. The two are separate members that
        // agree on each network, so a change to one calls for the same change to the other.
        nZaplockKeepDepth = 24;
        strSporkPubKeyHex = "02281b1c455a85c58e2e1fb57daae9a3304fd610395acafa8fa066136463ac40e1";
        // The last three numbers feed EstimateVerificationProgress, which never looks at the map,
        // so an empty map does not disable the estimate.
        checkpoints = CCheckpointTable{{}, 1536460910, 4796365, 5000.0};
        vPlannedCheckpointHeights = MAIN_CHECKPOINT_HEIGHTS;
    }
};

// Keeps main's block spacing, subsidy interval and deployment bits, but payments, budgets and
// superblocks all start by height 4200, and the majority window is 100 blocks instead of 1000.
class CTestNetParams : public CChainParams
{
public:
    CTestNetParams()
    {
        strNetworkName = "test";
        consensus.nSubsidyDeclineInterval = 210240;
        consensus.nMnPaymentsStartHeight = 4010;
        consensus.nMnPaymentsIncreaseHeight = 4030;
        consensus.nMnPaymentsIncreasePeriod = 10;
        consensus.nZaplockKeepBlocks = 6;
        consensus.nBudgetPaymentsStartHeight = 4100;
        consensus.nBudgetCycleBlocks = 50;
        consensus.nBudgetWindowBlocks = 10;
        consensus.nProposalEstablishSecs = 1200;
        consensus.nSuperblockStartHeight = 4200;
        consensus.nSuperblockCycleBlocks = 24;
        consensus.nGovernanceQuorumMin = 1;
        consensus.nGovernanceBloomElements = 500;
        consensus.nMnMinConfirmations = 1;
        consensus.nMajorityEnforceUpgrade = 51;
        consensus.nMajorityRejectOutdated = 75;
        consensus.nMajorityWindowBlocks = 100;
        consensus.nBip34Height = 1;
        consensus.hashBip34Block = uint256();
        // 75% of the window, against 95% on main.
        consensus.nRuleChangeThreshold = 1512;
        consensus.nRuleChangeWindow = 2016;
        SetDeployment(consensus, DEPLOYMENT_TESTDUMMY, 28, 1199145601, 1230767999);
        SetDeployment(consensus, DEPLOYMENT_CSV, 0, 1506556800, 1538092800);
        SetDeployment(consensus, DEPLOYMENT_ZOM0001, 1, 1505692800, 1537228800, 100, 50);
        consensus.hashPowLimit = uint256S("00000fffff000000000000000000000000000000000000000000000000000000");
        consensus.fPowAllowMinDifficulty = true;
        consensus.fPowNoRetarget = false;
        consensus.nPowBlockSpacing = 150;
        consensus.nPowTargetTimespan = 86400;
        consensus.nVposBlockSpacing = 30;
        consensus.nChainWorkFloor = uint256S("00000000000000000000000000000000000000000000000000000003cd72a542");
        consensus.hashAssumeValid = uint256();

        SetMessageStart(abMessageStart, 0x52, 0x59, 0x5E, 0xBB);
        vchAlertPubKey = DecodeHexChars("0323e3c71ccb21531cbb1ba06b777f3f5477e8b483a21725c7e6155dabf62d3eb2");
        nP2PPort = 15555;
        // The largest value an int can hold, about 68 years in seconds, so in practice no tip age
        // exceeds it.
        nTipAgeLimit = 2147483647;
        nHeadersDelay = 86400;
        nPruneFloorHeight = 1000;

        genesis = BuildGenesisBlock(1390666206, TEST_GENESIS_NONCE, 0x1e0ffff0, 50 * ZELLS_PER_COIN);
        consensus.hashGenesisBlock = genesis.GetHash();
        CONSENSUS_ASSERT(consensus.hashGenesisBlock == uint256S(TEST_GENESIS_HASH));
        CONSENSUS_ASSERT(genesis.hashMerkleRoot == uint256S(GENESIS_MERKLE_ROOT));

        vSeedHosts.clear();
        vOfficialMasternodes.clear();
        avchBase58Prefixes[PREFIX_PUBKEY_ADDRESS] = {140};
        avchBase58Prefixes[PREFIX_SCRIPT_ADDRESS] = {19};
        avchBase58Prefixes[PREFIX_SECRET_KEY] = {239};
        avchBase58Prefixes[PREFIX_EXT_PUBLIC_KEY] = {0x04, 0x35, 0x87, 0xCF};
        avchBase58Prefixes[PREFIX_EXT_SECRET_KEY] = {0x04, 0x35, 0x83, 0x94};
        // SLIP-44 reserves coin type 1 for the test networks of all coins, which is why regtest
        // has the same value.
        nBip44CoinType = 1;
        vFixedSeedAddrs.clear(); // no node of this network has a fixed address yet
        fMiningNeedsPeers = true;
        fConsistencyChecksDefault = false;
        fStandardTxOnly = false;
        fMineOnDemand = false;
        fReportTestnetField = true;
        nMixingPoolMaxEntries = 3;
        nFulfilledRequestTtl = 300;
        nZaplockKeepDepth = 6;
        strSporkPubKeyHex = "02d7cd633f73bc11de33dd9ea0e0bc5c9c7de5147a8912dc2d678b33723043de16";
        // Example for a block with 1000 transactions in its chain, ten days after the checkpoint
        // time and without signature checks: 1000 done, 2094 + 10 * 500 = 7094 to come, so
        // progress is 1000 / 8094, about 0.12.
        checkpoints = CCheckpointTable{{}, 1462856598, 3094, 500.0};
        vPlannedCheckpointHeights = TEST_CHECKPOINT_HEIGHTS;
    }
};

// For local chains: blocks are mined on demand and without peers, and the difficulty never
// retargets. It is the one network with an entry in its checkpoint map.
class CRegTestParams : public CChainParams
{
public:
    CRegTestParams()
    {
        strNetworkName = "regtest";
        consensus.nSubsidyDeclineInterval = 150;
        consensus.nMnPaymentsStartHeight = 240;
        consensus.nMnPaymentsIncreaseHeight = 350;
        consensus.nMnPaymentsIncreasePeriod = 10;
        consensus.nZaplockKeepBlocks = 6;
        consensus.nBudgetPaymentsStartHeight = 1000;
        consensus.nBudgetCycleBlocks = 50;
        consensus.nBudgetWindowBlocks = 10;
        consensus.nProposalEstablishSecs = 1200;
        consensus.nSuperblockStartHeight = 1500;
        consensus.nSuperblockCycleBlocks = 10;
        consensus.nGovernanceQuorumMin = 1;
        consensus.nGovernanceBloomElements = 100;
        consensus.nMnMinConfirmations = 1;
        consensus.nMajorityEnforceUpgrade = 750;
        consensus.nMajorityRejectOutdated = 950;
        consensus.nMajorityWindowBlocks = 1000;
        // No block has height -1; CChain::AtHeight and CBlockIndex::GetAncestorAtHeight both
        // return null for it.
        consensus.nBip34Height = -1;
        consensus.hashBip34Block = uint256();
        consensus.nRuleChangeThreshold = 108;
        consensus.nRuleChangeWindow = 144;
        // Open from time 0, with a timeout above 4294967295, the largest time a 32-bit block
        // header can hold, so no block time reaches it.
        SetDeployment(consensus, DEPLOYMENT_TESTDUMMY, 28, 0, 999999999999LL);
        SetDeployment(consensus, DEPLOYMENT_CSV, 0, 0, 999999999999LL);
        SetDeployment(consensus, DEPLOYMENT_ZOM0001, 1, 0, 999999999999LL);
        consensus.hashPowLimit = uint256S("7fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff");
        consensus.fPowAllowMinDifficulty = true;
        consensus.fPowNoRetarget = true;
        consensus.nPowBlockSpacing = 150;
        consensus.nPowTargetTimespan = 86400;
        consensus.nVposBlockSpacing = 30;
        consensus.nChainWorkFloor = uint256();
        consensus.hashAssumeValid = uint256();

        SetMessageStart(abMessageStart, 0x42, 0x49, 0x4E, 0xAA);
        // A test key: its private half is in test/functional/alert_test.py, so that the alert
        // sender can be exercised between local nodes.
        vchAlertPubKey = DecodeHexChars("02722ecef6903c30d8acd8cd45cd0f1fd3d0d555998235d4e839c38eb2399c9b82");
        nP2PPort = 25555;
        nTipAgeLimit = 21600;
        nHeadersDelay = 0;
        nPruneFloorHeight = 1000;

        // The target 0x207fffff is the compact form of hashPowLimit above, so about every second
        // hash meets it.
        genesis = BuildGenesisBlock(1417713337, REGTEST_GENESIS_NONCE, 0x207fffff, 50 * ZELLS_PER_COIN);
        consensus.hashGenesisBlock = genesis.GetHash();
        CONSENSUS_ASSERT(consensus.hashGenesisBlock == uint256S(REGTEST_GENESIS_HASH));
        CONSENSUS_ASSERT(genesis.hashMerkleRoot == uint256S(GENESIS_MERKLE_ROOT));

        vSeedHosts.clear();
        vOfficialMasternodes.clear();
        // The prefixes are the same as on the test network, so an encoded address or key does not
        // tell these two apart.
        avchBase58Prefixes[PREFIX_PUBKEY_ADDRESS] = {140};
        avchBase58Prefixes[PREFIX_SCRIPT_ADDRESS] = {19};
        avchBase58Prefixes[PREFIX_SECRET_KEY] = {239};
        avchBase58Prefixes[PREFIX_EXT_PUBLIC_KEY] = {0x04, 0x35, 0x87, 0xCF};
        avchBase58Prefixes[PREFIX_EXT_SECRET_KEY] = {0x04, 0x35, 0x83, 0x94};
        nBip44CoinType = 1;
        vFixedSeedAddrs.clear();
        fMiningNeedsPeers = false;
        fConsistencyChecksDefault = true;
        fStandardTxOnly = false;
        fMineOnDemand = true;
        fReportTestnetField = false;
        nMixingPoolMaxEntries = 3;
        nFulfilledRequestTtl = 300;
        nZaplockKeepDepth = 6;
        strSporkPubKeyHex = "03883f33623bcc8d26b3f21482b4dab18c875abc30b27c553872abb23e2312d9d7";
        // Needs hashGenesisBlock, so it has to come after the genesis block is built. With zero
        // transactions per day no further work is expected: EstimateVerificationProgress gives 1
        // as soon as the chain has a transaction, and 0 before that.
        checkpoints = CCheckpointTable{{{0, consensus.hashGenesisBlock}}, 0, 0, 0.0};
    }
};

// Constructed before main() starts, so all three genesis blocks are checked on every run,
// whichever network is chosen. Static initialisers in other source files must not call
// Params(name), as their order relative to these objects is not fixed.
static CMainParams mainParams;
static CTestNetParams testNetParams;
static CRegTestParams regTestParams;

// Does not own its target. It is a plain pointer without a lock, so the selection has to be made
// before other threads read it.
static const CChainParams* pCurrentParams = nullptr;

// A reference obtained earlier keeps naming the old network if another one is selected later.
const CChainParams& Params()
{
    CONSENSUS_ASSERT(pCurrentParams);
    return *pCurrentParams;
}

// Leaves the current selection alone. Names are compared exactly, so "Main" throws.
const CChainParams& Params(const std::string& chain)
{
    if (chain == "main") return mainParams;
    if (chain == "test") return testNetParams;
    if (chain == "regtest") return regTestParams;
    throw std::runtime_error(FormatToString("%s: Unknown chain %s.", "Params", chain));
}

// The lookup by name finishes before the assignment, so if either call throws, pCurrentParams
// keeps its previous value.
void SelectChainParams(const std::string& chain)
{
    SelectBaseChain(chain);
    pCurrentParams = &Params(chain);
}
