#include <util/files.h>

#include <test/fixtures/environment.h>

#include <cstdio>

#include <gtest/gtest.h>

#include <unistd.h>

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

TEST(TempDirectoryTest, IsAnExistingDirectory)
{
    EXPECT_TRUE(boost::filesystem::is_directory(GetTempDirectory()));
}

} // namespace
