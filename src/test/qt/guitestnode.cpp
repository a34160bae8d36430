/*
 * Runs a regtest node inside the test process, and further daemons as child processes for it to
 * talk to, so that GUI tests work against a real chain. Starting the node fills its data
 * directory, reserves ports, reads the options and then hands start-up to a PelorinCore on a
 * thread of its own; stopping goes through the same object. The node answers RPC calls directly in
 * the process or through vesk-cli, while peers are reached through vesk-cli alone. The chain and
 * the RPC table are process-wide state. Failures of the node's start and of its chain helpers
 * leave their reason in m_error.
 */
#include <test/qt/guitestnode.h>

#include <test/buildpaths.h>
#include <consensus/chainparams.h>
#include <key/base58.h>
#include <key/key.h>
#include <init/init.h>
#include <masternode/mnconf.h>
#include <masternode/sync.h>
#include <node/chainstate.h>
#include <rpc/server.h>
#include <test/fixtures/ports.h>
#include <util/args.h>
#include <util/config.h>
#include <util/scheduler.h>
#include <util/shutdown.h>
#include <util/chainparamsbase.h>
#include <util/strencodings.h>
#include <util/ui_interface.h>

#include <qt/shell/pelorinapplication.h>

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTest>
#include <QFile>
#include <QProcess>
#include <QTextStream>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <csignal>
#include <exception>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include <boost/filesystem/operations.hpp>

#include <sys/prctl.h>
#include <unistd.h>

// Polls the condition on the calling thread and runs the event loop between tries, so queued
// signals still arrive. The condition is tried before the clock is looked at, so one that already
// holds succeeds even with a timeout of 0. The wait can overrun the limit by one step plus the
// time the condition itself takes.
bool WaitFor(const std::function<bool()>& condition, int timeoutMs)
{
    QElapsedTimer waited;
    waited.start();
    while (!condition()) {
        if (waited.elapsed() > timeoutMs) return false;
        // Short steps: some tests print how soon a change arrived.
        QTest::qWait(50);
    }
    return true;
}

namespace {

// The process id keeps test programs that run side by side apart, as in node.4711. Within one
// process the same name gives the same path, and whatever is there is wiped, so a name must not be
// reused while its directory is in use.
std::string FreshDataDir(const std::string& name)
{
    const boost::filesystem::path dir =
        boost::filesystem::path(TEST_BUILD_DIR) / "test-qt-nodes" / (name + "." + std::to_string(getpid()));
    boost::filesystem::remove_all(dir);
    boost::filesystem::create_directories(dir);
    // The first start fills the key pool; the tests need far fewer keys than the default.
    std::ofstream(dir / "vesk.conf") << "keypool=10\n";
    return dir.string();
}

} // namespace

// The core is a raw pointer that ~GuiTestNode() deletes once the thread has ended; null means that
// start() never got as far as making it.
struct GuiTestNode::Threads {
    QThread thread;
    PelorinCore* core = nullptr;
};

namespace {

/** Runs the event loop until the core answers with `result`; false when it reported an exception instead. */
template <typename Signal>
bool WaitForCore(PelorinCore* core, Signal result, int* retval, std::string& error)
{
    // The loop is also the context of both connections: the handlers run on this thread, where the
    // loop lives, and are disconnected when it goes out of scope, so their references to locals
    // stay valid. There is no time limit; one of the two signals has to come.
    QEventLoop loop;
    // Kept apart from the value, since a result of 0 is an answer too: start() tells a failed
    // start from an exception this way.
    bool answered = false;
    QObject::connect(core, result, &loop, [&](int value) {
        answered = true;
        if (retval) *retval = value;
        loop.quit();
    });
    QObject::connect(core, &PelorinCore::runawayException, &loop, [&](const QString& message) {
        error = "runaway exception: " + message.toStdString();
        loop.quit();
    });
    loop.exec();
    return answered;
}

} // namespace

// Only makes the data directory; the node runs from start() on.
GuiTestNode::GuiTestNode() : m_threads(new Threads), m_dataDir(FreshDataDir("node")) {}

// The chain is only named here; the first start() copies it into the data directory.
GuiTestNode::GuiTestNode(const std::string& preparedChain)
    : m_threads(new Threads), m_dataDir(FreshDataDir("node")), m_preparedChain(preparedChain)
{
}

// An empty list still gives an array, not a null value. The order is kept, as the RPC parameters
// are positional.
UniValue RpcArgs(std::initializer_list<UniValue> values)
{
    UniValue params(UniValue::VARR);
    for (const UniValue& value : values) params.push_back(value);
    return params;
}

// Sends small transfers until the node refuses one and returns the text of that refusal. An empty
// string means that the node did not reach the peer's height in time or that all 200 transfers
// went through.
QString TransferAssetToTheChainLimit(GuiTestNode& node, const GuiTestPeer& peer, const QString& address,
                                     const QString& assetId)
{
    // A block of the peer's that came after the transfers would confirm the chain's first
    // transactions and make room again.
    const QString peerHeight = peer.cli({"getblockcount"});
    if (!WaitFor([&] { return node.cli({"getblockcount"}) == peerHeight; })) return QString();
    for (int i = 0; i < 200; ++i) {
        try {
            node.call("transferasset", RpcArgs({address.toStdString(), assetId.toStdString(), "0.01", 0}));
        } catch (const UniValue& error) {
            return QString::fromStdString(error["message"].get_str());
        }
    }
    return QString();
}

// A node already at the list stage or past it makes no call. An RPC error is not caught here and
// reaches the caller.
bool GuiTestNode::syncToTheMasternodeList()
{
    // Each stage moves on by one call; ten are more than the stages below the list.
    for (int i = 0; i < 10 && g_masternodeSync.GetAssetID() < MASTERNODE_SYNC_LIST; ++i)
        call("mnsync", RpcArgs({"next"}));
    // Checked again because the loop may also have ended by its count.
    return g_masternodeSync.GetAssetID() >= MASTERNODE_SYNC_LIST;
}

QString CoinsText(CAmount zells)
{
    // The sign is taken off first because integer division would lose it for amounts below one
    // coin. With 100000000 zells to a coin, -5 becomes 0 and 5, padded to eight digits:
    // -0.00000005.
    const QString sign = zells < 0 ? "-" : "";
    const CAmount magnitude = zells < 0 ? -zells : zells;
    return sign + QString("%1.%2").arg(magnitude / ZELLS_PER_COIN).arg(magnitude % ZELLS_PER_COIN, 8, 10, QChar('0'));
}

CAmount ZellsOf(const UniValue& value)
{
    // Works on the value's text, so no floating-point rounding comes in: 0.01 gives 1000000. The
    // result -1 stands for text that does not parse.
    int64_t amount = -1;
    if (!ParseFixedPoint(value.getValStr(), 8, &amount)) return -1;
    return amount;
}

/**
 * Copies a prepared chain into dataDir through the functional tests' cache (preparing it first
 * when the cache lacks it). The release build's programs prepare it when VESK_RELEASE_BINDIR names
 * them: an import under a sanitizer takes far too long.
 */
bool CopyPreparedChain(const std::string& chain, const std::string& dataDir, UniValue& info, std::string& error)
{
    const char* release = getenv("VESK_RELEASE_BINDIR");
    // A variable that is set but empty counts as unset.
    const QString bindir = release && *release ? QString(release) : QString(TEST_BUILD_DIR) + "/src";
    boost::system::error_code ec;
    // Takes away the settings FreshDataDir() wrote, so a vesk.conf found here later comes with the
    // copied chain. A directory without one is no failure.
    boost::filesystem::remove(boost::filesystem::path(dataDir) / "vesk.conf", ec);
    QProcess process;
    // With both channels merged, the error text below also holds what the script wrote to its
    // error output.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start("python3", {QString(TEST_SOURCE_DIR) + "/test/functional/forkchain.py", "--bindir", bindir, "--chain",
                              QString::fromStdString(chain), "--copy-to", QString::fromStdString(dataDir)});
    // A first preparation imports 825,000 blocks (and the asset chain 118,000 more).
    if (!process.waitForFinished(3600 * 1000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        error = "preparing the " + chain + " chain failed: " + process.readAll().toStdString();
        return false;
    }
    // The script leaves a description of the chain beside the data. start() keeps it in
    // m_chainInfo, where payFromChainChange() and importTestKeys() look up outputs.
    std::ifstream file(boost::filesystem::path(dataDir) / "chain.json");
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (!info.read(text) || !info.isObject()) {
        error = "no description of the " + chain + " chain";
        return false;
    }
    return true;
}

namespace {

/** The source's files, less what marks a running node: its lock, cookie and process id. */
bool CopyDataDir(const boost::filesystem::path& from, const boost::filesystem::path& to, std::string& error)
{
    namespace fs = boost::filesystem;
    boost::system::error_code ec;
    if (!fs::is_directory(from, ec)) {
        error = "no data directory " + from.string();
        return false;
    }
    // A directory is visited before its contents, so the target folder exists by the time its
    // files are copied. Paths are taken relative to the source: from/regtest/x goes to
    // to/regtest/x.
    for (fs::recursive_directory_iterator it(from, ec), end; it != end && !ec; it.increment(ec)) {
        const fs::path target = to / fs::relative(it->path(), from);
        const std::string name = it->path().filename().string();
        if (fs::is_directory(it->path())) {
            fs::create_directories(target, ec);
        } else if (name != ".lock" && name != ".cookie" && name != "veskd.pid") {
            // Overwriting lets the source's vesk.conf replace the one FreshDataDir() wrote.
            fs::copy_file(it->path(), target, fs::copy_option::overwrite_if_exists, ec);
        }
        // Leaves before the iterator moves on, as increment() resets ec and the error would be
        // lost.
        if (ec) break;
    }
    if (ec) error = "copying " + from.string() + ": " + ec.message();
    return !ec;
}

} // namespace

GuiTestNode::~GuiTestNode()
{
    // The order matters. The core shuts down on its own thread while that thread still handles
    // events; then the thread ends, and only then may the core be deleted from here. The directory
    // goes last, when the node no longer uses its files. The core is tested separately because
    // start() can fail after making it, with nothing for stop() to do.
    stop();
    if (m_threads->core) {
        m_threads->thread.quit();
        m_threads->thread.wait();
        delete m_threads->core;
        m_threads->core = nullptr;
    }
    boost::system::error_code ec;
    boost::filesystem::remove_all(m_dataDir, ec);
}

bool GuiTestNode::start(const std::vector<std::string>& extraArgs)
{
    // A prepared chain is copied once: a filled m_chainInfo marks it as done, so a later start()
    // keeps the blocks and wallet the node has by then. A source data directory, in contrast, is
    // copied over the node's files at each start.
    if (!m_preparedChain.empty() && m_chainInfo.isNull() &&
        !CopyPreparedChain(m_preparedChain, m_dataDir, m_chainInfo, m_error))
        return false;
    if (!m_sourceDataDir.empty() && !CopyDataDir(m_sourceDataDir, m_dataDir, m_error)) return false;
    m_port = ReserveLoopbackPort();
    m_rpcPort = ReserveLoopbackPort();
    std::vector<std::string> args = {"test_vesk_qt",
                                           "-regtest",
                                           "-datadir=" + m_dataDir,
                                           "-port=" + std::to_string(m_port),
                                           "-rpcport=" + std::to_string(m_rpcPort),
                                           "-bind=127.0.0.1",
                                           "-server=1",
                                           "-printtoconsole=0"};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    // Nobody answers a box in a test: the text goes to the test's output, the answer is no.
    static bool handlersConnected = false;
    // The notifier outlives a single node, so connecting again at each start would print every
    // message several times.
    if (!handlersConnected) {
        handlersConnected = true;
        g_clientNotifier.ShowMessageBox.connect([](const std::string& message, const std::string&, unsigned int) {
            qWarning("node message: %s", message.c_str());
            return false;
        });
        g_clientNotifier.AskQuestion.connect(
            [](const std::string&, const std::string& message, const std::string&, unsigned int) {
                qWarning("node question: %s", message.c_str());
                return false;
            });
        g_clientNotifier.ShowInitMessage.connect([](const std::string&) {});
    }
    // The pointers lead into the strings of args, which must not change or go away before the
    // parsing is done.
    std::vector<const char*> argv;
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    ParseCommandLineOptions(int(argv.size()), argv.data());

    // The entry's steps before the core thread, then the node's start-up on the program's core thread.
    try {
        // The options have to be parsed by now, as the chain's name comes from them. Exceptions
        // thrown in these steps are caught here; those on the core thread arrive as
        // runawayException instead.
        ReadConfigurationFile();
        SelectChainParams(ChainNameFromOptions());
        std::string mnError;
        if (!masternodeConfFile.Load(mnError)) {
            m_error = "masternode.conf: " + mnError;
            return false;
        }
        ConfigureLogging();
        InitParameterInteraction();
    } catch (const std::exception& e) {
        m_error = e.what();
        return false;
    }
    // Made without a parent, since Qt does not move an object that has one to another thread.
    // After the move, queued calls such as the one to initialize run on the core thread.
    m_threads->core = new PelorinCore();
    m_threads->core->moveToThread(&m_threads->thread);
    m_threads->thread.start();
    QMetaObject::invokeMethod(m_threads->core, "initialize", Qt::QueuedConnection);
    int result = 0;
    if (!WaitForCore(m_threads->core, &PelorinCore::initializeResult, &result, m_error)) return false;
    // Also after a failed start: some threads may already run.
    m_started = true;
    if (!result) m_error = "AppInit2 failed";
    return result != 0;
}

// Delivers the chain as prepared, without anything this node has added to it since. The
// description read along the way is dropped, so m_chainInfo stays as it is.
bool GuiTestNode::copyChainTo(const QString& dataDir)
{
    UniValue info;
    return CopyPreparedChain(m_preparedChain, dataDir.toStdString(), info, m_error);
}

// Spends an output of the prepared chain with the role "change" and returns the transaction's id,
// or an empty string with the reason in m_error. If several outputs have that role, the last one
// is used. The description is not updated afterwards, so a second call picks the same output
// again.
QString GuiTestNode::payFromChainChange(const QString& address, CAmount amount)
{
    QString input;
    QString changeAddress;
    CAmount in = 0;
    for (const UniValue& out : m_chainInfo["outputs"].getValues()) {
        if (out["role"].get_str() != "change") continue;
        changeAddress = QString::fromStdString(out["address"].get_str());
        input = QString("{\"txid\":\"%1\",\"vout\":%2}").arg(QString::fromStdString(out["txid"].get_str())).arg(out["vout"].get_int());
        in = out["value"].get_int64();
    }
    // A hundredth of a coin is left as the fee. From an output of 10 coins a payment of 3 sends
    // 6.99 back to the output's own address.
    const CAmount back = in - amount - ZELLS_PER_COIN / 100;
    if (changeAddress.isEmpty() || back < 0) {
        m_error = "no change output of that size in the chain's description";
        return QString();
    }
    // In the process, not through vesk-cli: a sanitizer build's node under load outlasts the tool's wait.
    try {
        UniValue inputs;
        UniValue outputs;
        // The parameters are built as JSON text so that amounts go in as exact decimals and never
        // pass through a double.
        inputs.read(("[" + input + "]").toStdString());
        outputs.read(QString("{\"%1\":%2,\"%3\":%4}")
                         .arg(address, CoinsText(amount), changeAddress, CoinsText(back))
                         .toStdString());
        const UniValue raw = call("createrawtransaction", RpcArgs({inputs, outputs}));
        UniValue keys(UniValue::VARR);
        for (const TestKey& key : TestKeys()) keys.push_back(key.wif.toStdString());
        // The empty value fills the second position so that the keys come third. Signing with keys
        // given here means the wallet need not hold the key of the change output.
        const UniValue signedTx = call("signrawtransaction", RpcArgs({raw, UniValue(), keys}));
        if (!signedTx["complete"].isTrue()) {
            m_error = "the change output's payment was not signed";
            return QString();
        }
        return QString::fromStdString(call("sendrawtransaction", RpcArgs({signedTx["hex"]})).get_str());
    } catch (const UniValue& error) {
        m_error = error.write();
    }
    return QString();
}

// The pushes follow the order of the RPC's positional parameters, so none can be moved or left
// out. Returns the id of the issuing transaction, or an empty string when the call is refused.
QString GuiTestNode::issueAsset(const QString& shortName, const QString& name, const QString& unit, int decimals)
{
    UniValue params(UniValue::VARR);
    for (const QString& p : {shortName, name, QString("An asset issued under the page."), unit}) params.push_back(p.toStdString());
    params.push_back(1000000);
    params.push_back(500000);
    params.push_back(decimals);
    params.push_back(true);
    params.push_back(false);
    try {
        return QString::fromStdString(call("issueasset", params)["txId"].get_str());
    } catch (const UniValue& error) {
        m_error = "issueasset: " + error.write();
    }
    return QString();
}

// Starts a daemon on a copy of a prepared chain and returns once a block it made has reached this
// node. This node must already be running, because the peer connects to its port. An empty chain
// name means the node's own chain.
bool GuiTestNode::startChainPeer(std::unique_ptr<GuiTestPeer>& peer, const std::string& chain)
{
    const QString dir = peerDataDir();
    QDir(dir).removeRecursively();
    if (!QDir().mkpath(dir)) {
        m_error = "cannot make " + dir.toStdString();
        return false;
    }
    UniValue info;
    if (!CopyPreparedChain(chain.empty() ? m_preparedChain : chain, dir.toStdString(), info, m_error)) return false;
    // A peer given a directory does not own it and leaves it behind; the next call of this method
    // clears it.
    peer = std::make_unique<GuiTestPeer>(m_port, dir);
    if (!peer->start()) {
        m_error = peer->error();
        return false;
    }
    if (!WaitFor([&] { return call("getconnectioncount").get_int() >= 1; })) {
        m_error = "the peer did not connect";
        return false;
    }
    // Read before the peer generates: from height 100 the node has to reach exactly 101.
    const int height = call("getblockcount").get_int();
    if (CliOrWarn(*peer, {"generate", "1"}).isEmpty() ||
        !WaitFor([&] { return call("getblockcount").get_int() == height + 1; })) {
        m_error = "the peer's block did not arrive";
        return false;
    }
    return true;
}

// Does nothing for a node that is not running, so the destructor can call it after a test has done
// so. The core thread itself stays alive until the destructor.
void GuiTestNode::stop()
{
    if (!m_started) return;
    m_started = false;
    RequestShutdown();
    QMetaObject::invokeMethod(m_threads->core, "shutdown", Qt::QueuedConnection);
    std::string error;
    if (!WaitForCore(m_threads->core, &PelorinCore::shutdownResult, nullptr, error)) qWarning("stop: %s", error.c_str());
}

// Runs the command on the caller's thread, without network, login or a separate program. A refused
// command throws its error as a UniValue, which the callers here catch.
UniValue GuiTestNode::call(const std::string& method, const UniValue& params)
{
    return rpcCommandTable.Execute(method, params);
}

// A null result can mean a failed call as well as a command that returns null; the warning in the
// output tells them apart.
UniValue GuiTestNode::callOrWarn(const std::string& method, const UniValue& params)
{
    try {
        return call(method, params);
    } catch (const UniValue& error) {
        qWarning("%s failed: %s", method.c_str(), error.write().c_str());
    }
    return UniValue();
}

QString RunCli(const QString& dataDir, uint16_t rpcPort, const QStringList& args, int* status)
{
    QProcess process;
    // The connection options go before the command, as what follows the command's name is taken as
    // its parameters.
    QStringList all = {"-regtest", "-datadir=" + dataDir, "-rpcport=" + QString::number(rpcPort)};
    all << args;
    process.start(TEST_VESK_CLI, all);
    // Blocks this thread for up to two minutes without running its event loop, so a node in this
    // process has to answer from its other threads.
    process.waitForFinished(120000);
    // A tool that crashed has no meaningful exit code, and -1 stands for that.
    if (status) *status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

QString GuiTestNode::cli(const QStringList& args, int* status) const
{
    return RunCli(dataDir(), m_rpcPort, args, status);
}

namespace {
// A test that ends abruptly (a sanitizer's report) must not leave its peers running: they hold
// the test's output open, and the test runner would wait on them until its time limit.
class PeerProcess : public QProcess
{
protected:
    // Runs in the child between fork and exec, and the setting survives the exec. Linux sends the
    // signal when the thread that started the child ends, so a peer has to be started from a
    // thread that lives as long as the test.
    void setupChildProcess() override { prctl(PR_SET_PDEATHSIG, SIGKILL); }
};
} // namespace

struct GuiTestPeer::Process {
    PeerProcess process;
};

namespace {
// Several peers may run at once: each gets a directory of its own.
std::string FreshPeerDir()
{
    static std::atomic<int> peers{0};
    return FreshDataDir("peer" + std::to_string(++peers));
}
} // namespace

// Without a directory the peer gets a fresh one and removes it at its end. A connect port of 0
// makes a peer that others connect to.
GuiTestPeer::GuiTestPeer(uint16_t connectPort, const QString& dataDir)
    : m_process(new Process), m_dataDir(dataDir.isEmpty() ? FreshPeerDir() : dataDir.toStdString()),
      m_connectPort(connectPort), m_ownDataDir(dataDir.isEmpty())
{
}

GuiTestPeer::~GuiTestPeer()
{
    if (m_process->process.state() != QProcess::NotRunning) {
        // Asks first, so that the daemon can write its state to disk, and kills it only after two
        // minutes. The directory is removed after that, not under a running daemon.
        m_process->process.terminate();
        if (!m_process->process.waitForFinished(120000)) {
            m_process->process.kill();
            m_process->process.waitForFinished(30000);
        }
    }
    if (!m_ownDataDir) return;
    boost::system::error_code ec;
    boost::filesystem::remove_all(m_dataDir, ec);
}

bool GuiTestPeer::start()
{
    m_port = ReserveLoopbackPort();
    m_rpcPort = ReserveLoopbackPort();
    QStringList args = {"-regtest", "-datadir=" + QString::fromStdString(m_dataDir), "-port=" + QString::number(m_port),
                        "-rpcport=" + QString::number(m_rpcPort)};
    // Either the peer has one outgoing connection, to the node under test, or it accepts
    // connections on the loopback address and looks for no others.
    if (m_connectPort)
        args << "-listen=0" << "-connect=127.0.0.1:" + QString::number(m_connectPort);
    else
        args << "-listen=1" << "-bind=127.0.0.1" << "-dnsseed=0" << "-discover=0";
    m_process->process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process->process.start(TEST_VESKD, args);
    // Success only means that the program runs, not that it answers RPC calls yet; cli() waits for
    // that.
    if (!m_process->process.waitForStarted(60000)) {
        m_error = m_process->process.errorString().toStdString();
        return false;
    }
    return true;
}

QString GuiTestPeer::cli(const QStringList& args, int* status) const
{
    // The daemon writes its cookie as its RPC server starts; before that vesk-cli finds no
    // credentials and gives up instead of waiting.
    const QString cookie = QString::fromStdString(m_dataDir) + "/regtest/.cookie";
    // Up to 1200 steps of 100 ms, two minutes in all. A daemon that is not running is not waited
    // for.
    for (int i = 0; i < 1200 && !QFile::exists(cookie) && m_process->process.state() == QProcess::Running; ++i)
        QThread::msleep(100);
    return RunCli(QString::fromStdString(m_dataDir), m_rpcPort, QStringList{"-rpcwait"} + args, status);
}

// Only waits; the caller must have told the daemon to stop. The state is tested first because
// waitForFinished() returns false for a process that has already ended.
bool GuiTestPeer::waitForExit()
{
    return m_process->process.state() == QProcess::NotRunning || m_process->process.waitForFinished(120000);
}

// Reads lines made of a role and a secret in hex. An empty role takes all roles and a negative
// count has no limit. A file that cannot be opened gives an empty list.
std::vector<TestKey> TestKeys(const QString& role, int count)
{
    std::vector<TestKey> keys;
    QFile file(QString(TEST_SOURCE_DIR) + "/src/test/data/forkchain_keys.txt");
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return keys;
    QTextStream in(&file);
    // The limit applies to accepted keys, not to lines: comments, short lines, other roles and
    // invalid secrets do not use it up.
    while (!in.atEnd() && (count < 0 || static_cast<int>(keys.size()) < count)) {
        const QStringList words = in.readLine().split(' ', Qt::SkipEmptyParts);
        if (words.size() < 2 || words[0].startsWith('#') || (!role.isEmpty() && words[0] != role)) continue;
        const std::vector<unsigned char> secret = DecodeHexString(words[1].toStdString());
        CKey key;
        key.SetSecret(secret.begin(), secret.end(), true);
        if (!key.IsValid()) continue;
        keys.push_back({QString::fromStdString(CBase58Secret(key).ToString()),
                        QString::fromStdString(CBase58Address(CTxDestination(key.DerivePubKey().GetID())).ToString())});
    }
    return keys;
}

// Writes the keys to a wallet dump, each with a birth time, and has the node import it. The time
// comes from the first block that matters to the keys, so that the import's search for their
// transactions can start there.
bool GuiTestNode::importTestKeys(const QString& role, int count, int height)
{
    QStringList wifs, addresses;
    for (const TestKey& key : TestKeys(role, count)) {
        wifs << key.wif;
        addresses << key.address;
    }
    // The count has to be met exactly, so the "no limit" value of TestKeys() always fails here.
    if (wifs.size() != count) return false;
    int64_t born = 0;
    {
        // Guards the reads of chainActive and is released before the import call below.
        LockGuard<RecursiveMutex> lock(g_chainLock);
        // Without a given height the start is the tip, moved back to the earliest described output
        // of these keys: with the tip at 500 and outputs at 120 and 300, block 120 is used.
        int first = height >= 0 ? height : chainActive.Height();
        if (height < 0 && m_chainInfo.isObject()) {
            for (const UniValue& out : m_chainInfo["outputs"].getValues()) {
                if (addresses.contains(QString::fromStdString(out["address"].get_str())))
                    first = std::min(first, out["height"].get_int());
            }
        }
        // Above the tip the chain has no block to take a time from.
        if (first > chainActive.Height()) return false;
        born = chainActive[first]->GetBlockTime();
    }
    const QString stamp = QDateTime::fromSecsSinceEpoch(born, Qt::UTC).toString("yyyy-MM-ddThh:mm:ssZ");
    const QString path = dataDir() + "/testkeys.dump";
    QFile dump(path);
    if (!dump.open(QIODevice::WriteOnly | QIODevice::Text)) return false;
    for (const QString& wif : wifs) dump.write((wif + " " + stamp + "\n").toUtf8());
    // Closing writes out what is still buffered, so importwallet reads the whole file.
    dump.close();
    UniValue params(UniValue::VARR);
    params.push_back(path.toStdString());
    try {
        call("importwallet", params);
    } catch (const UniValue& error) {
        qWarning("importwallet failed: %s", error.write().c_str());
        return false;
    }
    return true;
}

// Takes the command runner as a function, so it serves the node and a peer alike. A reply that is
// empty or not JSON counts as not synced yet and is asked for again until the time is up.
bool WaitForChainSynced(const std::function<QString(const QStringList&)>& cli, int timeoutMs)
{
    return WaitFor(
        [&] {
            UniValue status;
            return status.read(cli({"mnsync", "status"}).toStdString()) && status.isObject() &&
                   status["IsBlockchainSynced"].isTrue();
        },
        timeoutMs);
}
