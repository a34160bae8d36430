#ifndef VESK_UTIL_UI_INTERFACE_H
#define VESK_UTIL_UI_INTERFACE_H

#include <string>
#include <vector>

#include <boost/signals2/last_value.hpp>
#include <boost/signals2/signal.hpp>

class CBlockIndex;
class CWallet;
class uint256;

/** Change status of an alert, a wallet transaction or an address-book entry. */
enum ChangeType {
    CT_NEW = 0,
    CT_UPDATED = 1,
    CT_DELETED = 2,
};

/**
 * The node's notices to whatever user interface is attached: the daemon connects console
 * handlers, the graphical program its windows. Every signal runs its handlers synchronously
 * on the emitting thread, in connection order; handlers that belong on another thread re-post
 * themselves, and a modal message box blocks the emitter until it is answered.
 *
 * The message box and the question answer with the last handler's result and throw
 * boost::signals2::no_slots_error when no handler is connected, so every program connects
 * both before node initialisation.
 */
class ClientNotifier
{
public:
    /** Bits of the style word of a message. The button bits have the values of the GUI toolkit's standard buttons. */
    enum MessageStyle : unsigned int {
        ICON_INFORMATION = 0,
        ICON_WARNING = 1U << 0,
        ICON_ERROR = 1U << 1,
        ICON_MASK = ICON_WARNING | ICON_ERROR,

        BTN_OK = 1U << 10,
        BTN_YES = 1U << 14,
        BTN_NO = 1U << 16,
        BTN_ABORT = 1U << 18,
        BTN_RETRY = 1U << 19,
        BTN_IGNORE = 1U << 20,
        BTN_CLOSE = 1U << 21,
        BTN_CANCEL = 1U << 22,
        BTN_DISCARD = 1U << 23,
        BTN_HELP = 1U << 24,
        BTN_APPLY = 1U << 25,
        BTN_RESET = 1U << 26,
        BTN_MASK = BTN_OK | BTN_YES | BTN_NO | BTN_ABORT | BTN_RETRY | BTN_IGNORE | BTN_CLOSE |
                   BTN_CANCEL | BTN_DISCARD | BTN_HELP | BTN_APPLY | BTN_RESET,

        /** Wait for the user's answer; without it the message is a passing notification. */
        MODAL = 1U << 28,
        /** Carries something the GUI must not keep; it clears the bit before showing the text. */
        SECURE = 1U << 30,

        MSG_INFORMATION = ICON_INFORMATION,
        MSG_WARNING = ICON_WARNING | BTN_OK | MODAL,
        MSG_ERROR = ICON_ERROR | BTN_OK | MODAL,
    };

    using ShowMessageBoxSignal = boost::signals2::signal<
        bool(const std::string& message, const std::string& caption, unsigned int style),
        boost::signals2::last_value<bool>>;
    using AskQuestionSignal = boost::signals2::signal<
        bool(const std::string& message, const std::string& nonInteractiveMessage, const std::string& caption,
             unsigned int style),
        boost::signals2::last_value<bool>>;
    using ShowInitMessageSignal = boost::signals2::signal<void(const std::string& message)>;
    using ConnectionCountChangedSignal = boost::signals2::signal<void(int newNumConnections)>;
    using NetworkActivityChangedSignal = boost::signals2::signal<void(bool networkActive)>;
    using SpareNoticeSignal = boost::signals2::signal<void(int)>;
    using AlertChangedSignal = boost::signals2::signal<void(const uint256& hash, ChangeType status)>;
    using WalletLoadedSignal = boost::signals2::signal<void(CWallet* wallet)>;
    using ProgressChangedSignal = boost::signals2::signal<void(const std::string& title, int percent)>;
    using BlockTipChangedSignal = boost::signals2::signal<void(bool initialDownload, const CBlockIndex* newTip)>;
    using HeaderTipChangedSignal = boost::signals2::signal<void(bool initialDownload, const CBlockIndex* bestHeader)>;
    using AdditionalDataSyncProgressChangedSignal = boost::signals2::signal<void(double progress)>;
    using BannedListChangedSignal = boost::signals2::signal<void()>;
    using AssetsFoundInBlockSignal = boost::signals2::signal<void(const std::vector<uint256>& assetIds)>;
    using CandyInfoChangedSignal = boost::signals2::signal<void()>;

    ClientNotifier() = default;
    ClientNotifier(const ClientNotifier&) = delete;
    ClientNotifier& operator=(const ClientNotifier&) = delete;

    /** A message for the user; style 0x10000401 is a warning, 0x10000402 an error. */
    ShowMessageBoxSignal ShowMessageBox;
    /** A question; handlers that cannot ask show the non-interactive text and answer false. */
    AskQuestionSignal AskQuestion;
    /** A start-up progress text. */
    ShowInitMessageSignal ShowInitMessage;
    ConnectionCountChangedSignal ConnectionCountChanged;
    NetworkActivityChangedSignal NetworkActivityChanged;
    /** Kept so the members keep their places; nothing emits or receives it. */
    SpareNoticeSignal SpareNotice;
    /** An alert arrived (CT_NEW) or was cancelled or expired (CT_DELETED). */
    AlertChangedSignal AlertChanged;
    WalletLoadedSignal WalletLoaded;
    /** Progress of a long task, 0 to 100; 100 ends it. */
    ProgressChangedSignal ProgressChanged;
    BlockTipChangedSignal BlockTipChanged;
    HeaderTipChangedSignal HeaderTipChanged;
    /** Masternode-data sync progress, 0 to 1; 1 means finished. */
    AdditionalDataSyncProgressChangedSignal AdditionalDataSyncProgressChanged;
    BannedListChangedSignal BannedListChanged;
    /** Asset ids a connected block added to the asset index; never emitted with an empty list. */
    AssetsFoundInBlockSignal AssetsFoundInBlock;
    CandyInfoChangedSignal CandyInfoChanged;

    // The same signals under the names other parts of the program know them by.
    ConnectionCountChangedSignal& NotifyNumConnectionsChanged = ConnectionCountChanged;
    NetworkActivityChangedSignal& NetworkActiveChanged = NetworkActivityChanged;
    NetworkActivityChangedSignal& NotifyNetworkActiveChanged = NetworkActivityChanged;
    AlertChangedSignal& NotifyAlertChanged = AlertChanged;
    ProgressChangedSignal& ShowProgress = ProgressChanged;
    BlockTipChangedSignal& NotifyBlockTip = BlockTipChanged;
    BlockTipChangedSignal& BlockTipUpdated = BlockTipChanged;
    HeaderTipChangedSignal& NotifyHeaderTip = HeaderTipChanged;
    HeaderTipChangedSignal& HeaderTipUpdated = HeaderTipChanged;
    AdditionalDataSyncProgressChangedSignal& AdditionalSyncProgressChanged = AdditionalDataSyncProgressChanged;
    CandyInfoChangedSignal& CandyInfoUpdated = CandyInfoChanged;
};

extern ClientNotifier g_clientNotifier;

/** A message as the console prints it and the debug log keeps it: "<caption>: <message>", the
 *  caption taken from the style's icon when empty, and not doubled when the message starts with it. */
std::string NotifierMessageLine(const std::string& message, const std::string& caption, unsigned int style);

#endif // VESK_UTIL_UI_INTERFACE_H
