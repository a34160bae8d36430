#ifndef VESK_QT_TRAFFICGRAPHWIDGET_H
#define VESK_QT_TRAFFICGRAPHWIDGET_H

#include <QPainterPath>
#include <QQueue>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <map>

class ClientModel;

struct TrafficSample {
    float received = 0;
    float sent = 0;
    TrafficSample operator+(const TrafficSample& o) const { return {received + o.received, sent + o.sent}; }
};

typedef int32_t TrafficRange;

/** Graph width of each range in minutes, indexed by the range slider. */
extern const int kTrafficRangeMinutes[10];
constexpr int kGraphSamples = 800;
constexpr int kBaseSampleMs = 5 * 60 * 1000 / kGraphSamples;

/**
 * The byte history of all ten ranges at once: range 0 in full, each coarser range only its older
 * part; the newer part is folded from the finer range when asked for, so memory stays a few
 * thousand samples.
 */
class TrafficSampleStore
{
public:
    explicit TrafficSampleStore(TrafficRange range);

    void setBaseline(uint64_t totalRecv, uint64_t totalSent);
    void selectRange(TrafficRange range);
    TrafficRange range() const { return currentRange; }
    void reset();
    /** True when a sample of the shown range completed. */
    bool recordTotals(uint64_t totalRecv, uint64_t totalSent);
    bool addBaseSample(const TrafficSample& sample);
    /** Newest first, at most 800 points, in KB/s. */
    QQueue<TrafficSample> currentSeriesKBps();
    /** Newest first: the whole byte history of a range. */
    QQueue<TrafficSample> rangeSeries(TrafficRange r);

private:
    void pushSample(TrafficRange r, const TrafficSample& sample);
    void carrySample(TrafficRange r);
    void foldPair(TrafficRange r, TrafficRange next);
    void foldCarriedTriple(TrafficRange r, TrafficRange next);
    static QQueue<TrafficSample> pairSums(const QQueue<TrafficSample>& q);
    QQueue<TrafficSample> tripleSums(const QQueue<TrafficSample>& q, TrafficRange carryRange);

    std::map<TrafficRange, QQueue<TrafficSample>> ownQueues;
    std::map<TrafficRange, QQueue<TrafficSample>> carryQueues;
    TrafficRange currentRange;
    uint32_t samplesSinceRepaint = 0;
    uint64_t lastTotalRecv = 0;
    uint64_t lastTotalSent = 0;
};

/** Received (green) and sent (red) rates of the node over one of ten ranges. */
class TrafficGraphWidget : public QWidget
{
    Q_OBJECT

public:
    explicit TrafficGraphWidget(QWidget* parent = nullptr);
    void attachClientModel(ClientModel* model);
    float graphMax() const { return yMax; }
    TrafficSampleStore& samples() { return store; }
    QTimer& timer() { return sampleTimer; }
    /** Starts the sampling again from the totals of now. */
    void resumeSampling();

protected:
    void paintEvent(QPaintEvent*) override;

public Q_SLOTS:
    void updateRates();
    void setGraphRangeMins(int value);
    void clear();

private:
    void tracePath(QPainterPath& path, const QQueue<TrafficSample>& series, float (*pick)(const TrafficSample&));

    QTimer sampleTimer;
    float yMax = 1.1f;
    ClientModel* clientModel = nullptr;
    TrafficSampleStore store;
};

#endif // VESK_QT_TRAFFICGRAPHWIDGET_H
