/*
 * Checks the file helpers against a real file system: making folders, renaming, resizing,
 * flushing, and above all ReplacementFile, which writes a new file aside and gives it the
 * destination's name on commit. Most of those tests compare the full list of names in the folder
 * before or after a step, so a stray temporary file fails them. Failures are produced for real
 * where possible, by read-only streams, closed descriptors or a file size limit; failing folder
 * syncs come from an fsync defined here. A vfat mount covers file systems without unnamed files.
 */
#include <util/files.h>

#include <test/fixtures/environment.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/filesystem/operations.hpp>

// While set, every sync of a folder fails as on a failing disk: the test binary's own fsync.
std::atomic<bool> g_failFolderSyncs{false};

// Takes the place of the C library's fsync for the whole test program. With the flag set, a sync
// of a folder fails with EIO; regular files are still synced for real, so a commit gets as far as
// its folder sync before it fails.
extern "C" int fsync(int fd)
{
    struct stat st;
    if (g_failFolderSyncs.load() && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        errno = EIO;
        return -1;
    }
    // RTLD_NEXT finds the next definition after this one, the library's; calling fsync by name
    // would end up here again. The static keeps the pointer, so the lookup is done once.
    static const auto real = reinterpret_cast<int (*)(int)>(::dlsym(RTLD_NEXT, "fsync"));
    return real(fd);
}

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
    // False means that the folder was there already. A file of that name, or a missing parent,
    // throws instead.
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
    // The source is gone after the first rename, so this one fails, and a failed rename must leave
    // the destination alone.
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
    // The expected size is the larger of the old size and offset + length: 4000 + 96 = 4096 makes
    // 100 bytes grow to 4096, while 5000 bytes stay 5000.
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
        // A repeating a to z pattern shows bytes that were zeroed or moved, which a file of equal
        // bytes would hide.
        for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>('a' + i % 26);
        WriteWholeFile(p, content);
        // "rb+" allows writing and keeps the contents; "wb+" would empty the file before the call.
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
    // The 200 bytes may not have reached the disk yet, where the file can still look shorter than
    // the 100 asked for.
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
    // The length is given because a string built from the literal alone would stop at the first
    // zero byte.
    EXPECT_EQ(ReadWholeFile(p), std::string("0123\0\0\0\0", 8));
}

TEST_F(FileOpsTest, FlushFileToDiskReportsFailure)
{
    const boost::filesystem::path p = m_dir.Path() / "f";
    FILE* f = std::fopen(p.string().c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite("abc", 1, 3, f);
    EXPECT_TRUE(FlushFileToDisk(f));
    // The size is read while the stream is still open, so the bytes were written by the flush and
    // not by fclose.
    EXPECT_EQ(Size(p), 3u);

    // With its descriptor gone, neither the buffer nor the disk flush can succeed.
    std::fwrite("def", 1, 3, f);
    // The descriptor is closed behind the stream's back, so the stream still holds "def" but has
    // nowhere to write it.
    close(fileno(f));
    EXPECT_FALSE(FlushFileToDisk(f));
    // The stream still has to be released, although its descriptor is already closed.
    std::fclose(f);
}

TEST_F(FileOpsTest, ReserveAndResizeReportFailure)
{
    const boost::filesystem::path p = m_dir.Path() / "ro";
    WriteWholeFile(p, "abc");
    FILE* f = std::fopen(p.string().c_str(), "rb");
    ASSERT_NE(f, nullptr);
    // The stream is open for reading only, so growing and cutting the file must both be refused,
    // and the contents stay.
    EXPECT_FALSE(ReserveFileSpace(f, 0, 4096));
    EXPECT_FALSE(SetFileSize(f, 1));
    std::fclose(f);
    EXPECT_EQ(ReadWholeFile(p), "abc");
}

// ---- Replacing a file ---------------------------------------------------------------------------

std::set<std::string> NamesIn(const boost::filesystem::path& dir)
{
    // Folders and links are listed as well as files, and the set makes the result independent of
    // the order in which the folder is read.
    std::set<std::string> names;
    for (const auto& e : boost::filesystem::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

// Adds one fixed destination and a listing of the test folder, with which the tests show that
// nothing but the expected names is left.
class ReplacementFileTest : public FileOpsTest
{
protected:
    boost::filesystem::path Dest() const { return m_dir.Path() / "dest"; }
    std::set<std::string> Names() const { return NamesIn(m_dir.Path()); }
};

/**
 * A vfat file system, which has no unnamed files nor hard links: a loop mount, else the image
 * through FUSE; none where neither can be made (not root, no tools, no FUSE device).
 */
class VfatFolder
{
public:
    // Makes an 8 MB image, formats it and mounts it, by loop device first and by FUSE second. A
    // step that fails leaves the object unusable rather than throwing, so the caller has to ask
    // Usable() before it uses Path().
    explicit VfatFolder(const boost::filesystem::path& dir) : m_image(dir / "vfat.img"), m_mount(dir / "vfat")
    {
        if (::geteuid() != 0) return;
        boost::filesystem::create_directories(m_mount);
        const std::string image = m_image.string(), mount = m_mount.string();
        if (!Run("truncate -s 8M '" + image + "' && mkfs.vfat '" + image + "'")) return;
        if (Run("mount -o loop '" + image + "' '" + mount + "'")) {
            // The command is set only after a successful mount, so a non-empty text also records
            // that there is something to undo.
            m_unmount = "umount '" + mount + "'";
        } else if (::access("/dev/fuse", R_OK | W_OK) == 0 && Run("fusefat -o rw+ '" + image + "' '" + mount + "'")) {
            m_unmount = "fusermount -u '" + mount + "'";
        }
        if (m_unmount.empty()) return;
        // Only the mounted file system shows what a folder without unnamed files does.
        const int fd = ::open(mount.c_str(), O_TMPFILE | O_WRONLY, S_IRUSR | S_IWUSR);
        // An open that succeeds means that unnamed files are supported, and the folder would not
        // test the fallback. Other errors prove nothing either, so EOPNOTSUPP alone counts.
        m_fUsable = fd < 0 && errno == EOPNOTSUPP;
        if (fd >= 0) ::close(fd);
    }
    // Unmounts before the enclosing temporary folder is removed: the object is a local of the test
    // body and is destroyed before the fixture that owns the folder.
    ~VfatFolder()
    {
        if (!m_unmount.empty()) (void)Run(m_unmount);
    }
    // A copy would unmount the same folder a second time.
    VfatFolder(const VfatFolder&) = delete;
    VfatFolder& operator=(const VfatFolder&) = delete;
    bool Usable() const { return m_fUsable; }
    const boost::filesystem::path& Path() const { return m_mount; }

private:
    // Success is exit status 0; the output is thrown away, as a failed attempt is an expected
    // outcome.
    static bool Run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }
    boost::filesystem::path m_image, m_mount;
    std::string m_unmount;
    bool m_fUsable = false;
};

TEST(TemporaryNameTest, OnlyTheNamesTheProgramMakes)
{
    // The number is written as 16 lower-case hex digits, zeros in front included, and the file
    // stays in the destination's folder, since a rename cannot cross file systems.
    const std::string made = ReplacementFile::TempName("/some/folder/wallet.dat", 0x0123456789abcdefULL).string();
    EXPECT_EQ(made, "/some/folder/vesk-tmp-0123456789abcdef-wallet.dat");
    struct Case {
        const char* name;
        const char* dest; // "": any destination
        bool fTemp;
    };
    // A name counts when the prefix, exactly 16 lower-case hex digits, a dash and a non-empty rest
    // are all there. With a destination given, the rest must equal it in full:
    // "wallet.dat.2027-01-02-17-46" does not belong to "wallet.dat".
    const Case cases[] = {
        {"vesk-tmp-0123456789abcdef-wallet.dat", "", true},
        {"vesk-tmp-0123456789abcdef-wallet.dat", "wallet.dat", true},
        {"vesk-tmp-0000000000000001-wallet.dat.2027-01-02-17-46", "", true},
        {"vesk-tmp-0123456789abcdef-wallet.dat", "peers.dat", false},
        {"vesk-tmp-0123456789abcdef-wallet.dat.2027-01-02-17-46", "wallet.dat", false},
        {"vesk-tmp-0123456789abcdef-", "", false},
        {"vesk-tmp-0123456789ABCDEF-wallet.dat", "", false},
        {"vesk-tmp-0123456789abcde-wallet.dat", "", false},
        {"vesk-tmp-0123456789abcdefwallet.dat", "", false},
        {"wallet.dat.new", "", false},
        {"wallet.dat.2027-01-02-17-46.tmp", "", false},
        {"peers.dat.1a2b", "", false},
    };
    for (const Case& c : cases) EXPECT_EQ(ReplacementFile::IsTempName(c.name, c.dest), c.fTemp) << c.name << " / " << c.dest;
}

TEST_F(ReplacementFileTest, TheSweepRemovesLeftoversOnly)
{
    const boost::filesystem::path left = ReplacementFile::TempName(Dest(), 7);
    const boost::filesystem::path written = ReplacementFile::TempName(Dest(), 8);
    WriteWholeFile(left, "what a crash left");
    WriteWholeFile(written, "being written");
    // A user's files, and names that are not files.
    for (const char* name : {"dest.new", "dest.tmp", "vesk-tmp-0123456789abcdeX-dest"}) WriteWholeFile(m_dir.Path() / name, "mine");
    // A folder and a symbolic link under perfectly valid temporary names: the sweep takes regular
    // files only, so both must stay.
    boost::filesystem::create_directories(ReplacementFile::TempName(Dest(), 9));
    boost::filesystem::create_symlink(m_dir.Path() / "dest.new", ReplacementFile::TempName(Dest(), 10));
    const int fd = ::open(written.string().c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // The lock plays the part of a writer at work. It belongs to this opening of the file, so it
    // also holds against another opening in the same process.
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    const std::set<std::string> kept = {"dest.new", "dest.tmp", "vesk-tmp-0123456789abcdeX-dest",
                                        written.filename().string(), ReplacementFile::TempName("dest", 9).string(),
                                        ReplacementFile::TempName("dest", 10).string()};

    // No temporary here belongs to "other", so a sweep limited to that destination finds nothing
    // to remove.
    EXPECT_EQ(RemoveLeftoverTemporaries(m_dir.Path(), "other"), std::vector<boost::filesystem::path>{});
    EXPECT_EQ(RemoveLeftoverTemporaries(m_dir.Path()), std::vector<boost::filesystem::path>{left});
    EXPECT_EQ(Names(), kept);
    // Once its writer is gone, it is a leftover too.
    ::close(fd);
    // Closing the descriptor released the lock, and the file that was passed over before is now
    // removed.
    EXPECT_EQ(RemoveLeftoverTemporaries(m_dir.Path(), "dest"), std::vector<boost::filesystem::path>{written});
    EXPECT_EQ(ReadWholeFile(m_dir.Path() / "dest.new"), "mine");
}

TEST_F(ReplacementFileTest, WithoutUnnamedFilesATemporaryNameServes)
{
    using Mode = ReplacementFile::Mode;
    VfatFolder vfat(m_dir.Path());
    if (!vfat.Usable()) GTEST_SKIP() << "no vfat file system can be mounted here";
    const boost::filesystem::path dest = vfat.Path() / "dest";
    std::string why;
    for (const Mode mode : {Mode::CREATE, Mode::REPLACE}) {
        // Without this, the create would be refused if a file were there; the replace pass thereby
        // also covers a destination that does not exist yet.
        boost::filesystem::remove(dest);
        // A user's own file of the old temporary's name, and what a crash left of an earlier write.
        WriteWholeFile(vfat.Path() / "dest.new", "mine");
        WriteWholeFile(ReplacementFile::TempName(dest, 3), "left by a crash");
        ReplacementFile file;
        ASSERT_TRUE(file.Open(dest, mode, why)) << why;
        ASSERT_TRUE(file.Write("new", 3));
        // Being written: under a temporary name no sweep removes.
        std::set<std::string> names = NamesIn(vfat.Path());
        // The two names are the user's dest.new and the new temporary; the leftover numbered 3 is
        // already gone.
        EXPECT_EQ(names.size(), 2u);
        EXPECT_EQ(names.count("dest.new"), 1u);
        const std::string temp = *std::find_if(names.begin(), names.end(), [](const std::string& n) { return n != "dest.new"; });
        EXPECT_TRUE(ReplacementFile::IsTempName(temp, "dest")) << temp;
        // The file has a name that the sweep looks for, so it must be recognised as still being
        // written.
        EXPECT_EQ(RemoveLeftoverTemporaries(vfat.Path()), std::vector<boost::filesystem::path>{});
        ASSERT_TRUE(file.Commit(why)) << why;
        EXPECT_EQ(ReadWholeFile(dest), "new");
        EXPECT_EQ(NamesIn(vfat.Path()), (std::set<std::string>{"dest", "dest.new"}));
        EXPECT_EQ(ReadWholeFile(vfat.Path() / "dest.new"), "mine");
    }
    // A create never takes the name of a file there, and one abandoned leaves nothing.
    ReplacementFile file;
    // The loop left a file at dest, so a create is refused on opening, and Exists() gives the
    // reason.
    EXPECT_FALSE(file.Open(dest, Mode::CREATE, why));
    EXPECT_TRUE(file.Exists());
    ASSERT_TRUE(file.Open(vfat.Path() / "other", Mode::CREATE, why)) << why;
    ASSERT_TRUE(file.Write("x", 1));
    // The name is taken between Open and Commit, so the check made on opening is not enough: the
    // commit itself must refuse to replace a file.
    WriteWholeFile(vfat.Path() / "other", "theirs");
    EXPECT_FALSE(file.Commit(why));
    EXPECT_TRUE(file.Exists());
    EXPECT_EQ(ReadWholeFile(vfat.Path() / "other"), "theirs");
    // The same object is opened again after a failed commit, which therefore must not leave it
    // stuck.
    ASSERT_TRUE(file.Open(vfat.Path() / "third", Mode::REPLACE, why)) << why;
    ASSERT_TRUE(file.Write("x", 1));
    file.Abandon();
    EXPECT_EQ(NamesIn(vfat.Path()), (std::set<std::string>{"dest", "dest.new", "other"}));
}

TEST_F(ReplacementFileTest, AFolderThatCannotBeSyncedFailsTheCommit)
{
    using Mode = ReplacementFile::Mode;
    struct Case {
        Mode mode;
        bool fByName; // written by name, then put in place
        const char* after; // what the destination holds after the failed commit; nullptr: nothing
    };
    // When the folder sync fails, a create can take the new name away again and leave nothing. A
    // replace has already lost the old contents, so the new file stays, and the caller is told so
    // through the in-place result.
    const Case cases[] = {
        {Mode::CREATE, false, nullptr},
        {Mode::REPLACE, false, "new"},
        {Mode::CREATE, true, nullptr},
        {Mode::REPLACE, true, "new"},
    };
    for (const Case& c : cases) {
        const std::string what = std::string(c.mode == Mode::CREATE ? "create" : "replace") + (c.fByName ? " by name" : "");
        boost::filesystem::remove(Dest());
        if (c.mode == Mode::REPLACE) WriteWholeFile(Dest(), "old");
        std::string why;
        bool fInPlace = false;
        bool fCommitted;
        if (c.fByName) {
            WriteWholeFile(m_dir.Path() / "written", "new");
            // The flag is raised just for the call under test and lowered right after it, since it
            // acts on the whole process.
            g_failFolderSyncs = true;
            fCommitted = ReplacementFile::PutInPlace(m_dir.Path() / "written", Dest(), c.mode, why, &fInPlace);
            g_failFolderSyncs = false;
            // Removed by hand where the failed call left it, so that the count of names below is
            // about the destination alone.
            boost::filesystem::remove(m_dir.Path() / "written");
        } else {
            ReplacementFile file;
            ASSERT_TRUE(file.Open(Dest(), c.mode, why)) << what << ": " << why;
            ASSERT_TRUE(file.Write("new", 3));
            g_failFolderSyncs = true;
            fCommitted = file.Commit(why);
            g_failFolderSyncs = false;
            // Read before the object goes out of scope; it tells a failed commit that changed the
            // destination from one that did not.
            fInPlace = file.InPlace();
        }
        EXPECT_FALSE(fCommitted) << what;
        EXPECT_NE(why.find("sync"), std::string::npos) << what << ": " << why;
        // The reason must carry the system's own error text as well as the step that failed.
        EXPECT_NE(why.find(std::strerror(EIO)), std::string::npos) << what << ": " << why;
        EXPECT_EQ(fInPlace, c.after != nullptr) << what;
        EXPECT_EQ(boost::filesystem::exists(Dest()), c.after != nullptr) << what;
        if (c.after != nullptr) {
            EXPECT_EQ(ReadWholeFile(Dest()), c.after) << what;
        }
        // One name at most may remain, the destination itself, so no temporary survives the
        // failure.
        EXPECT_EQ(Names().size(), c.after != nullptr ? 1u : 0u) << what;
    }
}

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
        // Taken before Open, so that a name added by opening or writing would show up in the
        // comparison below.
        const std::set<std::string> namesBefore = Names();
        ReplacementFile file;
        std::string why;
        ASSERT_EQ(file.Open(Dest(), c.mode, why), c.fOpens) << c.what << ": " << why;
        if (c.fOpens) {
            // Written in two pieces, to show that a second write continues after the first.
            ASSERT_TRUE(file.Write("ne", 2)) << c.what;
            ASSERT_TRUE(file.Write("w", 1)) << c.what;
            // Until the commit, no name in the folder shows any of it.
            EXPECT_EQ(Names(), namesBefore) << c.what;
            ASSERT_TRUE(file.Commit(why)) << c.what << ": " << why;
            struct stat st;
            ASSERT_EQ(::stat(Dest().string().c_str(), &st), 0);
            // The committed file is readable and writable by its owner alone, whichever mode was
            // used.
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
    // A crash between naming the file and its rename leaves it under a temporary name: the next
    // write to the destination removes it, in either mode, and never a file of another name.
    std::string why;
    for (const ReplacementFile::Mode mode : {ReplacementFile::Mode::REPLACE, ReplacementFile::Mode::CREATE}) {
        boost::filesystem::remove(Dest());
        WriteWholeFile(ReplacementFile::TempName(Dest(), 1), "a whole copy left by a crash");
        // It ends in the name of another destination, so a write to dest has to leave it alone.
        WriteWholeFile(ReplacementFile::TempName(m_dir.Path() / "other", 2), "another destination's");
        WriteWholeFile(m_dir.Path() / "dest.new", "a user's own");
        ReplacementFile file;
        ASSERT_TRUE(file.Open(Dest(), mode, why)) << why;
        ASSERT_TRUE(file.Write("ab", 2));
        ASSERT_TRUE(file.Commit(why)) << why;
        EXPECT_EQ(ReadWholeFile(Dest()), "ab");
        EXPECT_EQ(Names(), (std::set<std::string>{"dest", "dest.new", ReplacementFile::TempName("other", 2).string()}));
        // These two survive the commit by design and are cleared here, as the last check of the
        // test expects dest alone.
        boost::filesystem::remove(ReplacementFile::TempName(m_dir.Path() / "other", 2));
        boost::filesystem::remove(m_dir.Path() / "dest.new");
    }

    // A file made at the name after a create opened is not replaced: the commit fails and says so.
    boost::filesystem::remove(Dest());
    ReplacementFile file;
    ASSERT_TRUE(file.Open(Dest(), ReplacementFile::Mode::CREATE, why)) << why;
    ASSERT_TRUE(file.Write("new", 3));
    WriteWholeFile(Dest(), "theirs");
    EXPECT_FALSE(file.Commit(why));
    EXPECT_TRUE(file.Exists());
    EXPECT_EQ(ReadWholeFile(Dest()), "theirs");
    // The refused commit leaves no temporary behind either.
    EXPECT_EQ(Names(), std::set<std::string>{"dest"});
}

TEST_F(ReplacementFileTest, FailuresLeaveTheDestinationAsItWas)
{
    WriteWholeFile(Dest(), "old");
    std::string why;
    // A folder that cannot take a file.
    const boost::filesystem::path notAFolder = m_dir.Path() / "file";
    WriteWholeFile(notAFolder, "x");
    // One parent is a regular file and the other does not exist; the two need different messages.
    for (const boost::filesystem::path& dest : {notAFolder / "dest", m_dir.Path() / "missing" / "dest"}) {
        ReplacementFile file;
        EXPECT_FALSE(file.Open(dest, ReplacementFile::Mode::REPLACE, why)) << dest;
        EXPECT_NE(why.find(dest.parent_path() == notAFolder ? "is not a folder" : "does not exist"), std::string::npos) << why;
        // After a failed Open the object can still be called, but writing and committing report
        // failure.
        EXPECT_FALSE(file.Write("x", 1));
        EXPECT_FALSE(file.Commit(why));
    }
    // Cleared so that the final listing holds dest alone.
    boost::filesystem::remove(notAFolder);

    // A write that fails (the file size limit) fails the commit, and nothing of it is left.
    {
        ReplacementFile file;
        ASSERT_TRUE(file.Open(Dest(), ReplacementFile::Mode::REPLACE, why)) << why;
        // Starts as true, so that false can only come from the write itself.
        bool fWritten = true;
        // The 19 bytes do not fit under a limit of 2, so the write fails partway or at once.
        ASSERT_TRUE(WithFileSizeLimit(2, [&] { fWritten = file.Write("longer than allowed", 19); }));
        EXPECT_FALSE(fWritten);
        // The failure sticks: a later write of one byte is refused too, as accepting it could let
        // a commit publish a file with a piece missing.
        EXPECT_FALSE(file.Write("x", 1));
        EXPECT_FALSE(file.Commit(why));
        EXPECT_NE(why.find("cannot write"), std::string::npos) << why;
    }
    // A file given by name that is not there.
    EXPECT_FALSE(ReplacementFile::PutInPlace(m_dir.Path() / "absent", Dest(), ReplacementFile::Mode::REPLACE, why));
    // After all these failures the destination still has its first contents.
    EXPECT_EQ(ReadWholeFile(Dest()), "old");
    EXPECT_EQ(Names(), std::set<std::string>{"dest"});
}

TEST_F(ReplacementFileTest, FileWrittenByNameIsPutInPlace)
{
    const boost::filesystem::path temp = m_dir.Path() / "written";
    std::string why;
    WriteWholeFile(temp, "one");
    // On success the written file gives up its own name, so the same path is free for the next
    // round.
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
    // The second success has used up the written file as well, and dest is the one name left.
    EXPECT_EQ(Names(), std::set<std::string>{"dest"});
}

TEST(TempDirectoryTest, IsAnExistingDirectory)
{
    EXPECT_TRUE(boost::filesystem::is_directory(GetTempDirectory()));
}

} // namespace
