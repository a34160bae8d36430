/*
 * Works out what each wallet address may claim of a candy, checks that against what is left, and
 * sends the shares as asset transactions in batches. WalletCandyClaimSources binds the wallet to
 * the callbacks that RunCandyClaim uses, so the arithmetic there never touches the wallet
 * directly. GetCandyWorker carries one claim at a time between threads: handOver stores it,
 * doGetCandy runs it, and takeResult collects the outcome and frees the worker. The claim, the
 * result and the state flags share one mutex, which is not held while the claim itself runs.
 */
#include <qt/fork/getcandyworker.h>

#include <qt/fork/assettxsend.h>

#include <app/identifiers.h>
#include <app/payload.h>
#include <appchain/appregistry.h>
#include <key/base58.h>
#include <net/net.h>
#include <script/standard.h>
#include <util/logging.h>
#include <util/ui_interface.h>
#include <wallet/wallet.h>
#include <wallet/walletapp.h>
#include <wallet/walletcandy.h>
#include <wallet/walletlocks.h>

#include <algorithm>
#include <utility>

namespace {

// On success neither error nor nFee is written, so the caller's initial values stand.
bool SendClaimBatch(CWallet* wallet, const CCandy_BlockTime_Info& candy, const std::vector<CTxRecipient>& batch,
                    QString& error, CAmount& nFee)
{
    CAssetTxBody body;
    body.claim.assetId = candy.assetId;
    body.claim.candyOut = candy.outpoint;
    WalletLocks locks(*wallet);
    const AssetTxOutcome outcome = SendAssetLayerTx(*wallet, GET_CANDY_CMD, body, batch, nullptr, nullptr);
    if (outcome.fSent) return true;
    // The page puts the fee in as coin text.
    error = AssetTxFailureText(
        outcome, GetCandyWorker::tr("Get candy failed, please check your wallet and try again later!"), false);
    // A transaction that was built but not sent reports -1, so the page shows no fee; otherwise
    // the outcome's own fee is passed on.
    nFee = outcome.fBuilt ? -1 : outcome.nFee;
    return false;
}

} // namespace

boost::signals2::connection ConnectCandyInfoChanged(const std::function<void()>& slot)
{
    return g_clientNotifier.CandyInfoChanged.connect(slot);
}

// The callbacks keep the bare wallet pointer, so the wallet must outlive every claim run with
// them.
CandyClaimSources WalletCandyClaimSources(CWallet* wallet)
{
    CandyClaimSources sources;
    sources.addresses = [wallet] {
        WalletLocks locks(*wallet);
        return WalletCandyAddresses(*wallet);
    };
    sources.alreadyClaimed = [](const CCandy_BlockTime_Info& candy, int64_t& nAlready) {
        int64_t nChain = 0, nPool = 0;
        if (!GetGetCandyTotalAmount(candy.assetId, candy.outpoint, nChain, nPool, true)) return false;
        nAlready = nChain + nPool;
        return true;
    };
    sources.share = [](const CCandy_BlockTime_Info& candy, int64_t nTotal, const std::string& address, int64_t& nShare) {
        return GetWalletCandyShareStatus(candy, nTotal, address, nShare);
    };
    sources.sendBatch = [wallet](const CCandy_BlockTime_Info& candy, const std::vector<CTxRecipient>& batch,
                                 QString& error, CAmount& nFee) { return SendClaimBatch(wallet, candy, batch, error, nFee); };
    return sources;
}

CandyClaimResult RunCandyClaim(const CandyClaim& claim, const CandyClaimSources& sources)
{
    const CCandy_BlockTime_Info& candy = claim.candy;
    CandyClaimResult result;
    result.rowNum = claim.rowNum;
    // Without keepRow the row becomes -1 and the page leaves its list alone.
    const auto fail = [&result](const QString& text, bool keepRow) {
        result.error = text;
        if (!keepRow) result.rowNum = -1;
        return result;
    };
    const std::vector<std::string> addresses = sources.addresses();
    int64_t nAlready = 0;
    if (!sources.alreadyClaimed(candy, nAlready)) {
        return fail(GetCandyWorker::tr("Failed to get the number of candy already received"), true);
    }

    std::vector<CTxRecipient> recipients;
    int64_t nSum = 0;
    bool fQualified = false;
    for (const std::string& address : addresses) {
        int64_t nShare = 0;
        const CandyShareStatus status = sources.share(candy, claim.nTotal, address, nShare);
        if (status == CandyShareStatus::NONE) continue;
        // Other wallets' claims and this one's together may not take more than the candy holds.
        if (candy.nCandyAmount - nAlready < nShare) {
            return fail(GetCandyWorker::tr("The candy has been picked up"), true);
        }
        // Set before claimed shares are skipped, so that a wallet with nothing left to claim is
        // told so and is not told the candy is invalid.
        fQualified = true;
        if (status == CandyShareStatus::CLAIMED) continue;
        // The balance stays out of the log: the share and the candy say enough.
        LogPrintCategory("asset", "qt-getcandy: candy-height: %d, address: %s, total_candy_amount: %lld, can_get_candy_amount: %lld, out: %s\n",
                         candy.nHeight, address, candy.nCandyAmount, nShare, candy.outpoint.ToString());
        CTxRecipient recipient(BuildScriptForDestination(CBase58Address(address).GetDestination()), nShare);
        recipient.fAsset = true;
        recipients.push_back(recipient);
        nSum += nShare;
    }
    // Shares that fit one by one may not fit together: with 100 in the candy and 40 claimed, two
    // shares of 35 each pass against 60, but their sum of 70 does not. This runs before the first
    // batch goes out.
    if (candy.nCandyAmount - nAlready < nSum) return fail(GetCandyWorker::tr("The candy has been picked up"), true);
    if (recipients.empty()) {
        return fQualified ? fail(GetCandyWorker::tr("You have gotten this candy"), true)
                          : fail(GetCandyWorker::tr("Invalid candy"), false);
    }

    // 450 recipients go out as 200, 200 and 50; std::min keeps the last batch inside the vector.
    for (size_t first = 0; first < recipients.size(); first += CANDY_CLAIM_BATCH) {
        const std::vector<CTxRecipient> batch(recipients.begin() + first,
                                              recipients.begin() + std::min(recipients.size(), first + CANDY_CLAIM_BATCH));
        QString error;
        CAmount nFee = -1;
        // The first failure ends the claim, and batches sent before it stay sent.
        if (!sources.sendBatch(candy, batch, error, nFee)) {
            result.error = error;
            result.rowNum = -1;
            result.nFeeRequired = nFee;
            return result;
        }
    }
    result.fSuccess = true;
    return result;
}

// The worker has no QObject parent because Qt refuses to move an object with a parent to another
// thread.
GetCandyWorker::GetCandyWorker(CandyPage* pageIn, CandyClaimSources sourcesIn)
    : QObject(nullptr), page(pageIn), sources(std::move(sourcesIn))
{
}

// Only stores the claim; doGetCandy has to be triggered separately to run it.
bool GetCandyWorker::handOver(const CandyClaim& claimIn)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (fBusy || fClosed) return false;
    claim = claimIn;
    fBusy = true;
    fHasResult = false;
    return true;
}

bool GetCandyWorker::isBusy() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return fBusy;
}

bool GetCandyWorker::takeResult(CandyClaimResult& out)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (!fHasResult || fClosed) return false;
    out = result;
    fHasResult = false;
    // The worker becomes free here and not when the claim ends, so a new claim cannot overwrite an
    // outcome nobody has read.
    fBusy = false;
    return true;
}

void GetCandyWorker::close()
{
    std::unique_lock<std::mutex> lock(mutex);
    fClosed = true;
    // The wait releases the mutex, which doGetCandy needs to record its end. Calling close() from
    // within the running claim would therefore wait forever.
    claimEnded.wait(lock, [this] { return !fRunning; });
    fBusy = false;
    fHasResult = false;
}

void GetCandyWorker::doGetCandy()
{
    CandyClaim current;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // A repeated trigger finds fHasResult set and does not send the same claim twice.
        if (!fBusy || fHasResult || fClosed) return;
        // Set under the same lock as the fClosed check, so close() either prevents the start or
        // sees the claim running and waits for it.
        fRunning = true;
        current = claim;
    }
    const CandyClaimResult outcome = RunCandyClaim(current, sources);
    {
        std::lock_guard<std::mutex> lock(mutex);
        result = outcome;
        fHasResult = true;
        fRunning = false;
    }
    claimEnded.notify_all();
    // Emitted with the mutex released, because a directly connected slot may call takeResult,
    // which locks it again.
    Q_EMIT resultReady();
}
