/*
 * Lays a sync-progress panel over its parent widget and slides it in and out. tipUpdate records
 * timed progress samples, from which updateRate derives speed and time left, and showBlocksLeft
 * then combines the tip, header and peer heights into the remaining-blocks text. The panel follows
 * its parent's size through an event filter. Once shown, it is hidden by moving it below the
 * parent's bottom edge, so layerIsVisible, not isVisible, tells whether the user sees it.
 */
#include <qt/shell/modaloverlay.h>

#include <qt/base/guiutil.h>

#include <ui_modaloverlay.h>

#include <QEasingCurve>
#include <QPropertyAnimation>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

ModalOverlay::ModalOverlay(QWidget* parent) : QWidget(parent), ui(new Ui::ModalOverlay)
{
    ui->setupUi(this);
    connect(ui->closeButton, &QPushButton::clicked, this, &ModalOverlay::closeClicked);
    if (parent) {
        parent->installEventFilter(this);
        raise();
    }
    ui->progressBar->setStyleSheet("QProgressBar {max-height:10px;}");
    blockProcessTime.clear();
    setVisible(false);
}

ModalOverlay::~ModalOverlay()
{
    delete ui;
}

bool ModalOverlay::eventFilter(QObject* obj, QEvent* ev)
{
    if (obj == parent()) {
        if (ev->type() == QEvent::Resize) {
            const QSize size = static_cast<QResizeEvent*>(ev)->size();
            resize(size);
            // A hidden panel must stay out of view after a resize: in a parent 600 high it is
            // parked at y = 600, just under the bottom edge.
            if (!layerIsVisible) setGeometry(0, height(), size.width(), size.height());
        } else if (ev->type() == QEvent::ChildAdded) {
            // A child added later would otherwise be stacked above the panel.
            raise();
        }
    }
    return QWidget::eventFilter(obj, ev);
}

bool ModalOverlay::event(QEvent* ev)
{
    if (ev->type() == QEvent::ParentAboutToChange) {
        // At this event parent() is still the old parent, the last chance to take the filter off
        // it; ParentChange comes once the new one is set.
        if (parent()) parent()->removeEventFilter(this);
    } else if (ev->type() == QEvent::ParentChange) {
        if (parent()) {
            parent()->installEventFilter(this);
            raise();
        }
    }
    return QWidget::event(ev);
}

QDateTime ModalOverlay::currentTime() const
{
    return QDateTime::currentDateTime();
}

void ModalOverlay::updateRate(double nVerificationProgress)
{
    if (blockProcessTime.size() < 2) return;
    const qint64 now = blockProcessTime[0].first;
    // Samples run newest first. The baseline is the first one older than the window, or the oldest
    // held when none is.
    auto sample = blockProcessTime.back();
    for (size_t i = 1; i < blockProcessTime.size(); ++i) {
        if (blockProcessTime[i].first < now - MODAL_OVERLAY_SAMPLE_WINDOW_MS) {
            sample = blockProcessTime[i];
            break;
        }
    }
    const double progressDelta = blockProcessTime[0].second - sample.second;
    const qint64 timeDelta = now - sample.first;
    // Two samples in the same millisecond (or a clock set back) give no rate.
    if (timeDelta > 0) {
        // Progress from 0.50 to 0.52 in 600000 ms gives 0.12 per hour, shown as 12.00%, and 0.48 /
        // 0.02 * 600000 = 14400000 ms, 4 hours left. Without a gain the time is -1, shown as
        // unknown, which also avoids dividing by zero.
        const double progressPerHour = progressDelta / timeDelta * 1000 * 3600;
        const qint64 remainingMSecs =
            progressDelta > 0 ? static_cast<qint64>((1 - nVerificationProgress) / progressDelta * timeDelta) : -1;
        ui->progressIncreasePerH->setText(QString::number(std::fabs(progressPerHour * 100), 'f', 2) + "%");
        ui->expectedTimeLeft->setText(remainingMSecs >= 0 ? GUIUtil::niceTimeOffsetText(remainingMSecs / 1000)
                                                          : tr("unknown"));
    }
    if (blockProcessTime.size() > static_cast<size_t>(MODAL_OVERLAY_MAX_SAMPLES)) {
        // Cuts from the back, where the oldest samples are.
        blockProcessTime.resize(MODAL_OVERLAY_MAX_SAMPLES);
    }
}

void ModalOverlay::setKnownBestHeight(int count, const QDateTime&)
{
    // Only ever grows, so a lower count is ignored. The labels pick it up at the next tipUpdate or
    // setPeerState.
    bestHeaderHeight = std::max(bestHeaderHeight, count);
}

void ModalOverlay::tipUpdate(int count, const QDateTime& blockDate, double nVerificationProgress)
{
    const QDateTime now = currentTime();
    blockProcessTime.insert(blockProcessTime.begin(), std::make_pair(now.toMSecsSinceEpoch(), nVerificationProgress));
    // Needs the new sample already at index 0, and must precede showBlocksLeft, which may replace
    // the time estimate written here.
    updateRate(nVerificationProgress);

    ui->newestBlockDate->setText(GUIUtil::dateTimeText(blockDate));
    ui->percentageProgress->setText(QString::number(nVerificationProgress * 100, 'f', 2) + "%");
    ui->progressBar->setValue(static_cast<int>(nVerificationProgress * 100));

    tipHeight = count;
    showBlocksLeft();
}

void ModalOverlay::setPeerState(int connections, int announcedHeight)
{
    peerCount = connections;
    peersHeight = announcedHeight;
    showBlocksLeft();
}

void ModalOverlay::showBlocksLeft()
{
    if (tipHeight < 0) return;
    // Headers above the tip are blocks on their way; an old header alone says nothing of what
    // the peers hold: a chain whose last block is old may be all there is.
    // Until it is told of the peers it counts by the headers alone.
    if (bestHeaderHeight > tipHeight || peerCount < 0) {
        // Tip 100 with headers at 150 shows 50. The clamp matters while peerCount is negative,
        // when the headers may be below the tip.
        ui->numberOfBlocksLeft->setText(QString::number(std::max(bestHeaderHeight - tipHeight, 0)));
    } else if (peersHeight > tipHeight) {
        ui->numberOfBlocksLeft->setText(tr("Waiting for headers (peers announce %1)...").arg(peersHeight));
        ui->expectedTimeLeft->setText(tr("Unknown..."));
    } else if (peerCount <= 0) {
        ui->numberOfBlocksLeft->setText(tr("No peers connected; waiting for one..."));
        ui->expectedTimeLeft->setText(tr("Unknown..."));
    } else {
        ui->numberOfBlocksLeft->setText(tr("0 (no peer announces more)"));
        ui->expectedTimeLeft->setText(tr("none"));
    }
}

void ModalOverlay::showHide(bool hide, bool userRequested)
{
    // Nothing happens if the panel is already in the wanted state. After the user closed it, only
    // a user request shows it again; after hideForever nothing does, though a panel still in view
    // can be hidden.
    if ((layerIsVisible && !hide) || (!layerIsVisible && hide) || (!layerIsVisible && userClosed && !userRequested) ||
        (!layerIsVisible && foreverHidden)) {
        return;
    }
    if (!isVisible() && !hide) setVisible(true);

    setGeometry(0, hide ? 0 : height(), width(), height());

    // Owned by the overlay as well: an animation still running when the overlay goes is freed with it.
    auto* animation = new QPropertyAnimation(this, "pos", this);
    animation->setDuration(300);
    animation->setStartValue(QPoint(0, hide ? 0 : height()));
    animation->setEndValue(QPoint(0, hide ? height() : 0));
    animation->setEasingCurve(QEasingCurve::OutQuad);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    // Flipped when the slide starts, not when it ends, so a repeated call is ignored during the
    // 300 ms while an opposite one is accepted.
    layerIsVisible = !hide;
}

void ModalOverlay::toggleVisibility()
{
    // The current state serves as the hide argument: a shown panel is hidden, a hidden one shown.
    showHide(layerIsVisible, true);
    if (!layerIsVisible) userClosed = true;
}

void ModalOverlay::closeClicked()
{
    showHide(true);
    // Keeps later automatic showHide calls from bringing the panel back.
    userClosed = true;
}

void ModalOverlay::hideForever()
{
    // Does not hide a panel that is in view; it only blocks later shows.
    foreverHidden = true;
}
