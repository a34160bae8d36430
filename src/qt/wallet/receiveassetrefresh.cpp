/*
 * Carries asset records from the node's asset index to the receive page. Block notices and
 * markReload only leave work in the shared state; the loop takes it, sleeping a second between
 * passes, looks the ids up and merges the results into the state's map. takeFound then runs in the
 * receiver's thread and passes the batch to the deliver callback. One mutex guards the whole
 * hand-over, and the destructor ends it by clearing the receiver.
 */
#include <qt/wallet/receiveassetrefresh.h>

#include <appchain/appregistry.h>
#include <init/init.h>
#include <storage/forkrecords.h>
#include <util/thread.h>
#include <util/threadnames.h>
#include <util/ui_interface.h>

#include <QMetaObject>
#include <QObject>

#include <boost/thread/thread.hpp>

namespace {

constexpr int REFRESH_SLEEP_MS = 1000;

void RefreshReceiveCoinsData(const std::shared_ptr<ReceiveAssetRefresh::State>& state)
{
    SetCurrentThreadPriority(THREAD_PRIORITY_LOWEST);
    while (true) {
        boost::this_thread::interruption_point();
        std::vector<uint256> ids;
        bool reload = false;
        {
            // Work is only taken under this lock; the index lookups run without it, so they hold
            // up neither a block notice nor markReload.
            std::lock_guard<std::mutex> lock(state->mutex);
            if (!state->receiver) return;
            reload = state->reload;
            state->reload = false;
            while (!state->pending.empty()) {
                ids.push_back(state->pending.back());
                state->pending.pop_back();
            }
        }
        if (reload) {
            std::vector<uint256> all;
            GetAssetIdList(all, true);
            ids.insert(ids.begin(), all.begin(), all.end());
        }
        if (!ids.empty()) {
            QMap<QString, CAssetData> found;
            for (const uint256& id : ids) {
                boost::this_thread::interruption_point();
                if (id.IsNull()) continue;
                CAssetId_AssetInfo_IndexValue info;
                if (GetAssetInfoByAssetId(id, info, true))
                    found[QString::fromStdString(info.assetData.assetName)] = info.assetData;
            }
            std::lock_guard<std::mutex> lock(state->mutex);
            if (!state->receiver) return;
            for (auto it = found.cbegin(); it != found.cend(); ++it)
                if (!state->found.contains(it.key())) state->found.insert(it.key(), it.value());
            // The receiver clears itself under this lock before it goes, so it is alive here.
            if (!state->takeAsked) {
                // One queued call serves several passes: if three end before takeFound runs, the
                // map gathers all three and the flag lets just the first one ask.
                state->takeAsked = true;
                QMetaObject::invokeMethod(state->receiver, "takeFound", Qt::QueuedConnection);
            }
        }
        boost::this_thread::sleep_for(boost::chrono::milliseconds(REFRESH_SLEEP_MS));
    }
}

} // namespace

ReceiveAssetRefresh::ReceiveAssetRefresh(Deliver deliverIn) : deliver(std::move(deliverIn)), state(std::make_shared<State>())
{
    state->receiver = this;
    if (g_nodeThreadGroup) {
        std::shared_ptr<State> shared = state;
        g_nodeThreadGroup->create_thread(
            [shared] { RunNamedThread("RefreshReceiveCoinsData", [&shared] { RefreshReceiveCoinsData(shared); }); });
    }
    // A weak pointer, so a connected slot does not keep the state alive by itself.
    std::weak_ptr<State> weak = state;
    // Runs on the thread that connected the block; the refresh thread looks the ids up.
    assetsFound = g_clientNotifier.AssetsFoundInBlock.connect([weak](const std::vector<uint256>& ids) {
        if (std::shared_ptr<State> shared = weak.lock()) {
            std::lock_guard<std::mutex> lock(shared->mutex);
            shared->pending.insert(shared->pending.end(), ids.begin(), ids.end());
        }
    });
}

ReceiveAssetRefresh::~ReceiveAssetRefresh()
{
    assetsFound.disconnect();
    std::lock_guard<std::mutex> lock(state->mutex);
    state->receiver = nullptr;
}

void ReceiveAssetRefresh::takeFound()
{
    QMap<QString, CAssetData> found;
    {
        // Map and flag change together: results merged after this point make the thread ask again,
        // and none are left waiting. deliver runs without the lock.
        std::lock_guard<std::mutex> lock(state->mutex);
        found.swap(state->found);
        state->takeAsked = false;
    }
    deliver(found);
}

void ReceiveAssetRefresh::markReload()
{
    std::lock_guard<std::mutex> lock(state->mutex);
    state->reload = true;
}
