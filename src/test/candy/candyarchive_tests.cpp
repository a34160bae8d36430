/*
 * Checks the unpacking of candy table archives. unzip_candy writes out the archive carried in the
 * program and extracts it, and do_extract unpacks a zip file into a target directory while
 * refusing member names that lead out of it. Each test works in its own temporary directory, and
 * minizip is used directly to build or inspect archives.
 */
#include <candy/candyarchive.h>

#include <test/fixtures/environment.h>

#include <cstring>
#include <string>

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>
#include <minizip/unzip.h>
#include <minizip/zip.h>

#include <vector>

namespace fs = boost::filesystem;

namespace {

// Builds an archive with one member. The name is stored as given, which is how the tests get names
// that climb out of the directory. A failed ASSERT leaves only this helper, not the calling test.
void MakeZip(const fs::path& path, const std::string& member, const std::string& content)
{
    zipFile zf = zipOpen(path.string().c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(zf, nullptr);
    zip_fileinfo info;
    std::memset(&info, 0, sizeof(info));
    ASSERT_EQ(zipOpenNewFileInZip(zf, member.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 9), ZIP_OK);
    ASSERT_EQ(zipWriteInFileInZip(zf, content.data(), static_cast<unsigned int>(content.size())), ZIP_OK);
    ASSERT_EQ(zipCloseFileInZip(zf), ZIP_OK);
    ASSERT_EQ(zipClose(zf, nullptr), ZIP_OK);
}

TEST(CandyArchive, CarriedTablesAreOurNetworksEmptyOnes)
{
    ScopedTempDir tmp;
    ASSERT_GT(g_candyArchiveSize, 0u);
    ASSERT_TRUE(unzip_candy(tmp.Path().string()));
    // The archive's own copy stays beside the extracted tables, and the next test opens it there.
    EXPECT_TRUE(fs::exists(tmp.Path() / "temp.zip"));
    EXPECT_TRUE(fs::is_directory(tmp.Path() / "height"));
    EXPECT_EQ(fs::file_size(tmp.Path() / "height" / "all.dat"), 0u);
    EXPECT_EQ(fs::file_size(tmp.Path() / "height" / "detail.dat"), 0u);
    // A target directory that does not exist is a failure; it is not created.
    EXPECT_FALSE(unzip_candy((tmp.Path() / "missing").string()));
}

TEST(CandyArchive, CarriedMembersInOrder)
{
    ScopedTempDir tmp;
    ASSERT_TRUE(unzip_candy(tmp.Path().string()));
    unzFile uf = unzOpen((tmp.Path() / "temp.zip").string().c_str());
    ASSERT_NE(uf, nullptr);
    std::vector<std::string> names;
    // Ends on any status other than UNZ_OK, which includes the normal end of the member list.
    for (int err = unzGoToFirstFile(uf); err == UNZ_OK; err = unzGoToNextFile(uf)) {
        char name[256];
        unz_file_info info;
        ASSERT_EQ(unzGetCurrentFileInfo(uf, &info, name, sizeof(name), nullptr, 0, nullptr, 0), UNZ_OK);
        names.push_back(name);
        EXPECT_EQ(info.tmu_date.tm_year, 2024u);
    }
    unzClose(uf);
    // The directory entry precedes the files inside it, so it can be created before they are
    // written.
    EXPECT_EQ(names, (std::vector<std::string>{"height/", "height/all.dat", "height/detail.dat"}));
}

TEST(CandyArchive, MembersStayInsideTheTarget)
{
    ScopedTempDir tmp;
    const fs::path target = tmp.Path() / "target";
    fs::create_directories(target);
    MakeZip(tmp.Path() / "good.zip", "height/5.change", "abc");
    ASSERT_TRUE(do_extract((tmp.Path() / "good.zip").string(), target.string()));
    EXPECT_EQ(ReadWholeFile(target / "height" / "5.change"), "abc");
    // A parent step at the start, an absolute path, and parent steps hidden behind a valid
    // directory: "height/../../x" ends one level above the target.
    for (const char* bad : {"../escape", "/abs/file", "height/../../x"}) {
        MakeZip(tmp.Path() / "bad.zip", bad, "x");
        EXPECT_FALSE(do_extract((tmp.Path() / "bad.zip").string(), target.string())) << bad;
        fs::remove(tmp.Path() / "bad.zip");
    }
    // This is where "../escape" would have landed, seen from the target directory.
    EXPECT_FALSE(fs::exists(tmp.Path() / "escape"));
    EXPECT_FALSE(do_extract((tmp.Path() / "none.zip").string(), target.string()));
}

} // namespace
