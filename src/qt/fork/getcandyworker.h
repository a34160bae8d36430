#ifndef VESK_QT_GETCANDYWORKER_H
#define VESK_QT_GETCANDYWORKER_H

#include <candy/candyscan.h>
#include <primitives/amount.h>
#include <wallet/coincontrol.h>

#include <QObject>
#include <QString>

#include <boost/signals2/connection.hpp>

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

class CandyPage;
class CWallet;

/** Recipients of one claim transaction at most: the rest go in the next. */
constexpr size_t CANDY_CLAIM_BATCH = 200;

/** One claim as the page checked it: the candy and the coin total at its height. */
struct CandyClaim {
    CCandy_BlockTime_Info candy;
    int64_t nTotal = 0;
    std::string adminAddress;
    int rowNum = -1;
};

/** How a claim ended. rowNum -1: the page leaves its list alone; nFeeRequired -1: no fee to show. */
struct CandyClaimResult {
    bool fSuccess = false;
    QString error;
    int rowNum = -1;
    CAmount nFeeRequired = -1;
};

/** What a claim reads and does besides its arithmetic: the wallet's own, or a test's. */
struct CandyClaimSources {
    std::function<std::vector<std::string>()> addresses;
    /** What the chain and the pool hold claimed of the candy; false when it cannot be read. */
    std::function<bool(const CCandy_BlockTime_Info& candy, int64_t& nAlready)> alreadyClaimed;
    std::function<CandyShareStatus(const CCandy_BlockTime_Info& candy, int64_t nTotal, const std::string& address,
                                   int64_t& nShare)>
        share;
    /** Builds and commits one transaction; false with the text to show and the fee (-1 for none). */
    std::function<bool(const CCandy_BlockTime_Info& candy, const std::vector<CTxRecipient>& batch, QString& error,
                       CAmount& nFee)>
        sendBatch;
};

/** Subscribes to the hub's news of the candy list; the slot runs on the scanner's thread. */
boost::signals2::connection ConnectCandyInfoChanged(const std::function<void()>& slot);

/** The wallet's addresses, the claim tables and the wallet's builder and commit. */
CandyClaimSources WalletCandyClaimSources(CWallet* wallet);

/** Works out every address's share, checks them against what is left, and sends them in batches. */
CandyClaimResult RunCandyClaim(const CandyClaim& claim, const CandyClaimSources& sources);

/**
 * Runs the claims of the candy page on a thread of its own. The page hands one claim over while
 * the worker is idle; the outcome waits here until the page takes it.
 */
class GetCandyWorker : public QObject
{
    Q_OBJECT

public:
    explicit GetCandyWorker(CandyPage* page, CandyClaimSources sources);

    /** False, and nothing changed, while a claim is handed over and its outcome not taken. */
    bool handOver(const CandyClaim& claim);
    bool isBusy() const;
    /** The outcome of the last claim, once; false while there is none or after close(). */
    bool takeResult(CandyClaimResult& result);
    /**
     * Before the wallet goes: waits for a claim that runs, and one handed over but not begun
     * never begins. Nothing is handed over after it.
     */
    void close();

public Q_SLOTS:
    void doGetCandy();

Q_SIGNALS:
    /** An outcome is waiting: takeResult has it. */
    void resultReady();

private:
    CandyPage* page;
    const CandyClaimSources sources;
    mutable std::mutex mutex;
    CandyClaim claim;
    std::condition_variable claimEnded;
    bool fBusy = false;
    bool fRunning = false;
    bool fClosed = false;
    bool fHasResult = false;
    CandyClaimResult result;
};

#endif // VESK_QT_GETCANDYWORKER_H
