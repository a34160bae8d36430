/*
 * Reads the operator's masternode list, one masternode per line, into the entries of a
 * CMasternodeConfFile, and creates a commented template when the file cannot be opened. Load takes
 * each line through three steps: split it into five words, check host and port against the running
 * network, then append it with AddEntry. The first bad line ends the load with an explanation in
 * strErr. The texts are stored as written; the collateral is only turned into an outpoint when
 * CollateralOutpoint is called.
 */
#include <masternode/mnconf.h>

#include <consensus/chainparams.h>
#include <net/netbase.h>
#include <util/strencodings.h>
#include <util/datadir.h>
#include <util/tinyformat.h>
#include <util/translation.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

CMasternodeConfFile masternodeConfFile;

std::string MasternodeConfTemplate()
{
    // The example key is a placeholder that no key decoder takes: a copied template line can
    // never start a masternode with a key that others know.
    return "# Masternode config file\n"
           "# Format: alias IP:port masternodeprivkey collateral_output_txid collateral_output_index\n"
           "# Example: mn1 127.0.0.2:15555 YOUR_MASTERNODE_PRIVATE_KEY "
           "2bcd3c84c84f87eaa86e4e56834c92927a07f9e18718810b92e0d0324456a67c 0\n";
}

bool IsReadableByOthers(const boost::filesystem::path& path)
{
    // Only the group and other read bits count: mode 0640 gives true, 0600 gives false.
    struct stat st;
    if (stat(path.string().c_str(), &st) != 0) return false;
    return (st.st_mode & (S_IRGRP | S_IROTH)) != 0;
}

namespace {
/** Creates the file with the template, owner read/write only; an existing file is left alone. */
void WriteTemplate(const boost::filesystem::path& path)
{
    // O_EXCL makes the check for an existing file and its creation one step, and mode 0600 applies
    // from the start, so private keys added later are not readable by others.
    const int fd = open(path.string().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return;
    const std::string text = MasternodeConfTemplate();
    size_t written = 0;
    while (written < text.size()) {
        // write may take only part of the text, so the loop goes on from the count written so far;
        // an interrupted call is simply repeated.
        const ssize_t n = write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        written += static_cast<size_t>(n);
    }
    close(fd);
}

std::string LinePart(int nLine, const std::string& line)
{
    return FormatToString(TranslateText("Line: %d"), nLine) + "\n\"" + line + "\"";
}
} // namespace

void CMasternodeConfFile::AddEntry(const std::string& strAlias, const std::string& strAddress,
                                   const std::string& strPrivateKey, const std::string& strCollateralTxid,
                                   const std::string& strCollateralIndex)
{
    m_entries.push_back(CMasternodeConfigEntry{strAlias, strAddress, strPrivateKey, strCollateralTxid, strCollateralIndex});
}

bool CMasternodeConfFile::Load(std::string& strErr)
{
    return Load(GetMasternodeConfigFilePath(), strErr);
}

// Entries are appended to those already held, and lines accepted before a bad one stay in the list
// when false is returned.
bool CMasternodeConfFile::Load(const boost::filesystem::path& path, std::string& strErr)
{
    std::ifstream file(path.string());
    if (!file.good()) {
        WriteTemplate(path);
        return true;
    }
    const int nMainPort = Params("main").GetDefaultPort();
    const bool fMain = Params().NetworkName() == "main";
    std::string line;
    int nLine = 0;
    while (std::getline(file, line)) {
        ++nLine;
        if (line.empty()) continue;
        std::istringstream words(line);
        std::string first;
        // The first word decides, so a comment may be indented.
        if (words >> first && first[0] == '#') continue;

        // A second stream is needed because the first has already consumed a word. Words after the
        // fifth are not read.
        std::istringstream fields(line);
        std::string alias, address, key, txid, index;
        if (!(fields >> alias >> address >> key >> txid >> index)) {
            strErr = TranslateText("Could not parse masternode.conf") + "\n" + LinePart(nLine, line);
            return false;
        }
        int port = 0;
        std::string host;
        // Port and host start out empty, so an address that yields no port or no host is refused
        // below.
        SplitHostAndPort(address, port, host);
        if (port == 0 || host.empty()) {
            strErr = TranslateText("Failed to parse host:port string") + "\n" + LinePart(nLine, line);
            return false;
        }
        // The main network's default port is compulsory there and refused on other networks, so a
        // list meant for one kind of network fails on the other.
        if (fMain && port != nMainPort) {
            strErr = TranslateText("Invalid port detected in masternode.conf") + "\n" +
                     FormatToString(TranslateText("Port: %d"), port) + "\n" + LinePart(nLine, line) + "\n" +
                     FormatToString(TranslateText("(must be %d for mainnet)"), nMainPort);
            return false;
        }
        if (!fMain && port == nMainPort) {
            strErr = TranslateText("Invalid port detected in masternode.conf") + "\n" + LinePart(nLine, line) + "\n" +
                     FormatToString(TranslateText("(%d could be used only on mainnet)"), nMainPort);
            return false;
        }
        AddEntry(alias, address, key, txid, index);
    }
    return true;
}

COutPoint CMasternodeConfigEntry::CollateralOutpoint() const
{
    uint256 txHash;
    txHash.SetHexString(strCollateralTxid);
    // The cast wraps a negative index: -1 becomes 4294967295.
    return COutPoint(txHash, static_cast<uint32_t>(StringToInt(strCollateralIndex)));
}
