// The coin-control dialog over a wallet of 2,000 confirmed outputs: opening it (the dialog built
// and filled from the wallet model) beside the wallet model's coinsByAddress alone, the least an
// opening must read, and beside the same rows read with the wallet's locks taken once per output;
// one summary update with 200 outputs selected beside the wallet model's selectedOutputs alone.

#include <bench/elliptic_curve.h>
#include <bench/wallet_fixture.h>
#include <consensus/chainparams.h>
#include <node/chainstate.h>
#include <qt/wallet/coincontroldialog.h>
#include <qt/shell/guiresources.h>
#include <qt/base/optionsmodel.h>
#include <qt/base/platformstyle.h>
#include <qt/models/walletmodel.h>
#include <wallet/coincontrol.h>
#include <wallet/wallet.h>
#include <wallet/walletlocks.h>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLabel>
#include <QSettings>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace wallet_fixture;

constexpr unsigned char HASH_FILL = 0x94;
constexpr int OUTPUTS = 2000;
constexpr int ADDRESSES = 20;
// Must divide OUTPUTS evenly, because Selection steps by the quotient: 2000 / 200 = 10 picks
// exactly 200 outputs, while 300 would give a step of 6 and pick 334, failing the count checks.
constexpr int SELECTED = 200;
constexpr int BLOCKS = 500;

/** One application for the process, offscreen, its settings in a directory of its own. */
struct Gui {
    // Declared before app so that it is destroyed after it: the directory outlives the application
    // that keeps its settings there.
    QTemporaryDir settings{QDir::tempPath() + "/vesk_bench_coincontrol_XXXXXX"};
    // QApplication keeps a reference to argc and uses argv for its whole life, so both are members
    // here and not locals of the constructor.
    int argc = 1;
    char name[10] = "bench_gui";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<QApplication> app;
    Gui()
    {
        // The platform plugin is chosen while QApplication is constructed, so this must come
        // first; it lets the benchmark run without a display.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
        app = std::make_unique<QApplication>(argc, argv);
        QApplication::setOrganizationName("Vesk");
        QApplication::setApplicationName("Vesk-Qt-bench");
        RegisterGuiResources();
    }
};

std::unique_ptr<Gui>& TheGui()
{
    // Handing out a reference to the pointer lets EnsureApplication fill it and the exit handler
    // empty it.
    static std::unique_ptr<Gui> gui;
    return gui;
}

void EnsureApplication()
{
    // Qt allows one QApplication at a time, so the first fixture creates it and later ones reuse
    // it.
    if (!TheGui()) TheGui() = std::make_unique<Gui>();
}

// The widgets' own per-thread caches are statics made after the application; an exit handler
// registered once widgets have run ends the application while those caches still exist.
void EndApplicationAtExit()
{
    // The static makes the registration happen once, however many fixtures end. Exit handlers and
    // static destructors run in reverse order, so this one runs before the destructors of statics
    // finished earlier, the pointer in TheGui among them.
    static const bool registered = std::atexit([] { TheGui().reset(); }) == 0;
    (void)registered;
}

/**
 * A wallet paid OUTPUTS times, spread over ADDRESSES labelled receiving keys and over the
 * chain's blocks, with the window's models over it.
 */
struct CoinWallet {
    std::unique_ptr<CWallet> wallet;
    std::unique_ptr<PlatformStyle> style;
    std::unique_ptr<OptionsModel> options;
    std::unique_ptr<WalletModel> model;
    // In the order the outputs were added; Selection relies on it to pick evenly.
    std::vector<COutPoint> outpoints;

    // Sets up the chain and the application, then the wallet, then the models that point to it.
    // Stops with false at the first step that fails, leaving the later members null, which the
    // destructor copes with.
    bool build()
    {
        EnsureEllipticCurve();
        SelectChainParams("regtest");
        EnsureApplication();
        BuildIndexChain(BLOCKS, HASH_FILL);
        wallet = std::make_unique<CWallet>();
        std::string error;
        if (!wallet->GenerateNewHDChain(SecureString(), Phrase(), SecureString(), error)) return false;
        wallet->SetKeyPoolTarget(1);
        wallet->SetFirstKeyTime(0);
        std::vector<CScript> payees;
        for (int a = 0; a < ADDRESSES; a++) {
            CPubKey key;
            // The pool target is one key, so it is refilled before each key is taken.
            if (!wallet->TopUpKeyPool() || !wallet->TakeKeyFromPool(key, false)) return false;
            if (!wallet->SetAddressBookEntry(key.GetID(), "payee " + std::to_string(a), "receive")) return false;
            payees.push_back(BuildScriptForDestination(key.GetID()));
        }
        for (int i = 0; i < OUTPUTS; i++) {
            CMutableTransaction m;
            m.nVersion = 103;
            // Each transaction spends a different made-up outpoint, so the payments do not
            // conflict with each other.
            m.vin.emplace_back(NumberedHash(0x1000000 + i, HASH_FILL), 0);
            // Payees take turns, so each address gets 2000 / 20 = 100 outputs; output 45 goes to
            // payee 5.
            m.vout.emplace_back(ZELLS_PER_COIN + i, payees[i % ADDRESSES]);
            CWalletTx wtx(wallet.get(), CTransaction(m));
            {
                LockGuard<RecursiveMutex> lock(g_chainLock);
                // Heights run from 1 to 499 and then start over, leaving out the genesis block:
                // output 498 lands at 499 and output 499 at 1. Reading chainActive needs the chain
                // lock, which is released before the wallet is called.
                wtx.hashBlock = chainActive[1 + i % (BLOCKS - 1)]->GetBlockHash();
            }
            wtx.nIndex = 1;
            outpoints.emplace_back(wtx.tx.GetHash(), 0);
            if (!wallet->AddToWallet(wtx, true)) return false;
        }
        style.reset(PlatformStyle::forPlatform("other"));
        options = std::make_unique<OptionsModel>();
        model = std::make_unique<WalletModel>(style.get(), wallet.get(), options.get());
        // The selection is static and shared by every dialog, so one left by an earlier benchmark
        // would be counted in this one. The destructor clears it for the same reason.
        CoinControlDialog::selection->UnSelectAll();
        return true;
    }

    // Benchmarks call this before their loop and return when it is false; the error is then
    // already reported.
    bool ready(benchmark::State& state)
    {
        if (build()) return true;
        state.SkipWithError("wallet set-up failed");
        return false;
    }

    ~CoinWallet()
    {
        // Takes things down in reverse of build: the model goes before the options and the wallet
        // it points to, and the index chain goes last. The style is freed after this body, as a
        // member. By now the benchmark's widgets have run, which is when the exit handler has to
        // be registered.
        CoinControlDialog::selection->UnSelectAll();
        EndApplicationAtExit();
        model.reset();
        options.reset();
        wallet.reset();
        ClearIndexChain();
    }
};

size_t RowCount(const std::map<QString, std::vector<WalletModel::CoinRow>>& groups)
{
    // The map's own size counts addresses, so the rows are summed over the groups: 20 groups of
    // 100 give 2000.
    size_t rows = 0;
    for (const auto& group : groups) rows += group.second.size();
    return rows;
}

void CoinControl_Open2000(benchmark::State& state)
{
    CoinWallet fixture;
    if (!fixture.ready(state)) return;
    for (auto _ : state) {
        // Construction and filling are timed together; the check of the rows and the destruction
        // of the dialog happen with the clock stopped.
        auto dialog = std::make_unique<CoinControlDialog>(fixture.style.get());
        dialog->setWalletModel(fixture.model.get());
        state.PauseTiming();
        auto* tree = dialog->findChild<QTreeWidget*>("treeWidget");
        if (!tree || tree->topLevelItemCount() != OUTPUTS) {
            // SkipWithError does not end the loop by itself, so the return is needed.
            state.SkipWithError("the dialog does not list every output");
            return;
        }
        dialog.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * OUTPUTS);
}

void CoinControl_CoinsByAddress2000(benchmark::State& state)
{
    CoinWallet fixture;
    if (!fixture.ready(state)) return;
    for (auto _ : state) {
        // A new map each round, so the cost of filling it from empty is part of every measurement.
        std::map<QString, std::vector<WalletModel::CoinRow>> groups;
        fixture.model->coinsByAddress(groups);
        if (groups.size() != size_t(ADDRESSES) || RowCount(groups) != size_t(OUTPUTS)) {
            state.SkipWithError("an output is missing");
            return;
        }
        benchmark::DoNotOptimize(groups);
    }
    state.SetItemsProcessed(state.iterations() * OUTPUTS);
}

// The same rows as coinsByAddress, but the chain, instant-lock and wallet locks taken anew for
// each output: what a dialog pays that asks the wallet once per row.
void CoinControl_LocksPerOutput2000(benchmark::State& state)
{
    CoinWallet fixture;
    if (!fixture.ready(state)) return;
    const CWallet& wallet = *fixture.wallet;
    for (auto _ : state) {
        std::map<QString, std::vector<COutput>> coins;
        // Listing the coins is timed as well; the loop below then turns each one into a row.
        fixture.model->listCoins(coins);
        std::map<QString, std::vector<WalletModel::CoinRow>> groups;
        for (const auto& [group, outputs] : coins) {
            std::vector<WalletModel::CoinRow>& rows = groups[group];
            for (const COutput& out : outputs) {
                // Lives for one pass of the inner loop, so the locks are released and taken again
                // between outputs, 2000 times a round.
                WalletLocks locks(wallet);
                rows.push_back(WalletModel::coinRow(wallet, out));
            }
        }
        if (groups.size() != size_t(ADDRESSES) || RowCount(groups) != size_t(OUTPUTS)) {
            state.SkipWithError("an output is missing");
            return;
        }
        benchmark::DoNotOptimize(groups);
    }
    state.SetItemsProcessed(state.iterations() * OUTPUTS);
}

/** Every tenth output, SELECTED in all. */
std::vector<COutPoint> Selection(const CoinWallet& fixture)
{
    std::vector<COutPoint> chosen;
    // Takes outputs 0, 10, 20 and so on up to 1990.
    for (size_t i = 0; i < fixture.outpoints.size(); i += OUTPUTS / SELECTED) chosen.push_back(fixture.outpoints[i]);
    return chosen;
}

void CoinControl_Summary200(benchmark::State& state)
{
    CoinWallet fixture;
    if (!fixture.ready(state)) return;
    // Declared after the fixture and so destroyed before it, while the model and the style it uses
    // still exist.
    CoinControlDialog dialog(fixture.style.get());
    dialog.setWalletModel(fixture.model.get());
    for (const COutPoint& outpoint : Selection(fixture)) CoinControlDialog::selection->Select(outpoint);
    // Finds the labels by object name, so renaming them in the form makes this null and the
    // benchmark reports an error.
    auto* quantity = dialog.findChild<QLabel*>("labelCoinControlQuantity");
    auto* amount = dialog.findChild<QLabel*>("labelCoinControlAmount");
    if (!quantity || !amount) {
        state.SkipWithError("the summary labels are missing");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        // Empties the labels off the clock, so that text from the round before cannot pass the
        // check after the update.
        quantity->clear();
        amount->clear();
        state.ResumeTiming();
        CoinControlDialog::updateSummaryLabels(fixture.model.get(), &dialog);
        state.PauseTiming();
        if (quantity->text() != QString::number(SELECTED) || amount->text().isEmpty()) {
            state.SkipWithError("the summary does not count every selected output");
            return;
        }
        // The timer has to be running again before the next round, which begins by pausing it.
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * SELECTED);
}

void CoinControl_SelectedOutputs200(benchmark::State& state)
{
    CoinWallet fixture;
    if (!fixture.ready(state)) return;
    // Chosen once before the loop, so a round measures the model's lookup and not the choice of
    // outputs.
    const std::vector<COutPoint> chosen = Selection(fixture);
    for (auto _ : state) {
        std::vector<WalletModel::SelectedOutput> outputs;
        fixture.model->selectedOutputs(chosen, outputs);
        if (outputs.size() != size_t(SELECTED)) {
            state.SkipWithError("a selected output is missing");
            return;
        }
        benchmark::DoNotOptimize(outputs);
    }
    state.SetItemsProcessed(state.iterations() * SELECTED);
}

// Receives one value per repetition. The list must not be empty, since the iterator is
// dereferenced without a check.
double Min(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }
double Max(const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); }

// Runs the benchmark ten times and prints only the aggregates, with the lowest and highest run
// added to the library's own. Every repetition calls the function anew and so builds a new wallet,
// while the application is shared.
#define COIN_CONTROL_BENCH(name, unit)                                                                \
    BENCHMARK(name)->Unit(unit)->Repetitions(10)->ReportAggregatesOnly(true)->ComputeStatistics("min", Min) \
        ->ComputeStatistics("max", Max)
COIN_CONTROL_BENCH(CoinControl_Open2000, benchmark::kMillisecond);
COIN_CONTROL_BENCH(CoinControl_CoinsByAddress2000, benchmark::kMillisecond);
COIN_CONTROL_BENCH(CoinControl_LocksPerOutput2000, benchmark::kMillisecond);
COIN_CONTROL_BENCH(CoinControl_Summary200, benchmark::kMicrosecond);
COIN_CONTROL_BENCH(CoinControl_SelectedOutputs200, benchmark::kMicrosecond);

} // namespace
