// Copyright (c) The Vesk developers
// Distributed under the MIT software license.

#ifndef VESK_TEST_UTIL_TEST_FIXTURE_H
#define VESK_TEST_UTIL_TEST_FIXTURE_H

#include <chainparamsbase.h>
#include <logging.h>
#include <util.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

/** A fresh directory under the system's temporary folder, removed with everything in it. */
class ScopedTempDir
{
public:
    ScopedTempDir()
        : m_path(boost::filesystem::temp_directory_path() / boost::filesystem::unique_path("vesk_test_%%%%-%%%%-%%%%"))
    {
        boost::filesystem::create_directories(m_path);
    }
    ~ScopedTempDir()
    {
        boost::system::error_code ec;
        boost::filesystem::remove_all(m_path, ec);
    }
    ScopedTempDir(const ScopedTempDir&) = delete;
    ScopedTempDir& operator=(const ScopedTempDir&) = delete;
    const boost::filesystem::path& Path() const { return m_path; }

private:
    boost::filesystem::path m_path;
};

/** Parses the given arguments as the command line of a program named "prog". */
inline void SetCommandLine(const std::vector<std::string>& args)
{
    std::vector<const char*> argv{"prog"};
    for (const std::string& a : args) argv.push_back(a.c_str());
    ParseCommandLineOptions(static_cast<int>(argv.size()), argv.data());
}

inline std::string ReadWholeFile(const boost::filesystem::path& p)
{
    std::ifstream in(p.string(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteWholeFile(const boost::filesystem::path& p, const std::string& content)
{
    std::ofstream out(p.string(), std::ios::binary | std::ios::trunc);
    out << content;
}

/** Puts the debug log's switches back as the process starts them: file output with timestamps. */
inline void ResetLogSwitches()
{
    g_logToConsole = false;
    g_logToFile = true;
    g_logTimestamps = true;
    g_logMicroseconds = false;
    g_logThreadNames = false;
    g_debugLogging = false;
    g_logAtLineStart = true;
}

/** Keeps the debug log's switches as they were at construction; puts them back once, at Restore or the end. */
class CSavedLogSwitches
{
public:
    CSavedLogSwitches()
        : m_console(g_logToConsole), m_file(g_logToFile), m_stamps(g_logTimestamps), m_micros(g_logMicroseconds),
          m_names(g_logThreadNames), m_debug(g_debugLogging)
    {
    }
    ~CSavedLogSwitches() { Restore(); }
    CSavedLogSwitches(const CSavedLogSwitches&) = delete;
    CSavedLogSwitches& operator=(const CSavedLogSwitches&) = delete;
    void Restore()
    {
        if (m_restored) return;
        m_restored = true;
        g_logToConsole = m_console;
        g_logToFile = m_file;
        g_logTimestamps = m_stamps;
        g_logMicroseconds = m_micros;
        g_logThreadNames = m_names;
        g_debugLogging = m_debug;
    }

private:
    const bool m_console, m_file, m_stamps, m_micros, m_names, m_debug;
    bool m_restored = false;
};

/** Makes this thread's debug categories exactly the given list while it lives; then the earlier list, debug off. */
class CDebugCategories
{
public:
    explicit CDebugCategories(const std::vector<std::string>& categories) : m_before(GetMultiOptionValues("-debug"))
    {
        g_debugLogging = false;
        IsLogCategoryEnabled("net"); // drops this thread's cached set
        ReplaceMultiOptionValues("-debug", categories);
        g_debugLogging = true;
        IsLogCategoryEnabled("net"); // builds it now, so its report stays out of any capture
    }
    ~CDebugCategories()
    {
        g_debugLogging = false;
        IsLogCategoryEnabled("net");
        ReplaceMultiOptionValues("-debug", m_before);
    }
    CDebugCategories(const CDebugCategories&) = delete;
    CDebugCategories& operator=(const CDebugCategories&) = delete;

private:
    const std::vector<std::string> m_before;
};

/**
 * Leaves the process-wide option store, data-directory cache and chain selection as a test
 * found none of them: empty options, empty cache, the main chain.
 */
class UtilEnvironmentTest : public ::testing::Test
{
protected:
    void SetUp() override { Clean(); }
    void TearDown() override { Clean(); }
    static void Clean()
    {
        SetCommandLine({});
        ResetDataDirectoryCache();
        SelectBaseChain(g_chainNameMain);
    }
    /** The command line with -datadir pointing at the temporary folder, then the extra arguments. */
    void UseDataDir(std::vector<std::string> extra = {})
    {
        extra.insert(extra.begin(), "-datadir=" + m_dir.Path().string());
        SetCommandLine(extra);
        ResetDataDirectoryCache();
    }
    ScopedTempDir m_dir;
};

#endif // VESK_TEST_UTIL_TEST_FIXTURE_H
