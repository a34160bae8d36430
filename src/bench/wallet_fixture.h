// What the wallet benchmarks stand on: a fixed HD phrase, made-up hashes, and an active chain of
// block index entries alone (no block data), so that wallet transactions have depths.
#ifndef VESK_BENCH_WALLET_FIXTURE_H
#define VESK_BENCH_WALLET_FIXTURE_H

#include <consensus/forkconsensus.h>
#include <node/chainstate.h>
#include <primitives/uint256.h>
#include <support/allocators/secure.h>
#include <util/sync.h>
#include <wallet/db.h>

#include <cstdint>
#include <string>
#include <vector>

#include <boost/filesystem/operations.hpp>
#include <boost/filesystem/path.hpp>

namespace wallet_fixture {

/** The 24-word phrase of all-zero entropy: every run derives the same keys. */
inline const char* const PHRASE = "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon "
                                  "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon "
                                  "abandon abandon abandon art";

inline SecureString Phrase() { return SecureString(PHRASE, PHRASE + std::char_traits<char>::length(PHRASE)); }

/** A hash of n in its first four bytes; fill tells one benchmark's hashes from another's. */
inline uint256 NumberedHash(uint32_t n, unsigned char fill)
{
    std::vector<unsigned char> bytes(32, fill);
    for (int i = 0; i < 4; i++) bytes[i] = static_cast<unsigned char>(n >> (8 * i));
    return uint256(bytes);
}

/** An active chain of index entries, heights 0 to nBlocks, a minute apart. */
inline void BuildIndexChain(int nBlocks, unsigned char fill)
{
    LockGuard<RecursiveMutex> lock(g_chainLock);
    ClearBlockIndexEntries();
    CBlockIndex* prev = nullptr;
    for (int h = 0; h <= nBlocks; h++) {
        CBlockIndex* p = FindOrAddBlockIndex(NumberedHash(h + 1, fill));
        p->pprev = prev;
        p->nHeight = h;
        p->nTime = static_cast<uint32_t>(1700000000 + 60 * h);
        p->nBits = 0x207fffff;
        p->SetSkipPointer();
        prev = p;
    }
    chainActive.SetTipIndex(prev);
    g_nChainHeight = nBlocks;
}

/** A wallet environment in a folder of its own for the run, removed with it. */
class WalletEnvDir
{
public:
    WalletEnvDir() : dir(boost::filesystem::temp_directory_path() / boost::filesystem::unique_path("vesk_bench_%%%%-%%%%"))
    {
        boost::filesystem::create_directories(dir);
        fOk = env.Open(dir);
    }
    ~WalletEnvDir()
    {
        env.Flush(true);
        boost::system::error_code ec;
        boost::filesystem::remove_all(dir, ec);
    }
    WalletEnvDir(const WalletEnvDir&) = delete;
    WalletEnvDir& operator=(const WalletEnvDir&) = delete;

    boost::filesystem::path dir;
    CDBEnv env;
    bool fOk = false;
};

inline void ClearIndexChain()
{
    LockGuard<RecursiveMutex> lock(g_chainLock);
    ClearBlockIndexEntries();
    g_nChainHeight = -1;
}

} // namespace wallet_fixture

#endif // VESK_BENCH_WALLET_FIXTURE_H
