#ifndef VESK_QT_RECEIVEASSETREFRESH_H
#define VESK_QT_RECEIVEASSETREFRESH_H

#include <app/records.h>
#include <primitives/uint256.h>

#include <QMap>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include <boost/signals2/connection.hpp>

class QObject;

/**
 * The receive page's asset list, kept up to date by a thread of the node's group from the
 * chain's asset index and the node's notices of assets found in a block. The state is shared,
 * so neither the thread nor a late notice ever reaches a page that is gone.
 */
class ReceiveAssetRefresh
{
public:
    using Deliver = std::function<void(const QMap<QString, CAssetData>& assets)>;

    /** deliver runs on receiver's thread with each pass's assets, also an empty map. */
    ReceiveAssetRefresh(QObject* receiver, Deliver deliver);
    ~ReceiveAssetRefresh();

    /** The next pass reads every asset of the chain again. */
    void markReload();

    struct State {
        std::mutex mutex;
        QObject* receiver = nullptr;
        Deliver deliver;
        std::vector<uint256> pending;
        bool reload = true;
    };

private:
    std::shared_ptr<State> state;
    boost::signals2::connection assetsFound;
};

#endif // VESK_QT_RECEIVEASSETREFRESH_H
