/*
 * Samples the node's byte totals on a timer, stores the differences and paints them as two curves.
 * Base samples enter range 0, and what overflows a range's own queue is summed in pairs or triples
 * into a coarser one, so old traffic moves down a chain of ranges. Reading goes the other way:
 * rangeSeries sums the finer range for the recent part and appends the range's own queue. Queues
 * run newest first throughout. updateRates rescales and repaints when recordTotals reports a
 * completed sample of the shown range.
 */
#include <qt/models/trafficgraphwidget.h>

#include <qt/models/clientmodel.h>

#include <QColor>
#include <QPainter>

#include <algorithm>
#include <cmath>

const int kTrafficRangeMinutes[10] = {5, 10, 15, 30, 60, 120, 180, 360, 720, 1440};
// A range keeps what the finer one cannot supply of its 800 points: range 1 gets 400 pairs from
// range 0 and keeps 400, range 2 gets about 267 triples and keeps 533.
static const int kTrafficOwnLimit[10] = {800, 400, 533, 400, 400, 400, 533, 400, 400, 400};

static int OwnLimit(TrafficRange r) { return r >= 0 && r < 10 ? kTrafficOwnLimit[r] : 400; }

TrafficSampleStore::TrafficSampleStore(TrafficRange range) : currentRange(range) {}

void TrafficSampleStore::setBaseline(uint64_t totalRecv, uint64_t totalSent)
{
    lastTotalRecv = totalRecv;
    lastTotalSent = totalSent;
}

void TrafficSampleStore::selectRange(TrafficRange range)
{
    currentRange = range;
    samplesSinceRepaint = 0;
}

void TrafficSampleStore::reset()
{
    ownQueues.clear();
    carryQueues.clear();
    samplesSinceRepaint = 0;
    setBaseline(0, 0);
}

bool TrafficSampleStore::recordTotals(uint64_t totalRecv, uint64_t totalSent)
{
    // Subtracting in 64 bits before the cast to float keeps small differences between large totals
    // exact. Totals must not fall below the baseline, or the unsigned result wraps.
    const TrafficSample sample{static_cast<float>(totalRecv - lastTotalRecv),
                               static_cast<float>(totalSent - lastTotalSent)};
    setBaseline(totalRecv, totalSent);
    return addBaseSample(sample);
}

bool TrafficSampleStore::addBaseSample(const TrafficSample& sample)
{
    pushSample(0, sample);
    ++samplesSinceRepaint;
    // One point of the shown range spans minutes / 5 base samples: 1 for 5 minutes, 6 for 30, 288
    // for 1440.
    if (samplesSinceRepaint == static_cast<uint32_t>(kTrafficRangeMinutes[currentRange] / 5)) {
        samplesSinceRepaint = 0;
        return true;
    }
    return false;
}

void TrafficSampleStore::pushSample(TrafficRange r, const TrafficSample& sample)
{
    QQueue<TrafficSample>& own = ownQueues[r];
    own.push_front(sample);
    switch (r) {
    // carrySample has to run before foldPair, which removes the overflow. At 801 samples the one
    // at index 800 is carried, at 802 the next one is; then foldPair takes both for range 1, while
    // range 2 waits for a third carried sample.
    case 0: carrySample(0); foldPair(0, 1); foldCarriedTriple(0, 2); break;
    case 2: foldPair(2, 3); break;
    case 3: foldPair(3, 4); break;
    case 4: carrySample(4); foldPair(4, 5); foldCarriedTriple(4, 6); break;
    case 6: foldPair(6, 7); break;
    case 7: foldPair(7, 8); break;
    case 8: foldPair(8, 9); break;
    default:
        // Ranges 1, 5 and 9 feed no other range, so their oldest sample is simply dropped.
        if (own.size() > OwnLimit(r)) own.pop_back();
    }
}

void TrafficSampleStore::carrySample(TrafficRange r)
{
    const QQueue<TrafficSample>& own = ownQueues[r];
    const int limit = OwnLimit(r);
    if (own.size() > limit) carryQueues[r].push_front(own[limit]);
}

void TrafficSampleStore::foldPair(TrafficRange r, TrafficRange next)
{
    QQueue<TrafficSample>& own = ownQueues[r];
    if (own.size() != OwnLimit(r) + 2) return;
    const TrafficSample a = own.takeLast();
    const TrafficSample b = own.takeLast();
    pushSample(next, a + b);
}

void TrafficSampleStore::foldCarriedTriple(TrafficRange r, TrafficRange next)
{
    QQueue<TrafficSample>& carry = carryQueues[r];
    if (carry.size() != 3) return;
    const TrafficSample a = carry.takeLast();
    const TrafficSample b = carry.takeLast();
    const TrafficSample c = carry.takeLast();
    pushSample(next, (b + c) + a);
}

QQueue<TrafficSample> TrafficSampleStore::pairSums(const QQueue<TrafficSample>& q)
{
    QQueue<TrafficSample> result;
    // Pairs are counted from the oldest end, so they stay the same as new samples arrive; of 5
    // samples the newest, index 0, is left out until it has a partner.
    for (int i = q.size() - 1; i >= 1; i -= 2) result.push_front(q[i] + q[i - 1]);
    return result;
}

QQueue<TrafficSample> TrafficSampleStore::tripleSums(const QQueue<TrafficSample>& q, TrafficRange carryRange)
{
    QQueue<TrafficSample> result;
    const QQueue<TrafficSample>& carried = carryQueues[carryRange];
    TrafficSample sum;
    for (const TrafficSample& s : carried) sum = sum + s;
    const int need = 3 - carried.size();
    if (q.size() < need) return result;
    // In range 0 a sample at index 800 is already in the carry queue, so counting starts at 799 at
    // most. With 1 carried and 800 queued, indices 799 and 798 complete the first triple, and 797
    // down to 0 give 266 more.
    const int top = std::min(q.size() - 1, kGraphSamples - 1);
    int i = top;
    if (need > 0) {
        for (int k = 0; k < need; ++k) sum = sum + q[top - k];
        i = top - need;
    }
    result.push_front(sum);
    for (; i >= 2; i -= 3) result.push_front(q[i] + q[i - 1] + q[i - 2]);
    return result;
}

QQueue<TrafficSample> TrafficSampleStore::rangeSeries(TrafficRange r)
{
    QQueue<TrafficSample> derived;
    switch (r) {
    case 0: return ownQueues[0];
    case 2: derived = tripleSums(rangeSeries(0), 0); break;
    case 6: derived = tripleSums(rangeSeries(4), 4); break;
    case 1: case 3: case 4: case 5: case 7: case 8: case 9:
        derived = pairSums(rangeSeries(r - 1));
        break;
    default: return derived;
    }
    derived.append(ownQueues[r]);
    return derived;
}

QQueue<TrafficSample> TrafficSampleStore::currentSeriesKBps()
{
    QQueue<TrafficSample> series = rangeSeries(currentRange);
    while (series.size() > kGraphSamples) series.pop_back();
    const float minutes = static_cast<float>(kTrafficRangeMinutes[currentRange]);
    for (TrafficSample& s : series) {
        // Dividing by minutes / 5 averages the sum back to one 375 ms sample: 2304 bytes in range
        // 3 are 384 per base sample, 1024 per second, 1 KB/s.
        s.received = s.received / minutes * 5.0f * 1000.0f / 375.0f * (1.0f / 1024.0f);
        s.sent = s.sent / minutes * 5.0f * 1000.0f / 375.0f * (1.0f / 1024.0f);
    }
    return series;
}

TrafficGraphWidget::TrafficGraphWidget(QWidget* parent) : QWidget(parent), sampleTimer(this), store(3)
{
    connect(&sampleTimer, &QTimer::timeout, this, &TrafficGraphWidget::updateRates);
    sampleTimer.setInterval(kBaseSampleMs);
    sampleTimer.start();
}

void TrafficGraphWidget::attachClientModel(ClientModel* model)
{
    clientModel = model;
    if (model) store.setBaseline(model->totalBytesReceived(), model->totalBytesSent());
}

void TrafficGraphWidget::resumeSampling()
{
    // The bytes moved while nothing sampled would all fall into one sample and flatten the range.
    if (clientModel) store.setBaseline(clientModel->totalBytesReceived(), clientModel->totalBytesSent());
    sampleTimer.start();
}

void TrafficGraphWidget::updateRates()
{
    if (!clientModel) return;
    if (!store.recordTotals(clientModel->totalBytesReceived(), clientModel->totalBytesSent())) return;
    // The floor of 1.1 keeps the divisor yMax positive and leaves an idle graph its 1 KB/s line.
    float top = 1.1f;
    for (const TrafficSample& s : store.currentSeriesKBps()) top = std::max({top, s.received, s.sent});
    yMax = top;
    update();
}

void TrafficGraphWidget::setGraphRangeMins(int value)
{
    store.selectRange(value);
    update();
}

void TrafficGraphWidget::clear()
{
    store.reset();
    yMax = 1.1f;
    // Has to follow reset, which zeroes the baseline; otherwise the next sample would hold the
    // whole totals.
    if (clientModel) store.setBaseline(clientModel->totalBytesReceived(), clientModel->totalBytesSent());
    update();
}

void TrafficGraphWidget::tracePath(QPainterPath& path, const QQueue<TrafficSample>& series,
                                   float (*pick)(const TrafficSample&))
{
    const int n = series.size();
    if (n == 0) return;
    const int w = width() - 20, h = height() - 20;
    path.moveTo(10 + w, 10 + h);
    int x = 10 + w;
    for (int i = 0; i < n; ++i) {
        // Multiplying first keeps narrow widgets working: at w = 400, w / 800 would be 0, while
        // point 2 lands 1 pixel to the left.
        x = 10 + w - (w * i) / kGraphSamples;
        const int y = 10 + h - static_cast<int>(pick(series[i]) * h / yMax);
        path.lineTo(x, y);
    }
    path.lineTo(x, 10 + h);
}

void TrafficGraphWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (yMax <= 0) return;
    const int h = height() - 20;
    QColor axisCol(Qt::gray);
    painter.setPen(axisCol);
    painter.drawLine(10, 10 + h, width() - 10, 10 + h);

    // The grid step is the power of ten at or below yMax: for 25 it is 10, with lines at 10 and
    // 20. As 25 / 10 is under 3, darker lines at steps of 1 follow.
    const int base = static_cast<int>(std::floor(std::log10(yMax)));
    float val = std::pow(10.0f, base);
    const QString units = tr("KB/s");
    painter.drawText(10, static_cast<int>(10 + h - val * h / yMax - 2), QString("%1 %2").arg(val).arg(units));
    for (float y = val; y < yMax; y += val) {
        const int yy = static_cast<int>(10 + h - y * h / yMax);
        painter.drawLine(10, yy, width() - 10, yy);
    }
    if (yMax / val <= 3.0f) {
        axisCol = axisCol.darker(200);
        val = std::pow(10.0f, base - 1);
        painter.setPen(axisCol);
        painter.drawText(10, static_cast<int>(10 + h - val * h / yMax - 2), QString("%1 %2").arg(val).arg(units));
        int count = 1;
        for (float y = val; y < yMax; y += val, ++count) {
            // Each tenth fine line would paint over a main line in the darker color.
            if (count % 10 == 0) continue;
            const int yy = static_cast<int>(10 + h - y * h / yMax);
            painter.drawLine(10, yy, width() - 10, yy);
        }
    }

    const QQueue<TrafficSample> series = store.currentSeriesKBps();
    if (series.isEmpty()) return;
    QPainterPath received;
    tracePath(received, series, [](const TrafficSample& s) { return s.received; });
    painter.fillPath(received, QColor(0, 255, 0, 128));
    painter.setPen(Qt::green);
    painter.drawPath(received);
    QPainterPath sent;
    tracePath(sent, series, [](const TrafficSample& s) { return s.sent; });
    painter.fillPath(sent, QColor(255, 0, 0, 128));
    painter.setPen(Qt::red);
    painter.drawPath(sent);
}
