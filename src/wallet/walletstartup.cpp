#include <wallet/walletlocks.h>
#include <wallet/walletstartup.h>

#include <consensus/chainparams.h>
#include <masternode/mnconf.h>
#include <node/blockstorage.h>
#include <node/chainstate.h>
#include <util/args.h>
#include <util/cleanse.h>
#include <util/logging.h>
#include <util/strencodings.h>
#include <util/time.h>
#include <util/tinyformat.h>
#include <util/translation.h>
#include <wallet/db.h>
#include <wallet/walletbackup.h>
#include <wallet/walletdb.h>
#include <zaplock/zaplock.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>

#include <sys/stat.h>

#include <boost/filesystem/operations.hpp>

namespace {
std::string SalvageWarning(const CDBEnv& env, const std::string& strFile, const std::string& strMoved,
                           const SalvageReport& report)
{
    return FormatToString(WindowText("Warning: wallet file %s was damaged and has been rebuilt from the records that "
                                     "could still be read: %s. The records on its damaged pages are lost; the "
                                     "wallet's transactions are looked for again on the chain. The damaged file "
                                     "is kept as %s in %s. If your balance or transactions look wrong, restore a "
                                     "backup."),
                          strFile, report.KeptText(), strMoved, env.Directory());
}

// The notes of salvages this start has shown: removed once the start is complete.
std::vector<boost::filesystem::path> g_shownSalvageNotes;

/** The files of the folder whose names start and end so, in the order of their names. */
std::vector<boost::filesystem::path> FilesNamed(const boost::filesystem::path& dir, const std::string& strStart,
                                                const std::string& strEnd)
{
    std::vector<boost::filesystem::path> found;
    boost::system::error_code ec;
    for (boost::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() < strStart.size() + strEnd.size() || name.compare(0, strStart.size(), strStart) != 0 ||
            name.compare(name.size() - strEnd.size(), strEnd.size(), strEnd) != 0) {
            continue;
        }
        found.push_back(it->path());
    }
    std::sort(found.begin(), found.end());
    return found;
}

/**
 * What a salvage that was stopped left: its copy with foreign pages zeroed, a rebuilt file not yet
 * in place, a note not yet whole.
 */
void RemoveStoppedSalvageLeftovers(const boost::filesystem::path& dir, const std::string& strFile)
{
    std::vector<boost::filesystem::path> left = FilesNamed(dir, "", ".zeroed.tmp");
    for (const boost::filesystem::path& note : FilesNamed(dir, "wallet.", SalvageNoteName(".bak") + ".new")) left.push_back(note);
    boost::system::error_code ec;
    if (boost::filesystem::exists(dir / RebuiltFileName(strFile), ec)) left.push_back(dir / RebuiltFileName(strFile));
    for (const boost::filesystem::path& path : left) {
        // Each holds keys of the wallet; the file itself is still there, damaged or rebuilt.
        boost::filesystem::remove(path, ec);
        LogPrintCategory(nullptr, "Removed %s, left by a salvage that was stopped%s\n", path.string(),
                         ec ? ": " + ec.message() : std::string());
    }
}

/** The texts of the salvages' notes no start has shown to its end; their files are remembered. */
std::string PendingSalvageNotes(const boost::filesystem::path& dir)
{
    std::string strNotes;
    for (const boost::filesystem::path& path : FilesNamed(dir, "wallet.", SalvageNoteName(".bak"))) {
        std::ifstream file(path.string());
        const std::string strNote((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        if (strNote.empty()) continue;
        if (!strNotes.empty()) strNotes += " ";
        strNotes += strNote;
        if (std::find(g_shownSalvageNotes.begin(), g_shownSalvageNotes.end(), path) == g_shownSalvageNotes.end()) {
            g_shownSalvageNotes.push_back(path);
        }
    }
    return strNotes;
}

/**
 * Whether a sound database file holds no key record: what a wallet made and stopped before its
 * first key holds. A damaged file is the salvage's to judge.
 */
bool SoundWithoutKey(const boost::filesystem::path& path)
{
    std::string why;
    if (!DatabaseFilePassesCheck(path, why)) return false;
    std::vector<CDBEnv::SalvagedRecord> records;
    (void)SalvageDatabaseFile(path, records);
    bool fKey = false;
    for (CDBEnv::SalvagedRecord& record : records) {
        try {
            CDataStream ssKey(record.first, WALLET_DB_STREAM_TYPE, WALLET_DB_STREAM_VERSION);
            std::string strType;
            ssKey >> strType;
            fKey = fKey || IsKeyRecordType(strType);
        } catch (const std::exception&) {
        }
        if (!record.second.empty()) WipeMemory(record.second.data(), record.second.size());
    }
    return !fKey;
}

/** The end of a refusal: where the last good copy is; report, when given, says which backups are of this wallet. */
std::string RestoreAdvice(const std::string& strFile, const SalvageReport* report = nullptr)
{
    std::string strBackup;
    if (report != nullptr && !report->strBackup.empty()) {
        strBackup = report->strBackup;
    } else if (report == nullptr || report->otherWalletBackups.empty()) {
        strBackup = NewestWalletBackup(strFile);
    }
    if (strBackup.empty()) return WindowText("Restore it from a backup.");
    return FormatToString(WindowText("Restore it from a backup; the newest automatic one is %s."), strBackup);
}

/** Why a damaged file that could not be rebuilt is left as it was, and where its last good copy is. */
std::string SalvageRefusal(const SalvageReport& report, const std::string& strPath, const std::string& strFile)
{
    std::string strWhy;
    if (report.fMasterKeyLost) {
        strWhy = FormatToString(WindowText("Wallet file %s is damaged and has lost its master key, which its encrypted "
                                           "keys need, and no backup that passes the check holds it: started so, the "
                                           "wallet could not open its keys with any passphrase."),
                                strPath);
    } else if (report.fChainLost) {
        strWhy = FormatToString(WindowText("Wallet file %s is damaged and has lost its HD chain, the seed of its keys: "
                                           "rebuilt without it, the wallet could not spend its coins. Started "
                                           "with -salvagewallet, it keeps the other keys that read whole and goes "
                                           "on without the HD chain."),
                                strPath);
    } else {
        strWhy = FormatToString(WindowText("Wallet file %s is damaged and could not be rebuilt."), strPath);
    }
    if (report.nBackupClearSkipped != 0) {
        strWhy += WindowText(" Its newest backup was made before the wallet was encrypted: the backup's keys, in the "
                             "clear, were not put into the encrypted file.");
    }
    for (const std::string& strOther : report.otherWalletBackups) {
        strWhy += " " + FormatToString(WindowText("The backup %s is of another wallet and was passed over."), strOther);
    }
    return strWhy + " " + FormatToString(WindowText("It is left as it was. %s"), RestoreAdvice(strFile, &report));
}
} // namespace

bool CheckWalletFileAtStartup(CDBEnv& env, const std::string& strFile, bool fSalvage, std::string& warning,
                              std::string& error)
{
    warning.clear();
    error.clear();
    const boost::filesystem::path path = boost::filesystem::path(env.Directory()) / strFile;
    boost::system::error_code ec;
    if (!env.IsMock()) RemoveStoppedSalvageLeftovers(env.Directory(), strFile);
    // No file yet: a new wallet is made by the load.
    if (!boost::filesystem::exists(path, ec)) return true;
    std::string strMoved;
    SalvageReport report;
    // What a damaged file lost of its keys is taken from there; looked for only then, since its
    // check reads the whole backup.
    std::optional<std::vector<std::string>> backups;
    const auto passingBackups = [&backups, &strFile]() {
        if (!backups) backups = WalletBackupsPassingCheck(strFile);
        return *backups;
    };
    const SalvageNoteFunction salvagedNote = [&env, &strFile](const std::string& strAside, const SalvageReport& kept) {
        return SalvageWarning(env, strFile, strAside, kept);
    };
    const SalvageNoteFunction keysOnlyNote = [&env, &strFile](const std::string& strAside, const SalvageReport&) {
        return FormatToString(WindowText("Warning: -salvagewallet kept only the key records of wallet file %s; the "
                                         "former file is kept as %s in %s."),
                              strFile, strAside, env.Directory());
    };
    // A salvage whose start was stopped before its end: its warning is shown, and the transactions
    // of the lost pages are looked for again on the chain.
    const std::string strStoppedNotes = env.IsMock() ? std::string() : PendingSalvageNotes(env.Directory());
    if (!strStoppedNotes.empty()) (void)SetBoolOptionIfUnset("-rescan", true);
    const auto withStoppedNotes = [&warning, &strStoppedNotes]() {
        if (strStoppedNotes.empty()) return;
        warning = warning.empty() ? strStoppedNotes : strStoppedNotes + " " + warning;
    };
    if (fSalvage) {
        if (!CWalletDB::Recover(env, strFile, true, &strMoved, &report, passingBackups(), keysOnlyNote)) {
            if (report.fMasterKeyLost || report.fChainLost) {
                error = SalvageRefusal(report, path.string(), strFile);
                return false;
            }
            error = FormatToString(WindowText("The key records of wallet file %s could not be salvaged; it is left as it "
                                              "was. %s"),
                                   path.string(), RestoreAdvice(strFile, &report));
            return false;
        }
        warning = keysOnlyNote(strMoved, report);
        if (!env.IsMock()) g_shownSalvageNotes.push_back(boost::filesystem::path(env.Directory()) / SalvageNoteName(strMoved));
        if (report.fChainDropped) {
            warning += " " + FormatToString(WindowText("It kept %s."), report.KeptText());
            // Its copies would rotate out the backups that still hold the HD chain.
            const std::string strBackup = !report.strBackup.empty() ? report.strBackup
                                          : report.otherWalletBackups.empty() && !passingBackups().empty()
                                              ? passingBackups().front()
                                              : std::string();
            if (!strBackup.empty()) {
                const std::string strAside = SetBackupAside(strBackup);
                if (!strAside.empty()) {
                    warning += " " + FormatToString(WindowText("The newest backup, which holds more, is kept out of "
                                                               "the rotation of the backups as %s."),
                                                    strAside);
                    const auto& clear = report.backupsInClear;
                    if (std::find(clear.begin(), clear.end(), strBackup) != clear.end()) {
                        warning += " " + WindowText("It holds the wallet's keys in the clear, from before the wallet "
                                                    "was encrypted: keep it as safe as the passphrase, or remove it.");
                    }
                }
            }
        }
    }
    const CDBEnv::RecoverFunction recover = [&strMoved, &report, &passingBackups, &salvagedNote](CDBEnv& e, const std::string& f) {
        return CWalletDB::Recover(e, f, false, &strMoved, &report, passingBackups(), salvagedNote);
    };
    switch (env.VerifyFile(strFile, recover)) {
    case CDBEnv::VERIFY_PASSED:
        withStoppedNotes();
        return true;
    case CDBEnv::RECOVER_SUCCEEDED:
        warning = salvagedNote(strMoved, report);
        if (!env.IsMock()) g_shownSalvageNotes.push_back(boost::filesystem::path(env.Directory()) / SalvageNoteName(strMoved));
        withStoppedNotes();
        // What the lost pages held of the transactions comes back from the blocks.
        (void)SetBoolOptionIfUnset("-rescan", true);
        return true;
    case CDBEnv::RECOVER_FAILED:
        break;
    }
    error = SalvageRefusal(report, path.string(), strFile);
    return false;
}

void ForgetShownSalvageNotes()
{
    for (const boost::filesystem::path& path : g_shownSalvageNotes) {
        boost::system::error_code ec;
        boost::filesystem::remove(path, ec);
        if (!ec) LogPrintCategory(nullptr, "Removed %s: its warning was shown by a start that completed\n", path.string());
    }
    g_shownSalvageNotes.clear();
}

bool RefuseLostWalletFile(const boost::filesystem::path& dir, const std::string& strFile, std::string& error)
{
    error.clear();
    const boost::filesystem::path path = dir / strFile;
    struct stat st;
    const bool fThere = ::stat(path.string().c_str(), &st) == 0;
    // A wallet file of a few pages may be one made and stopped before its first key.
    constexpr off_t SMALL_FILE = 64 * 1024;
    if (fThere && st.st_size > 0 && (st.st_size > SMALL_FILE || !SoundWithoutKey(path))) return true;
    std::vector<boost::filesystem::path> copies = FilesNamed(dir, "wallet.", ".bak");
    boost::system::error_code ec;
    if (boost::filesystem::exists(dir / RebuiltFileName(strFile), ec)) copies.push_back(dir / RebuiltFileName(strFile));
    const std::string strBackup = NewestWalletBackup(strFile);
    if (!strBackup.empty()) copies.emplace_back(strBackup);
    // Nothing of an earlier wallet: the load makes a new one.
    if (copies.empty()) return true;
    std::string strCopies;
    for (const boost::filesystem::path& copy : copies) strCopies += (strCopies.empty() ? "" : ", ") + copy.string();
    error = FormatToString(WindowText("Wallet file %s is %s, and copies of a wallet are beside it: %s. A new wallet, with "
                                      "new keys, is not made over them. Put the copy that holds your keys back as %s "
                                      "(the newest backup passes the check; a wallet.<time>.bak file is a damaged file "
                                      "kept by a salvage, which the start then rebuilds), or move them all away to "
                                      "start a new wallet."),
                           path.string(),
                           !fThere ? WindowText("missing") : st.st_size == 0 ? WindowText("empty") : WindowText("without any key"),
                           strCopies, path.string());
    return false;
}

void ApplyWalletTxOptions(CWallet& wallet)
{
    wallet.SetWalletNotifyCommand(GetStringOption("-walletnotify", ""));
    wallet.SetSpendZeroConfChange(GetBoolOption("-spendzeroconfchange", true));
}

namespace {
// Blocks read between two writes of a rescan's position.
constexpr int RESCAN_SAVE_INTERVAL = 10000;
} // namespace

bool ScanWalletAtStartup(CWallet& wallet, int64_t nZapMode, bool fRescan, std::string& error, const WalletBlockReader& reader)
{
    if (nZapMode < 0 || nZapMode > 2) {
        error = "Invalid -zapwallettxes mode: " + std::to_string(nZapMode) + " (must be 0, 1 or 2)";
        return false;
    }
    if (nZapMode != 0 || fRescan) {
        // The stored position goes back first: a node stopped in the middle (a kill, a crash,
        // a full disk) then goes on with the scan on its next start, instead of taking itself
        // for scanned to the tip with its transactions dropped or still missing.
        LockGuard<RecursiveMutex> chainLock(g_chainLock);
        const CBlockIndex* pindexGenesis = chainActive.AtHeight(0);
        if (pindexGenesis != nullptr && !wallet.WriteBestBlockLocator(chainActive.MakeLocator(pindexGenesis))) {
            error = "Error loading wallet: could not write its chain position";
            return false;
        }
    }
    std::vector<CWalletTx> vZapped;
    if (nZapMode != 0) {
        if (!wallet.ZapWalletTxs(vZapped)) {
            error = "Error loading wallet: could not remove its transactions";
            return false;
        }
        LogPrintCategory(nullptr, "Zapped %u wallet transactions\n", static_cast<unsigned int>(vZapped.size()));
        // What was dropped must come back from the chain.
        fRescan = true;
    }

    WalletLocks walletLocks(wallet);
    const CBlockIndex* pindexTip = chainActive.Tip();
    if (pindexTip == nullptr) return true;
    const CBlockIndex* pindexStart = chainActive.AtHeight(0);
    if (!fRescan) {
        const CBlockLocator locator = wallet.GetBestBlockLocator();
        // A wallet that has written no position yet starts from genesis.
        if (!locator.IsNull()) {
            const CBlockIndex* pindexFork = FindLocatorFork(chainActive, locator);
            if (pindexFork != nullptr) pindexStart = pindexFork;
        }
    }
    if (pindexStart != nullptr && pindexStart != pindexTip) {
        LogPrintCategory(nullptr, "Rescanning last %i blocks (from block %i)...\n", pindexTip->nHeight - pindexStart->nHeight,
                         pindexStart->nHeight);
        const int64_t nStart = GetClockMilliseconds();
        // Every so many blocks the position so far is written, where a stopped scan resumes.
        int nSinceSaved = 0;
        const ConsensusParams& consensus = Params().GetConsensus();
        const WalletBlockReader saving = [&](CBlock& block, const CBlockIndex* pindex) {
            if (++nSinceSaved > RESCAN_SAVE_INTERVAL) {
                nSinceSaved = 0;
                LockGuard<RecursiveMutex> lockChain(g_chainLock);
                // The blocks before this one are done.
                (void)wallet.WriteBestBlockLocator(chainActive.MakeLocator(pindex));
            }
            return reader ? reader(block, pindex) : ReadBlockFromDisk(block, pindex, consensus);
        };
        const CBlockIndex* pindexUnread = nullptr;
        const int nFound = wallet.RescanBlocksForWalletTransactions(pindexStart, true, saving, &pindexUnread);
        LogPrintCategory(nullptr, " rescan      %15dms, %d wallet transactions\n", GetClockMilliseconds() - nStart, nFound);
        if (pindexUnread != nullptr) {
            // The position stays where it was: the next start scans these blocks again.
            error = FormatToString(WindowText("The wallet's rescan cannot read block %d from disk (pruned away or "
                                              "damaged); restart with -reindex to get the blocks again")
                                       .c_str(),
                                   pindexUnread->nHeight);
            return false;
        }
        (void)wallet.WriteBestBlockLocator(chainActive.MakeLocator(pindexTip));
        g_walletDbUpdateCount++;
        if (nZapMode == 1) wallet.RestoreZappedTxMetadata(vZapped);
    }
    return true;
}

bool ScanWalletAtStartup(CWallet& wallet, std::string& error)
{
    // The option's whole value is checked: one beyond int must not wrap into a valid mode.
    return ScanWalletAtStartup(wallet, GetInt64Option("-zapwallettxes", 0), GetBoolOption("-rescan", false), error);
}

int FreezeMasternodeCollaterals(CWallet& wallet, const std::vector<CMasternodeConfigEntry>& entries)
{
    int nFrozen = 0;
    for (const CMasternodeConfigEntry& entry : entries) {
        if (entry.strCollateralTxid.size() != 64 || !IsHexString(entry.strCollateralTxid)) continue;
        const std::string& index = entry.strCollateralIndex;
        if (index.empty() || index.size() > 9 || index.find_first_not_of("0123456789") != std::string::npos) continue;
        const COutPoint outpoint(uint256S(entry.strCollateralTxid), static_cast<uint32_t>(std::strtoul(index.c_str(), nullptr, 10)));
        wallet.FreezeCoin(outpoint);
        nFrozen++;
    }
    return nFrozen;
}

void ApplyMasternodeCollateralLocks(CWallet& wallet)
{
    if (!GetBoolOption("-mnconflock", true)) return;
    const int nFrozen = FreezeMasternodeCollaterals(wallet, masternodeConfFile.GetEntries());
    LogPrintCategory(nullptr, "Locking Masternodes:\n");
    LogPrintCategory(nullptr, "  %d collateral outputs frozen\n", nFrozen);
}
