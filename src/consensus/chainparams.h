#ifndef VESK_CONSENSUS_CHAINPARAMS_H
#define VESK_CONSENSUS_CHAINPARAMS_H

#include <consensus/params.h>
#include <primitives/block.h>
#include <primitives/transaction.h>
#include <primitives/uint256.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct CSeedHost {
    std::string strName;
    std::string strHost;
};

/** A fixed peer address: 16 bytes in IPv6 form and a port. */
struct CFixedSeed {
    uint8_t addr[16];
    uint16_t port;
};

struct CCheckpointTable {
    std::map<int, uint256> mapCheckpointHashes;
    int64_t nLastCheckpointTime;
    int64_t nTxAtLastCheckpoint;
    double dTxPerDay;
};

enum Base58PrefixType {
    PREFIX_PUBKEY_ADDRESS,
    PREFIX_SCRIPT_ADDRESS,
    PREFIX_SECRET_KEY,
    PREFIX_EXT_PUBLIC_KEY,
    PREFIX_EXT_SECRET_KEY,
    MAX_BASE58_PREFIX_TYPES
};

/** Everything that differs between the networks. Built before main work starts, read-only after. */
class CChainParams
{
public:
    const ConsensusParams& GetConsensus() const { return consensus; }
    const unsigned char* MessageStart() const { return abMessageStart; }
    const std::vector<unsigned char>& AlertPubKey() const { return vchAlertPubKey; }
    int GetDefaultPort() const { return nP2PPort; }
    int TipAgeLimit() const { return nTipAgeLimit; }
    int64_t HeadersDelay() const { return nHeadersDelay; }
    uint64_t PruneFloorHeight() const { return nPruneFloorHeight; }
    const std::vector<CSeedHost>& SeedHosts() const { return vSeedHosts; }
    const std::vector<unsigned char>& Base58Prefix(Base58PrefixType type) const { return avchBase58Prefixes[type]; }
    int Bip44CoinType() const { return nBip44CoinType; }
    const std::string& NetworkName() const { return strNetworkName; }
    const CBlock& GenesisBlock() const { return genesis; }
    const std::vector<CFixedSeed>& FixedSeeds() const { return vFixedSeedAddrs; }
    bool MiningNeedsPeers() const { return fMiningNeedsPeers; }
    bool ConsistencyChecksDefault() const { return fConsistencyChecksDefault; }
    bool StandardTxOnly() const { return fStandardTxOnly; }
    bool MineOnDemand() const { return fMineOnDemand; }
    bool ReportTestnetField() const { return fReportTestnetField; }
    const CCheckpointTable& Checkpoints() const { return checkpoints; }
    int MixingPoolMaxEntries() const { return nMixingPoolMaxEntries; }
    int FulfilledRequestTtl() const { return nFulfilledRequestTtl; }
    /** Blocks after which the instant-lock records of a mined transaction expire. */
    int ZaplockKeepDepth() const { return nZaplockKeepDepth; }
    const std::string& SporkPubKeyHex() const { return strSporkPubKeyHex; }
    const std::vector<COutPoint>& OfficialMasternodes() const { return vOfficialMasternodes; }
    /** Heights that will carry checkpoints once this chain's blocks there are known; until
     *  then the checkpoint map holds none of them. */
    const std::vector<int>& PlannedCheckpointHeights() const { return vPlannedCheckpointHeights; }

protected:
    CChainParams();

    ConsensusParams consensus;
    unsigned char abMessageStart[4];
    std::vector<unsigned char> vchAlertPubKey;
    int nP2PPort;
    int nTipAgeLimit;
    int64_t nHeadersDelay;
    uint64_t nPruneFloorHeight;
    std::vector<CSeedHost> vSeedHosts;
    std::vector<unsigned char> avchBase58Prefixes[MAX_BASE58_PREFIX_TYPES];
    int nBip44CoinType;
    std::string strNetworkName;
    CBlock genesis;
    std::vector<CFixedSeed> vFixedSeedAddrs;
    bool fMiningNeedsPeers;
    bool fConsistencyChecksDefault;
    bool fStandardTxOnly;
    bool fMineOnDemand;
    bool fReportTestnetField;
    CCheckpointTable checkpoints;
    int nMixingPoolMaxEntries;
    int nFulfilledRequestTtl;
    int nZaplockKeepDepth;
    std::string strSporkPubKeyHex;
    std::vector<COutPoint> vOfficialMasternodes;
    std::vector<int> vPlannedCheckpointHeights;
};

/** The selected network; asserts that one was selected. */
const CChainParams& Params();
/** "main", "test" or "regtest"; throws std::runtime_error "Params: Unknown chain %s." otherwise. */
const CChainParams& Params(const std::string& chain);
/** Selects the base parameters and then the chain parameters; an unknown name changes neither. */
void SelectChainParams(const std::string& chain);

/** Genesis text and output key shared by every network's genesis block. */
extern const char* const GENESIS_TIMESTAMP_TEXT;
extern const char* const GENESIS_OUTPUT_KEY_HEX;

/** One network's genesis block; the version is always 1. */
CBlock BuildGenesisBlock(uint32_t nTime, uint32_t nNonce, uint32_t nBits, CAmount genesisReward);

#endif // VESK_CONSENSUS_CHAINPARAMS_H
