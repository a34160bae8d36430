#ifndef VESK_TEST_QT_GUITESTNODE_H
#define VESK_TEST_QT_GUITESTNODE_H

#include <univalue.h>

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <primitives/amount.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

/** Runs the event loop until the condition holds (true) or the wait ends (false). */
bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 120000);
/** What the daemon's vesk-cli printed; empty, with the command and its output logged, when it failed. */
template <class Daemon>
QString CliOrWarn(const Daemon& daemon, const QStringList& args)
{
    int status = -1;
    const QString out = daemon.cli(args, &status);
    if (status != 0) qWarning("%s failed: %s", qPrintable(args.join(' ')), qPrintable(out));
    return status == 0 ? out : QString();
}
/** vesk-cli against the regtest node of that data directory and RPC port: its standard output, trimmed. */
QString RunCli(const QString& dataDir, uint16_t rpcPort, const QStringList& args, int* status = nullptr);
/** Waits until the daemon behind cli says its chain is synced ("mnsync status"); false on timeout. */
bool WaitForChainSynced(const std::function<QString(const QStringList&)>& cli, int timeoutMs = 120000);
/** A key of the prepared chains' test keys (src/test/data/forkchain_keys.txt). */
struct TestKey {
    QString wif;
    QString address;
};
/** The first count test keys of a role, in the file's order; an empty role or a negative count: all. */
std::vector<TestKey> TestKeys(const QString& role = QString(), int count = -1);
/** A command's amount in zells; -1 when the value is no amount. */
CAmount ZellsOf(const UniValue& value);
/** An amount as the commands take it: coins with eight decimals. */
QString CoinsText(CAmount zells);
/** A command's parameters. */
UniValue RpcArgs(std::initializer_list<UniValue> values);

/**
 * Copies a chain the functional tests prepare ("fork" or "asset", see GuiTestNode) into dataDir,
 * for a peer of its own; info is the chain's description. False with the reason in error.
 */
bool CopyPreparedChain(const std::string& chain, const std::string& dataDir, UniValue& info, std::string& error);

/**
 * A regtest node inside the test process, started as the GUI starts its node: a fresh data
 * directory under the build tree, its own loopback ports, the RPC server on. One per process:
 * the node's state is global.
 */
class GuiTestNode
{
public:
    GuiTestNode();
    /**
     * On a fresh copy of a chain the functional tests prepare (test/functional/forkchain.py):
     * "fork" (the fork-era chain) or "asset" (the asset chain). The copy is made by start(); the
     * chain's description (heights, transactions, test keys) is chainInfo() after it.
     */
    explicit GuiTestNode(const std::string& preparedChain);
    ~GuiTestNode();
    GuiTestNode(const GuiTestNode&) = delete;
    GuiTestNode& operator=(const GuiTestNode&) = delete;

    /**
     * start() copies this data directory (a node's -datadir, not its regtest folder) into the
     * node's fresh one first and leaves the source as it was.
     */
    void setSourceDataDir(const std::string& dir) { m_sourceDataDir = dir; }
    /** False with the reason in error() when the start-up failed; extraArgs follow the fixture's own. */
    bool start(const std::vector<std::string>& extraArgs = {});
    const UniValue& chainInfo() const { return m_chainInfo; }
    const std::string& error() const { return m_error; }
    void stop();
    /** One more fresh copy of the prepared chain, into dataDir (for a peer); false with the reason in error(). */
    bool copyChainTo(const QString& dataDir);
    /**
     * A peer daemon on a fresh copy of the prepared chain in peerDataDir(), dialling this node; it
     * mines one block of today, which ends the initial download on both sides (neither takes
     * transactions before). The chain is this node's prepared chain unless one is named (for a node
     * whose data directory was filled by CopyPreparedChain). False with the reason in error().
     */
    bool startChainPeer(std::unique_ptr<class GuiTestPeer>& peer, const std::string& chain = {});
    QString peerDataDir() const { return dataDir() + ".peer"; }
    /**
     * Pays amount to the address from the prepared chain's change output, signed with the test
     * keys (nothing imported, so nothing rescanned), the rest less a fee of 0.01 back to the change
     * address, and sends it through this node: its id, or empty with the reason in error().
     */
    QString payFromChainChange(const QString& address, CAmount amount);
    /**
     * Issues an asset of a million units, its first half the wallet's, with candy, through the
     * node's command: the issue's id, or empty with the reason in error().
     */
    QString issueAsset(const QString& shortName, const QString& name, const QString& unit, int decimals);

    /** Runs a command through the node's own command table; throws the command's error object. */
    UniValue call(const std::string& method, const UniValue& params = UniValue(UniValue::VARR));
    /** The same; a command's error becomes a warning and a null value. */
    UniValue callOrWarn(const std::string& method, const UniValue& params = UniValue(UniValue::VARR));
    /** vesk-cli against this node: its standard output, trimmed; the exit status in *status. */
    QString cli(const QStringList& args, int* status = nullptr) const;

    /**
     * Imports the first count test keys of a role (src/test/data/forkchain_keys.txt) as a wallet
     * dump dated at the block at height: the rescan starts there, where a key's import would scan
     * the whole chain (many minutes under a sanitizer). Without a height, the first block the
     * chain's description lists paying one of them. False with the reason logged.
     */
    bool importTestKeys(const QString& role, int count = 1, int height = -1);

    /**
     * Moves the masternode sync on ("mnsync next") to its list stage, where payments are made: a
     * node without masternode peers never gets there by itself. False when it does not.
     */
    bool syncToTheMasternodeList();

    uint16_t port() const { return m_port; }
    uint16_t rpcPort() const { return m_rpcPort; }
    QString dataDir() const { return QString::fromStdString(m_dataDir); }

private:
    struct Threads;
    std::unique_ptr<Threads> m_threads;
    std::string m_dataDir;
    std::string m_preparedChain;
    std::string m_sourceDataDir;
    UniValue m_chainInfo;
    std::string m_error;
    uint16_t m_port = 0;
    uint16_t m_rpcPort = 0;
    bool m_started = false;
};

/**
 * Once the node holds the peer's blocks, transfers a little of the asset to address with no block
 * between, until the pool's chain limit refuses the next: that refusal's message; empty when none
 * came or the node never caught up.
 */
class GuiTestPeer;
QString TransferAssetToTheChainLimit(GuiTestNode& node, const GuiTestPeer& peer, const QString& address,
                                     const QString& assetId);

/**
 * A peer daemon (the built program) on loopback. With a port it dials that port only and does not
 * listen; with 0 it dials nobody and listens on port(), so a node that drops it is not dialled back.
 * Given a data directory it runs on that one and leaves it behind.
 */
class GuiTestPeer
{
public:
    explicit GuiTestPeer(uint16_t connectPort, const QString& dataDir = QString());
    ~GuiTestPeer();
    bool start();
    const std::string& error() const { return m_error; }
    uint16_t port() const { return m_port; }
    /** vesk-cli against this peer, waiting for its RPC server: its standard output, trimmed. */
    QString cli(const QStringList& args, int* status = nullptr) const;
    /** Waits for the daemon to end by itself (after a command that stops it); false on timeout. */
    bool waitForExit();

private:
    struct Process;
    std::unique_ptr<Process> m_process;
    std::string m_dataDir;
    std::string m_error;
    uint16_t m_connectPort;
    uint16_t m_port = 0;
    uint16_t m_rpcPort = 0;
    bool m_ownDataDir;
};

#endif // VESK_TEST_QT_GUITESTNODE_H
