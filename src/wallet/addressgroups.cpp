// Which of the wallet's addresses hold what, and which of them the chain shows belong together.

#include <wallet/wallet.h>
#include <wallet/walletlocks.h>

#include <node/txverify.h>
#include <primitives/coinvalue.h>
#include <script/ismine.h>
#include <script/standard.h>
#include <zaplock/zaplock.h>

#include <memory>
#include <vector>

std::map<CTxDestination, CAmount> CWallet::GetAddressBalances() const
{
    // The depth asks the instant-lock manager, whose lock comes before the wallet's.
    WalletLocks walletLocks(*this);
    std::map<CTxDestination, CAmount> balances;
    const CBlockIndex* tip = chainActive.Tip();
    for (const auto& item : mapWallet) {
        const CWalletTx& wtx = item.second;
        if (!IsFinalForNextBlock(wtx.tx, tip) || !wtx.IsTrustedForSpend()) continue;
        if (wtx.IsCoinbaseTx() && wtx.BlocksUntilMature() > 0) continue;
        // Our own unconfirmed spend is as good as confirmed; someone else's payment is not.
        const int nMinDepth = wtx.GetCachedDebit(OWNERSHIP_FILTER_ALL) > 0 ? 0 : 1;
        if (wtx.ChainDepth(true) < nMinDepth) continue;
        for (unsigned int i = 0; i < wtx.tx.vout.size(); i++) {
            const CTxOut& out = wtx.tx.vout[i];
            CTxDestination dest;
            // Only value a spend can use, as in the wallet's balance.
            if (!IsSpendableCoin(out) || IsMineOutput(out) == OWNERSHIP_NO || !ExtractScriptDestination(out.scriptPubKey, dest))
                continue;
            // A spent output still names its address, at nothing.
            balances[dest] += IsOutputSpent(item.first, i) ? 0 : out.nValue;
        }
    }
    return balances;
}

std::set<std::set<CTxDestination>> CWallet::GetAddressGroupings() const
{
    std::set<std::set<CTxDestination>> groupings;
    for (const auto& item : mapWallet) {
        const CWalletTx& wtx = item.second;
        // Inputs signed together came from one owner; the change they paid went back to it.
        std::set<CTxDestination> grouping;
        bool fAnyMine = false;
        for (const CTxIn& txin : wtx.tx.vin) {
            const auto prev = mapWallet.find(txin.prevout.hash);
            if (prev == mapWallet.end() || txin.prevout.n >= prev->second.tx.vout.size()) continue;
            const CTxOut& spent = prev->second.tx.vout[txin.prevout.n];
            CTxDestination dest;
            if (IsAssetTxOut(spent) || IsMineOutput(spent) == OWNERSHIP_NO || !ExtractScriptDestination(spent.scriptPubKey, dest))
                continue;
            grouping.insert(dest);
            fAnyMine = true;
        }
        if (fAnyMine) {
            for (const CTxOut& out : wtx.tx.vout) {
                CTxDestination dest;
                if (IsAssetTxOut(out) || !IsChangeOutput(out) || !ExtractScriptDestination(out.scriptPubKey, dest)) continue;
                grouping.insert(dest);
            }
        }
        if (!grouping.empty()) groupings.insert(grouping);

        for (const CTxOut& out : wtx.tx.vout) {
            CTxDestination dest;
            if (IsAssetTxOut(out) || IsMineOutput(out) == OWNERSHIP_NO || !ExtractScriptDestination(out.scriptPubKey, dest))
                continue;
            groupings.insert(std::set<CTxDestination>{dest});
        }
    }

    // Merge every two groups that share a destination, until none do: each destination points
    // at the one merged group it belongs to.
    std::vector<std::unique_ptr<std::set<CTxDestination>>> merged;
    std::map<CTxDestination, std::set<CTxDestination>*> groupOf;
    for (const std::set<CTxDestination>& grouping : groupings) {
        std::set<std::set<CTxDestination>*> hits;
        for (const CTxDestination& dest : grouping) {
            const auto it = groupOf.find(dest);
            if (it != groupOf.end()) hits.insert(it->second);
        }
        auto joined = std::make_unique<std::set<CTxDestination>>(grouping);
        for (std::set<CTxDestination>* hit : hits) {
            joined->insert(hit->begin(), hit->end());
            hit->clear();
        }
        for (const CTxDestination& dest : *joined) groupOf[dest] = joined.get();
        merged.push_back(std::move(joined));
    }

    std::set<std::set<CTxDestination>> result;
    for (const auto& group : merged) {
        if (!group->empty()) result.insert(*group);
    }
    return result;
}
