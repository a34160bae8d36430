// The masternode page's network table filled from a list of 2,000 entries, whole and through a
// filter that keeps an eighth of them, beside the fill that inserts each row at the top.

#include <bench/mnlist_fixture.h>
#include <qt/wallet/masternodelist.h>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>
#include <QTableWidget>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

namespace {

constexpr int ENTRIES = 2000;
// Entry i's address is 1.(i / 250).(i % 250).1: the 250 addresses 1.7.*.1, and 1.1.7.1.
const char* FILTER = "1.7.";
constexpr int FILTERED = 251;

std::map<COutPoint, CMasternode> EntryList()
{
    std::unique_ptr<CMasternodeMan> man = mnlist_fixture::MakeManager("regtest");
    mnlist_fixture::AddEntries(*man, ENTRIES);
    // The map is copied into the return value while the lock is held. The lock is declared after
    // the manager, so it is released before the manager and its mutex are destroyed.
    LockGuard<RecursiveMutex> lock(man->cs);
    return man->mapMasternodeEntries;
}

/** A window system for the widgets, for one benchmark. */
class GuiRun
{
public:
    GuiRun()
    {
        // Qt reads the platform when the application object is built, so this must come first. A
        // platform already set in the environment is kept.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QApplication>(argc, argv);
    }

private:
    // QApplication keeps referring to argc and argv for its whole life, so they are members
    // declared ahead of app and destroyed after it.
    int argc = 1;
    char name[11] = "bench_vesk";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<QApplication> app;
};

/** Every entry inserted at row 0, texts kept only when they hold the filter. */
int FillAtRowZero(QTableWidget& table, const std::map<COutPoint, CMasternode>& entries, const QString& filter)
{
    // With sorting on, setting an item in the sort column can move its row at once, and the next
    // setItem at row 0 would then hit another entry.
    table.setSortingEnabled(false);
    table.clearContents();
    table.setRowCount(0);
    for (const auto& entry : entries) {
        const QStringList texts = MasternodeList::NetworkRowTexts(entry.second, 0);
        if (!filter.isEmpty() && !texts.join(' ').contains(filter)) continue;
        // Each insertion pushes down the rows already there, so 2,000 entries cost about two
        // million row shifts, and the rows end up in reverse map order until the sort.
        table.insertRow(0);
        for (int column = 0; column < texts.size(); ++column) table.setItem(0, column, new QTableWidgetItem(texts[column]));
    }
    // Turning sorting back on sorts the table at once, so that one sort is part of the measured
    // fill.
    table.setSortingEnabled(true);
    return table.rowCount();
}

void Run(benchmark::State& state, const QString& filter, bool rowZero)
{
    // Widgets need a living application object, so gui is declared before page and outlives it.
    GuiRun gui;
    const std::map<COutPoint, CMasternode> entries = EntryList();
    const int expected = filter.isEmpty() ? ENTRIES : FILTERED;
    MasternodeList page(nullptr);
    page.findChild<QLineEdit*>("filterLineEdit")->setText(filter);
    QTableWidget* table = page.findChild<QTableWidget*>("tableWidgetMasternodes");
    for (auto _ : state) {
        const int rows = rowZero ? FillAtRowZero(*table, entries, filter) : page.fillNetworkTable(entries, 0);
        // Both fills must report the expected count and leave it in the table, so a fill that
        // drops or repeats rows is not timed as a fast one.
        if (rows != expected || table->rowCount() != expected) state.SkipWithError("the table lost rows");
    }
}

void NetworkTableFill_2000(benchmark::State& state) { Run(state, QString(), false); }
void NetworkTableFillAtRowZero_2000(benchmark::State& state) { Run(state, QString(), true); }
void NetworkTableFilter_2000(benchmark::State& state) { Run(state, FILTER, false); }
void NetworkTableFilterAtRowZero_2000(benchmark::State& state) { Run(state, FILTER, true); }

double Min(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }
double Max(const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); }

#define PAGE_BENCH(name)                                                                         \
    BENCHMARK(name)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true)  \
        ->ComputeStatistics("min", Min)->ComputeStatistics("max", Max)
PAGE_BENCH(NetworkTableFill_2000);
PAGE_BENCH(NetworkTableFillAtRowZero_2000);
PAGE_BENCH(NetworkTableFilter_2000);
PAGE_BENCH(NetworkTableFilterAtRowZero_2000);

} // namespace
