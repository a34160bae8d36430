/*
 * Classifies network addresses held as 16 bytes, converts them to and from socket structures and
 * text, and matches them against subnets. IPv4 and onion addresses are embedded in the IPv6 space
 * behind fixed prefixes, so the family of an address is read from its leading bytes rather than
 * from a separate tag. The small range tests feed IsUsable, which feeds IsPublicRoutable, and the
 * network class, the group and the reachability score are built on that result. Endpoints add a
 * port to an address, while subnets pair a masked network address with a 16-byte netmask.
 */
#include <net/netaddress.h>

#include <primitives/hash.h>
#include <util/strencodings.h>
#include <util/tinyformat.h>

#include <cassert>

#include <netdb.h>

namespace {
// Prefix of IPv4-mapped IPv6 addresses, ::ffff:0:0/96. The four IPv4 bytes follow in network order
// at offsets 12 to 15, which is why the IPv4 tests index from 12.
const unsigned char IPV4_PREFIX[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};

// Not a network class of its own; only the reachability table tells these apart.
constexpr int NET_UNKNOWN = NET_MAX;
constexpr int NET_TEREDO = NET_MAX + 1;

// Teredo has to be tested before GetNetworkClass, which would report such an address as plain
// NET_IPV6. A null address gives NET_UNKNOWN, which ends up in the default branch of
// ReachabilityFrom.
int ExtendedClass(const CNetworkAddress* addr)
{
    if (addr == nullptr) return NET_UNKNOWN;
    if (addr->IsTeredo()) return NET_TEREDO;
    return addr->GetNetworkClass();
}
} // namespace

CNetworkAddress::CNetworkAddress(const in_addr& ipv4)
{
    std::memcpy(m_ip, IPV4_PREFIX, 12);
    std::memcpy(m_ip + 12, &ipv4, 4);
}

CNetworkAddress::CNetworkAddress(const in6_addr& ipv6)
{
    std::memcpy(m_ip, &ipv6, 16);
}

// Nothing is written to m_ip until the suffix and the decoded length have both been checked, so a
// false return leaves the old address intact.
bool CNetworkAddress::SetOnionName(const std::string& name)
{
    static const std::string suffix = ".onion";
    if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) return false;
    const std::string id = name.substr(0, name.size() - suffix.size());
    const std::vector<unsigned char> bytes = DecodeBase32Chars(id.c_str());
    // The id must fill the rest of the 16 bytes behind the prefix. Ten bytes are 80 bits, which is
    // 16 base32 characters at 5 bits each.
    if (bytes.size() != 10) return false;
    std::memcpy(m_ip, ONION_PREFIX, sizeof(ONION_PREFIX));
    std::memcpy(m_ip + sizeof(ONION_PREFIX), bytes.data(), 10);
    return true;
}

bool CNetworkAddress::IsIPv4() const { return std::memcmp(m_ip, IPV4_PREFIX, 12) == 0; }
bool CNetworkAddress::IsOnion() const { return std::memcmp(m_ip, ONION_PREFIX, sizeof(ONION_PREFIX)) == 0; }
// Defined by exclusion, so tunnel forms such as 6to4, NAT64 and Teredo count as IPv6 here, and so
// does the all-zero address.
bool CNetworkAddress::IsIPv6() const { return !IsIPv4() && !IsOnion(); }

bool CNetworkAddress::IsPrivateIPv4() const
{
    return IsIPv4() && (m_ip[12] == 10 || (m_ip[12] == 192 && m_ip[13] == 168) ||
                        (m_ip[12] == 172 && m_ip[13] >= 16 && m_ip[13] <= 31));
}

bool CNetworkAddress::IsBenchmarkIPv4() const { return IsIPv4() && m_ip[12] == 198 && (m_ip[13] == 18 || m_ip[13] == 19); }
bool CNetworkAddress::IsLinkLocalIPv4() const { return IsIPv4() && m_ip[12] == 169 && m_ip[13] == 254; }
bool CNetworkAddress::IsSharedIPv4() const { return IsIPv4() && m_ip[12] == 100 && m_ip[13] >= 64 && m_ip[13] <= 127; }

bool CNetworkAddress::IsDocumentationIPv4() const
{
    if (!IsIPv4()) return false;
    const unsigned char a = m_ip[12], b = m_ip[13], c = m_ip[14];
    return (a == 192 && b == 0 && c == 2) || (a == 198 && b == 51 && c == 100) || (a == 203 && b == 0 && c == 113);
}

bool CNetworkAddress::IsDocumentationIPv6() const
{
    return m_ip[0] == 0x20 && m_ip[1] == 0x01 && m_ip[2] == 0x0D && m_ip[3] == 0xB8;
}

bool CNetworkAddress::Is6to4() const { return m_ip[0] == 0x20 && m_ip[1] == 0x02; }

bool CNetworkAddress::IsNat64() const
{
    static const unsigned char prefix[12] = {0x00, 0x64, 0xFF, 0x9B, 0, 0, 0, 0, 0, 0, 0, 0};
    return std::memcmp(m_ip, prefix, sizeof(prefix)) == 0;
}

bool CNetworkAddress::IsTeredo() const { return m_ip[0] == 0x20 && m_ip[1] == 0x01 && m_ip[2] == 0 && m_ip[3] == 0; }

bool CNetworkAddress::IsLinkLocalIPv6() const
{
    static const unsigned char prefix[8] = {0xFE, 0x80, 0, 0, 0, 0, 0, 0};
    return std::memcmp(m_ip, prefix, sizeof(prefix)) == 0;
}

// Masking off the lowest bit accepts both 0xFC and 0xFD as first byte, which is fc00::/7.
bool CNetworkAddress::IsUniqueLocalIPv6() const { return (m_ip[0] & 0xFE) == 0xFC; }

bool CNetworkAddress::IsTranslatedIPv4() const
{
    static const unsigned char prefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0};
    return std::memcmp(m_ip, prefix, sizeof(prefix)) == 0;
}

// Tests 2001:10::/28. The last 4 prefix bits are the high half of byte 3, so 0x10 to 0x1F match
// there.
bool CNetworkAddress::IsOrchid() const
{
    return m_ip[0] == 0x20 && m_ip[1] == 0x01 && m_ip[2] == 0x00 && (m_ip[3] & 0xF0) == 0x10;
}

bool CNetworkAddress::IsLoopback() const
{
    if (IsIPv4()) return m_ip[12] == 127 || m_ip[12] == 0;
    static const unsigned char loopback[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    return std::memcmp(m_ip, loopback, 16) == 0;
}

bool CNetworkAddress::IsMulticast() const
{
    return (IsIPv4() && (m_ip[12] & 0xF0) == 0xE0) || m_ip[0] == 0xFF;
}

bool CNetworkAddress::IsUsable() const
{
    // An IPv4-mapped address three bytes off, as broken address lists produce.
    static const unsigned char shifted[9] = {0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    if (std::memcmp(m_ip, shifted, sizeof(shifted)) == 0) return false;
    static const unsigned char zero[16] = {};
    if (std::memcmp(m_ip, zero, 16) == 0) return false;
    if (IsDocumentationIPv6()) return false;
    if (IsIPv4()) {
        static const unsigned char none[4] = {0xFF, 0xFF, 0xFF, 0xFF};
        if (std::memcmp(m_ip + 12, none, 4) == 0) return false;
        if (std::memcmp(m_ip + 12, zero, 4) == 0) return false;
    }
    return true;
}

bool CNetworkAddress::IsPublicRoutable() const
{
    // Onion addresses lie inside fc00::/7 but are reachable through the onion network.
    return IsUsable() && !(IsPrivateIPv4() || IsBenchmarkIPv4() || IsLinkLocalIPv4() || IsLinkLocalIPv6() ||
                           IsSharedIPv4() || IsDocumentationIPv4() || (IsUniqueLocalIPv6() && !IsOnion()) ||
                           IsOrchid() || IsLoopback());
}

NetworkClass CNetworkAddress::GetNetworkClass() const
{
    if (!IsPublicRoutable()) return NET_UNROUTABLE;
    if (IsIPv4()) return NET_IPV4;
    if (IsOnion()) return NET_ONION;
    return NET_IPV6;
}

// The result is a class byte followed by the leading address bits that define the group.
// Everything unroutable shares a single one-byte group.
std::vector<unsigned char> CNetworkAddress::GetNetGroup() const
{
    if (!IsPublicRoutable()) return {NET_UNROUTABLE};
    int netClass;
    int start;
    int bits;
    if (IsIPv4() || IsTranslatedIPv4() || IsNat64()) {
        netClass = NET_IPV4;
        start = 12;
        bits = 16;
    } else if (Is6to4()) {
        netClass = NET_IPV4;
        // A 6to4 address carries its IPv4 address right after the 2002 prefix, so 2002:0102::
        // falls in the same group as 1.2.3.4.
        start = 2;
        bits = 16;
    } else if (IsTeredo()) {
        // The client address is stored inverted.
        return {NET_IPV4, static_cast<unsigned char>(m_ip[12] ^ 0xFF), static_cast<unsigned char>(m_ip[13] ^ 0xFF)};
    } else if (IsOnion()) {
        netClass = NET_ONION;
        // Skips the prefix common to all onion addresses, which would otherwise put them all in
        // one group. The first 4 bits of the id give at most 16 onion groups.
        start = 6;
        bits = 4;
    } else if (m_ip[0] == 0x20 && m_ip[1] == 0x01 && m_ip[2] == 0x04 && m_ip[3] == 0x70) {
        // One provider hands out /48s from this /32: group its customers by /36.
        netClass = NET_IPV6;
        start = 0;
        bits = 36;
    } else {
        netClass = NET_IPV6;
        start = 0;
        bits = 32;
    }
    std::vector<unsigned char> group{static_cast<unsigned char>(netClass)};
    for (; bits >= 8; bits -= 8) group.push_back(m_ip[start++]);
    // Sets the unused low bits to 1, so addresses that differ only there give the same byte. With
    // 4 bits left, 0xAB and 0xA1 both become 0xAF.
    if (bits > 0) group.push_back(static_cast<unsigned char>(m_ip[start] | ((1 << (8 - bits)) - 1)));
    return group;
}

// Scores how well this address can be reached by the partner. It describes this address, not the
// partner, so swapping the two can change the result.
Reachability CNetworkAddress::ReachabilityFrom(const CNetworkAddress* partner) const
{
    if (!IsPublicRoutable()) return REACH_NONE;
    const int ours = ExtendedClass(this);
    const int theirs = ExtendedClass(partner);
    // Only consulted for an IPv6 partner, where a tunnelled address scores REACH_IPV6_TUNNELLED
    // instead of REACH_IPV6_NATIVE. Teredo is absent because ExtendedClass already gives it a
    // class of its own.
    const bool tunnel = Is6to4() || IsNat64() || IsTranslatedIPv4();
    switch (theirs) {
    case NET_IPV4:
        return ours == NET_IPV4 ? REACH_IPV4 : REACH_DEFAULT;
    case NET_IPV6:
        if (ours == NET_IPV4) return REACH_IPV4;
        if (ours == NET_IPV6) return tunnel ? REACH_IPV6_TUNNELLED : REACH_IPV6_NATIVE;
        if (ours == NET_TEREDO) return REACH_TEREDO;
        return REACH_DEFAULT;
    case NET_ONION:
        if (ours == NET_IPV4) return REACH_IPV4;
        if (ours == NET_ONION) return REACH_PRIVATE;
        return REACH_DEFAULT;
    case NET_TEREDO:
        if (ours == NET_IPV4) return REACH_IPV4;
        if (ours == NET_IPV6) return REACH_IPV6_TUNNELLED;
        if (ours == NET_TEREDO) return REACH_TEREDO;
        return REACH_DEFAULT;
    default: // unroutable or unknown partner
        if (ours == NET_IPV4) return REACH_IPV4;
        if (ours == NET_IPV6) return REACH_IPV6_TUNNELLED;
        if (ours == NET_ONION) return REACH_PRIVATE;
        if (ours == NET_TEREDO) return REACH_TEREDO;
        return REACH_DEFAULT;
    }
}

uint64_t CNetworkAddress::GetHash64() const
{
    const uint256 hash = DoubleSha256(m_ip, m_ip + 16);
    uint64_t result = 0;
    // Reads the first 8 hash bytes as a little-endian number, starting from the highest, so the
    // value does not depend on the byte order of the host.
    for (int i = 7; i >= 0; --i) result = (result << 8) | hash.begin()[i];
    return result;
}

std::string CNetworkAddress::ToStringHost(bool fUseSystemFormatting) const
{
    // Onion names are rebuilt from the id and returned before the system formatter is tried,
    // because ToSocketAddress has no form for them.
    if (IsOnion()) return EncodeBase32Bytes(m_ip + 6, 10) + ".onion";
    if (fUseSystemFormatting) {
        sockaddr_storage ss;
        socklen_t len = sizeof(ss);
        // Port 0 is only a filler, as getnameinfo is asked for the host alone. NI_NUMERICHOST
        // keeps it from doing a name lookup, and a failure falls through to the manual formatting
        // below.
        if (CNetworkEndpoint(*this, 0).ToSocketAddress(reinterpret_cast<sockaddr*>(&ss), &len)) {
            char host[1025] = "";
            if (getnameinfo(reinterpret_cast<const sockaddr*>(&ss), len, host, sizeof(host), nullptr, 0, NI_NUMERICHOST) == 0) {
                return host;
            }
        }
    }
    if (IsIPv4()) return FormatToString("%u.%u.%u.%u", unsigned(m_ip[12]), unsigned(m_ip[13]), unsigned(m_ip[14]), unsigned(m_ip[15]));
    // Prints all eight groups without shortening runs of zeros, so loopback reads 0:0:0:0:0:0:0:1.
    // The system formatter may give a different text for the same address.
    return FormatToString("%x:%x:%x:%x:%x:%x:%x:%x", m_ip[0] << 8 | m_ip[1], m_ip[2] << 8 | m_ip[3], m_ip[4] << 8 | m_ip[5],
                          m_ip[6] << 8 | m_ip[7], m_ip[8] << 8 | m_ip[9], m_ip[10] << 8 | m_ip[11],
                          m_ip[12] << 8 | m_ip[13], m_ip[14] << 8 | m_ip[15]);
}

bool CNetworkAddress::GetInAddr(in_addr* out) const
{
    if (!IsIPv4()) return false;
    std::memcpy(out, m_ip + 12, 4);
    return true;
}

// Succeeds for every address, unlike GetInAddr: IPv4 comes out in mapped form and onion with its
// prefix.
bool CNetworkAddress::GetIn6Addr(in6_addr* out) const
{
    std::memcpy(out, m_ip, 16);
    return true;
}

// ---- CNetworkEndpoint -------------------------------------------------------------------

CNetworkEndpoint::CNetworkEndpoint(const sockaddr_in& addr) : CNetworkAddress(addr.sin_addr), m_port(ntohs(addr.sin_port))
{
    assert(addr.sin_family == AF_INET);
}

CNetworkEndpoint::CNetworkEndpoint(const sockaddr_in6& addr)
    : CNetworkAddress(addr.sin6_addr), m_port(ntohs(addr.sin6_port))
{
    assert(addr.sin6_family == AF_INET6);
}

// Copies into a local structure of the right type instead of casting the pointer, which avoids
// alignment trouble. The caller's buffer must hold the full structure for its family. Other
// families return false and leave the endpoint unchanged.
bool CNetworkEndpoint::FromSocketAddress(const sockaddr* addr)
{
    if (addr->sa_family == AF_INET) {
        sockaddr_in sin;
        std::memcpy(&sin, addr, sizeof(sin));
        *this = CNetworkEndpoint(sin);
        return true;
    }
    if (addr->sa_family == AF_INET6) {
        sockaddr_in6 sin6;
        std::memcpy(&sin6, addr, sizeof(sin6));
        *this = CNetworkEndpoint(sin6);
        return true;
    }
    return false;
}

// On entry *len is the room at addr, and on success it becomes the size written. It stays
// untouched on failure, which happens when the buffer is too small or the address is onion.
bool CNetworkEndpoint::ToSocketAddress(sockaddr* addr, socklen_t* len) const
{
    if (IsIPv4()) {
        if (*len < static_cast<socklen_t>(sizeof(sockaddr_in))) return false;
        *len = sizeof(sockaddr_in);
        sockaddr_in sin;
        std::memset(&sin, 0, sizeof(sin));
        sin.sin_family = AF_INET;
        sin.sin_port = htons(m_port);
        GetInAddr(&sin.sin_addr);
        std::memcpy(addr, &sin, sizeof(sin));
        return true;
    }
    if (IsIPv6()) {
        if (*len < static_cast<socklen_t>(sizeof(sockaddr_in6))) return false;
        *len = sizeof(sockaddr_in6);
        sockaddr_in6 sin6;
        std::memset(&sin6, 0, sizeof(sin6));
        sin6.sin6_family = AF_INET6;
        sin6.sin6_port = htons(m_port);
        GetIn6Addr(&sin6.sin6_addr);
        std::memcpy(addr, &sin6, sizeof(sin6));
        return true;
    }
    return false;
}

// Yields 18 bytes: the address, then the port with its high byte first. Port 8080 is appended as
// 0x1F, 0x90.
std::vector<unsigned char> CNetworkEndpoint::GetKey() const
{
    std::vector<unsigned char> key(m_ip, m_ip + 16);
    key.push_back(static_cast<unsigned char>(m_port >> 8));
    key.push_back(static_cast<unsigned char>(m_port & 0xFF));
    return key;
}

std::string CNetworkEndpoint::ToStringPort() const
{
    return FormatToString("%u", m_port);
}

std::string CNetworkEndpoint::ToStringHostPort(bool fUseSystemFormatting) const
{
    // IPv6 text contains colons itself, so it needs brackets to set the port apart. IPv4 and onion
    // names do not.
    if (IsIPv4() || IsOnion()) return ToStringHost(fUseSystemFormatting) + ":" + ToStringPort();
    return "[" + ToStringHost(fUseSystemFormatting) + "]:" + ToStringPort();
}

// ---- CNetworkSubnet ---------------------------------------------------------------------

CNetworkSubnet::CNetworkSubnet() : valid(false)
{
    std::memset(netmask, 0, sizeof(netmask));
}

CNetworkSubnet::CNetworkSubnet(const CNetworkAddress& address, int prefixLength) : network(address), valid(true)
{
    std::memset(netmask, 0xFF, sizeof(netmask));
    // An IPv4 prefix length counts from byte 12, so 96 bits are added and the accepted range is 0
    // to 32 instead of 0 to 128.
    const int offset = address.IsIPv4() ? 96 : 0;
    if (prefixLength < 0 || prefixLength > 128 - offset) {
        valid = false;
        return;
    }
    for (int bit = prefixLength + offset; bit < 128; ++bit) {
        netmask[bit / 8] &= static_cast<unsigned char>(~(1 << (7 - bit % 8)));
    }
    unsigned char ip[16];
    std::memcpy(ip, network.GetAddressBytes(), 16);
    for (int i = 0; i < 16; ++i) ip[i] &= netmask[i];
    network.SetAddressBytes(ip);
}

CNetworkSubnet::CNetworkSubnet(const CNetworkAddress& address, const CNetworkAddress& mask) : network(address), valid(true)
{
    std::memset(netmask, 0xFF, sizeof(netmask));
    if (address.IsIPv4() != mask.IsIPv4()) {
        // "1.2.3.4/ffff::" would otherwise mask with the IPv6 text's zero tail: everything.
        valid = false;
        return;
    }
    const int start = address.IsIPv4() ? 12 : 0;
    // For IPv4 the first 12 mask bytes stay 0xFF, so the mapped prefix has to match too and no
    // IPv6 address can fall in an IPv4 subnet. The mask may have gaps.
    std::memcpy(netmask + start, mask.GetAddressBytes() + start, 16 - start);
    unsigned char ip[16];
    std::memcpy(ip, network.GetAddressBytes(), 16);
    for (int i = 0; i < 16; ++i) ip[i] &= netmask[i];
    network.SetAddressBytes(ip);
}

// A full mask makes this a subnet of exactly one address. It is invalid when the address itself is
// unusable.
CNetworkSubnet::CNetworkSubnet(const CNetworkAddress& address) : network(address), valid(address.IsUsable())
{
    std::memset(netmask, 0xFF, sizeof(netmask));
}

// An invalid subnet matches nothing, and an unusable address is in no subnet, not even one with
// prefix length 0.
bool CNetworkSubnet::Match(const CNetworkAddress& address) const
{
    if (!valid || !address.IsUsable()) return false;
    const unsigned char* a = address.GetAddressBytes();
    const unsigned char* n = network.GetAddressBytes();
    for (int i = 0; i < 16; ++i) {
        if ((a[i] & netmask[i]) != n[i]) return false;
    }
    return true;
}

std::string CNetworkSubnet::ToString() const
{
    const int start = network.IsIPv4() ? 12 : 0;
    int i = start;
    unsigned int prefix = 0;
    for (; i < 16 && netmask[i] == 0xFF; ++i) prefix += 8;
    bool contiguous = true;
    if (i < 16) {
        switch (netmask[i]) {
        case 0x00: break;
        case 0x80: prefix += 1; break;
        case 0xC0: prefix += 2; break;
        case 0xE0: prefix += 3; break;
        case 0xF0: prefix += 4; break;
        case 0xF8: prefix += 5; break;
        case 0xFC: prefix += 6; break;
        case 0xFE: prefix += 7; break;
        default: contiguous = false; break;
        }
        for (++i; i < 16; ++i) {
            if (netmask[i] != 0) contiguous = false;
        }
    }
    std::string mask;
    if (contiguous) {
        mask = FormatToString("%u", prefix);
    } else if (network.IsIPv4()) {
        mask = FormatToString("%u.%u.%u.%u", unsigned(netmask[12]), unsigned(netmask[13]), unsigned(netmask[14]),
                              unsigned(netmask[15]));
    } else {
        mask = FormatToString("%x:%x:%x:%x:%x:%x:%x:%x", netmask[0] << 8 | netmask[1], netmask[2] << 8 | netmask[3],
                              netmask[4] << 8 | netmask[5], netmask[6] << 8 | netmask[7], netmask[8] << 8 | netmask[9],
                              netmask[10] << 8 | netmask[11], netmask[12] << 8 | netmask[13],
                              netmask[14] << 8 | netmask[15]);
    }
    return network.ToString() + "/" + mask;
}
