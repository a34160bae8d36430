#include <net/addrdb.h>

#include <consensus/chainparams.h>
#include <net/addrman.h>
#include <primitives/hash.h>
#include <primitives/streams.h>
#include <util/clientversion.h>
#include <util/datadir.h>
#include <util/files.h>
#include <util/logging.h>
#include <util/tinyformat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>

namespace {
constexpr size_t CHECKSUM_SIZE = 32;

template <typename Data>
bool WriteFramed(const Data& data, const boost::filesystem::path& path)
{
    CDataStream stream(SER_DISK, NODE_CLIENT_VERSION);
    stream.write(reinterpret_cast<const char*>(Params().MessageStart()), 4);
    stream << data;
    const uint256 checksum = DoubleSha256(stream.begin(), stream.end());
    stream << checksum;

    // Whole or not at all under its name; a stop leaves no other file the next start keeps.
    std::string strError;
    if (!ReplaceFileDurably(path, std::vector<char>(stream.begin(), stream.end()), strError)) {
        return LogError("%s: Serialize or I/O error - %s", "Write", strError);
    }
    return true;
}

// Reads the file and tests its checksum; the stream then holds message start and object.
bool ReadFramed(const boost::filesystem::path& path, CDataStream& stream)
{
    FILE* file = std::fopen(path.string().c_str(), "rb");
    if (file == nullptr) {
        // No file yet is the first start, not a fault.
        if (errno == ENOENT) {
            LogPrintCategory(nullptr, "%s: no file %s yet\n", "Read", path.string());
            return false;
        }
        return LogError("%s: Failed to open file %s", "Read", path.string());
    }
    long size = -1;
    if (std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
    std::rewind(file);
    const size_t dataSize = size > static_cast<long>(CHECKSUM_SIZE) ? static_cast<size_t>(size) - CHECKSUM_SIZE : 0;
    std::vector<unsigned char> data(dataSize);
    unsigned char checksum[CHECKSUM_SIZE];
    const bool ok = std::fread(data.data(), 1, dataSize, file) == dataSize &&
                    std::fread(checksum, 1, CHECKSUM_SIZE, file) == CHECKSUM_SIZE;
    std::fclose(file);
    if (!ok) return LogError("%s: Deserialize or I/O error - %s", "Read", "file too short for its checksum");
    const uint256 hash = DoubleSha256(data.begin(), data.end());
    if (std::memcmp(hash.begin(), checksum, CHECKSUM_SIZE) != 0) {
        return LogError("%s: Checksum mismatch, data corrupted", "Read");
    }
    stream = CDataStream(data, SER_DISK, NODE_CLIENT_VERSION);
    return true;
}

bool CheckMagic(CDataStream& stream)
{
    unsigned char magic[4];
    try {
        stream.read(reinterpret_cast<char*>(magic), sizeof(magic));
    } catch (const std::exception& e) {
        return LogError("%s: Deserialize or I/O error - %s", "Read", e.what());
    }
    if (std::memcmp(magic, Params().MessageStart(), sizeof(magic)) != 0) {
        return LogError("%s: Invalid network magic number", "Read");
    }
    return true;
}
} // namespace

std::string CBanRecord::BanReasonToString() const
{
    switch (nBanReason) {
    case BAN_REASON_MISBEHAVING: return "node misbehaving";
    case BAN_REASON_MANUAL: return "manually added";
    default: return "unknown";
    }
}

CPeersFile::CPeersFile() : m_path(GetDataDirectory(true) / "peers.dat") {}

bool CPeersFile::Write(const CAddrMan& addrman) const
{
    return WriteFramed(addrman, m_path);
}

bool CPeersFile::Read(CAddrMan& addrman) const
{
    CDataStream stream(SER_DISK, NODE_CLIENT_VERSION);
    if (!ReadFramed(m_path, stream)) return false;
    return ReadStream(addrman, stream);
}

bool CPeersFile::ReadStream(CAddrMan& addrman, CDataStream& stream)
{
    if (!CheckMagic(stream)) return false;
    try {
        stream >> addrman;
    } catch (const std::exception& e) {
        addrman.Clear();
        return LogError("%s: Deserialize or I/O error - %s", "Read", e.what());
    }
    return true;
}

CBanListFile::CBanListFile() : m_path(GetDataDirectory(true) / "banlist.dat") {}

bool CBanListFile::Write(const BanMap& bans) const
{
    return WriteFramed(bans, m_path);
}

bool CBanListFile::Read(BanMap& bans) const
{
    CDataStream stream(SER_DISK, NODE_CLIENT_VERSION);
    if (!ReadFramed(m_path, stream)) return false;
    if (!CheckMagic(stream)) return false;
    try {
        stream >> bans;
    } catch (const std::exception& e) {
        return LogError("%s: Deserialize or I/O error - %s", "Read", e.what());
    }
    return true;
}
