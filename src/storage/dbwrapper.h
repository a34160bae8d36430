#ifndef VESK_STORAGE_DBWRAPPER_H
#define VESK_STORAGE_DBWRAPPER_H

#include <primitives/serialize.h>
#include <primitives/streams.h>
#include <util/clientversion.h>
#include <util/sync.h>

#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <boost/filesystem/path.hpp>
#include <leveldb/db.h>
#include <leveldb/write_batch.h>

namespace leveldb {
class Cache;
class Env;
class FilterPolicy;
} // namespace leveldb

/** Every failed database operation other than a lookup's "not found". */
class dbwrapper_error : public std::runtime_error
{
public:
    explicit dbwrapper_error(const std::string& msg) : std::runtime_error(msg) {}
};

/** Logs the status text and throws dbwrapper_error named after its kind; nothing for OK. */
void HandleDatabaseStatus(const leveldb::Status& status);

/** Keys and values of every database are in the disk form of this client version. */
constexpr int DB_STREAM_TYPE = SER_DISK;
constexpr int DB_STREAM_VERSION = NODE_CLIENT_VERSION;

class CDBWrapper;

/** Puts and deletes collected in order; nothing reaches the database before CDBWrapper::WriteBatch. */
class CDBWrapperBatch
{
    friend class CDBWrapper;

    const std::vector<unsigned char>& m_obfuscationKey;
    leveldb::WriteBatch m_batch;
    size_t m_sizeEstimate = 0;

public:
    explicit CDBWrapperBatch(const CDBWrapper& db);

    template <typename K, typename V>
    void Write(const K& key, const V& value)
    {
        CDataStream ssKey(DB_STREAM_TYPE, DB_STREAM_VERSION);
        ssKey.reserve(GetSerializeSize(key, DB_STREAM_TYPE, DB_STREAM_VERSION));
        ssKey << key;
        CDataStream ssValue(DB_STREAM_TYPE, DB_STREAM_VERSION);
        ssValue.reserve(GetSerializeSize(value, DB_STREAM_TYPE, DB_STREAM_VERSION));
        ssValue << value;
        ssValue.XorWithKey(m_obfuscationKey);
        m_batch.Put(leveldb::Slice(ssKey.data(), ssKey.size()), leveldb::Slice(ssValue.data(), ssValue.size()));
        m_sizeEstimate += ssKey.size() + ssValue.size();
    }

    template <typename K>
    void Erase(const K& key)
    {
        CDataStream ssKey(DB_STREAM_TYPE, DB_STREAM_VERSION);
        ssKey.reserve(GetSerializeSize(key, DB_STREAM_TYPE, DB_STREAM_VERSION));
        ssKey << key;
        m_batch.Delete(leveldb::Slice(ssKey.data(), ssKey.size()));
        m_sizeEstimate += ssKey.size();
    }

    /** Bytes of keys and values added so far. */
    size_t SizeEstimate() const { return m_sizeEstimate; }
};

/** A position in one database; it must not outlive the wrapper that made it. */
class CDBWrapperIterator
{
    std::unique_ptr<leveldb::Iterator> m_it;
    const std::vector<unsigned char>& m_obfuscationKey;

public:
    CDBWrapperIterator(leveldb::Iterator* it, const std::vector<unsigned char>& obfuscationKey)
        : m_it(it), m_obfuscationKey(obfuscationKey) {}
    CDBWrapperIterator(const CDBWrapperIterator&) = delete;
    CDBWrapperIterator& operator=(const CDBWrapperIterator&) = delete;

    bool Valid() const { return m_it->Valid(); }
    void SeekToFirst() { m_it->SeekToFirst(); }
    void Next() { m_it->Next(); }

    template <typename K>
    void Seek(const K& key)
    {
        CDataStream ssKey(DB_STREAM_TYPE, DB_STREAM_VERSION);
        ssKey.reserve(GetSerializeSize(key, DB_STREAM_TYPE, DB_STREAM_VERSION));
        ssKey << key;
        m_it->Seek(leveldb::Slice(ssKey.data(), ssKey.size()));
    }

    /** Whether the current key's bytes begin with these; no decode. */
    bool KeyBeginsWith(const std::string& bytes) const
    {
        const leveldb::Slice slKey = m_it->key();
        return slKey.size() >= bytes.size() && std::memcmp(slKey.data(), bytes.data(), bytes.size()) == 0;
    }

    /** Decodes a prefix of the current key; false when the key bytes are too short for K. */
    template <typename K>
    bool GetKey(K& key) const
    {
        const leveldb::Slice slKey = m_it->key();
        try {
            CDataStream ssKey(slKey.data(), slKey.data() + slKey.size(), DB_STREAM_TYPE, DB_STREAM_VERSION);
            ssKey >> key;
        } catch (const std::exception&) {
            return false;
        }
        return true;
    }

    template <typename V>
    bool GetValue(V& value) const
    {
        const leveldb::Slice slValue = m_it->value();
        try {
            CDataStream ssValue(slValue.data(), slValue.data() + slValue.size(), DB_STREAM_TYPE, DB_STREAM_VERSION);
            ssValue.XorWithKey(m_obfuscationKey);
            ssValue >> value;
        } catch (const std::exception&) {
            return false;
        }
        return true;
    }

    /** Length of the stored (obfuscated) value. */
    size_t GetValueSize() const { return m_it->value().size(); }
    /** The current key's raw bytes. */
    std::string GetKeyBytes() const { return m_it->key().ToString(); }
};

/**
 * One LevelDB database in one directory: typed reads and writes in the disk form, values
 * XORed with a per-database key, atomic batches and iterators. No lock of its own: callers
 * hold the chain-state lock.
 */
class CDBWrapper
{
public:
    /**
     * Opens or creates the database at path. memoryOnly keeps it in an in-memory environment
     * (nothing on disk is touched); wipe starts a new, empty database in place of what is on
     * disk (see FinishWipe); obfuscate gives a new, empty database a random value key. Throws
     * dbwrapper_error when the database cannot be opened or its key record is damaged.
     */
    CDBWrapper(const boost::filesystem::path& path, size_t cacheSize, bool memoryOnly = false, bool wipe = false,
               bool obfuscate = false);
    ~CDBWrapper();
    CDBWrapper(const CDBWrapper&) = delete;
    CDBWrapper& operator=(const CDBWrapper&) = delete;

    /**
     * A wipe moves the old database aside in one rename and deletes it only here, once the
     * caller has marked the new one (a reindex flag, say): a process killed while files were
     * being deleted would otherwise leave a database missing files, and one killed before the
     * mark a new database that looks complete. Until then UnfinishedWipeAt tells the next start.
     */
    void FinishWipe();
    static bool UnfinishedWipeAt(const boost::filesystem::path& path);

    /** The key record: compact size 14, a zero byte and "obfuscate_key". */
    static const std::string OBFUSCATE_KEY_KEY;
    static constexpr unsigned int OBFUSCATE_KEY_NUM_BYTES = 8;

    /**
     * The three outcomes of a lookup. A record that is there but does not decode is damaged,
     * never absent: taken as absent, a damaged coin record would read as a spent coin.
     */
    enum class ReadResult { FOUND, NOT_FOUND, DAMAGED };

    /** Looks the key up and decodes its value; a damaged record is logged ("ERROR: ..."). */
    template <typename K, typename V>
    [[nodiscard]] ReadResult TryRead(const K& key, V& value) const
    {
        const std::string keyBytes = SerializeKey(key);
        std::string strValue;
        if (!ReadRaw(keyBytes, strValue)) return ReadResult::NOT_FOUND;
        try {
            CDataStream ssValue(strValue.data(), strValue.data() + strValue.size(), DB_STREAM_TYPE, DB_STREAM_VERSION);
            ssValue.XorWithKey(m_obfuscationKey);
            ssValue >> value;
            // Bytes left over mean the record was not written as this value: what decoded of it
            // is garbage (a wrong block position, say), and damage all the same.
            if (!ssValue.empty()) {
                LogDamagedRecord(keyBytes, strValue.size(), "bytes left over");
                return ReadResult::DAMAGED;
            }
        } catch (const std::exception& e) {
            LogDamagedRecord(keyBytes, strValue.size(), e.what());
            return ReadResult::DAMAGED;
        }
        return ReadResult::FOUND;
    }

    /**
     * True when found, false when absent; a damaged record throws dbwrapper_error("Database
     * corrupted"), so no caller can take it for an absent one.
     */
    template <typename K, typename V>
    [[nodiscard]] bool Read(const K& key, V& value) const
    {
        switch (TryRead(key, value)) {
        case ReadResult::FOUND:
            return true;
        case ReadResult::NOT_FOUND:
            return false;
        case ReadResult::DAMAGED:
            break;
        }
        throw dbwrapper_error("Database corrupted");
    }

    template <typename K>
    [[nodiscard]] bool Exists(const K& key) const
    {
        std::string unused;
        return ReadRaw(SerializeKey(key), unused);
    }

    template <typename K, typename V>
    [[nodiscard]] bool Write(const K& key, const V& value, bool fSync = false)
    {
        CDBWrapperBatch batch(*this);
        batch.Write(key, value);
        return WriteBatch(batch, fSync);
    }

    template <typename K>
    [[nodiscard]] bool Erase(const K& key, bool fSync = false)
    {
        CDBWrapperBatch batch(*this);
        batch.Erase(key);
        return WriteBatch(batch, fSync);
    }

    /** Applies the batch atomically; a failure throws. While writes are held, appends it to the held batch instead. */
    [[nodiscard]] bool WriteBatch(CDBWrapperBatch& batch, bool fSync = false) EXCLUDES(m_heldMutex, m_writeMutex);

    /**
     * Holds every later write of the calling thread in one batch until CommitHeldWrites, so that
     * a group of writes reaches the database all at once or not at all. Reads meanwhile see the
     * database without the held writes. DropHeldWrites forgets them. Other threads' writes go
     * on reaching the database: they are not the group's, and a dropped group must not take
     * them along.
     */
    void HoldWrites() EXCLUDES(m_heldMutex);
    [[nodiscard]] bool CommitHeldWrites(bool fSync = false) EXCLUDES(m_heldMutex, m_writeMutex);
    void DropHeldWrites() EXCLUDES(m_heldMutex);
    bool IsHoldingWrites() const EXCLUDES(m_heldMutex)
    {
        LockGuard<Mutex> lock(m_heldMutex);
        return m_pHeld != nullptr;
    }

    /** A new iterator over the whole database; blocks it reads do not enter the block cache. */
    CDBWrapperIterator* NewIterator() const;

    bool IsEmpty() const;

    const std::vector<unsigned char>& GetObfuscationKey() const { return m_obfuscationKey; }

private:
    template <typename K>
    static std::string SerializeKey(const K& key)
    {
        CDataStream ssKey(DB_STREAM_TYPE, DB_STREAM_VERSION);
        ssKey.reserve(GetSerializeSize(key, DB_STREAM_TYPE, DB_STREAM_VERSION));
        ssKey << key;
        return ssKey.str();
    }

    /** False for "not found"; any other failure is logged and thrown. */
    bool ReadRaw(const std::string& key, std::string& value) const;
    void LogDamagedRecord(const std::string& key, size_t valueSize, const char* what) const;
    /** Reads the key record into m_obfuscationKey; false when absent; throws when it is damaged. */
    bool ReadObfuscationKey();
    /** Deletes the handle, the filter policy, the block cache and the environment, in that order. */
    void Close();

    std::unique_ptr<leveldb::Env> m_env;
    leveldb::Options m_options;
    leveldb::ReadOptions m_readOptions;
    leveldb::ReadOptions m_iterOptions;
    leveldb::WriteOptions m_writeOptions;
    leveldb::WriteOptions m_syncOptions;
    leveldb::DB* m_db = nullptr;
    std::vector<unsigned char> m_obfuscationKey;
    std::string m_pathText;
    mutable Mutex m_heldMutex;
    /**
     * One write at a time: the library merges the batches of writers that meet under a lock of
     * its own, which the thread sanitizer cannot see, so a batch one thread filled would look read
     * unordered by the thread writing the merged group. The library writes one group at a time
     * anyway.
     */
    Mutex m_writeMutex;
    std::unique_ptr<CDBWrapperBatch> m_pHeld GUARDED_BY(m_heldMutex);
    std::thread::id m_heldBy GUARDED_BY(m_heldMutex);
};

// The names some callers know these classes by.
using CKeyValueStore = CDBWrapper;
using CDBWriteBatch = CDBWrapperBatch;
using CKeyValueStoreIterator = CDBWrapperIterator;

#endif // VESK_STORAGE_DBWRAPPER_H
