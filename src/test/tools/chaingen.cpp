// vesk-chaingen: a fork-era regtest chain for the functional tests, as a -loadblock file.
//
//   vesk-chaingen <file> <tip height> [<keys file>]
//   vesk-chaingen hashrate <file>          X11 hashes per second over the file's block headers
//   vesk-chaingen vpossign <height> <masternode secret hex> <block hex>
//                                          the block with its coinbase signed as that masternode's
//                                          producer signs it, as hex (for blocks a test makes)
//   vesk-chaingen keys <keys file>         each key's role, its secret as importprivkey takes it
//                                          on regtest, and its address
//
// Writes blocks 1..<tip height> on the regtest genesis block, framed as the node stores them, and
// prints a JSON description of the chain (tip, fork block, placed outputs) on standard output.
// The output is the same on every run and machine: fixed keys, fixed times, nonces counted from 0.
// Every consensus byte comes from the node's code: the work rule, the subsidy, the fork's first
// block (CreateForkFirstBlock), the signing and X11.
//
// With a keys file ("masternode <secret hex>" and "lockholder <secret hex>" lines), the first
// protocol-v1 block also carries time-locked outputs: a 1000-coin collateral locked 6 months per
// masternode key, and to the lock holder outputs of both lock versions, among them the shortest
// lock the version-102 window allows, whose unlock height a test can reach. An "appadmin" line
// adds the application layer: the next block funds that key, the one after registers an
// application and issues an asset from it; the description then carries both ids and two signed
// transactions that a node knowing them must refuse (the same application name, the same issue).
//
// A tip at or past the VPOS start height takes the chain on into the VPOS era: from the
// payee-recording height on, every coinbase pays the masternode share to one test masternode's
// collateral key in turn, so the payee records of the last 10,000 blocks name them; from the
// VPOS start height on, blocks are produced as the producer thread makes them: the node's own
// selection picks the loop from those payee records (the test masternodes as the only
// candidates, with the masternode keys of the functional tests' network), and each block is
// signed by its slot's producer and passes the node's own VPOS check.

#include <app/appinit.h>
#include <app/codec.h>
#include <app/identifiers.h>
#include <app/payload.h>
#include <app/records.h>
#include <consensus/chainparams.h>
#include <consensus/forkconsensus.h>
#include <consensus/versionbits.h>
#include <key/base58.h>
#include <key/key.h>
#include <masternode/masternode.h>
#include <masternode/mnman.h>
#include <masternode/vpos.h>
#include <masternode/vposminer.h>
#include <node/blockcheck.h>
#include <node/blockindexes.h>
#include <node/chainstate.h>
#include <node/txverify.h>
#include <node/vposstate.h>
#include <primitives/hash.h>
#include <primitives/streams.h>
#include <script/keystore.h>
#include <script/sign.h>
#include <script/standard.h>
#include <test/fixtures/chain_builder.h>
#include <consensus/merkle.h>
#include <consensus/pow.h>
#include <consensus/subsidy.h>
#include <consensus/validation.h>
#include <util/clientversion.h>
#include <util/strencodings.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Blocks after the fork's first block and before the first retarget of the fork window take the
// easiest target only when they come more than twice the spacing after their parent.
constexpr uint32_t FORK_WINDOW_SPACING = 301;
// The shortest span a version-102 lock may have.
constexpr int64_t SHORTEST_V102_LOCK = 16129;
constexpr CAmount COLLATERAL = 1000 * ZELLS_PER_COIN;
constexpr CAmount LOCKED_VALUE = 10 * ZELLS_PER_COIN;
// Early coinbases kept for the funding transaction; later blocks drop their bodies.
constexpr int KEPT_BODIES = 300;

int Usage()
{
    std::cerr << "usage: vesk-chaingen <file> <tip height> [<keys file>]\n"
                 "       vesk-chaingen hashrate <file>\n"
                 "       vesk-chaingen vpossign <height> <masternode secret hex> <block hex>\n"
                 "       vesk-chaingen keys <keys file>\n";
    return 2;
}

/** Reads the headers of a block file, then hashes them all once; the bound an import of empty
 *  blocks cannot beat, since it hashes every header at least once. */
int HashRate(const std::string& path)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) throw std::runtime_error("cannot read " + path);
    std::vector<unsigned char> headers;
    unsigned char frame[8];
    std::vector<unsigned char> record;
    while (std::fread(frame, 1, sizeof(frame), file) == sizeof(frame)) {
        const uint32_t nSize = uint32_t(frame[4]) | uint32_t(frame[5]) << 8 | uint32_t(frame[6]) << 16 | uint32_t(frame[7]) << 24;
        if (nSize < CBlockHead::SERIALIZED_SIZE || nSize > MAX_BLOCK_SIZE_LARGE) throw std::runtime_error("bad record size");
        record.resize(nSize);
        if (std::fread(record.data(), 1, nSize, file) != nSize) throw std::runtime_error("truncated record");
        headers.insert(headers.end(), record.begin(), record.begin() + CBlockHead::SERIALIZED_SIZE);
    }
    std::fclose(file);
    const size_t nHeaders = headers.size() / CBlockHead::SERIALIZED_SIZE;
    if (nHeaders == 0) throw std::runtime_error("no blocks in " + path);
    const auto start = std::chrono::steady_clock::now();
    for (size_t i = 0; i < nHeaders; i++) {
        const unsigned char* p = headers.data() + i * CBlockHead::SERIALIZED_SIZE;
        X11ChainHash(p, p + CBlockHead::SERIALIZED_SIZE);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::cout << "{\"headers\": " << nHeaders << ", \"seconds\": " << seconds << ", \"per_second\": " << nHeaders / seconds
              << "}\n";
    return 0;
}

struct TestKeys {
    std::vector<CKey> masternodes;
    CKey lockholder;
    /** Optional: registers the application and issues the asset. */
    CKey appadmin;
};

CKey KeyFromHex(const std::string& hex)
{
    const std::vector<unsigned char> secret = DecodeHexString(hex);
    CKey key;
    if (secret.size() == 32) key.SetSecret(secret.begin(), secret.end(), true);
    if (!key.IsValid()) throw std::runtime_error("bad secret " + hex);
    return key;
}

TestKeys ReadKeys(const std::string& path)
{
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read " + path);
    TestKeys keys;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string role, hex;
        if (!(words >> role) || role[0] == '#') continue;
        if (!(words >> hex)) throw std::runtime_error("no secret on the line: " + line);
        if (role == "masternode") {
            keys.masternodes.push_back(KeyFromHex(hex));
        } else if (role == "lockholder") {
            keys.lockholder = KeyFromHex(hex);
        } else if (role == "appadmin") {
            keys.appadmin = KeyFromHex(hex);
        } else {
            throw std::runtime_error("unknown role " + role);
        }
    }
    if (keys.masternodes.empty() || !keys.lockholder.IsValid()) {
        throw std::runtime_error(path + " needs masternode lines and a lockholder line");
    }
    return keys;
}

CScript ScriptOf(const CKey& key) { return BuildScriptForDestination(key.DerivePubKey().GetID()); }

std::string AddressOf(const CKey& key) { return CBase58Address(CTxDestination(key.DerivePubKey().GetID())).ToString(); }

/** The keys file's keys in the form a wallet imports, so that a node can spend what the chain
 *  pays them. */
int PrintKeys(const std::string& path)
{
    const TestKeys keys = ReadKeys(path);
    const auto print = [](const char* role, const CKey& key) {
        std::cout << role << " " << CBase58Secret(key).ToString() << " " << AddressOf(key) << "\n";
    };
    for (const CKey& key : keys.masternodes) print("masternode", key);
    print("lockholder", keys.lockholder);
    if (keys.appadmin.IsValid()) print("appadmin", keys.appadmin);
    return 0;
}

struct PlacedOutput {
    std::string role;
    std::string address;
    uint256 txid;
    uint32_t n;
    CAmount value;
    int32_t version;
    int64_t unlock;
};

/** A locked output with the plain reserve. */
CTxOut LockedOut(CAmount value, const CScript& script, int64_t nUnlock)
{
    CTxOut out(value, script);
    out.nUnlockedHeight = nUnlock;
    out.vReserve = DefaultTxOutReserve();
    return out;
}

/** The transactions of the first protocol-v1 block, and what they place. */
std::vector<CMutableTransaction> LockTransactions(const TestChainBuilder& builder,
                                                  const std::vector<const TestChainBuilder::Entry*>& early, size_t& nextCoinbase,
                                                  const TestKeys& keys, int32_t nHeight, std::vector<PlacedOutput>& placed)
{
    const CScript holder = ScriptOf(keys.lockholder);
    const CAmount nNeeded = COLLATERAL * static_cast<CAmount>(keys.masternodes.size()) + 4 * LOCKED_VALUE;

    // Version 102: the collaterals (6 lock months of the old spacing), the shortest lock, change.
    CMutableTransaction funding;
    funding.nVersion = 102;
    CAmount nIn = 0;
    std::vector<const CTransaction*> spent;
    for (; nextCoinbase < early.size() && nIn < nNeeded; nextCoinbase++) {
        const CTransaction& coinbase = early[nextCoinbase]->block.vtx[0];
        if (coinbase.vout[0].nValue <= 0) continue;
        funding.vin.emplace_back(coinbase.GetHash(), 0);
        spent.push_back(&coinbase);
        nIn += coinbase.vout[0].nValue;
    }
    if (nIn < nNeeded) throw std::runtime_error("the early coinbases do not fund the locked outputs");
    for (const CKey& mn : keys.masternodes) {
        funding.vout.push_back(LockedOut(COLLATERAL, ScriptOf(mn), nHeight + 6 * LOCK_MONTH_BLOCKS_OLD));
    }
    funding.vout.push_back(LockedOut(LOCKED_VALUE, holder, nHeight + SHORTEST_V102_LOCK));
    funding.vout.push_back(LockedOut(LOCKED_VALUE, holder, nHeight + 12 * LOCK_MONTH_BLOCKS_OLD));
    const CAmount nChange = nIn - COLLATERAL * static_cast<CAmount>(keys.masternodes.size()) - 2 * LOCKED_VALUE;
    funding.vout.push_back(LockedOut(nChange, holder, 0));
    CBasicKeyStore coinbaseKeys;
    coinbaseKeys.AddKeyPair(builder.PayKey(), builder.PayKey().DerivePubKey());
    for (size_t i = 0; i < spent.size(); i++) {
        if (!SignTransactionInput(coinbaseKeys, *spent[i], funding, static_cast<unsigned int>(i))) {
            throw std::runtime_error("cannot sign a coinbase spend");
        }
    }
    const CTransaction fundingTx(funding);

    // Version 103: locks counted in blocks of the new spacing, funded by the change above.
    CMutableTransaction later;
    later.nVersion = 103;
    const uint32_t nChangeOut = static_cast<uint32_t>(funding.vout.size() - 1);
    later.vin.emplace_back(fundingTx.GetHash(), nChangeOut);
    later.vout.push_back(LockedOut(LOCKED_VALUE, holder, nHeight + LOCK_MONTH_BLOCKS_NEW));
    later.vout.push_back(LockedOut(LOCKED_VALUE, holder, nHeight + 6 * LOCK_MONTH_BLOCKS_NEW));
    later.vout.push_back(LockedOut(nChange - 2 * LOCKED_VALUE, holder, 0));
    CBasicKeyStore holderKeys;
    holderKeys.AddKeyPair(keys.lockholder, keys.lockholder.DerivePubKey());
    if (!SignTransactionInput(holderKeys, fundingTx, later, 0)) throw std::runtime_error("cannot sign the change spend");
    const CTransaction laterTx(later);

    static const char* const FUNDING_ROLES[] = {"lock-v102-shortest", "lock-v102-12-months", "change"};
    for (uint32_t n = 0; n < fundingTx.vout.size(); n++) {
        const bool fCollateral = n < keys.masternodes.size();
        const CKey& owner = fCollateral ? keys.masternodes[n] : keys.lockholder;
        const std::string role = fCollateral ? "collateral" : FUNDING_ROLES[n - keys.masternodes.size()];
        if (role == "change") continue; // spent by the next transaction
        placed.push_back({role, AddressOf(owner), fundingTx.GetHash(), n, fundingTx.vout[n].nValue, fundingTx.nVersion,
                          fundingTx.vout[n].nUnlockedHeight});
    }
    static const char* const LATER_ROLES[] = {"lock-v103-1-month", "lock-v103-6-months", "change"};
    for (uint32_t n = 0; n < laterTx.vout.size(); n++) {
        placed.push_back({LATER_ROLES[n], AddressOf(keys.lockholder), laterTx.GetHash(), n, laterTx.vout[n].nValue,
                          laterTx.nVersion, laterTx.vout[n].nUnlockedHeight});
    }
    return {funding, later};
}

/** What the application-layer blocks place, and transactions a node that knows them refuses. */
struct AppPlacement {
    int32_t nHeight = 0;
    std::string admin;
    /** Kept past the block that holds it, whose body the generator drops. */
    std::shared_ptr<const CTransaction> funding;
    uint256 appTxid, appId;
    CAppData app;
    uint256 assetTxid, assetId;
    CAssetData asset;
    /** Never mined: a second registration under the same name, and the same issue again. */
    std::string sameAppNameHex, sameIssueHex;
};

// Enough for two burns: the mined transaction and the refused one made from its change.
constexpr CAmount APP_FUNDS = 200 * ZELLS_PER_COIN;
constexpr CAmount APP_PAYLOAD_VALUE = 10000;
constexpr CAmount APP_FEE = 100000;

CTxOut PlainOut(CAmount value, const CScript& script) { return LockedOut(value, script, 0); }

CTxOut PayloadOut(CAmount value, const CScript& script, std::vector<unsigned char> reserve)
{
    CTxOut out(value, script);
    out.vReserve = std::move(reserve);
    return out;
}

/** The burn a wallet pays at the height: the amount the rule asks, never below the floor. */
CAmount BurnAt(int32_t nHeight) { return std::max<CAmount>(50 * ZELLS_PER_COIN, GetCancelledAmount(nHeight)); }

/** A transaction spending one admin output: its payload output first, then the burn and the change. */
CTransaction AdminPayloadTx(const CBasicKeyStore& adminKeys, const CTransaction& from, uint32_t n, const CScript& admin,
                            CTxOut payload, int32_t nHeight)
{
    CMutableTransaction tx;
    tx.nVersion = 102;
    tx.vin.emplace_back(from.GetHash(), n);
    const CScript burn = BuildScriptForDestination(CBase58Address(g_strCancelledAddress).GetDestination());
    // An asset output's value is in asset units and leaves the coin sums alone.
    const CAmount nCoinPayload = IsAssetTxOut(payload) ? 0 : payload.nValue;
    tx.vout.push_back(std::move(payload));
    tx.vout.push_back(PlainOut(BurnAt(nHeight), burn));
    tx.vout.push_back(PlainOut(from.vout[n].nValue - nCoinPayload - BurnAt(nHeight) - APP_FEE, admin));
    if (!SignTransactionInput(adminKeys, from, tx, 0)) throw std::runtime_error("cannot sign an admin spend");
    return CTransaction(tx);
}

std::string TxHex(const CTransaction& tx)
{
    CDataStream stream(SER_NETWORK, NODE_CLIENT_VERSION);
    stream << tx;
    return ToHex(stream);
}

/**
 * Two blocks of the application layer: the first funds the admin key from early coinbases, the
 * second registers an application and issues an asset from it, each burning coins as the
 * registration and issue rules ask.
 */
std::vector<CMutableTransaction> AppFundingTransactions(const TestChainBuilder& builder,
                                                        const std::vector<const TestChainBuilder::Entry*>& early,
                                                        size_t& nextCoinbase, const CKey& adminKey, AppPlacement& placed)
{
    CMutableTransaction funding;
    funding.nVersion = 102;
    CAmount nIn = 0;
    std::vector<const CTransaction*> spent;
    for (; nextCoinbase < early.size() && nIn < 2 * APP_FUNDS + APP_FEE; nextCoinbase++) {
        const CTransaction& coinbase = early[nextCoinbase]->block.vtx[0];
        if (coinbase.vout[0].nValue <= 0) continue;
        funding.vin.emplace_back(coinbase.GetHash(), 0);
        spent.push_back(&coinbase);
        nIn += coinbase.vout[0].nValue;
    }
    if (nIn < 2 * APP_FUNDS + APP_FEE) throw std::runtime_error("the early coinbases do not fund the admin key");
    const CScript admin = ScriptOf(adminKey);
    funding.vout.push_back(PlainOut(APP_FUNDS, admin));
    funding.vout.push_back(PlainOut(APP_FUNDS, admin));
    funding.vout.push_back(PlainOut(nIn - 2 * APP_FUNDS - APP_FEE, builder.PayScript()));
    CBasicKeyStore coinbaseKeys;
    coinbaseKeys.AddKeyPair(builder.PayKey(), builder.PayKey().DerivePubKey());
    for (size_t i = 0; i < spent.size(); i++) {
        if (!SignTransactionInput(coinbaseKeys, *spent[i], funding, static_cast<unsigned int>(i))) {
            throw std::runtime_error("cannot sign a coinbase spend");
        }
    }
    placed.admin = AddressOf(adminKey);
    placed.funding = std::make_shared<const CTransaction>(funding);
    return {funding};
}

std::vector<CMutableTransaction> AppTransactions(const CTransaction& funding, const CKey& adminKey, int32_t nHeight,
                                                 AppPlacement& placed)
{
    const CScript admin = ScriptOf(adminKey);
    CBasicKeyStore adminKeys;
    adminKeys.AddKeyPair(adminKey, adminKey.DerivePubKey());
    placed.nHeight = nHeight;

    CAppData& app = placed.app;
    app.appName = "Fixture Ledger";
    app.appDesc = "An application registered by the fork-era test chain";
    app.devType = 1;
    app.devName = "Chain Fixture Lab";
    app.webUrl = "https://fixture.example/ledger";
    app.logoUrl = "https://fixture.example/ledger/logo.png";
    app.coverUrl = "https://fixture.example/ledger/cover.png";
    placed.appId = HashAppRegistration(app, SER_GETHASH, TX_PROTOCOL_VERSION);
    const CTransaction registration = AdminPayloadTx(
        adminKeys, funding, 0, admin,
        PayloadOut(APP_PAYLOAD_VALUE, admin, FillRegisterData(placed.admin, CAppHeader(g_nAppPayloadVersion, placed.appId, REGISTER_APP_CMD), app)),
        nHeight);
    placed.appTxid = registration.GetHash();

    CAssetData& asset = placed.asset;
    asset.shortName = "FXL";
    asset.assetName = "Fixture Ledger Token";
    asset.assetDesc = "An asset issued by the fork-era test chain";
    asset.assetUnit = "fxl";
    asset.decimals = 8;
    asset.totalAmount = 21000000LL * 100000000LL;
    asset.firstIssueAmount = 1000000LL * 100000000LL;
    asset.firstActualAmount = asset.firstIssueAmount;
    asset.destory = true;
    asset.remarks = "first issue";
    placed.assetId = HashAssetIssue(asset, SER_GETHASH, TX_PROTOCOL_VERSION);
    const CAppHeader issueHeader(g_nAppPayloadVersion, AssetAppId(), ISSUE_ASSET_CMD);
    const CTransaction issue =
        AdminPayloadTx(adminKeys, funding, 1, admin, PayloadOut(asset.firstActualAmount, admin, FillIssueData(issueHeader, asset)), nHeight);
    placed.assetTxid = issue.GetHash();

    // From the change of each: the same application name under another description (so another
    // id), and the very same issue record.
    CAppData sameName = app;
    sameName.appDesc = "Another application under a taken name";
    const uint256 sameNameId = HashAppRegistration(sameName, SER_GETHASH, TX_PROTOCOL_VERSION);
    placed.sameAppNameHex = TxHex(AdminPayloadTx(
        adminKeys, registration, 2, admin,
        PayloadOut(APP_PAYLOAD_VALUE, admin, FillRegisterData(placed.admin, CAppHeader(g_nAppPayloadVersion, sameNameId, REGISTER_APP_CMD), sameName)),
        nHeight + 1));
    placed.sameIssueHex = TxHex(
        AdminPayloadTx(adminKeys, issue, 2, admin, PayloadOut(asset.firstActualAmount, admin, FillIssueData(issueHeader, asset)), nHeight + 1));
    return {CMutableTransaction(registration), CMutableTransaction(issue)};
}

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

// ---- The VPOS era ---------------------------------------------------------------------------

// Blocks of the PoW era after the fork window, and those of the VPOS era, come this far apart.
constexpr uint32_t POW_SPACING = 150;

/** The signing key of test masternode i: the functional tests' network (mnnetwork.py) starts
 *  masternode i with the secret 0x6d6e01 + i. */
CKey MasternodeSigningKey(size_t i)
{
    unsigned char secret[32] = {};
    const uint32_t v = 0x6d6e01 + static_cast<uint32_t>(i);
    secret[29] = static_cast<unsigned char>(v >> 16);
    secret[30] = static_cast<unsigned char>(v >> 8);
    secret[31] = static_cast<unsigned char>(v);
    CKey key;
    key.SetSecret(secret, secret + 32, true);
    return key;
}

struct ProducedBlock {
    int32_t nHeight;
    uint256 hash;
    uint32_t nTime;
    int32_t nIndex;
    size_t nMasternode;
    std::string keyId;
};

/**
 * What the node keeps for the producer selection, kept here as block connection would: the
 * masternode list of the test masternodes, the payee records and the producer loop (the node's
 * own globals, filled by its own selection). Every node that imports the chain computes the
 * same loop once it lists those masternodes with these keys.
 */
class VposEra
{
public:
    VposEra(const TestKeys& keys, const std::vector<PlacedOutput>& placed, int32_t nCollateralHeight)
    {
        for (const PlacedOutput& p : placed) {
            if (p.role == "collateral") m_collaterals.emplace_back(p.txid, p.n);
        }
        if (m_collaterals.size() != keys.masternodes.size()) throw std::runtime_error("a collateral per masternode key is missing");
        for (size_t i = 0; i < keys.masternodes.size(); i++) {
            m_collateralKeys.push_back(keys.masternodes[i]);
            m_signingKeys.push_back(MasternodeSigningKey(i));
            CMasternode mn(CNetworkEndpoint(), m_collaterals[i], keys.masternodes[i].DerivePubKey(),
                           m_signingKeys[i].DerivePubKey(), MASTERNODE_PROTOCOL_VERSION);
            if (!mnodeman.Add(mn)) throw std::runtime_error("cannot list a test masternode");
        }
        CVposHooks hooks;
        // The list is the chain's own: complete, and every collateral good since its block.
        hooks.isSynced = [] { return true; };
        hooks.officialMasternodes = [] { return std::vector<COutPoint>(); };
        hooks.checkCollateral = [this, nCollateralHeight](const COutPoint& outpoint, int& nHeightRet) {
            if (std::find(m_collaterals.begin(), m_collaterals.end(), outpoint) == m_collaterals.end()) return 1;
            nHeightRet = nCollateralHeight;
            return 0;
        };
        hooks.localMasternodeKey = [this](CKey& key, CPubKey& pubKey) {
            if (!m_producerKey.IsValid()) return false;
            key = m_producerKey;
            pubKey = key.DerivePubKey();
            return true;
        };
        SetVposHooks(hooks);
        InstallVposProduction();
    }
    ~VposEra()
    {
        UninstallVposProduction();
        SetVposHooks(CVposHooks());
        mnodeman.ClearList();
        // The entries belong to the generator's builder.
        LockGuard<RecursiveMutex> chainLock(g_chainLock);
        chainActive.SetTipIndex(nullptr);
    }

    /** The collateral key the next payee block pays, in turn. */
    CScript NextPayee() { return ScriptOf(m_collateralKeys[m_nextPayee++ % m_collateralKeys.size()]); }

    /** A block of the PoW era that pays the masternode share to the next test masternode. */
    CBlock PayeeBlock(const TestChainBuilder& builder, const TestChainBuilder::Entry* parent)
    {
        const ConsensusParams& consensus = Params().GetConsensus();
        const int32_t nHeight = parent->index.nHeight + 1;
        CBlock block;
        block.nVersion = VERSIONBITS_TOP_BITS;
        block.hashPrevBlock = parent->hash;
        block.nTime = parent->block.nTime + POW_SPACING;
        block.nBits = GetNextWorkRequired(&parent->index, &block, consensus);
        const CAmount nReward = CalcBlockSubsidy(static_cast<int32_t>(parent->block.nBits), parent->index.nHeight, consensus, false);
        block.vtx.emplace_back(Coinbase(nHeight, nReward, builder.PayScript()));
        block.hashMerkleRoot = ComputeBlockMerkleRoot(block);
        while (!CheckProofOfWork(block.GetHash(), block.nBits, consensus)) ++block.nNonce;
        return block;
    }

    /** The block of the next slot after the parent, as its producer makes and signs it, checked
     *  against the loop by the node's own VPOS check. */
    CBlock VposBlock(const TestChainBuilder::Entry* parent)
    {
        const int32_t nHeight = parent->index.nHeight + 1;
        VposProducerList producers;
        int64_t nStartMs = 0;
        int32_t nPush = 0;
        {
            LockGuard<RecursiveMutex> lock(g_vposSelectionLock);
            producers = g_vecResultMasternodes;
            nStartMs = g_nStartNewLoopTime;
            nPush = g_nPushForwardTime;
        }
        if (producers.empty()) throw std::runtime_error(FormatToString("no producer loop for height %d", nHeight));
        uint32_t nTime = parent->block.nTime + VPOS_SLOT_SECONDS;
        const int64_t nFirstSlot = nStartMs / 1000 + nPush + VPOS_SLOT_SECONDS;
        if (nTime < nFirstSlot) nTime = static_cast<uint32_t>(nFirstSlot);
        const VposSlot slot = ComputeVposSlot(nTime, nStartMs, nPush, producers.size());
        if (!slot.fValid) throw std::runtime_error(FormatToString("no slot at height %d", nHeight));
        const CMasternode& mn = *producers[static_cast<size_t>(slot.nIndex)];
        size_t nMasternode = 0;
        while (nMasternode < m_signingKeys.size() && m_signingKeys[nMasternode].DerivePubKey() != mn.pubKeyMasternode) nMasternode++;
        if (nMasternode == m_signingKeys.size()) throw std::runtime_error("the loop names a masternode that is not ours");

        CBlock block;
        block.nVersion = VERSIONBITS_TOP_BITS;
        block.hashPrevBlock = parent->hash;
        block.nTime = nTime;
        block.nBits = 0;
        block.nNonce = mn.GetCollateralAge(nHeight);
        const CAmount nReward = CalcVposBlockSubsidy(parent->index.nHeight, Params().GetConsensus(), false);
        block.vtx.emplace_back(Coinbase(nHeight, nReward, BuildScriptForDestination(mn.pubKeyCollateralAddress.GetID())));
        m_producerKey = m_signingKeys[nMasternode];
        const bool fSigned = SignVposCoinbase(block, &parent->index, mn);
        m_producerKey = CKey();
        if (!fSigned) throw std::runtime_error(FormatToString("cannot sign the coinbase at height %d", nHeight));
        std::string strReason;
        {
            LockGuard<RecursiveMutex> chainLock(g_chainLock);
            LockGuard<RecursiveMutex> lock(g_vposSelectionLock);
            CValidationState state;
            if (!CheckVPOSBlock(block, state, nHeight, false)) strReason = state.GetRejectReason();
        }
        if (!strReason.empty()) throw std::runtime_error(FormatToString("the VPOS check refuses height %d: %s", nHeight, strReason));
        m_produced.push_back({nHeight, block.GetHash(), nTime, slot.nIndex, nMasternode, mn.pubKeyMasternode.GetID().ToString()});
        return block;
    }

    /** After a block is on the chain: its payee record, and the selection of block connection. */
    void Connected(const TestChainBuilder::Entry* entry)
    {
        const int32_t nHeight = entry->index.nHeight;
        std::string strKey;
        if (!GetCoinbasePayeeKey(entry->block.vtx[0], nHeight, strKey)) {
            throw std::runtime_error(FormatToString("no masternode payee at height %d", nHeight));
        }
        {
            LockGuard<RecursiveMutex> chainLock(g_chainLock);
            if (g_nLocalStartSavePayeeHeight == 0) g_nLocalStartSavePayeeHeight = nHeight;
        }
        {
            LockGuard<Mutex> lock(g_masternodePayeeMutex);
            const auto it = g_mapMasternodePayee.find(strKey);
            const int32_t nTimes = it == g_mapMasternodePayee.end() ? 1 : it->second.nPayeeTimes + 1;
            g_mapMasternodePayee[strKey] = CMasternodePayee_IndexValue(nHeight, entry->index.GetBlockTime(), nTimes);
        }
        if (nHeight + 1 < g_nStartVPOSHeight) return;
        LockGuard<RecursiveMutex> chainLock(g_chainLock);
        chainActive.SetTipIndex(const_cast<CBlockIndex*>(&entry->index));
        UpdateVposSelectionOnConnect(&entry->index);
    }

    std::string Json() const
    {
        std::ostringstream json;
        json << "{\"start\": " << g_nStartVPOSHeight << ", \"payee_start\": " << g_nSaveMasternodePayeeHeight << ",\n   \"blocks\": [";
        for (size_t i = 0; i < m_produced.size(); i++) {
            const ProducedBlock& b = m_produced[i];
            json << (i ? ",\n    " : "\n    ") << "{\"height\": " << b.nHeight << ", \"hash\": " << Quoted(b.hash.ToString())
                 << ", \"time\": " << b.nTime << ", \"index\": " << b.nIndex << ", \"masternode\": " << b.nMasternode
                 << ", \"keyid\": " << Quoted(b.keyId) << "}";
        }
        json << "],\n   \"payees\": [";
        MasternodePayeeMap payees;
        CopyMasternodePayeeMap(payees);
        size_t i = 0;
        for (const auto& item : payees) {
            json << (i++ ? ",\n    " : "\n    ") << "{\"key\": " << Quoted(item.first) << ", \"height\": " << item.second.nHeight
                 << ", \"time\": " << item.second.blockTime << ", \"times\": " << item.second.nPayeeTimes << "}";
        }
        json << "]}";
        return json.str();
    }

private:
    /** A coinbase paying the reward less the masternode share to first, the share to the next payee. */
    CMutableTransaction Coinbase(int32_t nHeight, CAmount nReward, const CScript& first)
    {
        CMutableTransaction coinbase;
        coinbase.nVersion = DEFAULT_TX_VERSION;
        coinbase.vin.resize(1);
        coinbase.vin[0].scriptSig = CScript() << nHeight << OP_0;
        const CAmount nShare = GetMasternodePaymentAmount(nHeight, nReward);
        coinbase.vout.emplace_back(nReward - nShare, first);
        coinbase.vout.emplace_back(nShare, NextPayee());
        return coinbase;
    }

    std::vector<COutPoint> m_collaterals;
    std::vector<CKey> m_collateralKeys;
    std::vector<CKey> m_signingKeys;
    size_t m_nextPayee = 0;
    CKey m_producerKey;
    std::vector<ProducedBlock> m_produced;
};


int Generate(const std::string& path, int nTip, const std::string& keysPath)
{
    const CChainParams& params = Params();
    InitAppLayer(params);
    const CTxDestination forkPayee = CBase58Address(g_strForkBlockAddress).GetDestination();
    if (!IsValidDestination(forkPayee)) throw std::runtime_error("the fork block address does not decode");
    const CScript forkPayeeScript = BuildScriptForDestination(forkPayee);

    const bool fLocks = !keysPath.empty();
    if (fLocks && nTip < g_nProtocolV1Height) {
        throw std::runtime_error(FormatToString("locked outputs need a tip at or above %d", g_nProtocolV1Height));
    }
    TestKeys keys;
    if (fLocks) keys = ReadKeys(keysPath);

    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) throw std::runtime_error("cannot write " + path);
    CAutoFile out(file, SER_DISK, NODE_CLIENT_VERSION);

    TestChainBuilder builder(params);
    std::vector<const TestChainBuilder::Entry*> early{builder.Genesis()};
    const TestChainBuilder::Entry* tip = builder.Genesis();
    const TestChainBuilder::Entry* fork = nullptr;
    std::vector<PlacedOutput> placed;
    const bool fApps = fLocks && keys.appadmin.IsValid();
    // Blocks of older versions are refused from the protocol-v1 height on, so the application
    // layer starts in the blocks after the locks.
    const int32_t nAppFundingHeight = g_nProtocolV1Height + 1;
    if (fApps && nTip < nAppFundingHeight + 1) {
        throw std::runtime_error(FormatToString("the application layer needs a tip at or above %d", nAppFundingHeight + 1));
    }
    AppPlacement apps;
    const bool fVpos = fLocks && nTip >= g_nStartVPOSHeight;
    std::unique_ptr<VposEra> vpos;
    size_t nextCoinbase = 1;
    for (int h = 1; h <= nTip; h++) {
        if (fVpos && h >= g_nSaveMasternodePayeeHeight) {
            if (!vpos) vpos = std::make_unique<VposEra>(keys, placed, g_nProtocolV1Height);
            tip = builder.Append(tip, h < g_nStartVPOSHeight ? vpos->PayeeBlock(builder, tip) : vpos->VposBlock(tip));
            vpos->Connected(tip);
        } else if (h == g_nForkHeight) {
            tip = builder.Append(tip, CreateForkFirstBlock(&tip->index, GetNextBlockVersion(&tip->index, params.GetConsensus(), false),
                                                           ForkFirstBlockTime(tip->index),
                                                           FORK_FIRST_BLOCK_BITS, forkPayeeScript));
            fork = tip;
        } else {
            std::vector<CMutableTransaction> txs;
            if (fLocks && h == g_nProtocolV1Height) txs = LockTransactions(builder, early, nextCoinbase, keys, h, placed);
            if (fApps && h == nAppFundingHeight) txs = AppFundingTransactions(builder, early, nextCoinbase, keys.appadmin, apps);
            if (fApps && h == nAppFundingHeight + 1) txs = AppTransactions(*apps.funding, keys.appadmin, h, apps);
            const bool fForkWindow = h > g_nForkHeight && h < g_nForkHeight + g_nForkRetargetWindow;
            tip = builder.Extend(tip, txs, 0, fForkWindow ? FORK_WINDOW_SPACING : 150);
        }
        const CBlock& block = tip->block;
        out.write(reinterpret_cast<const char*>(params.MessageStart()), 4);
        out << static_cast<uint32_t>(GetSerializeSize(block, SER_NETWORK, NODE_CLIENT_VERSION)) << block;
        if (h < KEPT_BODIES) {
            early.push_back(tip);
        } else if (tip != fork) {
            builder.ForgetTransactions(tip);
        }
    }

    std::ostringstream json;
    json << "{\"tip\": {\"height\": " << nTip << ", \"hash\": " << Quoted(tip->hash.ToString()) << "}";
    if (fork) {
        json << ",\n \"fork\": {\"height\": " << g_nForkHeight << ", \"hash\": " << Quoted(fork->hash.ToString())
             << ", \"coinbase\": " << Quoted(fork->block.vtx[0].GetHash().ToString()) << ", \"amount\": " << g_nForkBlockAmount
             << ", \"payee\": " << Quoted(g_strForkBlockAddress) << "}";
    }
    json << ",\n \"outputs\": [";
    for (size_t i = 0; i < placed.size(); i++) {
        const PlacedOutput& p = placed[i];
        json << (i ? ",\n   " : "\n   ") << "{\"role\": " << Quoted(p.role) << ", \"address\": " << Quoted(p.address)
             << ", \"txid\": " << Quoted(p.txid.ToString()) << ", \"vout\": " << p.n << ", \"value\": " << p.value
             << ", \"version\": " << p.version << ", \"height\": " << g_nProtocolV1Height << ", \"unlock\": " << p.unlock << "}";
    }
    json << "]";
    if (vpos) json << ",\n \"vpos\": " << vpos->Json();
    if (fApps) {
        json << ",\n \"application\": {\"height\": " << apps.nHeight << ", \"txid\": " << Quoted(apps.appTxid.ToString())
             << ", \"vout\": 0, \"appId\": " << Quoted(apps.appId.ToString()) << ", \"name\": " << Quoted(apps.app.appName)
             << ", \"admin\": " << Quoted(apps.admin) << "}";
        json << ",\n \"asset\": {\"height\": " << apps.nHeight << ", \"txid\": " << Quoted(apps.assetTxid.ToString())
             << ", \"vout\": 0, \"assetId\": " << Quoted(apps.assetId.ToString()) << ", \"shortName\": "
             << Quoted(apps.asset.shortName) << ", \"decimals\": " << int(apps.asset.decimals)
             << ", \"amount\": " << apps.asset.firstActualAmount << ", \"admin\": " << Quoted(apps.admin) << "}";
        json << ",\n \"refused\": {\"same-app-name\": " << Quoted(apps.sameAppNameHex)
             << ",\n   \"same-issue\": " << Quoted(apps.sameIssueHex) << "}";
    }
    json << "}\n";
    std::cout << json.str();
    return 0;
}

/** Signs the coinbase of a block at the height with the node's producer code, as the holder of
 *  the masternode key does in its slot. */
int VposSign(int nHeight, const std::string& secretHex, const std::string& blockHex)
{
    const CKey key = KeyFromHex(secretHex);
    const std::vector<unsigned char> bytes = DecodeHexString(blockHex);
    CDataStream in(bytes, SER_NETWORK, NODE_CLIENT_VERSION);
    CBlock block;
    in >> block;
    CVposHooks hooks;
    hooks.localMasternodeKey = [&key](CKey& keyRet, CPubKey& pubKey) {
        keyRet = key;
        pubKey = key.DerivePubKey();
        return true;
    };
    SetVposHooks(hooks);
    CMasternode mn;
    mn.pubKeyMasternode = key.DerivePubKey();
    CBlockIndex prev;
    prev.nHeight = nHeight - 1;
    const bool fSigned = SignVposCoinbase(block, &prev, mn);
    SetVposHooks(CVposHooks());
    if (!fSigned) throw std::runtime_error("cannot sign the coinbase");
    CDataStream out(SER_NETWORK, NODE_CLIENT_VERSION);
    out << block;
    std::cout << ToHex(out) << "\n";
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "hashrate") {
        try {
            return HashRate(argv[2]);
        } catch (const std::exception& e) {
            std::cerr << "error: " << e.what() << "\n";
            return 1;
        }
    }
    if (argc == 3 && std::string(argv[1]) == "keys") {
        try {
            SelectChainParams("regtest");
            StartEllipticCurve();
            const int rc = PrintKeys(argv[2]);
            StopEllipticCurve();
            return rc;
        } catch (const std::exception& e) {
            std::cerr << "error: " << e.what() << "\n";
            return 1;
        }
    }
    if (argc == 5 && std::string(argv[1]) == "vpossign") {
        try {
            SelectChainParams("regtest");
            StartEllipticCurve();
            int rc = 0;
            {
                CVerifyContextHandle verify;
                rc = VposSign(std::atoi(argv[2]), argv[3], argv[4]);
            }
            StopEllipticCurve();
            return rc;
        } catch (const std::exception& e) {
            std::cerr << "error: " << e.what() << "\n";
            return 1;
        }
    }
    if (argc != 3 && argc != 4) return Usage();
    const int nTip = std::atoi(argv[2]);
    if (nTip < 1) return Usage();
    try {
        SelectChainParams("regtest");
        StartEllipticCurve();
        int rc = 0;
        {
            // Signing checks each signature it makes.
            CVerifyContextHandle verify;
            rc = Generate(argv[1], nTip, argc == 4 ? argv[3] : "");
        }
        StopEllipticCurve();
        return rc;
    } catch (const std::exception& e) {
        std::cerr << "error: " << e.what() << "\n";
        return 1;
    }
}
