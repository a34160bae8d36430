#include <wallet/rebuildmark.h>

#include <util/datadir.h>
#include <util/logging.h>
#include <util/sync.h>
#include <util/tinyformat.h>
#include <util/translation.h>
#include <util/warnings.h>
#include <wallet/db.h>
#include <wallet/walletdb.h>

#include <cerrno>
#include <cstring>
#include <map>

#include <boost/filesystem/operations.hpp>

namespace fs = boost::filesystem;

namespace WalletRebuildMark {

namespace {

struct DueRebuild {
    // Why a copy is refused.
    std::string strReason;
    // A rebuild failed: the reason is also the node's warning.
    bool fFailed = false;
};

Mutex g_markMutex;
// The files whose rebuild is due in this run, by path.
std::map<std::string, DueRebuild> g_due GUARDED_BY(g_markMutex);

uint64_t RoomNeededFor(const std::string& strDir, const std::string& strFile);

std::string KeyOf(const std::string& strDir, const std::string& strFile)
{
    return strDir.empty() ? strFile : (WholePath(strDir) / strFile).string();
}

std::string DueText(const std::string& strFile)
{
    return FormatToString(WindowText("Wallet file %s is due for a rebuild: until it is done, it holds in the clear the "
                                     "secrets its encryption or passphrase change replaced, and no copy of it is made."),
                          strFile);
}

/** Whether the rebuild failed for want of room: the disk is full by the error, or too full for a rebuild. */
bool ShortOfRoom(const std::string& strDir, const std::string& strFile, const std::string& why)
{
    if (why.find(std::strerror(ENOSPC)) != std::string::npos || why.find(std::strerror(EDQUOT)) != std::string::npos) {
        return true;
    }
    boost::system::error_code ec;
    const fs::space_info space = fs::space(fs::path(strDir.empty() ? std::string(".") : strDir), ec);
    return !ec && space.available < RoomNeededFor(strDir, strFile);
}

std::string FailedText(const std::string& strDir, const std::string& strFile, const std::string& why)
{
    // Any other failure (an I/O error, the library's own) is not mended by freeing space.
    if (!ShortOfRoom(strDir, strFile, why)) {
        return FormatToString(WindowText("Wallet file %s still holds secrets in the clear (private keys, or the master "
                                         "key under the former passphrase) on its freed pages and in its database log: "
                                         "its rebuild failed (%s). Check the disk that holds %s, then restart the node: "
                                         "the start rebuilds the file before it copies or loads it. Until a rebuild "
                                         "succeeds, no copy of the wallet is made."),
                              strFile, why, strDir.empty() ? std::string(".") : strDir);
    }
    return FormatToString(WindowText("Wallet file %s still holds secrets in the clear (private keys, or the master key "
                                     "under the former passphrase) on its freed pages and in its database log: its "
                                     "rebuild failed (%s). Free space in %s (about %u MB), then restart the node: the "
                                     "start rebuilds the file before it copies or loads it. Until a rebuild succeeds, no "
                                     "copy of the wallet is made."),
                          strFile, why, strDir.empty() ? std::string(".") : strDir,
                          static_cast<unsigned int>(RoomNeededFor(strDir, strFile) >> 20) + 1);
}

std::string UnreadText(const std::string& strDir, const std::string& strFile, const std::string& why)
{
    return FormatToString(WindowText("Wallet file %s may hold secrets in the clear (private keys, or the master key "
                                     "under the former passphrase) on its freed pages and in its database log: whether "
                                     "it is due for a rebuild cannot be read (%s). Check the disk that holds %s, then "
                                     "restart the node: the start rebuilds the file before it copies or loads it. Until "
                                     "a rebuild succeeds, no copy of the wallet is made."),
                          strFile, why, strDir.empty() ? std::string(".") : strDir);
}

/** The warning the node shows: a failed rebuild's text (the last file by path), or none. */
void ShowWarning() REQUIRES(g_markMutex)
{
    std::string strWarning;
    for (const auto& entry : g_due) {
        if (entry.second.fFailed) strWarning = entry.second.strReason;
    }
    SetWalletFileWarning(strWarning);
}

/** The file keeps, as far as this run knows, the secrets its rebuild drops: refused and warned until a rebuild succeeds. */
void StillHeld(const std::string& strDir, const std::string& strFile, const std::string& strText)
{
    LogPrintCategory(nullptr, "%s\n", strText);
    LockGuard<Mutex> lock(g_markMutex);
    g_due[KeyOf(strDir, strFile)] = DueRebuild{strText, true};
    ShowWarning();
}

uint64_t RoomNeededFor(const std::string& strDir, const std::string& strFile)
{
    boost::system::error_code ec;
    const uintmax_t nSize = fs::file_size(fs::path(strDir) / strFile, ec);
    return RoomNeeded(ec ? 0 : static_cast<uint64_t>(nSize));
}

} // namespace

uint64_t RoomNeeded(uint64_t nFileBytes)
{
    // The rebuilt file is at most the file's size, the regions of its cache about as much again
    // and a megabyte (a 370 KB file's rebuild folder held 1.4 MB at its fullest); twice that
    // margin for the log the environment opens again with.
    return 2 * nFileBytes + (4u << 20);
}


bool HasRoom(CDBEnv& env, const std::string& strFile, std::string& why)
{
    if (env.IsMock()) return true;
    const std::string strDir = env.Directory();
    boost::system::error_code ec;
    const uintmax_t nSize = fs::file_size(fs::path(strDir) / strFile, ec);
    if (ec) {
        why = FormatToString(WindowText("the size of wallet file %s cannot be read: %s"), strFile, ec.message());
        return false;
    }
    const fs::space_info space = fs::space(fs::path(strDir), ec);
    if (ec) {
        why = FormatToString(WindowText("the free space in %s cannot be read: %s"), strDir, ec.message());
        return false;
    }
    const uint64_t nNeeded = RoomNeeded(static_cast<uint64_t>(nSize));
    if (space.available < nNeeded) {
        why = FormatToString(WindowText("%s has %u KiB free, and the rewrite of wallet file %s that clears the former "
                                        "secrets needs about %u KiB: free space there and try again"),
                             strDir, static_cast<unsigned int>(space.available >> 10), strFile,
                             static_cast<unsigned int>(nNeeded >> 10));
        return false;
    }
    return true;
}

// The environment's lock is taken before the mark's, never inside it: a copy checks the mark
// while it holds the environment's.

void Due(CDBEnv& env, const std::string& strFile)
{
    const std::string strKey = KeyOf(env.Directory(), strFile);
    LockGuard<Mutex> lock(g_markMutex);
    DueRebuild& due = g_due[strKey];
    // A failed rebuild's text stays until a rebuild succeeds.
    if (!due.fFailed) due.strReason = DueText(strFile);
}

void Withdrawn(CDBEnv& env, const std::string& strFile)
{
    const std::string strKey = KeyOf(env.Directory(), strFile);
    LockGuard<Mutex> lock(g_markMutex);
    const auto it = g_due.find(strKey);
    // A mark an earlier change left and no rebuild cleared is still in the file.
    if (it != g_due.end() && !it->second.fFailed) g_due.erase(it);
}

void Failed(CDBEnv& env, const std::string& strFile, const std::string& why)
{
    const std::string strDir = env.Directory();
    StillHeld(strDir, strFile, FailedText(strDir, strFile, why));
}

void Unread(const std::string& strDir, const std::string& strFile, const std::string& why)
{
    StillHeld(strDir, strFile, UnreadText(strDir, strFile, why));
}

bool Finish(CDBEnv& env, const std::string& strFile, std::string& why)
{
    const std::string strKey = KeyOf(env.Directory(), strFile);
    std::string strWhy;
    // Short of room the rebuild's cache regions could not be backed: not tried then.
    if (!HasRoom(env, strFile, strWhy) || !CWalletDB::FinishRebuild(env, strFile, &strWhy)) {
        Failed(env, strFile, strWhy);
        LockGuard<Mutex> lock(g_markMutex);
        why = g_due[strKey].strReason;
        return false;
    }
    LockGuard<Mutex> lock(g_markMutex);
    g_due.erase(strKey);
    ShowWarning();
    return true;
}

bool AllowsCopy(const std::string& strDir, const std::string& strFile, std::string& why)
{
    LockGuard<Mutex> lock(g_markMutex);
    const auto it = g_due.find(KeyOf(strDir, strFile));
    if (it == g_due.end()) return true;
    why = it->second.strReason;
    return false;
}

bool AllowsCopy(CDBEnv& env, const std::string& strFile, std::string& why)
{
    return AllowsCopy(env.Directory(), strFile, why);
}

bool IsDue(CDBEnv& env, const std::string& strFile)
{
    const std::string strKey = KeyOf(env.Directory(), strFile);
    LockGuard<Mutex> lock(g_markMutex);
    return g_due.count(strKey) != 0;
}

} // namespace WalletRebuildMark
