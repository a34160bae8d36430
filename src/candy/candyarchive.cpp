/*
 * Writes the archive built into the program to temp.zip in a given directory and unpacks it there
 * with minizip. Members are handled one at a time through a single unzFile, whose current position
 * decides which member is extracted, so the loop over the archive must advance it between members.
 * The first failure ends the whole run with false, and files already extracted stay on disk.
 */
#include <candy/candyarchive.h>

#include <util/files.h>
#include <util/logging.h>

#include <cstdio>
#include <vector>

#include <boost/filesystem/operations.hpp>
#include <minizip/unzip.h>

namespace fs = boost::filesystem;

namespace {

constexpr size_t NAME_BUFFER = 256;
constexpr size_t COPY_BUFFER = 8192;

/** A member name as a path below the directory, or false when it would leave it. */
bool SafeMemberPath(const std::string& name, fs::path& out)
{
    // The search for ".." is a plain substring test, so "a..b" is refused as well as "../a"; the
    // colon rules out drive prefixes such as "C:". A name like "dir/file.dat" passes, and out is
    // set only then.
    if (name.empty() || name[0] == '/' || name[0] == '\\' || name.find("..") != std::string::npos ||
        name.find(':') != std::string::npos) {
        return false;
    }
    out = fs::path(name);
    return true;
}

// Extracts the member the archive is positioned on and returns UNZ_OK or the first error met. It
// does not move to the next member; that is left to the caller.
int do_extract_currentfile(unzFile uf, const fs::path& directory)
{
    char name[NAME_BUFFER];
    unz_file_info info;
    int err = unzGetCurrentFileInfo(uf, &info, name, sizeof(name), nullptr, 0, nullptr, 0);
    if (err != UNZ_OK) {
        LogError("%s: error %d with zipfile in unzGetCurrentFileInfo", "do_extract_currentfile", err);
        return err;
    }
    const std::string member(name);
    fs::path relative;
    if (!SafeMemberPath(member, relative)) {
        LogError("%s: refused member name %s", "do_extract_currentfile", member);
        return UNZ_BADZIPFILE;
    }
    const fs::path target = directory / relative;
    boost::system::error_code ec;
    // A trailing slash marks a directory entry, which has no data to read. back() is valid because
    // an empty name was refused above.
    if (member.back() == '/' || member.back() == '\\') {
        fs::create_directories(target, ec);
        return UNZ_OK;
    }
    err = unzOpenCurrentFilePassword(uf, nullptr);
    if (err != UNZ_OK) {
        LogError("%s: error %d with zipfile in unzOpenCurrentFilePassword", "do_extract_currentfile", err);
        return err;
    }
    // An archive need not list a directory before its files, so the parent is made here. With ec
    // the call does not throw; a failure shows when fopen cannot create the file.
    fs::create_directories(target.parent_path(), ec);
    FILE* out = fopen(target.string().c_str(), "wb");
    if (!out) {
        LogError("%s: error opening %s", "do_extract_currentfile", target.string());
        unzCloseCurrentFile(uf);
        return UNZ_ERRNO;
    }
    std::vector<char> buf(COPY_BUFFER);
    while (true) {
        // Returns the bytes read, 0 at the end of the member, or a negative error code. A
        // 20000-byte member arrives as 8192, 8192 and 3616 bytes.
        const int n = unzReadCurrentFile(uf, buf.data(), static_cast<unsigned int>(buf.size()));
        if (n < 0) {
            LogError("%s: error %d with zipfile in unzReadCurrentFile", "do_extract_currentfile", n);
            err = n;
            break;
        }
        if (n == 0) break;
        if (fwrite(buf.data(), 1, static_cast<size_t>(n), out) != static_cast<size_t>(n)) {
            LogError("%s:error in writing extracted file", "do_extract_currentfile");
            err = UNZ_ERRNO;
            break;
        }
    }
    // Also runs after a failed read or write, but replaces err only if it is still UNZ_OK, so the
    // earliest error is the one returned.
    if (!FlushFileToDisk(out) && err == UNZ_OK) err = UNZ_ERRNO;
    fclose(out);
    // minizip compares the checksum when a fully read member is closed, so damaged data may be
    // reported only here, after the file has been written.
    const int closeErr = unzCloseCurrentFile(uf);
    if (err == UNZ_OK && closeErr != UNZ_OK) {
        LogError("%s: error %d with zipfile in unzCloseCurrentFile", "do_extract_currentfile", closeErr);
        err = closeErr;
    }
    return err;
}

} // namespace

bool do_extract(const std::string& archive, const std::string& directory)
{
    unzFile uf = unzOpen(archive.c_str());
    if (!uf) return LogError("Cannot open %s", archive);
    // The target directory must already exist; only directories below it are created.
    if (!fs::is_directory(directory)) {
        unzClose(uf);
        return LogError("Error changing into %s", directory);
    }
    unz_global_info global;
    int err = unzGetGlobalInfo(uf, &global);
    if (err != UNZ_OK) {
        unzClose(uf);
        return LogError("%s:error %d with zipfile in unzGetGlobalInfo ", "do_extract", err);
    }
    // unzOpen leaves the archive at its first member, so no explicit move is needed before the
    // loop. An archive without members skips it and counts as success.
    for (uLong i = 0; i < global.number_entry; i++) {
        if (do_extract_currentfile(uf, directory) != UNZ_OK) {
            unzClose(uf);
            return false;
        }
        // Three members need two moves. A move past the last one would return an end-of-list code,
        // which the check below would take for a failure.
        if (i + 1 < global.number_entry) {
            err = unzGoToNextFile(uf);
            if (err != UNZ_OK) {
                unzClose(uf);
                return LogError("%s: error %d with zipfile in unzGoToNextFile", "do_extract", err);
            }
        }
    }
    unzClose(uf);
    return true;
}

bool unzip_candy(const std::string& directory)
{
    const std::string path = (fs::path(directory) / "temp.zip").string();
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return LogError("%s: create candy-zip failed", "unzip_candy");
    if (fwrite(g_candyArchive, 1, g_candyArchiveSize, f) != g_candyArchiveSize) {
        fclose(f);
        return LogError("%s: write candy-zip failed", "unzip_candy");
    }
    // Buffered bytes may reach the file only at fclose, so its result decides whether the archive
    // is complete. It must be closed before do_extract opens it again by path.
    if (fclose(f) != 0) return LogError("%s: write candy-zip failed", "unzip_candy");
    return do_extract(path, directory);
}
