#include <qt/models/trafficgraphwidget.h>

#include <test/qt/qttest.h>

#include <QImage>
#include <QtTest>

namespace {
TrafficSample Bytes(float received, float sent) { return {received, sent}; }
} // namespace

class TrafficGraphTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A sample of range 9 covers 288 base samples: nothing shows and no repaint is due before then.
    void coarsestRangeWaitsForItsFirstSample()
    {
        TrafficSampleStore store(9);
        for (int i = 1; i < 288; ++i) {
            QVERIFY(!store.addBaseSample(Bytes(1024, 512)));
            QVERIFY(store.currentSeriesKBps().isEmpty());
        }
        QVERIFY(store.addBaseSample(Bytes(1024, 512)));
        const QQueue<TrafficSample> series = store.currentSeriesKBps();
        QCOMPARE(series.size(), 1);
        // 1024 bytes every 375 ms are 2.67 KB/s in every range.
        QVERIFY(qAbs(series[0].received - 1000.0f / 375.0f) < 1e-3f);
        QVERIFY(qAbs(series[0].sent - 500.0f / 375.0f) < 1e-3f);
    }

    void pairsAndTriplesFromTheOldestEnd()
    {
        TrafficSampleStore store(0);
        for (int i = 0; i < 801; ++i) store.addBaseSample(Bytes(float(i), 0));
        // Range 1: pairs of 801 samples, the newest one left out.
        const QQueue<TrafficSample> pairs = store.rangeSeries(1);
        QCOMPARE(pairs.size(), 400);
        QCOMPARE(pairs.last().received, 0.0f + 1.0f);
        QCOMPARE(pairs.first().received, 798.0f + 799.0f);
        // Range 0 keeps at most 801 samples; the one past the limit was carried for range 2.
        QCOMPARE(store.rangeSeries(0).size(), 801);
        store.addBaseSample(Bytes(801, 0));
        QCOMPARE(store.rangeSeries(0).size(), 800);
        QCOMPARE(store.rangeSeries(1).size(), 401);

        // Within a range's reach every base sample counts once, in its stored or its derived part.
        TrafficSampleStore sum(0);
        double total = 0;
        for (int i = 0; i < 1500; ++i) {
            sum.addBaseSample(Bytes(1, 0));
            total += 1;
        }
        for (TrafficRange r : {1, 2, 3, 4}) {
            const QQueue<TrafficSample> series = sum.rangeSeries(r);
            double seen = 0;
            for (const TrafficSample& s : series) seen += s.received;
            const int per = kTrafficRangeMinutes[r] / 5;
            QVERIFY2(seen <= total && seen > total - 2 * per - 1, qPrintable(QString("range %1: %2").arg(r).arg(seen)));
        }
    }

    void totalsAndReset()
    {
        TrafficSampleStore store(0);
        store.setBaseline(1000, 2000);
        QVERIFY(store.recordTotals(1000 + 3072, 2000 + 1024));
        QCOMPARE(store.rangeSeries(0).first().received, 3072.0f);
        QCOMPARE(store.rangeSeries(0).first().sent, 1024.0f);
        store.reset();
        QVERIFY(store.rangeSeries(0).isEmpty());
        QCOMPARE(store.range(), 0);
    }

    void idleWidget()
    {
        TrafficGraphWidget graph;
        QCOMPARE(graph.graphMax(), 1.1f);
        QCOMPARE(graph.timer().interval(), 375);
        QVERIFY(graph.timer().isActive());
        QCOMPARE(graph.samples().range(), 3);
        // Without a client model no sample is taken.
        graph.updateRates();
        QVERIFY(graph.samples().rangeSeries(0).isEmpty());
    }

    // Received is drawn in green, sent in red, newest at the right edge.
    void colours()
    {
        TrafficGraphWidget graph;
        graph.timer().stop();
        graph.resize(420, 220);
        graph.setGraphRangeMins(0);
        for (int i = 0; i < 800; ++i) graph.samples().addBaseSample(Bytes(i < 400 ? 0 : 400, i < 400 ? 300 : 0));
        const QImage image = graph.grab().toImage();
        // Right half (newest): received only; left half: sent only; both below the 1.1 KB/s top.
        const QColor right = image.pixelColor(300, 200);
        const QColor left = image.pixelColor(100, 200);
        QVERIFY2(right.green() > 100 && right.red() < 50, qPrintable(right.name()));
        QVERIFY2(left.red() > 100 && left.green() < 50, qPrintable(left.name()));
        QCOMPARE(image.pixelColor(2, 2), QColor(Qt::black));
    }
};

VESK_QT_TEST(TrafficGraphTests)

#include "trafficgraph_tests.moc"
