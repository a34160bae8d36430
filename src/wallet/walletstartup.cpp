#include <wallet/walletlocks.h>
#include <wallet/walletstartup.h>

#include <consensus/chainparams.h>
#include <masternode/mnconf.h>
#include <node/blockstorage.h>
#include <node/chainstate.h>
#include <util/files.h>
#include <util/args.h>
#include <util/cleanse.h>
#include <util/logging.h>
#include <util/strencodings.h>
#include <util/time.h>
#include <util/tinyformat.h>
#include <util/translation.h>
#include <wallet/db.h>
#include <wallet/rebuildmark.h>
#include <wallet/walletbackup.h>
#include <wallet/walletdb.h>
#include <zaplock/zaplock.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>

#include <sys/stat.h>

#include <boost/filesystem/operations.hpp>

namespace {
/** Of a file that was encrypted, that the copy kept is not the file as it was. */
std::string CopyOfRecordsText(const SalvageReport& report)
{
    if (!report.fCopyOfRecords) return std::string();
    return " " + WindowText("The damaged file was encrypted, and its pages may still hold the plain secrets that "
                            "the encryption replaced: the copy kept is not the file as it was but a new file of its "
                            "records that could be read, without those secrets.");
}

/**
 * A payment of the wallet's that no block holds yet is on the chain nowhere: the rescan cannot
 * find it, and the coins it spent look unspent, though peers may still hold it and mine it.
 */
std::string UnminedPaymentsText()
{
    return " " + WindowText("A payment the wallet made that was not yet in a block cannot be found on the chain: if "
                            "one is missing, the coins it spent show as unspent, though peers may still put it in a "
                            "block, and a new payment with those coins then conflicts with it (only one of the two "
                            "confirms). Restore a backup made after that payment, or, once it is in a block, restart "
                            "with -rescan to find it.");
}

std::string SalvageWarning(const CDBEnv& env, const std::string& strFile, const std::string& strMoved,
                           const SalvageReport& report)
{
    return FormatToString(WindowText("Warning: wallet file %s was damaged and has been rebuilt from the records that "
                                     "could still be read: %s. The records on its damaged pages are lost; the "
                                     "wallet's transactions are looked for again on the chain. The damaged file "
                                     "is kept as %s in %s. If your balance or transactions look wrong, restore a "
                                     "backup."),
                          strFile, report.KeptText(), strMoved, env.Directory()) +
           UnminedPaymentsText() + CopyOfRecordsText(report);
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

// What the names of the copies of a file kept as found end in, after the prefix and a time.
const char* const KEPT_COPY_END = ".bak";

/**
 * The files of the folder named KeptCopyPrefix(strFile), a time, then strEnd: with KEPT_COPY_END
 * the copies of the file kept as found (a salvage's damaged file), with a longer end what goes
 * with one.
 */
std::vector<boost::filesystem::path> KeptCopiesOf(const boost::filesystem::path& dir, const std::string& strFile,
                                                  const std::string& strEnd)
{
    const std::string strStart = KeptCopyPrefix(strFile);
    std::vector<boost::filesystem::path> copies;
    for (const boost::filesystem::path& path : FilesNamed(dir, strStart, strEnd)) {
        const std::string name = path.filename().string();
        const std::string strTime = name.substr(strStart.size(), name.size() - strStart.size() - strEnd.size());
        // "wallet." starts the copies of every "wallet.*" file: only a time follows it in wallet.dat's.
        if (!strTime.empty() && strTime.find_first_not_of("0123456789") == std::string::npos) copies.push_back(path);
    }
    return copies;
}

/**
 * What a salvage that was stopped left: its copy with foreign pages zeroed, a rebuilt file not yet
 * in place. A copy or note not yet whole is under a temporary name, which the start removes.
 */
void RemoveStoppedSalvageLeftovers(const boost::filesystem::path& dir, const std::string& strFile)
{
    std::vector<boost::filesystem::path> left = FilesNamed(dir, "", ".zeroed.tmp");
    boost::system::error_code ec;
    if (boost::filesystem::exists(dir / RebuiltFileName(strFile), ec)) left.push_back(dir / RebuiltFileName(strFile));
    for (const boost::filesystem::path& path : left) {
        // Each holds keys of the wallet; the file itself is still there, damaged or rebuilt.
        boost::filesystem::remove(path, ec);
        LogPrintCategory(nullptr, "Removed %s, left by a salvage that was stopped%s\n", path.string(),
                         ec ? ": " + ec.message() : std::string());
    }
}

/**
 * What a rebuild after an encryption that was stopped left: its folder, with a copy of the file
 * not yet in place or the environment it was written in. The file itself is whole either way.
 */
void RemoveStoppedRebuild(const boost::filesystem::path& dir, const std::string& strFile)
{
    const boost::filesystem::path folder = dir / RebuildFolderName(strFile);
    boost::system::error_code ec;
    if (!boost::filesystem::exists(folder, ec)) return;
    boost::filesystem::remove_all(folder, ec);
    LogPrintCategory(nullptr, "Removed %s, left by a rebuild of the wallet file that was stopped%s\n", folder.string(),
                     ec ? ": " + ec.message() : std::string());
}

/** The texts of the salvages' notes no start has shown to its end; their files are remembered. */
std::string PendingSalvageNotes(const boost::filesystem::path& dir, const std::string& strFile)
{
    std::string strNotes;
    for (const boost::filesystem::path& path : KeptCopiesOf(dir, strFile, SalvageNoteName(KEPT_COPY_END))) {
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

/** Whether any record of the closed file, read outside any environment, is of a type the test takes. */
bool AnyRecordOfType(const boost::filesystem::path& path, const std::function<bool(const std::string&)>& fTest)
{
    std::vector<CDBEnv::SalvagedRecord> records;
    (void)SalvageDatabaseFile(path, records);
    bool fFound = false;
    for (CDBEnv::SalvagedRecord& record : records) {
        try {
            CDataStream ssKey(record.first, WALLET_DB_STREAM_TYPE, WALLET_DB_STREAM_VERSION);
            std::string strType;
            ssKey >> strType;
            fFound = fFound || fTest(strType);
        } catch (const std::exception&) {
        }
        if (!record.second.empty()) WipeMemory(record.second.data(), record.second.size());
    }
    return fFound;
}

/**
 * Whether a sound database file holds no key record: what a wallet made and stopped before its
 * first key holds. A damaged file is the salvage's to judge.
 */
bool SoundWithoutKey(const boost::filesystem::path& path)
{
    std::string why;
    return DatabaseFilePassesCheck(path, why) && !AnyRecordOfType(path, IsKeyRecordType);
}

/** The end of a refusal: where the last good copy is; report, when given, says which backups are of this wallet. */
std::string RestoreAdvice(const std::string& strFile, const SalvageReport* report = nullptr)
{
    if (report != nullptr && report->fEncryptionUnknown) {
        return FormatToString(WindowText("If the wallet was never encrypted, restore the backup by hand: stop the node, "
                                         "move %s away and copy %s in its place (the damaged file holds no private "
                                         "key the backup lacks). If it was encrypted, restore a backup made after its encryption, "
                                         "or restore that one and encrypt the wallet again."),
                              strFile, report->strBackup);
    }
    if (report != nullptr && report->fWalletUnknown) {
        return FormatToString(WindowText("Restore by hand the one that is this wallet's: stop the node, move %s away and "
                                         "copy that backup in its place."),
                              strFile);
    }
    if (report != nullptr && !report->backupsInClear.empty()) {
        // The wallet's own copy, though it cannot complete the encrypted file: the user is not to take it for another's.
        const auto& clear = report->backupsInClear;
        const std::string& strOwn = report->strBackup.empty() ? clear.front() : report->strBackup;
        if (std::find(clear.begin(), clear.end(), strOwn) != clear.end()) {
            return FormatToString(WindowText("The backup %s is this wallet's, from before its encryption, and holds every "
                                             "key of it in the clear: restore it (stop the node, move %s away and copy the "
                                             "backup in its place), then encrypt the wallet again, and keep that backup as "
                                             "safe as the passphrase, or remove it."),
                                  strOwn, strFile);
        }
    }
    std::string strBackup;
    if (report != nullptr && !report->strBackup.empty()) {
        strBackup = report->strBackup;
    } else if (report == nullptr || (report->otherWalletBackups.empty() && report->unknownBackups.empty())) {
        const std::vector<std::string> passing = WalletBackupsPassingCheck(strFile);
        // Nothing of the file was read: its newest backup is no more its own than any other.
        if (report != nullptr && report->fNothingRead && passing.size() > 1) {
            return FormatToString(WindowText("Nothing left of it can show which of its backups is its own: %s. Restore by "
                                             "hand the one that is this wallet's: stop the node, move %s away and copy that "
                                             "backup in its place."),
                                  JoinedNames(passing), strFile);
        }
        if (!passing.empty()) strBackup = passing.front();
    }
    if (strBackup.empty()) return WindowText("Restore it from a backup.");
    std::string strAdvice = FormatToString(WindowText("Restore it from a backup; the newest automatic one is %s."), strBackup);
    // Restored, a copy from before the encryption is a plain wallet: the user must know before following it.
    if (report == nullptr || report->fWasPlain || !IsBackupInClear(strBackup)) return strAdvice;
    return strAdvice + " " +
           WindowText("It holds every key in the clear: if the wallet was encrypted, it was made before the encryption, "
                      "and restored, the wallet is plain; encrypt it again then, and keep that backup as safe as the "
                      "passphrase, or remove it.");
}

/**
 * The backup a -salvagewallet that went on without the HD chain keeps out of the rotation: the one
 * it took keys from, else the newest that passes the check, unless a backup was passed over as
 * another wallet's or one the file cannot tell, which that one may be too.
 */
std::string BackupThatHoldsMore(const SalvageReport& report, const std::vector<std::string>& passing)
{
    if (!report.strBackup.empty()) return report.strBackup;
    if (!report.otherWalletBackups.empty() || !report.unknownBackups.empty() || passing.empty()) return std::string();
    return passing.front();
}

/** The start's first words on a file whose pages are dated in a log that is gone. */
std::string GoneLogFinding(const std::string& strFile)
{
    return FormatToString(WindowText("Warning: the pages of wallet file %s are dated in a database log that is gone (a copy "
                                     "of a running wallet's file, or a database folder removed): a change held only in "
                                     "that log is not in the file."),
                          strFile);
}

/** What the start says of such a file, read as it is. */
std::string GoneLogWarning(const CDBEnv& env, const std::string& strFile, const std::string& strKept)
{
    return GoneLogFinding(strFile) + " " +
           FormatToString(WindowText("The file is read as it is, and the wallet's transactions are looked for again on "
                                     "the chain. The file as it was found is kept as %s in %s."),
                          strKept, env.Directory());
}

/**
 * A marked file whose pages are dated in a log that is gone: its dates are reset with no copy of
 * it kept as found, since that copy would hold the secrets the rebuild that follows drops; the
 * warning says so. False, nothing changed, for any other file that fails the check.
 */
bool DetachMarkedFileOfAGoneLog(CDBEnv& env, const std::string& strFile, std::string& warning)
{
    if (!AnyRecordOfType(boost::filesystem::path(env.Directory()) / strFile, IsRebuildMarkType)) return false;
    LogPrintCategory(nullptr, "%s is due for a rebuild and dated in a log that is gone: no copy of it as found is kept\n",
                     strFile);
    const CDBEnv::KeepFunction keepNothing = [](CDBEnv&, const std::string&) { return true; };
    if (env.VerifyFile(strFile, CDBEnv::RecoverFunction(), keepNothing) != CDBEnv::VERIFY_PASSED) return false;
    warning = GoneLogFinding(strFile) + " " +
              WindowText("It held in the clear secrets its encryption or passphrase change replaced: it is rebuilt from "
                         "its live records before anything copies or loads it, and no copy of it as found is kept. The "
                         "wallet's transactions are looked for again on the chain.");
    (void)SetBoolOptionIfUnset("-rescan", true);
    return true;
}

/**
 * Before the pages of a file dated in a log that is gone are rewritten: the file as found is kept
 * under a name of the salvage's copies, and the warning beside it as a salvage's note, which
 * every start shows until one has completed.
 */
bool KeepFileAsFound(CDBEnv& env, const std::string& strFile, std::string& strKept, std::string& strNote)
{
    const boost::filesystem::path dir(env.Directory());
    strKept = FreeKeptCopyName(env, strFile);
    // Said first: a copy a stop leaves behind is then named in the log all the same.
    LogPrintCategory(nullptr, "Keeping %s as found as %s before its dates are reset\n", strFile, strKept);
    std::string why;
    if (!CopyPrivateFile(dir / strFile, dir / strKept, false, why)) {
        LogPrintCategory(nullptr, "Cannot keep %s as %s: %s\n", strFile, strKept, why);
        return false;
    }
    strNote = GoneLogWarning(env, strFile, strKept);
    if (!ReplaceFileDurably(dir / SalvageNoteName(strKept), std::vector<char>(strNote.begin(), strNote.end()), why)) {
        LogPrintCategory(nullptr, "Cannot keep the note of %s: %s\n", strKept, why);
        boost::system::error_code ec;
        boost::filesystem::remove(dir / strKept, ec);
        return false;
    }
    return true;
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
    } else if (report.fEncryptionUnknown) {
        strWhy = FormatToString(WindowText("Wallet file %s is damaged, and nothing left in it shows whether the wallet was "
                                           "encrypted: no master key, encrypted record or key in the clear reads. Its "
                                           "backup %s holds the wallet's keys in the clear: rebuilt from it, a wallet that "
                                           "was encrypted would come back with its keys in the clear and no passphrase "
                                           "asked."),
                                strPath, report.strBackup);
    } else if (report.fWalletUnknown) {
        strWhy = FormatToString(WindowText("Wallet file %s is damaged, and what is left of it cannot show which of its "
                                           "backups is its own: %s. Taken by its date, another wallet's backup would put "
                                           "that wallet's keys, HD chain or master key in place of this one's; passed "
                                           "over, the wallet's own would lose the keys only it holds."),
                                strPath, JoinedNames(report.candidateBackups));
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
    if (!report.otherWalletBackups.empty()) {
        strWhy += " " + FormatToString(WindowText("These backups are of another wallet and were passed over: %s."),
                                       JoinedNames(report.otherWalletBackups));
    }
    if (!report.unknownBackups.empty() && !report.fWalletUnknown) {
        strWhy += " " + FormatToString(WindowText("The file cannot show whether these backups are this wallet's, and they "
                                                  "were passed over: %s."),
                                       JoinedNames(report.unknownBackups));
    }
    return strWhy + " " + FormatToString(WindowText("It is left as it was. %s"), RestoreAdvice(strFile, &report));
}
/**
 * -salvagewallet keeps the file as found: while its rebuild is due (one that failed at this start),
 * that copy would hold the secrets the rebuild drops for good. True with the refusal then.
 */
bool RefuseSalvageWhileRebuildDue(CDBEnv& env, const std::string& strFile, std::string& error)
{
    std::string why;
    if (WalletRebuildMark::AllowsCopy(env, strFile, why)) return false;
    error = FormatToString(WindowText("-salvagewallet keeps a copy of wallet file %s as it is, and none is made now: %s"),
                           (boost::filesystem::path(env.Directory()) / strFile).string(), why);
    return true;
}
} // namespace

bool CheckWalletFileAtStartup(CDBEnv& env, const std::string& strFile, bool fSalvage, std::string& warning,
                              std::string& error)
{
    warning.clear();
    error.clear();
    const boost::filesystem::path path = boost::filesystem::path(env.Directory()) / strFile;
    boost::system::error_code ec;
    if (!env.IsMock()) {
        RemoveStoppedSalvageLeftovers(env.Directory(), strFile);
        RemoveStoppedRebuild(env.Directory(), strFile);
    }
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
    const SalvageNoteFunction keysOnlyNote = [&env, &strFile](const std::string& strAside, const SalvageReport& kept) {
        return FormatToString(WindowText("Warning: -salvagewallet kept only the key records of wallet file %s; the "
                                         "former file is kept as %s in %s."),
                              strFile, strAside, env.Directory()) +
               CopyOfRecordsText(kept);
    };
    // A salvage whose start was stopped before its end: its warning is shown, and the transactions
    // of the lost pages are looked for again on the chain.
    const std::string strStoppedNotes = env.IsMock() ? std::string() : PendingSalvageNotes(env.Directory(), strFile);
    if (!strStoppedNotes.empty()) (void)SetBoolOptionIfUnset("-rescan", true);
    const auto withStoppedNotes = [&warning, &strStoppedNotes]() {
        if (strStoppedNotes.empty()) return;
        warning = warning.empty() ? strStoppedNotes : strStoppedNotes + " " + warning;
    };
    if (fSalvage && RefuseSalvageWhileRebuildDue(env, strFile, error)) return false;
    if (fSalvage) {
        if (!CWalletDB::Recover(env, strFile, true, &strMoved, &report, passingBackups(), keysOnlyNote)) {
            if (report.fMasterKeyLost || report.fChainLost || report.fEncryptionUnknown || report.fWalletUnknown) {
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
            const std::string strBackup = BackupThatHoldsMore(report, passingBackups());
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
    std::string strKept, strKeptNote;
    const CDBEnv::KeepFunction keep = [&strKept, &strKeptNote](CDBEnv& e, const std::string& f) {
        return KeepFileAsFound(e, f, strKept, strKeptNote);
    };
    std::string strUnread;
    const CDBEnv::VerifyOutcome outcome = env.VerifyFile(strFile, recover, keep, &strUnread);
    if (outcome != CDBEnv::VERIFY_PASSED && !strKept.empty()) {
        // Kept, then not read as it is after all: the copy stays, its note would say otherwise.
        boost::system::error_code ecNote;
        boost::filesystem::remove(boost::filesystem::path(env.Directory()) / SalvageNoteName(strKept), ecNote);
    }
    switch (outcome) {
    case CDBEnv::VERIFY_PASSED:
        if (!strKeptNote.empty()) {
            warning = strKeptNote;
            g_shownSalvageNotes.push_back(boost::filesystem::path(env.Directory()) / SalvageNoteName(strKept));
            // What the log held of the transactions may still be on the chain.
            (void)SetBoolOptionIfUnset("-rescan", true);
        }
        withStoppedNotes();
        return true;
    case CDBEnv::RECOVER_SUCCEEDED:
        // The salvage wrote a new file of the live records: what a due rebuild would clear is not in it.
        WalletRebuildMark::Withdrawn(env, strFile);
        warning = salvagedNote(strMoved, report);
        if (!env.IsMock()) g_shownSalvageNotes.push_back(boost::filesystem::path(env.Directory()) / SalvageNoteName(strMoved));
        withStoppedNotes();
        // What the lost pages held of the transactions comes back from the blocks.
        (void)SetBoolOptionIfUnset("-rescan", true);
        return true;
    case CDBEnv::UNREADABLE:
        // A failed read says nothing of the file: it is neither salvaged nor set aside.
        error = FormatToString(WindowText("Wallet file %s could not be read to be checked (%s); it is left as it was. "
                                          "Check the disk that holds %s, then restart the node."),
                               path.string(), strUnread, env.Directory());
        return false;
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
    // Larger files are taken for wallets unread (the search for a key reads every record): a
    // wallet made and stopped before its first key is a few 4 KiB pages, and a key pool alone
    // takes a file far past 16 of them.
    constexpr off_t LARGEST_FILE_SEARCHED_FOR_KEYS = 64 * 1024;
    if (fThere && st.st_size > 0 && (st.st_size > LARGEST_FILE_SEARCHED_FOR_KEYS || !SoundWithoutKey(path))) return true;
    // Every copy made of this file, whether or not it reads: a salvage may still find keys in it.
    std::vector<boost::filesystem::path> copies = KeptCopiesOf(dir, strFile, KEPT_COPY_END);
    boost::system::error_code ec;
    if (boost::filesystem::exists(dir / RebuiltFileName(strFile), ec)) copies.push_back(dir / RebuiltFileName(strFile));
    for (const std::string& strBackup : WalletBackupCopies(strFile)) copies.emplace_back(strBackup);
    // Nothing of an earlier wallet: the load makes a new one.
    if (copies.empty()) return true;
    std::string strCopies;
    for (const boost::filesystem::path& copy : copies) strCopies += (strCopies.empty() ? "" : ", ") + copy.string();
    const std::string strNewest = NewestWalletBackup(strFile);
    const std::string strWhich =
        strNewest.empty()
            ? WindowText("the start checks the one put back, and rebuilds it from the records that still read when it is "
                         "damaged")
            : FormatToString(WindowText("the newest backup that passes the check is %s"), strNewest);
    error = FormatToString(WindowText("Wallet file %s is %s, and copies of it are kept: %s. A new wallet, with new keys, is "
                                      "not made over them. Put the copy that holds your keys back as %s (%s). To start a "
                                      "new wallet instead, move all of these copies out of their folders."),
                           path.string(),
                           !fThere ? WindowText("missing") : st.st_size == 0 ? WindowText("empty") : WindowText("without any key"),
                           strCopies, path.string(), strWhich);
    return false;
}

void FinishDueWalletRebuild(CDBEnv& env, const boost::filesystem::path& dir, const std::string& strFile,
                            std::string& warning)
{
    warning.clear();
    const boost::filesystem::path path = dir / strFile;
    // A mark this start cannot read may be there: no copy is made until a rebuild succeeds.
    const auto unread = [&](const std::string& why) {
        WalletRebuildMark::Unread(dir.string(), strFile, why);
        std::string strText;
        (void)WalletRebuildMark::AllowsCopy(dir.string(), strFile, strText);
        warning = warning.empty() ? "Warning: " + strText : warning + " " + strText;
    };
    boost::system::error_code ec;
    const boost::filesystem::file_status status = boost::filesystem::status(path, ec);
    if (status.type() == boost::filesystem::file_not_found) return;
    if (ec) return unread(FormatToString(WindowText("%s cannot be looked up: %s"), path.string(), ec.message()));
    // The mark may be in the log alone: only the environment's recovery shows it.
    if (!env.Open(dir)) return unread(WindowText("the database environment does not open"));
    std::string why;
    const FileCheck check = CheckDatabaseFile(path, why, nullptr, dir / "database");
    if (check == FileCheck::UNREADABLE) return unread(why);
    if (check == FileCheck::DAMAGED) {
        // A damaged file without the mark is the start's check's to deal with.
        if (!AnyRecordOfType(path, IsRebuildMarkType)) return;
        if (!DetachMarkedFileOfAGoneLog(env, strFile, warning)) {
            // Read, and damaged: the start's check salvages it into a new file, and until then
            // nothing copies it.
            LogPrintCategory(nullptr, "%s is due for a rebuild and damaged (%s): it is salvaged before it is copied or loaded\n",
                             strFile, why);
            WalletRebuildMark::Due(env, strFile);
            return;
        }
    }
    const std::optional<bool> fDue = CWalletDB::IsRebuildDue(env, strFile, why);
    if (!fDue) return unread(why);
    if (!*fDue) return;
    LogPrintCategory(nullptr, "%s is due for a rebuild that a stop cut off: rebuilding it before it is copied or loaded\n",
                     strFile);
    if (!WalletRebuildMark::Finish(env, strFile, why)) warning = warning.empty() ? "Warning: " + why : warning + " " + why;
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

bool ScanWalletAtStartup(CWallet& wallet, int64_t nZapMode, bool fRescan, std::string& error, const WalletBlockReader& reader,
                         bool fEveryBlock)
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
    // Both counts take in both ends: together they are every block from the start to the tip.
    const CBlockIndex* pindexRead = pindexStart;
    if (pindexStart != nullptr && pindexStart != pindexTip && !fEveryBlock) {
        pindexRead = wallet.FirstBlockAfterFirstKey(pindexStart);
        if (pindexRead != pindexStart) {
            LogPrintCategory(nullptr, "Rescan: %d blocks made before the wallet's first key are left out\n",
                             (pindexRead ? pindexRead->nHeight : pindexTip->nHeight + 1) - pindexStart->nHeight);
        }
        // Nothing left to read: the position still moves to the tip.
        if (pindexRead == nullptr) {
            (void)wallet.WriteBestBlockLocator(chainActive.MakeLocator(pindexTip));
            g_walletDbUpdateCount++;
        }
    }
    if (pindexRead != nullptr && pindexStart != pindexTip) {
        pindexStart = pindexRead;
        LogPrintCategory(nullptr, "Rescanning last %i blocks (from block %i)...\n", pindexTip->nHeight - pindexStart->nHeight + 1,
                         pindexStart->nHeight);
        const int64_t nStart = GetClockMilliseconds();
        // Every so many blocks the position so far is written, where a stopped scan resumes.
        int nSinceSaved = 0;
        const ConsensusParams& consensus = Params().GetConsensus();
        const WalletBlockReader saving = [&](CBlock& block, const CBlockIndex* pindex) {
            if (++nSinceSaved > RESCAN_SAVE_INTERVAL) {
                nSinceSaved = 0;
                LockGuard<RecursiveMutex> lockChain(g_chainLock);
                // The blocks before this one are done, but those keys derived on the way still owe a read.
                (void)wallet.WriteBestBlockLocator(chainActive.MakeLocator(wallet.RescanResumeBlock(pindex)));
            }
            return reader ? reader(block, pindex) : ReadBlockFromDisk(block, pindex, consensus);
        };
        const CBlockIndex* pindexUnread = nullptr;
        const int nFound = wallet.RescanBlocksForWalletTransactions(pindexStart, true, saving, &pindexUnread, fEveryBlock);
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
    // Only the user's own -rescan reads every block: the start sets it too where the wallet lost
    // transactions, and the keys' dates still hold then.
    const bool fRescan = GetBoolOption("-rescan", false);
    const bool fAsked = fRescan && !GetMultiOptionValues("-rescan").empty();
    // The option's whole value is checked: one beyond int must not wrap into a valid mode.
    return ScanWalletAtStartup(wallet, GetInt64Option("-zapwallettxes", 0), fRescan, error, WalletBlockReader(), fAsked);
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
