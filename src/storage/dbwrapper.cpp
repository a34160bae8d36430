#include <storage/dbwrapper.h>

#include <util/files.h>
#include <util/logging.h>
#include <util/random.h>
#include <util/strencodings.h>

#include <cerrno>
#include <cstring>

#include <dirent.h>

#include <boost/filesystem.hpp>
#include <leveldb/cache.h>
#include <leveldb/env.h>
#include <leveldb/filter_policy.h>
#include <leveldb/helpers/memenv.h>

const std::string CDBWrapper::OBFUSCATE_KEY_KEY("\000obfuscate_key", 14);

void HandleDatabaseStatus(const leveldb::Status& status)
{
    if (status.ok()) return;
    WriteDebugLog(FormatToString("%s\n", status.ToString()));
    if (status.IsCorruption()) throw dbwrapper_error("Database corrupted");
    if (status.IsIOError()) throw dbwrapper_error("Database I/O error");
    if (status.IsNotFound()) throw dbwrapper_error("Database entry missing");
    throw dbwrapper_error("Unknown database error");
}

CDBWrapperBatch::CDBWrapperBatch(const CDBWrapper& db) : m_obfuscationKey(db.GetObfuscationKey()) {}

namespace {

/**
 * The default environment, but for a listing of a folder that fails: LevelDB's own takes it for
 * the end of the list, and its open then goes on without the files it did not see (a log it
 * does not replay, and removes as obsolete). Here it is the open's error, and nothing is listed.
 */
class CheckedListingEnv : public leveldb::EnvWrapper
{
public:
    CheckedListingEnv() : leveldb::EnvWrapper(leveldb::Env::Default()) {}

    leveldb::Status GetChildren(const std::string& dir, std::vector<std::string>* result) override
    {
        result->clear();
        DIR* folder = ::opendir(dir.c_str());
        if (folder == nullptr) return leveldb::Status::IOError(dir, std::strerror(errno));
        int error = 0;
        for (;;) {
            // Only the error of a readdir sets errno; its end of the list leaves it as it was.
            errno = 0;
            const struct dirent* entry = ::readdir(folder);
            if (entry == nullptr) {
                error = errno;
                break;
            }
            result->emplace_back(entry->d_name);
        }
        ::closedir(folder);
        if (error == 0) return leveldb::Status::OK();
        result->clear();
        return leveldb::Status::IOError(dir, std::strerror(error));
    }
};

/** Shared by every database on disk, as the default environment it wraps is; it holds no state. */
leveldb::Env* DiskEnv()
{
    static CheckedListingEnv env;
    return &env;
}

leveldb::Options MakeOpenOptions(size_t cacheSize)
{
    leveldb::Options options;
    options.block_cache = leveldb::NewLRUCache(cacheSize >> 1);
    options.write_buffer_size = cacheSize >> 2;
    options.filter_policy = leveldb::NewBloomFilterPolicy(10);
    options.compression = leveldb::kNoCompression;
    options.max_open_files = 64;
    options.paranoid_checks = true;
    options.create_if_missing = true;
    return options;
}

/**
 * Whether the folder holds the files of a database but not its CURRENT file. LevelDB would take
 * such a folder for a new database and start it empty beside the old files, so the node would run
 * on with no blocks or coins it knew it had. The first manifest alone is a creation that was cut
 * short (LevelDB writes it, then CURRENT): nothing was ever stored, so it is created again.
 */
bool DatabaseWithoutCurrentFile(const boost::filesystem::path& path, bool& fUnfinishedCreation)
{
    fUnfinishedCreation = false;
    boost::system::error_code ec;
    if (!boost::filesystem::is_directory(path, ec) || boost::filesystem::exists(path / "CURRENT", ec)) return false;
    for (boost::filesystem::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const std::string ext = it->path().extension().string();
        if (name == "MANIFEST-000001") {
            fUnfinishedCreation = true;
        } else if (name.compare(0, 9, "MANIFEST-") == 0 || ext == ".ldb" || ext == ".log" || ext == ".sst") {
            fUnfinishedCreation = false;
            return true;
        }
    }
    return false;
}

// Without throwing; an entry that cannot even be looked at counts as there, so it is never replaced.
bool PathExists(const boost::filesystem::path& path)
{
    boost::system::error_code ec;
    const boost::filesystem::file_status status = boost::filesystem::symlink_status(path, ec);
    return status.type() != boost::filesystem::file_not_found;
}

boost::filesystem::path WipeAsidePath(const boost::filesystem::path& path)
{
    return boost::filesystem::path(path.string() + ".wiping");
}

} // namespace

bool CDBWrapper::UnfinishedWipeAt(const boost::filesystem::path& path) { return PathExists(WipeAsidePath(path)); }

void CDBWrapper::FinishWipe()
{
    if (m_env) return;
    const boost::filesystem::path aside = WipeAsidePath(m_pathText);
    if (!PathExists(aside)) return;
    boost::system::error_code ec;
    WriteDebugLog(FormatToString("Deleting the wiped LevelDB in %s\n", aside.string()));
    boost::filesystem::remove_all(aside, ec);
    if (ec) throw dbwrapper_error("Cannot delete the wiped database " + aside.string() + ": " + ec.message());
}

CDBWrapper::CDBWrapper(const boost::filesystem::path& path, size_t cacheSize, bool memoryOnly, bool wipe, bool obfuscate)
    : m_pathText(path.string())
{
    m_readOptions.verify_checksums = true;
    m_iterOptions.verify_checksums = true;
    m_iterOptions.fill_cache = false;
    m_syncOptions.sync = true;
    m_options = MakeOpenOptions(cacheSize);

    try {
        if (memoryOnly) {
            m_env.reset(leveldb::NewMemEnv(leveldb::Env::Default()));
            m_options.env = m_env.get();
        } else {
            if (wipe) {
                WriteDebugLog(FormatToString("Wiping LevelDB in %s\n", m_pathText));
                const boost::filesystem::path aside = WipeAsidePath(path);
                boost::system::error_code ec;
                // An earlier wipe that was never finished: the folder in place is its new database.
                if (PathExists(aside)) boost::filesystem::remove_all(aside, ec);
                if (!ec && PathExists(path)) boost::filesystem::rename(path, aside, ec);
                if (ec) throw dbwrapper_error("Cannot move the database aside for a wipe: " + ec.message());
            }
            bool fUnfinishedCreation = false;
            if (DatabaseWithoutCurrentFile(path, fUnfinishedCreation)) {
                WriteDebugLog(FormatToString("LevelDB in %s has its files but no CURRENT file\n", m_pathText));
                throw dbwrapper_error("Database corrupted");
            }
            if (fUnfinishedCreation) {
                WriteDebugLog(FormatToString("LevelDB in %s was not finished when it was created; creating it again\n", m_pathText));
            }
            MakeDirectory(path);
            m_options.env = DiskEnv();
            WriteDebugLog(FormatToString("Opening LevelDB in %s\n", m_pathText));
        }
        HandleDatabaseStatus(leveldb::DB::Open(m_options, m_pathText, &m_db));
        WriteDebugLog("Opened LevelDB successfully\n");

        m_obfuscationKey.assign(OBFUSCATE_KEY_NUM_BYTES, 0);
        const bool keyRead = ReadObfuscationKey();
        if (!keyRead && obfuscate && IsEmpty()) {
            std::vector<unsigned char> newKey(OBFUSCATE_KEY_NUM_BYTES);
            GetRandBytes(newKey.data(), static_cast<int>(newKey.size()));
            // Written while the key in use is still all zero, so the record is stored plain.
            if (!Write(OBFUSCATE_KEY_KEY, newKey)) throw dbwrapper_error("Database I/O error");
            m_obfuscationKey = newKey;
            WriteDebugLog(FormatToString("Wrote new obfuscate key for %s: %s\n", m_pathText, ToHex(m_obfuscationKey)));
        }
        WriteDebugLog(FormatToString("Using obfuscation key for %s: %s\n", m_pathText, ToHex(m_obfuscationKey)));
    } catch (...) {
        // The destructor does not run for a constructor that throws.
        Close();
        throw;
    }
}

CDBWrapper::~CDBWrapper() { Close(); }

void CDBWrapper::Close()
{
    delete m_db;
    m_db = nullptr;
    delete m_options.filter_policy;
    m_options.filter_policy = nullptr;
    delete m_options.block_cache;
    m_options.block_cache = nullptr;
    m_options.env = nullptr;
    m_env.reset();
}

bool CDBWrapper::ReadObfuscationKey()
{
    std::string stored;
    if (!ReadRaw(SerializeKey(OBFUSCATE_KEY_KEY), stored)) return false;
    // A record that is there but does not decode exactly must not be taken as "no key": the
    // values would then all be read with the wrong key and decode into plausible garbage.
    std::vector<unsigned char> key;
    bool ok = true;
    try {
        CDataStream ss(stored.data(), stored.data() + stored.size(), DB_STREAM_TYPE, DB_STREAM_VERSION);
        ss >> key;
        ok = ss.empty();
    } catch (const std::exception&) {
        ok = false;
    }
    if (!ok) {
        WriteDebugLog(FormatToString("Obfuscation key record of %s is damaged (%u bytes: %s)\n", m_pathText,
                                     stored.size(), ToHex(stored)));
        throw dbwrapper_error("Database corrupted");
    }
    m_obfuscationKey = key;
    return true;
}

bool CDBWrapper::ReadRaw(const std::string& key, std::string& value) const
{
    const leveldb::Status status = m_db->Get(m_readOptions, key, &value);
    if (status.IsNotFound()) return false;
    if (!status.ok()) {
        WriteDebugLog(FormatToString("LevelDB read failure: %s\n", status.ToString()));
        HandleDatabaseStatus(status);
    }
    return true;
}

void CDBWrapper::LogDamagedRecord(const std::string& key, size_t valueSize, const char* what) const
{
    WriteDebugLog(FormatToString("ERROR: damaged record in %s: key %s, %u bytes do not decode (%s)\n", m_pathText,
                                 ToHex(key), valueSize, what));
}

bool CDBWrapper::WriteBatch(CDBWrapperBatch& batch, bool fSync)
{
    {
        LockGuard<Mutex> lock(m_heldMutex);
        if (m_pHeld && m_heldBy == std::this_thread::get_id()) {
            m_pHeld->m_batch.Append(batch.m_batch);
            return true;
        }
    }
    LockGuard<Mutex> lock(m_writeMutex);
    HandleDatabaseStatus(m_db->Write(fSync ? m_syncOptions : m_writeOptions, &batch.m_batch));
    return true;
}

void CDBWrapper::HoldWrites()
{
    LockGuard<Mutex> lock(m_heldMutex);
    if (m_pHeld) return;
    m_pHeld.reset(new CDBWrapperBatch(*this));
    m_heldBy = std::this_thread::get_id();
}

bool CDBWrapper::CommitHeldWrites(bool fSync)
{
    std::unique_ptr<CDBWrapperBatch> held;
    {
        LockGuard<Mutex> lock(m_heldMutex);
        held = std::move(m_pHeld);
    }
    if (!held) return true;
    LockGuard<Mutex> lock(m_writeMutex);
    HandleDatabaseStatus(m_db->Write(fSync ? m_syncOptions : m_writeOptions, &held->m_batch));
    return true;
}

void CDBWrapper::DropHeldWrites()
{
    LockGuard<Mutex> lock(m_heldMutex);
    m_pHeld.reset();
}

CDBWrapperIterator* CDBWrapper::NewIterator() const
{
    return new CDBWrapperIterator(m_db->NewIterator(m_iterOptions), m_obfuscationKey);
}

bool CDBWrapper::IsEmpty() const
{
    std::unique_ptr<leveldb::Iterator> it(m_db->NewIterator(m_iterOptions));
    it->SeekToFirst();
    return !it->Valid();
}
