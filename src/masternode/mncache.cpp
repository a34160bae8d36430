#include <masternode/mncache.h>

#include <consensus/chainparams.h>
#include <masternode/mnman.h>
#include <primitives/hash.h>
#include <primitives/streams.h>
#include <util/clientversion.h>
#include <util/datadir.h>
#include <util/logging.h>
#include <util/time.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <vector>

namespace {
struct FileCloser {
    void operator()(FILE* f) const
    {
        if (f) std::fclose(f);
    }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;
} // namespace

CMasternodeCacheFile::CMasternodeCacheFile(const std::string& strFilenameIn, const std::string& strMagicMessageIn)
    : CMasternodeCacheFile(GetDataDirectory() / strFilenameIn, strFilenameIn, strMagicMessageIn)
{
}

CMasternodeCacheFile::CMasternodeCacheFile(const boost::filesystem::path& pathIn, const std::string& strFilenameIn,
                                           const std::string& strMagicMessageIn)
    : pathCache(pathIn), strFilename(strFilenameIn), strMagicMessage(strMagicMessageIn)
{
}

CMasternodeCacheFile::ReadResult CMasternodeCacheFile::Read(CMasternodeMan& man, bool fDryRun) const
{
    const int64_t nStart = GetClockMilliseconds();
    FilePtr file(std::fopen(pathCache.string().c_str(), "rb"));
    if (!file) {
        LogError("%s: Failed to open file %s", "Read", pathCache.string());
        return FileError;
    }

    long nFileSize = -1;
    if (std::fseek(file.get(), 0, SEEK_END) == 0) nFileSize = std::ftell(file.get());
    std::rewind(file.get());
    const size_t nDataSize = nFileSize > 32 ? static_cast<size_t>(nFileSize - 32) : 0;
    std::vector<unsigned char> vchData(nDataSize);
    uint256 hashIn;
    if (nFileSize < 0 || std::fread(vchData.data(), 1, nDataSize, file.get()) != nDataSize ||
        std::fread(hashIn.begin(), 1, 32, file.get()) != 32) {
        LogError("%s: Deserialize or I/O error - %s", "Read", "CAutoFile::read: end of file");
        return HashReadError;
    }
    file.reset();

    if (DoubleSha256(vchData.begin(), vchData.end()) != hashIn) {
        LogError("%s: Checksum mismatch, data corrupted", "Read");
        return IncorrectHash;
    }

    CDataStream ss(vchData, SER_DISK, NODE_CLIENT_VERSION);
    try {
        std::string strMagicIn;
        ss >> strMagicIn;
        if (strMagicIn != strMagicMessage) {
            LogError("%s: Invalid magic message", "Read");
            return IncorrectMagicMessage;
        }
        unsigned char pchMsgTmp[4];
        ss.read(reinterpret_cast<char*>(pchMsgTmp), sizeof(pchMsgTmp));
        if (std::memcmp(pchMsgTmp, Params().MessageStart(), sizeof(pchMsgTmp)) != 0) {
            LogError("%s: Invalid network magic number", "Read");
            return IncorrectMagicNumber;
        }
        ss >> man;
    } catch (const std::exception& e) {
        man.Clear();
        LogError("%s: Deserialize or I/O error - %s", "Read", e.what());
        return IncorrectFormat;
    }

    std::string strSummary;
    {
        LockGuard<RecursiveMutex> lock(man.cs);
        strSummary = man.SummaryString();
    }
    LogPrintCategory(nullptr, "Loaded info from %s  %dms\n", strFilename, GetClockMilliseconds() - nStart);
    LogPrintCategory(nullptr, "     %s\n", strSummary);
    if (!fDryRun) {
        // The list has no clean-up of its own after a load: every loaded entry stays.
        LogPrintCategory(nullptr, "%s: Cleaning....\n", "Read");
        LogPrintCategory(nullptr, "     %s\n", strSummary);
    }
    return Ok;
}

bool CMasternodeCacheFile::Write(const CMasternodeMan& man) const
{
    const int64_t nStart = GetClockMilliseconds();
    CDataStream ss(SER_DISK, NODE_CLIENT_VERSION);
    ss << strMagicMessage;
    ss.write(reinterpret_cast<const char*>(Params().MessageStart()), 4);
    ss << man;
    const uint256 hash = DoubleSha256(ss.begin(), ss.end());
    ss << hash;

    FilePtr file(std::fopen(pathCache.string().c_str(), "wb"));
    if (!file) {
        LogError("%s: Failed to open file %s", "Write", pathCache.string());
        return false;
    }
    if (std::fwrite(ss.data(), 1, ss.size(), file.get()) != ss.size() || std::fflush(file.get()) != 0) {
        LogError("%s: Serialize or I/O error - %s", "Write", "CAutoFile::write: write failed");
        return false;
    }
    file.reset();

    std::string strSummary;
    {
        LockGuard<RecursiveMutex> lock(man.cs);
        strSummary = man.SummaryString();
    }
    LogPrintCategory(nullptr, "Written info to %s  %dms\n", strFilename, GetClockMilliseconds() - nStart);
    LogPrintCategory(nullptr, "     %s\n", strSummary);
    return true;
}

bool CMasternodeCacheFile::Load(CMasternodeMan& man) const
{
    LogPrintCategory(nullptr, "Reading info from %s...\n", strFilename);
    const ReadResult result = Read(man);
    if (result == FileError) {
        LogPrintCategory(nullptr, "Missing file %s, will try to recreate\n", strFilename);
        return true;
    }
    if (result != Ok) {
        LogPrintCategory(nullptr, "Error reading %s: ", strFilename);
        if (result == IncorrectFormat) {
            LogPrintCategory(nullptr, "%s: Magic is ok but data has invalid format, will try to recreate\n", "Load");
            return true;
        }
        LogPrintCategory(nullptr, "%s: File format is unknown or invalid, please fix it manually\n", "Load");
        return false;
    }
    return true;
}

bool CMasternodeCacheFile::Dump(const CMasternodeMan& man) const
{
    const int64_t nStart = GetClockMilliseconds();
    LogPrintCategory(nullptr, "Verifying %s format...\n", strFilename);
    CMasternodeMan manCheck;
    const ReadResult result = Read(manCheck, true);
    if (result == FileError) {
        LogPrintCategory(nullptr, "Missing file %s, will try to recreate\n", strFilename);
    } else if (result != Ok) {
        LogPrintCategory(nullptr, "Error reading %s: ", strFilename);
        if (result == IncorrectFormat) {
            LogPrintCategory(nullptr, "%s: Magic is ok but data has invalid format, will try to recreate\n", "Dump");
        } else {
            LogPrintCategory(nullptr, "%s: File format is unknown or invalid, please fix it manually\n", "Dump");
            return false;
        }
    }
    LogPrintCategory(nullptr, "Writing info to %s...\n", strFilename);
    (void)Write(man);
    LogPrintCategory(nullptr, "%s dump finished  %dms\n", strFilename, GetClockMilliseconds() - nStart);
    return true;
}
