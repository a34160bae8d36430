#ifndef VESK_CONSENSUS_PARAMS_H
#define VESK_CONSENSUS_PARAMS_H

#include <primitives/uint256.h>

#include <cstdint>

enum DeploymentPos {
    DEPLOYMENT_TESTDUMMY,
    DEPLOYMENT_CSV,
    DEPLOYMENT_ZOM0001,
    MAX_VERSION_BITS_DEPLOYMENTS
};

/** One version-bits deployment; a zero override means the chain-wide window or threshold. */
struct CDeploymentParams {
    int nBit;
    int64_t nSignalStartTime;
    int64_t nSignalTimeout;
    int64_t nWindowOverride;
    int64_t nThresholdOverride;
};

struct ConsensusParams {
    uint256 hashGenesisBlock;
    int nSubsidyDeclineInterval;
    int nMnPaymentsStartHeight;
    int nMnPaymentsIncreaseHeight;
    int nMnPaymentsIncreasePeriod;
    int nZaplockKeepBlocks;
    int nBudgetPaymentsStartHeight;
    int nBudgetCycleBlocks;
    int nBudgetWindowBlocks;
    int nProposalEstablishSecs;
    int nSuperblockStartHeight;
    int nSuperblockCycleBlocks;
    int nGovernanceQuorumMin;
    int nGovernanceBloomElements;
    int nMnMinConfirmations;
    int nMajorityEnforceUpgrade;
    int nMajorityRejectOutdated;
    int nMajorityWindowBlocks;
    int nBip34Height;
    /** Null when the block at nBip34Height is not known in advance. */
    uint256 hashBip34Block;
    uint32_t nRuleChangeThreshold;
    uint32_t nRuleChangeWindow;
    CDeploymentParams deployments[MAX_VERSION_BITS_DEPLOYMENTS];
    uint256 hashPowLimit;
    bool fPowAllowMinDifficulty;
    bool fPowNoRetarget;
    int64_t nPowBlockSpacing;
    int64_t nPowTargetTimespan;
    int64_t nVposBlockSpacing;
    uint256 nChainWorkFloor;
    /** Null means no block is assumed valid. */
    uint256 hashAssumeValid;

    int64_t RetargetInterval() const { return nPowTargetTimespan / nPowBlockSpacing; }
    int64_t BlockSpacingRatio() const { return nPowBlockSpacing / nVposBlockSpacing; }
};

#endif // VESK_CONSENSUS_PARAMS_H
