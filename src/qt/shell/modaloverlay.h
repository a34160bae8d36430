#ifndef VESK_QT_MODALOVERLAY_H
#define VESK_QT_MODALOVERLAY_H

#include <QDateTime>
#include <QWidget>

#include <utility>
#include <vector>

namespace Ui {
class ModalOverlay;
}

/** Progress samples older than this give the sync rate. */
static constexpr qint64 MODAL_OVERLAY_SAMPLE_WINDOW_MS = 500 * 1000;
static constexpr int MODAL_OVERLAY_MAX_SAMPLES = 5000;
/** Slides over the central area while the chain is far behind and shows how far the sync came. */
class ModalOverlay : public QWidget
{
    Q_OBJECT

public:
    explicit ModalOverlay(QWidget* parent);
    ~ModalOverlay() override;

    /** Samples newest first; for tests that check the window and the cap. */
    size_t sampleCount() const { return blockProcessTime.size(); }

public Q_SLOTS:
    void tipUpdate(int count, const QDateTime& blockDate, double nVerificationProgress);
    void setKnownBestHeight(int count, const QDateTime& blockDate);
    /** Peers connected and the highest chain height one announced (-1: none announced). */
    void setPeerState(int connections, int announcedHeight);
    void toggleVisibility();
    void showHide(bool hide = false, bool userRequested = false);
    void closeClicked();
    void hideForever();
    bool isLayerVisible() const { return layerIsVisible; }

protected:
    bool eventFilter(QObject* obj, QEvent* ev) override;
    bool event(QEvent* ev) override;

    /** The clock of the samples; tests replace it to lay samples at chosen times. */
    virtual QDateTime currentTime() const;

private:
    void updateRate(double nVerificationProgress);
    /** What the node does about the blocks it lacks, from the tip, the headers and the peers. */
    void showBlocksLeft();

    Ui::ModalOverlay* ui;
    int bestHeaderHeight = 0;
    int tipHeight = -1;
    int peerCount = -1;
    int peersHeight = -1;
    std::vector<std::pair<qint64, double>> blockProcessTime;
    bool layerIsVisible = false;
    bool userClosed = false;
    bool foreverHidden = false;
};

#endif // VESK_QT_MODALOVERLAY_H
