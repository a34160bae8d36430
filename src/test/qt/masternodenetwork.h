#ifndef VESK_TEST_QT_MASTERNODENETWORK_H
#define VESK_TEST_QT_MASTERNODENETWORK_H

#include <univalue.h>

#include <QProcess>
#include <QString>
#include <QStringList>

#include <string>
#include <vector>

class GuiTestNode;

// The functional tests' masternode network runs in the release build only.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VESK_SANITIZED_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VESK_SANITIZED_BUILD 1
#endif
#endif

/**
 * The masternode network of the functional tests (test/functional/mnnetwork_gui.py) for a class
 * whose GUI node joins it: the hub, its masternodes and the blocks it mines on request.
 */
class MasternodeNetwork
{
public:
    MasternodeNetwork() = default;
    ~MasternodeNetwork() { stop(); }
    MasternodeNetwork(const MasternodeNetwork&) = delete;
    MasternodeNetwork& operator=(const MasternodeNetwork&) = delete;

    /** Starts the script with these options and reads its description; false with the reason in error(). */
    bool start(const QStringList& options);
    /** Its standard input closing stops the network. */
    void stop();

    const UniValue& info() const { return m_info; }
    const QString& error() const { return m_error; }
    /** "127.0.0.1:port" of the hub, for addnode. */
    QString hubAddress() const;
    QString onHub(const QStringList& args) const;
    QString onMasternode(int i, const QStringList& args) const;
    /** Waits until the node's tip is the hub's. */
    bool hasHubTip(const GuiTestNode& node) const;
    /** Starts the node with these options and connects it to the hub; once it has the hub's tip and
     *  has finished its masternode sync, announces the masternodes. False with the reason in error(). */
    bool join(GuiTestNode& node, const std::vector<std::string>& options);
    /** Announces every masternode; once the caller's node is synced, for it takes announcements only then.
     *  False with the reason in error(). */
    bool announce();
    /** Mines blocks that pay a masternode on the hub, each with what the network's pools hold, and
     *  waits until the whole network has them:
     *  the last one's height, -1 with the reason in error(). */
    int mine(int blocks);
    /** Pays the script's funding (30 VESK) to the address from the chain's change, mined: its txid,
     *  empty with the reason in error(). */
    QString fund(const QString& address);
    /** Starts the mixing of the partner wallets (--partners); false with the reason in error(). */
    bool startPartners();

private:
    QProcess m_process;
    UniValue m_info;
    QString m_error;

    /** The script's next line of JSON; false with the reason in error(). */
    bool readAnswer(UniValue& answer, int timeoutMs);
};

#endif // VESK_TEST_QT_MASTERNODENETWORK_H
