#ifndef VESK_STORAGE_FLATFILECACHE_H
#define VESK_STORAGE_FLATFILECACHE_H

// The frame of the managers' cache files: magic text, the chain's message start, the object,
// and a double SHA-256 over everything before it. The frame tells a missing file, a damaged
// one, one of another kind or chain, and a well-framed one whose object no longer parses apart,
// so start-up knows whether to keep a copy aside before it starts empty, and shutdown whether
// it may overwrite.

#include <consensus/chainparams.h>
#include <primitives/hash.h>
#include <primitives/serialize.h>
#include <primitives/streams.h>
#include <primitives/uint256.h>
#include <util/clientversion.h>
#include <util/datadir.h>
#include <util/files.h>
#include <util/logging.h>
#include <util/time.h>
#include <util/translation.h>
#include <util/ui_interface.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include <boost/filesystem/operations.hpp>
#include <boost/filesystem/path.hpp>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

enum class FlatFileReadResult {
    Ok = 0,
    FileError = 1,
    HashReadError = 2,
    IncorrectHash = 3,
    IncorrectMagicMessage = 4,
    IncorrectMagicNumber = 5,
    IncorrectFormat = 6,
};

/** Writes all bytes to an open descriptor, retrying short writes; false with errno set. */
bool WriteAllToDescriptor(int fd, const char* data, size_t size);
/** The temporary ReplaceFileDurably writes the bytes of strPath to: a stop before its rename leaves it. */
std::string DurableReplacementName(const std::string& strPath);
/**
 * Puts bytes at path so that a crash leaves either the old file or the new one: a temporary
 * beside it (created exclusively, owner-only), written, synced, then renamed over the path and
 * the folder synced. False, with the reason, when any step fails; the old file then stays.
 */
bool ReplaceFileDurably(const boost::filesystem::path& path, const std::vector<char>& bytes, std::string& strError);

/**
 * T serializes in both directions over a data stream and offers ToString() (its summary) and
 * Clear() (emptied when a well-framed file does not parse). The clean-up runs after a real load.
 */
template <typename T>
class CFlatFileCache
{
public:
    using CleanUp = std::function<void(T&)>;

    CFlatFileCache(const std::string& strFilenameIn, const std::string& strMagicMessageIn, CleanUp cleanUpIn = {})
        : pathDB(GetDataDirectory() / strFilenameIn), strFilename(strFilenameIn), strMagicMessage(strMagicMessageIn),
          cleanUp(std::move(cleanUpIn))
    {
    }

    const boost::filesystem::path& GetPath() const { return pathDB; }

    FlatFileReadResult Read(T& objToLoad, bool fDryRun = false) const
    {
        const int64_t nStart = GetClockMilliseconds();
        FILE* file = std::fopen(pathDB.string().c_str(), "rb");
        if (!file) {
            // No file yet is the first start, not a fault.
            if (errno == ENOENT) {
                WriteDebugLog(FormatToString("%s: no file %s yet\n", "Read", pathDB.string()));
            } else {
                LogError("%s: Failed to open file %s", "Read", pathDB.string());
            }
            return FlatFileReadResult::FileError;
        }
        std::vector<unsigned char> vchData;
        uint256 hashIn;
        {
            long nSize = -1;
            if (std::fseek(file, 0, SEEK_END) == 0) nSize = std::ftell(file);
            std::rewind(file);
            std::string strReadError;
            if (nSize < 0) {
                strReadError = "cannot take the file size";
            } else {
                const size_t nDataSize = nSize > 32 ? static_cast<size_t>(nSize - 32) : 0;
                vchData.resize(nDataSize);
                if (nDataSize && std::fread(vchData.data(), 1, nDataSize, file) != nDataSize) {
                    strReadError = "end of file";
                } else if (std::fread(hashIn.begin(), 1, 32, file) != 32) {
                    strReadError = "end of file";
                }
            }
            std::fclose(file);
            if (!strReadError.empty()) {
                LogError("%s: Deserialize or I/O error - %s", "Read", strReadError);
                return FlatFileReadResult::HashReadError;
            }
        }

        if (DoubleSha256(vchData.begin(), vchData.end()) != hashIn) {
            LogError("%s: Checksum mismatch, data corrupted", "Read");
            return FlatFileReadResult::IncorrectHash;
        }

        CDataStream stream(vchData, SER_DISK, NODE_CLIENT_VERSION);
        try {
            std::string strMagicMessageTmp;
            stream >> strMagicMessageTmp;
            if (strMagicMessageTmp != strMagicMessage) {
                LogError("%s: Invalid magic message", "Read");
                return FlatFileReadResult::IncorrectMagicMessage;
            }
            unsigned char pchMsgTmp[4];
            stream.read(reinterpret_cast<char*>(pchMsgTmp), sizeof(pchMsgTmp));
            if (std::memcmp(pchMsgTmp, Params().MessageStart(), sizeof(pchMsgTmp)) != 0) {
                LogError("%s: Invalid network magic number", "Read");
                return FlatFileReadResult::IncorrectMagicNumber;
            }
            stream >> objToLoad;
        } catch (const std::exception& e) {
            objToLoad.Clear();
            LogError("%s: Deserialize or I/O error - %s", "Read", e.what());
            return FlatFileReadResult::IncorrectFormat;
        }

        WriteDebugLog(FormatToString("Loaded info from %s  %dms\n", strFilename, GetClockMilliseconds() - nStart));
        WriteDebugLog(FormatToString("     %s\n", objToLoad.ToString()));
        if (!fDryRun) {
            WriteDebugLog(FormatToString("%s: Cleaning....\n", "Read"));
            if (cleanUp) cleanUp(objToLoad);
            WriteDebugLog(FormatToString("     %s\n", objToLoad.ToString()));
        }
        return FlatFileReadResult::Ok;
    }

    bool Write(const T& objToSave) const
    {
        const int64_t nStart = GetClockMilliseconds();
        CDataStream stream(SER_DISK, NODE_CLIENT_VERSION);
        stream << strMagicMessage;
        stream.write(reinterpret_cast<const char*>(Params().MessageStart()), 4);
        stream << objToSave;
        const uint256 hash = DoubleSha256(stream.begin(), stream.end());
        stream << hash;

        std::string strError;
        if (!ReplaceFileDurably(pathDB, std::vector<char>(stream.begin(), stream.end()), strError)) {
            LogError("%s: Serialize or I/O error - %s", "Write", strError);
            return false;
        }
        WriteDebugLog(FormatToString("Written info to %s  %dms\n", strFilename, GetClockMilliseconds() - nStart));
        WriteDebugLog(FormatToString("     %s\n", objToSave.ToString()));
        return true;
    }

    /**
     * The start-up read. The managers rebuild what these files hold from their peers, so no
     * damage stops the start: a file that is cut short, fails its checksum or is of another
     * kind or chain is moved aside, kept for a look, as "<name>.<unix time>.bad" (with ".<n>"
     * before ".bad" when that name is taken), a warning names both paths, and the manager starts
     * empty. False only when the file cannot be moved.
     */
    bool Load(T& objToLoad) const
    {
        WriteDebugLog(FormatToString("Reading info from %s...\n", strFilename));
        return SetAsideIfDamaged(Read(objToLoad), objToLoad);
    }

    /**
     * The start-up look at a file whose content is not taken this time: damage is moved aside
     * as by Load, or the shutdown would refuse to write over it at every stop. False only when
     * the file cannot be moved.
     */
    bool Check() const
    {
        WriteDebugLog(FormatToString("Verifying %s format...\n", strFilename));
        T tmpObj;
        return SetAsideIfDamaged(Read(tmpObj, true), tmpObj);
    }

    /** The shutdown write; never over a file of another kind, another chain or a bad checksum. */
    bool Dump(const T& objToSave) const
    {
        const int64_t nStart = GetClockMilliseconds();
        WriteDebugLog(FormatToString("Verifying %s format...\n", strFilename));
        T tmpObj;
        const FlatFileReadResult result = Read(tmpObj, true);
        if (result == FlatFileReadResult::FileError) {
            WriteDebugLog(FormatToString("Missing file %s, will try to recreate\n", strFilename));
        } else if (result != FlatFileReadResult::Ok) {
            WriteDebugLog(FormatToString("Error reading %s: ", strFilename));
            if (result != FlatFileReadResult::IncorrectFormat) {
                WriteDebugLog(FormatToString("%s: File format is unknown or invalid, please fix it manually\n", "Dump"));
                return false;
            }
            WriteDebugLog(FormatToString("%s: Magic is ok but data has invalid format, will try to recreate\n", "Dump"));
        }
        WriteDebugLog(FormatToString("Writing info to %s...\n", strFilename));
        if (!Write(objToSave)) {
            return LogError("%s: Writing %s failed, the old file is kept  %dms", "Dump", strFilename,
                            GetClockMilliseconds() - nStart);
        }
        WriteDebugLog(FormatToString("%s dump finished  %dms\n", strFilename, GetClockMilliseconds() - nStart));
        return true;
    }

private:
    bool SetAsideIfDamaged(FlatFileReadResult result, T& objRead) const
    {
        if (result == FlatFileReadResult::FileError) {
            WriteDebugLog(FormatToString("Missing file %s, will try to recreate\n", strFilename));
            return true;
        }
        if (result != FlatFileReadResult::Ok) {
            WriteDebugLog(FormatToString("Error reading %s: ", strFilename));
            if (result == FlatFileReadResult::IncorrectFormat) {
                WriteDebugLog(FormatToString("%s: Magic is ok but data has invalid format, will try to recreate\n", "Load"));
                return true;
            }
            WriteDebugLog(FormatToString("%s: File format is unknown or invalid, moving it aside\n", "Load"));
            objRead.Clear();
            return MoveAside();
        }
        return true;
    }

    bool MoveAside() const
    {
        // A second damaged file within the same second must not replace the copy kept of the first.
        const std::string stem = pathDB.string() + FormatToString(".%d", GetTime());
        boost::filesystem::path aside = stem + ".bad";
        boost::system::error_code ec;
        for (int n = 1; boost::filesystem::exists(boost::filesystem::symlink_status(aside, ec)); n++) {
            aside = stem + FormatToString(".%d.bad", n);
        }
        if (!RenameReplacing(pathDB, aside)) {
            return LogError("%s: cannot move %s to %s: %s", "Load", pathDB.string(), aside.string(), std::strerror(errno));
        }
        g_clientNotifier.ShowMessageBox(
            FormatToString(WindowText("The cache file %s was damaged and has been moved to %s; the node starts with an "
                                         "empty cache and fills it again from its peers."),
                           pathDB.string(), aside.string()),
            "", ClientNotifier::MSG_WARNING);
        return true;
    }

    const boost::filesystem::path pathDB;
    const std::string strFilename;
    const std::string strMagicMessage;
    const CleanUp cleanUp;
};

#endif // VESK_STORAGE_FLATFILECACHE_H
