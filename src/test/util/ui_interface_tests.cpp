/*
 * Exercises the Boost signals of ClientNotifier: what firing them without handlers does, how
 * several handlers' answers combine, which bits the message styles hold, which names share one
 * signal, and how a handler is disconnected. The tests that fire signals each build a local
 * notifier and connect handlers that record into local variables, then compare the record with
 * what was sent.
 */
#include <util/ui_interface.h>

#include <primitives/uint256.h>

#include <string>
#include <vector>

#include <boost/bind/bind.hpp>

#include <gtest/gtest.h>

namespace {

TEST(ClientNotifierTest, MessageAndQuestionNeedAHandler)
{
    ClientNotifier notifier;
    // These two signals must return a bool, and with no slot there is no value to return, so the
    // call throws instead of making up an answer.
    EXPECT_THROW(notifier.ShowMessageBox("text", "", ClientNotifier::MSG_ERROR), boost::signals2::no_slots_error);
    EXPECT_THROW(notifier.AskQuestion("text", "other", "", ClientNotifier::MSG_WARNING), boost::signals2::no_slots_error);
    // The notices do nothing without handlers.
    EXPECT_NO_THROW(notifier.ShowInitMessage("Loading..."));
    EXPECT_NO_THROW(notifier.BannedListChanged());
}

TEST(ClientNotifierTest, HandlersRunInConnectionOrderAndTheLastOneAnswers)
{
    ClientNotifier notifier;
    std::vector<std::string> calls;
    notifier.ShowMessageBox.connect([&](const std::string& message, const std::string& caption, unsigned int style) {
        calls.push_back("first:" + message + ":" + caption + ":" + std::to_string(style));
        return false;
    });
    notifier.ShowMessageBox.connect([&](const std::string& message, const std::string&, unsigned int) {
        calls.push_back("second:" + message);
        return true;
    });
    EXPECT_TRUE(notifier.ShowMessageBox("hello", "caption", 7));
    // The first handler returned false and the second true, so the true result comes from the last
    // one, while the record shows that both ran, in order.
    EXPECT_EQ(calls, (std::vector<std::string>{"first:hello:caption:7", "second:hello"}));

    std::vector<std::string> asked;
    notifier.AskQuestion.connect([&](const std::string& message, const std::string& nonInteractive,
                                     const std::string& caption, unsigned int) {
        // Copies are kept because the references point to temporaries that end with the call.
        asked = {message, nonInteractive, caption};
        return false;
    });
    EXPECT_FALSE(notifier.AskQuestion("Rebuild?", "Start with -reindex", "Vesk", ClientNotifier::MSG_ERROR));
    EXPECT_EQ(asked, (std::vector<std::string>{"Rebuild?", "Start with -reindex", "Vesk"}));
}

TEST(ClientNotifierTest, MessageStyles)
{
    struct Case {
        unsigned int style;
        unsigned int expected;
    };
    // The combined styles are sums of single bits: MSG_ERROR is MODAL 0x10000000, BTN_OK 0x400 and
    // ICON_ERROR 2, which gives 0x10000402.
    const Case cases[] = {
        {ClientNotifier::MSG_WARNING, 0x10000401U},
        {ClientNotifier::MSG_ERROR, 0x10000402U},
        {ClientNotifier::MSG_INFORMATION, 0U},
        {ClientNotifier::MODAL, 0x10000000U},
        {ClientNotifier::SECURE, 0x40000000U},
        {ClientNotifier::ICON_ERROR, 2U},
        {ClientNotifier::BTN_OK, 0x400U},
    };
    for (const Case& c : cases) EXPECT_EQ(c.style, c.expected);
    // Without overlap, masking out the button bits cannot disturb the icon, modal or secure bits.
    EXPECT_EQ(ClientNotifier::BTN_MASK & (ClientNotifier::ICON_MASK | ClientNotifier::MODAL | ClientNotifier::SECURE), 0U);
}

TEST(ClientNotifierTest, OtherNamesReachTheSameSignals)
{
    ClientNotifier n;
    // Equal addresses prove that two names mean one signal object. Pointers to void let signals of
    // different signatures share the list.
    const std::vector<std::pair<const void*, const void*>> aliases{
        {&n.NotifyNumConnectionsChanged, &n.ConnectionCountChanged},
        {&n.NetworkActiveChanged, &n.NetworkActivityChanged},
        {&n.NotifyNetworkActiveChanged, &n.NetworkActivityChanged},
        {&n.NotifyAlertChanged, &n.AlertChanged},
        {&n.ShowProgress, &n.ProgressChanged},
        {&n.NotifyBlockTip, &n.BlockTipChanged},
        {&n.BlockTipUpdated, &n.BlockTipChanged},
        {&n.NotifyHeaderTip, &n.HeaderTipChanged},
        {&n.HeaderTipUpdated, &n.HeaderTipChanged},
        {&n.AdditionalSyncProgressChanged, &n.AdditionalDataSyncProgressChanged},
        {&n.CandyInfoUpdated, &n.CandyInfoChanged},
    };
    for (size_t i = 0; i < aliases.size(); ++i) EXPECT_EQ(aliases[i].first, aliases[i].second) << "alias " << i;

    int percent = -1;
    // Connects under one name and fires under the other; the starting -1 would remain if the
    // handler were not reached.
    n.ShowProgress.connect([&](const std::string&, int p) { percent = p; });
    n.ProgressChanged("Verifying blocks...", 40);
    EXPECT_EQ(percent, 40);
}

struct Receiver {
    std::vector<uint256> seen;
    int bans = 0;
    void OnAssets(const std::vector<uint256>& ids) { seen.insert(seen.end(), ids.begin(), ids.end()); }
    void OnBans() { ++bans; }
};

TEST(ClientNotifierTest, ReceiverDisconnectsWithAnEqualBinding)
{
    ClientNotifier n;
    // The bindings hold plain pointers to these receivers, so the signals must not fire after the
    // receivers are gone.
    Receiver a, b;
    n.AssetsFoundInBlock.connect(boost::bind(&Receiver::OnAssets, &a, boost::placeholders::_1));
    n.AssetsFoundInBlock.connect(boost::bind(&Receiver::OnAssets, &b, boost::placeholders::_1));
    n.BannedListChanged.connect(boost::bind(&Receiver::OnBans, &a));
    const uint256 id = uint256S("01");
    n.AssetsFoundInBlock({id});
    // Boost's bind objects can be compared, so a freshly built equal binding finds the slot. The
    // binding for b differs in its bound pointer and stays connected.
    n.AssetsFoundInBlock.disconnect(boost::bind(&Receiver::OnAssets, &a, boost::placeholders::_1));
    n.AssetsFoundInBlock({id, id});
    n.BannedListChanged();
    // The first firing gives one id to each receiver and the second gives two to b alone, hence 1
    // and 1 + 2 = 3.
    EXPECT_EQ(a.seen.size(), 1u);
    EXPECT_EQ(b.seen.size(), 3u);
    EXPECT_EQ(a.bans, 1);
}

} // namespace
