// Finds, for each network, the first nonce from the given start upward whose genesis header
// meets the network's target, and prints the nonce, the block hash and the merkle root that
// chainparams.cpp records (see README.md here for how they were made):
//   cmake --build build --target vesk-genesis && build/src/vesk-genesis
// It links the node's genesis builder, whose start-up check must pass for it to run.

#include <consensus/chainparams.h>
#include <primitives/amount.h>
#include <primitives/arith_uint256.h>

#include <cstdio>
#include <cstdint>

struct GenesisSpec {
    const char* name;
    uint32_t nTime;
    uint32_t nStartNonce;
    uint32_t nBits;
};

int main()
{
    const GenesisSpec specs[] = {
        {"main", 1390095618, 28917698, 0x1e0ffff0},
        {"test", 1390666206, 3861367235u, 0x1e0ffff0},
        {"regtest", 1417713337, 1096447, 0x207fffff},
    };
    for (const GenesisSpec& s : specs) {
        arith_uint256 target;
        target.SetFromCompact(s.nBits);
        CBlock genesis = BuildGenesisBlock(s.nTime, s.nStartNonce, s.nBits, 50 * ZELLS_PER_COIN);
        uint64_t tries = 0;
        while (ArithFromUint256(genesis.GetHash()) > target) {
            genesis.nNonce++; // wraps through all 2^32 values at most once
            if (++tries > UINT32_MAX) {
                std::fprintf(stderr, "%s: no nonce meets the target\n", s.name);
                return 1;
            }
        }
        std::printf("%s nonce=%u hash=%s merkle=%s tries=%llu\n", s.name, genesis.nNonce,
                    genesis.GetHash().ToString().c_str(), genesis.hashMerkleRoot.ToString().c_str(),
                    static_cast<unsigned long long>(tries));
    }
    return 0;
}
