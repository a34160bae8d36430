// Copyright (c) The Vesk developers
// Distributed under the MIT software license.

#ifndef VESK_TEST_DB_TEST_FIXTURE_H
#define VESK_TEST_DB_TEST_FIXTURE_H

#include <logging.h>
#include <test/util_test_fixture.h>

#include <memory>
#include <string>
#include <vector>

#include <boost/filesystem/path.hpp>
#include <gtest/gtest.h>
#include <leveldb/db.h>

namespace dbtest {

/** Collects what the log writes while it lives (console output, no prefixes). */
class LogCapture
{
public:
    // m_saved is constructed before this body runs, so it is in place before the switches change.
    // Googletest allows one stdout capture at a time, so two of these must not be alive together.
    LogCapture()
    {
        g_logToConsole = true;
        g_logTimestamps = false;
        g_logThreadNames = false;
        g_logAtLineStart = true;
        testing::internal::CaptureStdout();
    }
    ~LogCapture()
    {
        if (!m_done) Take();
    }
    std::string Take()
    {
        // Set first so the destructor does not end the capture again; call Take() at most once.
        m_done = true;
        std::string out = testing::internal::GetCapturedStdout();
        m_saved.Restore();
        return out;
    }

private:
    CSavedLogSwitches m_saved;
    bool m_done = false;
};

/** Raw access to a closed database's files, bypassing the wrapper. */
class RawDB
{
public:
    explicit RawDB(const boost::filesystem::path& path)
    {
        leveldb::Options options;
        leveldb::DB* db = nullptr;
        // Default options leave create_if_missing off, so a missing database fails to open instead
        // of appearing empty. LevelDB locks the directory, so another open handle makes this fail
        // too.
        const leveldb::Status st = leveldb::DB::Open(options, path.string(), &db);
        EXPECT_TRUE(st.ok()) << st.ToString();
        m_db.reset(db);
    }
    bool Get(const std::string& key, std::string& value)
    {
        // A missing key and a read error both come back as false.
        return m_db->Get(leveldb::ReadOptions(), key, &value).ok();
    }
    void Put(const std::string& key, const std::string& value)
    {
        // ASSERT_TRUE returns from this helper only; the calling test carries on.
        ASSERT_TRUE(m_db->Put(leveldb::WriteOptions(), key, value).ok());
    }
    void Delete(const std::string& key) { ASSERT_TRUE(m_db->Delete(leveldb::WriteOptions(), key).ok()); }
    std::vector<std::string> Keys()
    {
        std::vector<std::string> keys;
        std::unique_ptr<leveldb::Iterator> it(m_db->NewIterator(leveldb::ReadOptions()));
        // key() is a view that Next() may invalidate, so each key is copied out.
        for (it->SeekToFirst(); it->Valid(); it->Next()) keys.push_back(it->key().ToString());
        return keys;
    }

private:
    std::unique_ptr<leveldb::DB> m_db;
};

} // namespace dbtest

#endif // VESK_TEST_DB_TEST_FIXTURE_H
