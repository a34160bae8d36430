// Copyright (c) The Vesk developers
// Distributed under the MIT software license.

#ifndef VESK_TEST_UTIL_TEST_FIXTURE_H
#define VESK_TEST_UTIL_TEST_FIXTURE_H

#include <chainparamsbase.h>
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
