/*
 * Drives a Python script as a child process: each command is one line on its standard input, each
 * answer one line of JSON on its standard output. start() has to succeed first, because the
 * description it keeps in m_info supplies the ports and data directories the other methods look
 * up. A command method waits for its answer before it returns, so answers carry no tag to match
 * them to requests.
 */
#include <test/qt/masternodenetwork.h>

#include <test/buildpaths.h>
#include <test/qt/guitestnode.h>

bool MasternodeNetwork::start(const QStringList& options)
{
    // Only standard error is passed through to the test's own output; standard output stays piped
    // because readAnswer() parses it.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start("python3", QStringList{QString(TEST_SOURCE_DIR) + "/test/functional/mnnetwork_gui.py", "--bindir",
                                           QString(TEST_BUILD_DIR) + "/src"} +
                                   options);
    // Its nodes load the long chain and go through the masternode sync first.
    return readAnswer(m_info, 900000) && m_info.exists("hub");
}

void MasternodeNetwork::stop()
{
    // Lets the destructor call stop() again after an explicit stop, or when nothing was started.
    if (m_process.state() == QProcess::NotRunning) return;
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(120000)) m_process.kill();
    // Collects the process after kill(), which does not itself wait; after a normal exit this
    // returns at once.
    m_process.waitForFinished();
}

bool MasternodeNetwork::readAnswer(UniValue& answer, int timeoutMs)
{
    // The end of the process also ends the wait, so a script that dies early is reported without
    // sitting out the timeout.
    if (!WaitFor([&] { return m_process.canReadLine() || m_process.state() == QProcess::NotRunning; }, timeoutMs)) {
        m_error = "the network script did not answer";
        return false;
    }
    const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
    // A line that is not a JSON object becomes the error text itself, so a plain message from the
    // script reaches the test's failure output.
    if (!answer.read(line.toStdString()) || !answer.isObject()) {
        m_error = line.isEmpty() ? "the network script ended" : line;
        return false;
    }
    if (answer.exists("error")) {
        m_error = QString::fromStdString(answer["error"].get_str());
        return false;
    }
    return true;
}

QString MasternodeNetwork::hubAddress() const { return "127.0.0.1:" + QString::number(m_info["hub"]["port"].get_int()); }

QString MasternodeNetwork::onHub(const QStringList& args) const
{
    const UniValue& hub = m_info["hub"];
    return RunCli(QString::fromStdString(hub["datadir"].get_str()), hub["rpcport"].get_int(), args);
}

QString MasternodeNetwork::onMasternode(int i, const QStringList& args) const
{
    const UniValue& mn = m_info["masternodes"][i];
    return RunCli(QString::fromStdString(mn["datadir"].get_str()), mn["rpcport"].get_int(), args);
}

bool MasternodeNetwork::hasHubTip(const GuiTestNode& node) const
{
    // Both tips are asked again on each check, so a block the hub gains meanwhile moves the goal.
    return WaitFor([&] { return CliOrWarn(node, {"getbestblockhash"}) == onHub({"getbestblockhash"}); });
}

bool MasternodeNetwork::join(GuiTestNode& node, const std::vector<std::string>& options)
{
    if (!node.start(options)) {
        m_error = QString::fromStdString(node.error());
        return false;
    }
    // "onetry" makes a single connection attempt; the wait for the tip below shows whether it
    // worked.
    CliOrWarn(node, {"addnode", hubAddress(), "onetry"});
    if (!hasHubTip(node)) {
        m_error = "the node did not reach the hub's tip";
        return false;
    }
    // Matched as text, so the spacing after the colon counts.
    if (!WaitFor([&] { return CliOrWarn(node, {"mnsync", "status"}).contains("\"AssetID\": 999"); }, 300000)) {
        m_error = "the node did not finish its masternode sync";
        return false;
    }
    return announce();
}

bool MasternodeNetwork::announce()
{
    m_process.write("announce\n");
    UniValue answer;
    // Every node's list takes each entry, and each masternode starts.
    return readAnswer(answer, 600000);
}

int MasternodeNetwork::mine(int blocks)
{
    // The time allowed grows with the count: mine(3) waits up to 360000 ms.
    m_process.write(QString("mine %1\n").arg(blocks).toUtf8());
    UniValue answer;
    // Each block waits for every node of the network.
    if (!readAnswer(answer, 120000 * blocks)) return -1;
    return answer["height"].get_int();
}

QString MasternodeNetwork::fund(const QString& address)
{
    m_process.write(QString("fund %1\n").arg(address).toUtf8());
    UniValue answer;
    if (!readAnswer(answer, 120000)) return QString();
    return QString::fromStdString(answer["txid"].get_str());
}

bool MasternodeNetwork::startPartners()
{
    m_process.write("mix\n");
    UniValue answer;
    return readAnswer(answer, 120000);
}
