// Copyright (c) The Vesk developers
// Distributed under the MIT software license.

#include <util.h>

#include <chainparamsbase.h>
#include <logging.h>
#include <utilstrencodings.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <set>

#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <boost/filesystem/operations.hpp>
#include <boost/program_options/detail/config_file.hpp>

std::map<std::string, std::string> g_options;
std::map<std::string, std::vector<std::string>> g_multiOptions;
std::mutex g_optionsMutex;

std::string g_miscWarning;
std::mutex g_miscWarningMutex;

boost::signals2::signal<std::string(const char*)> g_translationHook;

namespace {

// Locks nest in one direction: GetBackupsDir holds its mutex while it calls GetDataDirectory,
// which holds this one while it reads options under g_optionsMutex. Taking them in the opposite
// order on another thread could deadlock.
std::recursive_mutex g_dataDirMutex;
boost::filesystem::path g_dataDirBase;
boost::filesystem::path g_dataDirChain;

std::recursive_mutex g_backupsDirMutex;
boost::filesystem::path g_backupsDir;

thread_local std::string g_threadName;

} // namespace

// ---- Option store ----------------------------------------------------------------------

void ApplyNegatedOption(std::string& name, std::string& value)
{
    // A bare "-no" is left alone because nothing would remain as a name. Any longer name with this
    // prefix counts as a negation, so "-node=5" turns into "-de" with "0"; an option whose real
    // name starts with "no" would not be stored under that name.
    if (name.size() > 3 && name.compare(0, 3, "-no") == 0) {
        name = "-" + name.substr(3);
        value = (value.empty() || StringToInt(value) != 0) ? "0" : "1";
    }
}

void ParseCommandLineOptions(int argc, const char* const argv[])
{
    std::lock_guard<std::mutex> lock(g_optionsMutex);
    g_options.clear();
    g_multiOptions.clear();
    for (int i = 1; i < argc; ++i) {
        std::string name = argv[i];
        std::string value;
        const size_t eq = name.find('=');
        if (eq != std::string::npos) {
            value = name.substr(eq + 1);
            name.erase(eq);
        }
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (!name.empty() && name[0] == '/') name[0] = '-';
        if (name.empty() || name[0] != '-') break;
        // This runs before the negation test, which expects a single dash: "--nofoo" becomes
        // "-nofoo" and then "-foo" with "0".
        if (name.size() > 1 && name[1] == '-') name.erase(0, 1);
        ApplyNegatedOption(name, value);
        // The last value wins for single lookups while the list keeps them all: "-a=1 -a=2" leaves
        // "2" here and {"1", "2"} in g_multiOptions.
        g_options[name] = value;
        g_multiOptions[name].push_back(value);
    }
}

std::string GetStringOption(const std::string& name, const std::string& strDefault)
{
    std::lock_guard<std::mutex> lock(g_optionsMutex);
    auto it = g_options.find(name);
    return it == g_options.end() ? strDefault : it->second;
}

int64_t GetInt64Option(const std::string& name, int64_t nDefault)
{
    std::string value;
    {
        std::lock_guard<std::mutex> lock(g_optionsMutex);
        auto it = g_options.find(name);
        if (it == g_options.end()) return nDefault;
        // The text is copied so that the conversion runs after the lock is released. The default
        // covers an absent name only; a name given without a value still goes to StringToInt64.
        value = it->second;
    }
    return StringToInt64(value);
}

bool GetBoolOption(const std::string& name, bool fDefault)
{
    std::string value;
    {
        std::lock_guard<std::mutex> lock(g_optionsMutex);
        auto it = g_options.find(name);
        if (it == g_options.end()) return fDefault;
        value = it->second;
    }
    return value.empty() || StringToInt(value) != 0;
}

bool HasOption(const std::string& name)
{
    std::lock_guard<std::mutex> lock(g_optionsMutex);
    return g_options.count(name) != 0;
}

std::vector<std::string> GetMultiOptionValues(const std::string& name)
{
    std::lock_guard<std::mutex> lock(g_optionsMutex);
    auto it = g_multiOptions.find(name);
    return it == g_multiOptions.end() ? std::vector<std::string>() : it->second;
}

void ReplaceMultiOptionValues(const std::string& name, const std::vector<std::string>& values)
{
    std::lock_guard<std::mutex> lock(g_optionsMutex);
    g_multiOptions[name] = values;
}

bool SetOptionIfUnset(const std::string& name, const std::string& value)
{
    std::lock_guard<std::mutex> lock(g_optionsMutex);
    return g_options.emplace(name, value).second;
}

bool SetBoolOptionIfUnset(const std::string& name, bool fValue)
{
    return SetOptionIfUnset(name, fValue ? "1" : "0");
}

std::string FormatHelpGroup(const std::string& heading)
{
    return heading + "\n\n";
}

std::string FormatHelpOption(const std::string& option, const std::string& description)
{
    return "  " + option + "\n" + std::string(7, ' ') + WrapParagraph(description, 72, 7) + "\n\n";
}

// ---- Data directory and configuration files --------------------------------------------

void SetMiscWarning(const std::string& strWarning)
{
    std::lock_guard<std::mutex> lock(g_miscWarningMutex);
    g_miscWarning = strWarning;
}

std::string GetMiscWarning()
{
    std::lock_guard<std::mutex> lock(g_miscWarningMutex);
    return g_miscWarning;
}

boost::filesystem::path GetDefaultDataDirectory()
{
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] == '\0') return boost::filesystem::path("Vesk");
    return boost::filesystem::path(home) / ".vesk";
}

const boost::filesystem::path& GetDataDirectory(bool fChainSpecific)
{
    std::lock_guard<std::recursive_mutex> lock(g_dataDirMutex);
    // A reference to the cache slot, so the assignments below fill the cache directly. The caller
    // gets that same object: a later ResetDataDirectoryCache empties what the caller still refers
    // to.
    boost::filesystem::path& path = fChainSpecific ? g_dataDirChain : g_dataDirBase;
    if (!path.empty()) return path;

    if (HasOption("-datadir")) {
        path = boost::filesystem::absolute(GetStringOption("-datadir", ""));
        if (!boost::filesystem::is_directory(path)) {
            path.clear();
            return path;
        }
    } else {
        path = GetDefaultDataDirectory();
    }
    if (fChainSpecific) {
        // A chain must be selected before the chain directory is first worked out; the base
        // directory needs none. With an empty strDataSubdir both slots hold the same path, while
        // "testnet3" gives for example ~/.vesk/testnet3.
        const std::string& subdir = CurrentBaseParams().strDataSubdir;
        if (!subdir.empty()) path /= subdir;
    }
    try {
        boost::filesystem::create_directories(path);
    } catch (...) {
        // A failed creation must not leave a cached path that the next call would trust.
        path.clear();
        throw;
    }
    return path;
}

void ResetDataDirectoryCache()
{
    std::lock_guard<std::recursive_mutex> lock(g_dataDirMutex);
    g_dataDirBase.clear();
    g_dataDirChain.clear();
}

namespace {

boost::filesystem::path ResolveInDirectory(const std::string& name, bool fChainSpecific)
{
    boost::filesystem::path p(name);
    if (!p.is_absolute()) p = GetDataDirectory(fChainSpecific) / p;
    return p;
}

} // namespace

boost::filesystem::path GetConfigFilePath()
{
    // The base directory is used because this file can itself choose the chain, and the chain
    // directory cannot be worked out before one is selected.
    return ResolveInDirectory(GetStringOption("-conf", "vesk.conf"), false);
}

boost::filesystem::path GetMasternodeConfigFilePath()
{
    return ResolveInDirectory(GetStringOption("-mnconf", "masternode.conf"), true);
}

void ReadConfigurationFile(std::map<std::string, std::string>& options,
                           std::map<std::string, std::vector<std::string>>& multiOptions)
{
    // The path must be found before the lock below: GetStringOption takes g_optionsMutex itself,
    // and one thread must not lock a std::mutex twice.
    const boost::filesystem::path path = GetConfigFilePath();
    std::ifstream stream(path.string());
    if (!stream.good()) {
        // Leave an empty file for the user to fill in; failing here is harmless.
        std::ofstream create(path.string(), std::ios::app);
        return;
    }

    // The wildcard lets the Boost parser accept every option name; without it an undeclared name
    // would throw.
    const std::set<std::string> allowed{"*"};
    {
        std::lock_guard<std::mutex> lock(g_optionsMutex);
        boost::program_options::detail::config_file_iterator it(stream, allowed), end;
        for (; it != end; ++it) {
            std::string name = "-" + it->string_key;
            std::string value = it->value.empty() ? std::string() : it->value[0];
            ApplyNegatedOption(name, value);
            // Here the first value wins, the reverse of the command line: with "-a=3" given there
            // and a=1, a=2 in the file, the single value stays "3" and the list becomes {"3", "1",
            // "2"}. Entries added before a bad line throws stay in the maps.
            options.emplace(name, value);
            multiOptions[name].push_back(value);
        }
    }
    // The file may have set -datadir.
    ResetDataDirectoryCache();
}

const boost::filesystem::path& GetBackupsDir()
{
    std::lock_guard<std::recursive_mutex> lock(g_backupsDirMutex);
    // The answer is kept from then on; ResetDataDirectoryCache does not clear it, so the first
    // call belongs after the options and the chain are settled. It also means the warning below is
    // given at most once.
    if (!g_backupsDir.empty()) return g_backupsDir;

    if (HasOption("-walletbackupsdir")) {
        g_backupsDir = boost::filesystem::absolute(GetStringOption("-walletbackupsdir", ""));
        if (boost::filesystem::is_directory(g_backupsDir)) return g_backupsDir;
        LogPrintCategory(nullptr, "%s: Warning: incorrect parameter -walletbackupsdir, path must exist! Using default path.\n", __func__);
        SetMiscWarning(TranslateText("Warning: incorrect parameter -walletbackupsdir, path must exist! Using default path."));
    }
    g_backupsDir = GetDataDirectory(true) / "backups";
    return g_backupsDir;
}

// ---- File operations -------------------------------------------------------------------

bool RenameReplacing(const boost::filesystem::path& src, const boost::filesystem::path& dest)
{
    // On POSIX, rename replaces an existing destination file in one step, but it fails across file
    // systems, which gives false here.
    return std::rename(src.string().c_str(), dest.string().c_str()) == 0;
}

bool MakeDirectory(const boost::filesystem::path& p)
{
    try {
        return boost::filesystem::create_directory(p);
    } catch (const boost::filesystem::filesystem_error&) {
        // An error is swallowed only when the directory exists after all, for instance because
        // another process made it in the meantime.
        if (!boost::filesystem::exists(p) || !boost::filesystem::is_directory(p)) throw;
    }
    return false;
}

bool FlushFileToDisk(FILE* file)
{
    // The order matters: fsync only covers bytes that fflush has already handed to the kernel. The
    // sync is attempted even after a failed flush.
    const bool flushed = std::fflush(file) == 0;
    const bool synced = fsync(fileno(file)) == 0;
    return flushed && synced;
}

bool SetFileSize(FILE* file, unsigned int length)
{
    // Pending buffered bytes would otherwise land after the cut.
    std::fflush(file);
    return ftruncate(fileno(file), static_cast<off_t>(length)) == 0;
}

bool ReserveFileSpace(FILE* file, unsigned int offset, unsigned int length)
{
    // The sum is made in 64 bits: offset 4294967295 plus length 1 gives 4294967296, where 32-bit
    // arithmetic would wrap to 0.
    const off_t end = static_cast<off_t>(static_cast<uint64_t>(offset) + length);
    if (std::fflush(file) != 0) return false;
    const int fd = fileno(file);
    struct stat st;
    if (fstat(fd, &st) != 0) return false;
    if (st.st_size >= end) return true;
    // posix_fallocate only ever grows the file; a file system without it gets a sparse extension.
    const int err = posix_fallocate(fd, 0, end);
    // posix_fallocate returns the error number itself and does not set errno.
    if (err == 0) return true;
    if (err != EINVAL && err != EOPNOTSUPP) return false;
    return ftruncate(fd, end) == 0;
}

boost::filesystem::path GetTempDirectory()
{
    return boost::filesystem::temp_directory_path();
}

// ---- Threads and translation -----------------------------------------------------------

void SetCurrentThreadName(const char* name)
{
    g_threadName = name;
    char buf[16];
    // Linux takes at most 15 characters plus the terminator and rejects a longer name, so snprintf
    // cuts the copy; g_threadName keeps the full name.
    std::snprintf(buf, sizeof(buf), "%s", name);
    pthread_setname_np(pthread_self(), buf);
}

std::string GetCurrentThreadName()
{
    return g_threadName;
}

bool SetCurrentThreadPriority(int nPriority)
{
    int nice;
    if (nPriority <= THREAD_PRIORITY_LOWEST) {
        nice = 19;
    } else if (nPriority == THREAD_PRIORITY_BELOW_NORMAL) {
        nice = 10;
    } else if (nPriority == THREAD_PRIORITY_NORMAL) {
        nice = 0;
    } else {
        // Priorities above normal: 1 gives -5, 2 gives -10, and 4 or more gives -20, the strongest
        // nice value Linux has.
        nice = -5 * std::min(nPriority, 4);
    }
    // With PRIO_PROCESS and a thread id, Linux changes only that thread.
    const id_t tid = static_cast<id_t>(syscall(SYS_gettid));
    return setpriority(PRIO_PROCESS, tid, nice) == 0;
}

std::string TranslateText(const char* psz)
{
    // The default signals2 combiner yields an empty optional when no slot is connected, and
    // otherwise the last slot's result.
    boost::optional<std::string> translated = g_translationHook(psz);
    return translated ? *translated : std::string(psz);
}
