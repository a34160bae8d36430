#ifndef VESK_QT_RECEIVEASSETREFRESH_H
#define VESK_QT_RECEIVEASSETREFRESH_H

#include <app/records.h>
#include <primitives/uint256.h>

#include <QMap>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include <boost/signals2/connection.hpp>

/**
 * The receive page's asset list, kept up to date by a thread of the node's group from the
 * chain's asset index and the node's notices of assets found in a block. The state is shared,
 * so neither the thread nor a late notice ever reaches a page that is gone.
 *
 * The thread leaves what it found in the state, under the state's lock, and only asks this
 * object's thread to take it: the hand-over is ordered by a lock of ours, never by Qt's event
 * queue alone.
 */
class ReceiveAssetRefresh : public QObject
{
    Q_OBJECT

public:
    using Deliver = std::function<void(const QMap<QString, CAssetData>& assets)>;

    /** deliver runs on the creating thread with the assets of the passes since the last call. */
    explicit ReceiveAssetRefresh(Deliver deliver);
    ~ReceiveAssetRefresh() override;

    /** The next pass reads every asset of the chain again. */
    void markReload();

    struct State {
        std::mutex mutex;
        QObject* receiver = nullptr;
        std::vector<uint256> pending;
        bool reload = true;
        QMap<QString, CAssetData> found;
        bool takeAsked = false;
    };

private Q_SLOTS:
    void takeFound();

private:
    Deliver deliver;
    std::shared_ptr<State> state;
    boost::signals2::connection assetsFound;
};

#endif // VESK_QT_RECEIVEASSETREFRESH_H
