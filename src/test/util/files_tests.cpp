#include <util/files.h>

#include <test/fixtures/environment.h>

#include <csignal>
#include <cstdio>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/filesystem/operations.hpp>

namespace {

// ---- File operations -------------------------------------------------------------------

class FileOpsTest : public ::testing::Test
{
protected:
    ScopedTempDir m_dir;
    static uintmax_t Size(const boost::filesystem::path& p) { return boost::filesystem::file_size(p); }
};

TEST_F(FileOpsTest, MakeDirectory)
{
    const boost::filesystem::path d = m_dir.Path() / "d";
    EXPECT_TRUE(MakeDirectory(d));
    EXPECT_TRUE(boost::filesystem::is_directory(d));
    EXPECT_FALSE(MakeDirectory(d));
    WriteWholeFile(m_dir.Path() / "f", "x");
    EXPECT_THROW(MakeDirectory(m_dir.Path() / "f"), boost::filesystem::filesystem_error);
    EXPECT_THROW(MakeDirectory(m_dir.Path() / "no" / "parent"), boost::filesystem::filesystem_error);
}

TEST_F(FileOpsTest, RenameReplacing)
{
    const boost::filesystem::path src = m_dir.Path() / "src", dst = m_dir.Path() / "dst";
    WriteWholeFile(src, "new");
    WriteWholeFile(dst, "old contents");
    EXPECT_TRUE(RenameReplacing(src, dst));
    EXPECT_EQ(ReadWholeFile(dst), "new");
    EXPECT_FALSE(boost::filesystem::exists(src));
    EXPECT_FALSE(RenameReplacing(src, dst));
    EXPECT_EQ(ReadWholeFile(dst), "new");
}

TEST_F(FileOpsTest, ReserveFileSpaceNeverShrinks)
{
    struct Case {
        size_t initial;
        unsigned offset, length;
        uintmax_t expected;
    };
    const Case cases[] = {
        {0, 4000, 96, 4096},
        {100, 4000, 96, 4096},
        {4096, 4000, 96, 4096},
        {5000, 4000, 96, 5000}, // a longer file keeps the data past the reservation
        {10, 0, 0, 10},
    };
    for (const Case& c : cases) {
        const boost::filesystem::path p = m_dir.Path() / "blk.dat";
        std::string content(c.initial, '\0');
        for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>('a' + i % 26);
        WriteWholeFile(p, content);
        FILE* f = std::fopen(p.string().c_str(), "rb+");
        ASSERT_NE(f, nullptr);
        EXPECT_TRUE(ReserveFileSpace(f, c.offset, c.length)) << c.initial;
        std::fclose(f);
        EXPECT_EQ(Size(p), c.expected) << c.initial;
        EXPECT_EQ(ReadWholeFile(p).substr(0, c.initial), content) << c.initial;
    }
}

TEST_F(FileOpsTest, ReserveFileSpaceCountsPendingWrites)
{
    // Bytes still in the stream's buffer belong to the file: a reservation below them must not cut them off.
    const boost::filesystem::path p = m_dir.Path() / "rev.dat";
    FILE* f = std::fopen(p.string().c_str(), "wb+");
    ASSERT_NE(f, nullptr);
    const std::string data(200, 'z');
    std::fwrite(data.data(), 1, data.size(), f);
    EXPECT_TRUE(ReserveFileSpace(f, 0, 100));
    std::fclose(f);
    EXPECT_EQ(ReadWholeFile(p), data);
}

TEST_F(FileOpsTest, SetFileSizeCutsAndExtends)
{
    const boost::filesystem::path p = m_dir.Path() / "f";
    FILE* f = std::fopen(p.string().c_str(), "wb+");
    ASSERT_NE(f, nullptr);
    // Unflushed bytes must not reappear after the cut.
    std::fwrite("0123456789", 1, 10, f);
    EXPECT_TRUE(SetFileSize(f, 4));
    std::fclose(f);
    EXPECT_EQ(ReadWholeFile(p), "0123");

    f = std::fopen(p.string().c_str(), "rb+");
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(SetFileSize(f, 8));
    std::fclose(f);
    EXPECT_EQ(ReadWholeFile(p), std::string("0123\0\0\0\0", 8));
}

TEST_F(FileOpsTest, FlushFileToDiskReportsFailure)
{
    const boost::filesystem::path p = m_dir.Path() / "f";
    FILE* f = std::fopen(p.string().c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite("abc", 1, 3, f);
    EXPECT_TRUE(FlushFileToDisk(f));
    EXPECT_EQ(Size(p), 3u);

    // With its descriptor gone, neither the buffer nor the disk flush can succeed.
    std::fwrite("def", 1, 3, f);
    close(fileno(f));
    EXPECT_FALSE(FlushFileToDisk(f));
    std::fclose(f);
}

TEST_F(FileOpsTest, ReserveAndResizeReportFailure)
{
    const boost::filesystem::path p = m_dir.Path() / "ro";
    WriteWholeFile(p, "abc");
    FILE* f = std::fopen(p.string().c_str(), "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_FALSE(ReserveFileSpace(f, 0, 4096));
    EXPECT_FALSE(SetFileSize(f, 1));
    std::fclose(f);
    EXPECT_EQ(ReadWholeFile(p), "abc");
}

// ---- Replacing a file ---------------------------------------------------------------------------

class ReplacementFileTest : public FileOpsTest
{
protected:
    boost::filesystem::path Dest() const { return m_dir.Path() / "dest"; }
    std::set<std::string> Names() const
    {
        std::set<std::string> names;
        for (const auto& e : boost::filesystem::directory_iterator(m_dir.Path())) names.insert(e.path().filename().string());
        return names;
    }
};

TEST_F(ReplacementFileTest, NewFileTakesTheNameOnlyWhole)
{
    using Mode = ReplacementFile::Mode;
    struct Case {
        const char* what;
        Mode mode;
        const char* before; // nullptr: no file at the name
        bool fOpens;
        const char* after; // what the name holds once committed (or refused)
    };
    const Case cases[] = {
        {"create", Mode::CREATE, nullptr, true, "new"},
        {"create over a file", Mode::CREATE, "old", false, "old"},
        {"replace", Mode::REPLACE, "old", true, "new"},
        {"replace nothing", Mode::REPLACE, nullptr, true, "new"},
    };
    for (const Case& c : cases) {
        boost::filesystem::remove(Dest());
        if (c.before != nullptr) WriteWholeFile(Dest(), c.before);
        const std::set<std::string> namesBefore = Names();
        ReplacementFile file;
        std::string why;
        ASSERT_EQ(file.Open(Dest(), c.mode, why), c.fOpens) << c.what << ": " << why;
        if (c.fOpens) {
            ASSERT_TRUE(file.Write("ne", 2)) << c.what;
            ASSERT_TRUE(file.Write("w", 1)) << c.what;
            // Until the commit, no name in the folder shows any of it.
            EXPECT_EQ(Names(), namesBefore) << c.what;
            ASSERT_TRUE(file.Commit(why)) << c.what << ": " << why;
            struct stat st;
            ASSERT_EQ(::stat(Dest().string().c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777u, 0600u) << c.what;
        } else {
            EXPECT_TRUE(file.Exists()) << c.what;
        }
        EXPECT_EQ(ReadWholeFile(Dest()), c.after) << c.what;
        EXPECT_EQ(Names(), std::set<std::string>{"dest"}) << c.what;
    }
}

TEST_F(ReplacementFileTest, LeftoverTemporaryIsRemovedAndANameTakenMeanwhileIsKept)
{
    // A crash between naming the file and its rename leaves it under TempName: the next replace removes it.
    std::string why;
    WriteWholeFile(ReplacementFile::TempName(Dest()), "a whole copy left by a crash");
    EXPECT_TRUE(ReplaceFileDurably(Dest(), {'a', 'b'}, why)) << why;
    EXPECT_EQ(ReadWholeFile(Dest()), "ab");
    EXPECT_EQ(Names(), std::set<std::string>{"dest"});

    // A file made at the name after a create opened is not replaced: the commit fails and says so.
    boost::filesystem::remove(Dest());
    ReplacementFile file;
    ASSERT_TRUE(file.Open(Dest(), ReplacementFile::Mode::CREATE, why)) << why;
    ASSERT_TRUE(file.Write("new", 3));
    WriteWholeFile(Dest(), "theirs");
    EXPECT_FALSE(file.Commit(why));
    EXPECT_TRUE(file.Exists());
    EXPECT_EQ(ReadWholeFile(Dest()), "theirs");
    EXPECT_EQ(Names(), std::set<std::string>{"dest"});
}

TEST_F(ReplacementFileTest, FailuresLeaveTheDestinationAsItWas)
{
    WriteWholeFile(Dest(), "old");
    std::string why;
    // A folder that cannot take a file.
    const boost::filesystem::path notAFolder = m_dir.Path() / "file";
    WriteWholeFile(notAFolder, "x");
    for (const boost::filesystem::path& dest : {notAFolder / "dest", m_dir.Path() / "missing" / "dest"}) {
        ReplacementFile file;
        EXPECT_FALSE(file.Open(dest, ReplacementFile::Mode::REPLACE, why)) << dest;
        EXPECT_NE(why.find("cannot create"), std::string::npos) << why;
        EXPECT_FALSE(file.Write("x", 1));
        EXPECT_FALSE(file.Commit(why));
    }
    boost::filesystem::remove(notAFolder);

    // A write that fails (the file size limit) fails the commit, and nothing of it is left.
    {
        ReplacementFile file;
        ASSERT_TRUE(file.Open(Dest(), ReplacementFile::Mode::REPLACE, why)) << why;
        struct rlimit before;
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = before;
        small.rlim_cur = 2;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        const bool fWritten = file.Write("longer than allowed", 19);
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &before), 0);
        std::signal(SIGXFSZ, oldHandler);
        EXPECT_FALSE(fWritten);
        EXPECT_FALSE(file.Write("x", 1));
        EXPECT_FALSE(file.Commit(why));
        EXPECT_NE(why.find("cannot write"), std::string::npos) << why;
    }
    // The name it would be linked under for the rename is taken by what cannot be removed.
    boost::filesystem::create_directories(ReplacementFile::TempName(Dest()) / "blocker");
    {
        ReplacementFile file;
        ASSERT_TRUE(file.Open(Dest(), ReplacementFile::Mode::REPLACE, why)) << why;
        ASSERT_TRUE(file.Write("new", 3));
        EXPECT_FALSE(file.Commit(why));
    }
    boost::filesystem::remove_all(ReplacementFile::TempName(Dest()));
    // A file given by name that is not there.
    EXPECT_FALSE(ReplacementFile::PutInPlace(m_dir.Path() / "absent", Dest(), ReplacementFile::Mode::REPLACE, why));
    EXPECT_EQ(ReadWholeFile(Dest()), "old");
    EXPECT_EQ(Names(), std::set<std::string>{"dest"});
}

TEST_F(ReplacementFileTest, FileWrittenByNameIsPutInPlace)
{
    const boost::filesystem::path temp = m_dir.Path() / "written";
    std::string why;
    WriteWholeFile(temp, "one");
    ASSERT_TRUE(ReplacementFile::PutInPlace(temp, Dest(), ReplacementFile::Mode::REPLACE, why)) << why;
    EXPECT_EQ(ReadWholeFile(Dest()), "one");
    // A create never takes an existing name, and the file written stays under its own.
    WriteWholeFile(temp, "two");
    EXPECT_FALSE(ReplacementFile::PutInPlace(temp, Dest(), ReplacementFile::Mode::CREATE, why));
    EXPECT_EQ(ReadWholeFile(Dest()), "one");
    EXPECT_EQ(ReadWholeFile(temp), "two");
    boost::filesystem::remove(Dest());
    ASSERT_TRUE(ReplacementFile::PutInPlace(temp, Dest(), ReplacementFile::Mode::CREATE, why)) << why;
    EXPECT_EQ(ReadWholeFile(Dest()), "two");
    EXPECT_EQ(Names(), std::set<std::string>{"dest"});
}

TEST(TempDirectoryTest, IsAnExistingDirectory)
{
    EXPECT_TRUE(boost::filesystem::is_directory(GetTempDirectory()));
}

} // namespace
