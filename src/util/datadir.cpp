/*
 * Works out where the program keeps its data and turns file names into paths there.
 * GetDataDirectory picks the folder from -datadir or the home folder, makes it whole with
 * WholePath, creates it and caches the result, with one slot for the base and one for the chain.
 * The name resolvers build on it, so looking up a relative name may create the folder.
 * ResetDataDirectoryCache empties both slots and raises a counter, by which holders of derived
 * paths can tell that theirs are stale.
 */
#include <util/datadir.h>

#include <util/args.h>
#include <util/chainparamsbase.h>
#include <util/sync.h>

#include <atomic>
#include <cstdlib>
#include <mutex>

#include <boost/filesystem/operations.hpp>

namespace {

RecursiveMutex g_dataDirMutex;
boost::filesystem::path g_dataDirBase GUARDED_BY(g_dataDirMutex);
boost::filesystem::path g_dataDirChain GUARDED_BY(g_dataDirMutex);
std::atomic<uint64_t> g_nDataDirGeneration{0};

} // namespace

boost::filesystem::path WholePath(const boost::filesystem::path& path)
{
    // absolute() asks for the working folder even for a path that needs none.
    const boost::filesystem::path whole = path.is_absolute() ? path : boost::filesystem::absolute(path);
    boost::filesystem::path normal;
    bool fUp = false;
    for (const boost::filesystem::path& part : whole) {
        if (part == ".") continue;
        fUp = fUp || part == "..";
        normal /= part;
    }
    // Without ".." the text alone settles the path, "/a/./b" becoming "/a/b", and the disk is not
    // consulted.
    if (!fUp) return normal;
    // "X/.." resolves only while X exists: resolved now, while the working folder does, the path
    // names the same folder for the life of the process. X may be a link, so not by its text.
    boost::system::error_code ec;
    // With "/a/link/..", where link points to /x/y, this gives /x and not /a. On an error the path
    // keeps its "..".
    const boost::filesystem::path resolved = boost::filesystem::weakly_canonical(normal, ec);
    return ec ? normal : resolved;
}

boost::filesystem::path GetDefaultDataDirectory()
{
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] == '\0') return boost::filesystem::path("Vesk");
    return boost::filesystem::path(home) / ".vesk";
}

boost::filesystem::path GetDataDirectory(bool fChainSpecific)
{
    LockGuard<RecursiveMutex> lock(g_dataDirMutex);
    // A reference to the cache slot itself: assigning fills the cache, and clear() makes the next
    // call start over.
    boost::filesystem::path& path = fChainSpecific ? g_dataDirChain : g_dataDirBase;
    if (!path.empty()) return path;

    if (HasOption("-datadir")) {
        path = WholePath(GetStringOption("-datadir", ""));
        if (!boost::filesystem::is_directory(path)) {
            path.clear();
            return path;
        }
    } else {
        path = WholePath(GetDefaultDataDirectory());
    }
    // The chain's parameters are consulted only here, so the base directory can be had without
    // them.
    if (fChainSpecific) {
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
    LockGuard<RecursiveMutex> lock(g_dataDirMutex);
    g_dataDirBase.clear();
    g_dataDirChain.clear();
    // Raised after the clearing and under the lock, so whoever sees the new number cannot then get
    // the old cached path.
    g_nDataDirGeneration.fetch_add(1, std::memory_order_acq_rel);
}

uint64_t DataDirectoryGeneration() { return g_nDataDirGeneration.load(std::memory_order_acquire); }

namespace {

boost::filesystem::path ResolveInDirectory(const std::string& name, bool fChainSpecific)
{
    boost::filesystem::path p(name);
    // An absolute name never reaches GetDataDirectory, so nothing is created for it.
    if (!p.is_absolute()) p = GetDataDirectory(fChainSpecific) / p;
    return p;
}

} // namespace

boost::filesystem::path ResolveInChainDataDirectory(const std::string& name) { return ResolveInDirectory(name, true); }

std::string UnusableDataDirectoryReason(const std::string& given)
{
    boost::system::error_code ec;
    const boost::filesystem::file_status status = boost::filesystem::status(given, ec);
    return boost::filesystem::exists(status) && !boost::filesystem::is_directory(status) ? "is not a directory"
                                                                                        : "does not exist";
}

boost::filesystem::path GetConfigFilePath()
{
    return ResolveInDirectory(GetStringOption("-conf", "vesk.conf"), false);
}

boost::filesystem::path GetMasternodeConfigFilePath()
{
    return ResolveInDirectory(GetStringOption("-mnconf", "masternode.conf"), true);
}
