#ifndef VESK_NET_ADDRDB_H
#define VESK_NET_ADDRDB_H

// "peers.dat" and "banlist.dat" in the network's data directory: message start, object,
// double SHA-256 of both. Written to a temporary file that is then moved over the old one,
// so a crash never leaves half a file under the final name.

#include <net/netaddress.h>
#include <primitives/serialize.h>

#include <cstdint>
#include <map>
#include <string>

#include <boost/filesystem/path.hpp>

class CAddrMan;
class CDataStream;

enum BanReason : uint8_t {
    BAN_REASON_UNKNOWN = 0,
    BAN_REASON_MISBEHAVING = 1,
    BAN_REASON_MANUAL = 2,
};

class CBanRecord
{
public:
    static constexpr int32_t CURRENT_VERSION = 1;

    CBanRecord() = default;
    CBanRecord(int64_t createdTime, int64_t bannedUntil, uint8_t reason)
        : nCreatedTime(createdTime), nBannedUntil(bannedUntil), nBanReason(reason)
    {
    }

    /** "unknown", "node misbehaving" or "manually added". */
    std::string BanReasonToString() const;

    SERIALIZE_METHODS(CBanRecord, obj) { READWRITE(obj.nRecordVersion, obj.nCreatedTime, obj.nBannedUntil, obj.nBanReason); }

    int32_t nRecordVersion = CURRENT_VERSION;
    int64_t nCreatedTime = 0;
    int64_t nBannedUntil = 0;
    uint8_t nBanReason = BAN_REASON_UNKNOWN;
};

typedef std::map<CNetworkSubnet, CBanRecord> BanMap;

class CPeersFile
{
public:
    CPeersFile();
    bool Write(const CAddrMan& addrman) const;
    bool Read(CAddrMan& addrman) const;
    /** What Read does once the checksum holds: magic, then the book. */
    static bool ReadStream(CAddrMan& addrman, CDataStream& stream);
    const boost::filesystem::path& Path() const { return m_path; }

private:
    boost::filesystem::path m_path;
};
// The name other modules know it by.
typedef CPeersFile CAddressBookFile;

class CBanListFile
{
public:
    CBanListFile();
    bool Write(const BanMap& bans) const;
    bool Read(BanMap& bans) const;
    const boost::filesystem::path& Path() const { return m_path; }

private:
    boost::filesystem::path m_path;
};

#endif // VESK_NET_ADDRDB_H
