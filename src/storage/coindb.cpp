#include <storage/coindb.h>

#include <consensus/chain.h>
#include <primitives/hash.h>
#include <util/datadir.h>
#include <util/logging.h>
#include <util/translation.h>
#include <util/ui_interface.h>

#include <cstdlib>
#include <stdexcept>
#include <utility>

#include <boost/thread/thread.hpp>

namespace {

constexpr char DB_COINS = 'c';
// The statistics hash must not depend on the disk form: outputs are hashed as the network has them.
constexpr int STATS_HASH_VERSION = 70210;
constexpr char DB_BEST_BLOCK = 'B';

/** The key of a 'c' record; reserves its 33 bytes through the wrapper's size count. */
std::pair<char, uint256> CoinsKey(const uint256& txid) { return std::make_pair(DB_COINS, txid); }

} // namespace

// ---- Coin database -----------------------------------------------------------------------

CCoinsViewDB::CCoinsViewDB(size_t nCacheSize, bool fMemory, bool fWipe, BlockHeightLookup heightOf)
    : db(GetDataDirectory() / "chainstate", nCacheSize, fMemory, fWipe, true), heightOfBlock(std::move(heightOf))
{
}

CCoinsViewDB::CCoinsViewDB(const boost::filesystem::path& path, size_t nCacheSize, bool fMemory, bool fWipe,
                           BlockHeightLookup heightOf)
    : db(path, nCacheSize, fMemory, fWipe, true), heightOfBlock(std::move(heightOf))
{
}

bool CCoinsViewDB::ReadCoins(const uint256& txid, CCoinsEntry& coins) const { return db.Read(CoinsKey(txid), coins); }

bool CCoinsViewDB::HasCoins(const uint256& txid) const { return db.Exists(CoinsKey(txid)); }

uint256 CCoinsViewDB::GetBestBlock() const
{
    uint256 hashBestChain;
    if (!db.Read(DB_BEST_BLOCK, hashBestChain)) return uint256();
    return hashBestChain;
}

bool CCoinsViewDB::WriteCoinsMap(CCoinsItemMap& mapCoins, const uint256& hashBlock)
{
    CDBWrapperBatch batch(db);
    size_t count = 0;
    size_t changed = 0;
    for (CCoinsItemMap::iterator it = mapCoins.begin(); it != mapCoins.end(); it = mapCoins.erase(it)) {
        if (it->second.flags & CCoinsCacheItem::DIRTY) {
            if (it->second.coins.IsFullySpent()) {
                batch.Erase(CoinsKey(it->first));
            } else {
                batch.Write(CoinsKey(it->first), it->second.coins);
            }
            changed++;
        }
        count++;
    }
    if (!hashBlock.IsNull()) batch.Write(DB_BEST_BLOCK, hashBlock);

    LogPrintCategory("coindb", "Committing %u changed transactions (out of %u) to coin database...\n",
                     static_cast<unsigned int>(changed), static_cast<unsigned int>(count));
    return db.WriteBatch(batch);
}

bool CCoinsViewDB::GetStats(CCoinsViewStats& stats) const
{
    std::unique_ptr<CDBWrapperIterator> pcursor(db.NewIterator());
    pcursor->Seek(DB_COINS);

    CHashStream ss(SER_GETHASH, STATS_HASH_VERSION);
    stats.hashBlock = GetBestBlock();
    ss << stats.hashBlock;
    CAmount nTotalAmount = 0;
    while (pcursor->Valid()) {
        boost::this_thread::interruption_point();
        std::pair<char, uint256> key;
        if (!pcursor->GetKey(key) || key.first != DB_COINS) break;
        CCoinsEntry coins;
        if (!pcursor->GetValue(coins)) return LogError("CCoinsViewDB::GetStats() : unable to read value");
        stats.nTransactions++;
        for (unsigned int i = 0; i < coins.vout.size(); i++) {
            const CTxOut& out = coins.vout[i];
            if (out.IsNull()) continue;
            stats.nTransactionOutputs++;
            const uint32_t position = i + 1;
            ss << VARINT(position);
            ss << out;
            nTotalAmount += out.nValue;
        }
        stats.nSerializedSize += 32 + pcursor->GetValueSize();
        const uint32_t endOfRecord = 0;
        ss << VARINT(endOfRecord);
        pcursor->Next();
    }
    // An empty database's best block is the null hash, which is in no index: height 0.
    stats.nHeight = heightOfBlock ? heightOfBlock(stats.hashBlock) : 0;
    stats.hashSerialized = ss.GetHash();
    stats.nTotalAmount = nTotalAmount;
    return true;
}

// ---- Error catcher -----------------------------------------------------------------------

bool CCoinsViewErrorCatcher::ReadCoins(const uint256& txid, CCoinsEntry& coins) const
{
    try {
        return CCoinsViewBacked::ReadCoins(txid, coins);
    } catch (const std::runtime_error& e) {
        try {
            g_clientNotifier.ShowMessageBox(TranslateText("Error reading from database, shutting down."), "",
                                            ClientNotifier::MSG_ERROR);
        } catch (...) {
            // No window to show it in; the log line below still says what happened.
        }
        WriteDebugLog(FormatToString("Error reading from database: %s\n", e.what()));
        // Going on would treat coins that could not be read as missing: a block could then be
        // refused, or an output created twice. Nothing may run after this, not even shutdown.
        std::abort();
    }
}
