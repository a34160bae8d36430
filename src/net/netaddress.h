#ifndef VESK_NET_NETADDRESS_H
#define VESK_NET_NETADDRESS_H

// Host addresses, endpoints (address and port) and subnets: pure computation on bytes, no
// locks and no I/O. Turning text into them is netbase's job.

#include <primitives/serialize.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <netinet/in.h>
#include <sys/socket.h>

enum NetworkClass : int {
    NET_UNROUTABLE = 0,
    NET_IPV4 = 1,
    NET_IPV6 = 2,
    NET_ONION = 3,
    // Number of classes; sizes every per-network table.
    NET_MAX = 4,
};

/** How well a partner can reach one of our addresses; higher is better. */
enum Reachability : int {
    REACH_NONE = 0,
    REACH_DEFAULT = 1,
    REACH_TEREDO = 2,
    REACH_IPV6_TUNNELLED = 3,
    REACH_IPV4 = 4,
    REACH_IPV6_NATIVE = 5,
    REACH_PRIVATE = 6,
};

/** First six bytes of an onion service's address; the 80-bit identifier follows. */
static constexpr unsigned char ONION_PREFIX[6] = {0xFD, 0x87, 0xD8, 0x7E, 0xEB, 0x43};

/**
 * A host address in its 16-byte IPv6 form; IPv4 and onion addresses are mapped into it.
 * Stored as the 16 bytes; ordered by them as unsigned bytes, first byte most significant.
 */
class CNetworkAddress
{
protected:
    unsigned char m_ip[16];

public:
    static constexpr size_t ADDRESS_SIZE = 16;

    CNetworkAddress() { std::memset(m_ip, 0, sizeof(m_ip)); }
    explicit CNetworkAddress(const unsigned char (&ip)[16]) { std::memcpy(m_ip, ip, sizeof(m_ip)); }
    explicit CNetworkAddress(const in_addr& ipv4);
    explicit CNetworkAddress(const in6_addr& ipv6);

    const unsigned char* GetAddressBytes() const { return m_ip; }
    void SetAddressBytes(const unsigned char (&ip)[16]) { std::memcpy(m_ip, ip, sizeof(m_ip)); }
    /** Base32 of exactly 10 bytes (either case) followed by ".onion"; unchanged on false. */
    bool SetOnionName(const std::string& name);

    bool IsIPv4() const;
    bool IsIPv6() const;
    bool IsOnion() const;
    bool IsPrivateIPv4() const;       // 10/8, 192.168/16, 172.16/12
    bool IsBenchmarkIPv4() const;     // 198.18/15
    bool IsLinkLocalIPv4() const;     // 169.254/16
    bool IsSharedIPv4() const;        // 100.64/10
    bool IsDocumentationIPv4() const; // 192.0.2/24, 198.51.100/24, 203.0.113/24
    bool IsDocumentationIPv6() const; // 2001:db8::/32
    bool Is6to4() const;              // 2002::/16
    bool IsNat64() const;             // 64:ff9b::/96
    bool IsTeredo() const;            // 2001::/32
    bool IsLinkLocalIPv6() const;     // fe80::/64
    bool IsUniqueLocalIPv6() const;   // fc00::/7
    bool IsTranslatedIPv4() const;    // ::ffff:0:0/96
    bool IsOrchid() const;            // 2001:10::/28
    bool IsLoopback() const;
    bool IsMulticast() const;
    /** The test every address passes before it is trusted at all. */
    bool IsUsable() const;
    bool IsPublicRoutable() const;

    NetworkClass GetNetworkClass() const;
    /** Addresses with equal keys count as one network group. */
    std::vector<unsigned char> GetNetGroup() const;
    /** How well a peer at the partner address (none: unknown) can reach this local address. */
    Reachability ReachabilityFrom(const CNetworkAddress* partner = nullptr) const;
    uint64_t GetHash64() const;

    /** With the flag the system's numeric text (compressed IPv6); else the built-in forms. */
    std::string ToStringHost(bool fUseSystemFormatting = true) const;
    std::string ToString() const { return ToStringHost(true); }

    /** Only for the IPv4 form. */
    bool GetInAddr(in_addr* out) const;
    bool GetIn6Addr(in6_addr* out) const;

    friend bool operator==(const CNetworkAddress& a, const CNetworkAddress& b) { return std::memcmp(a.m_ip, b.m_ip, 16) == 0; }
    friend bool operator!=(const CNetworkAddress& a, const CNetworkAddress& b) { return !(a == b); }
    friend bool operator<(const CNetworkAddress& a, const CNetworkAddress& b) { return std::memcmp(a.m_ip, b.m_ip, 16) < 0; }

    SERIALIZE_METHODS(CNetworkAddress, obj) { READWRITE(obj.m_ip); }

    // Names other modules know this by.
    std::vector<unsigned char> GetGroupBytes() const { return GetNetGroup(); }
};

/** A host address with a port; the port is held in host order and travels big-endian. */
class CNetworkEndpoint : public CNetworkAddress
{
protected:
    uint16_t m_port = 0;

public:
    CNetworkEndpoint() = default;
    CNetworkEndpoint(const CNetworkAddress& addr, uint16_t port) : CNetworkAddress(addr), m_port(port) {}
    CNetworkEndpoint(const in_addr& ipv4, uint16_t port) : CNetworkAddress(ipv4), m_port(port) {}
    CNetworkEndpoint(const in6_addr& ipv6, uint16_t port) : CNetworkAddress(ipv6), m_port(port) {}
    explicit CNetworkEndpoint(const sockaddr_in& addr);
    explicit CNetworkEndpoint(const sockaddr_in6& addr);

    /** IPv4 and IPv6 families; any other leaves the endpoint unchanged and gives false. */
    bool FromSocketAddress(const sockaddr* addr);
    /** False for onion addresses and buffers too short for the family's structure. */
    bool ToSocketAddress(sockaddr* addr, socklen_t* len) const;

    uint16_t GetPortNumber() const { return m_port; }
    /** The 16 address bytes, then the port big-endian: what the address book hashes. */
    std::vector<unsigned char> GetKey() const;

    std::string ToStringPort() const;
    /** "host:port"; hosts other than IPv4 and onion stand in square brackets. */
    std::string ToStringHostPort(bool fUseSystemFormatting = true) const;
    std::string ToString(bool fUseSystemFormatting = true) const { return ToStringHostPort(fUseSystemFormatting); }

    friend bool operator==(const CNetworkEndpoint& a, const CNetworkEndpoint& b)
    {
        return static_cast<const CNetworkAddress&>(a) == static_cast<const CNetworkAddress&>(b) && a.m_port == b.m_port;
    }
    friend bool operator!=(const CNetworkEndpoint& a, const CNetworkEndpoint& b) { return !(a == b); }
    friend bool operator<(const CNetworkEndpoint& a, const CNetworkEndpoint& b)
    {
        const CNetworkAddress& aa = a;
        const CNetworkAddress& bb = b;
        return aa < bb || (aa == bb && a.m_port < b.m_port);
    }

    template <typename Stream>
    void Serialize(Stream& s) const
    {
        s.write(reinterpret_cast<const char*>(m_ip), sizeof(m_ip));
        const unsigned char port[2] = {uint8_t(m_port >> 8), uint8_t(m_port)};
        s.write(reinterpret_cast<const char*>(port), 2);
    }
    template <typename Stream>
    void Unserialize(Stream& s)
    {
        s.read(reinterpret_cast<char*>(m_ip), sizeof(m_ip));
        unsigned char port[2];
        s.read(reinterpret_cast<char*>(port), 2);
        m_port = uint16_t((port[0] << 8) | port[1]);
    }

    // Names other modules know these by.
    bool ToSockAddr(sockaddr* addr, socklen_t* len) const { return ToSocketAddress(addr, len); }
    bool FromSockAddr(const sockaddr* addr) { return FromSocketAddress(addr); }
};

/** A network and its mask, for bans and access lists. The network is kept masked. */
class CNetworkSubnet
{
protected:
    CNetworkAddress network;
    unsigned char netmask[16];
    bool valid;

public:
    /** Not valid, matches nothing. */
    CNetworkSubnet();
    /** Prefix counted within the 32 IPv4 bits for an IPv4 address, else within 128 bits. */
    CNetworkSubnet(const CNetworkAddress& address, int prefixLength);
    /**
     * The mask written as an address of the network's family; a mask of the other family
     * gives an invalid subnet rather than whatever its bytes happen to select.
     */
    CNetworkSubnet(const CNetworkAddress& address, const CNetworkAddress& mask);
    /** The single host; valid when the address is usable. */
    explicit CNetworkSubnet(const CNetworkAddress& address);

    /** Never for an invalid subnet or an unusable address. */
    bool Match(const CNetworkAddress& address) const;
    bool IsValid() const { return valid; }
    const CNetworkAddress& GetNetwork() const { return network; }
    const unsigned char* GetNetmask() const { return netmask; }
    /** Network, "/" and the prefix length; a mask that is not contiguous is written out. */
    std::string ToString() const;

    friend bool operator==(const CNetworkSubnet& a, const CNetworkSubnet& b)
    {
        return a.valid == b.valid && a.network == b.network && std::memcmp(a.netmask, b.netmask, 16) == 0;
    }
    friend bool operator!=(const CNetworkSubnet& a, const CNetworkSubnet& b) { return !(a == b); }
    friend bool operator<(const CNetworkSubnet& a, const CNetworkSubnet& b)
    {
        return a.network < b.network || (a.network == b.network && std::memcmp(a.netmask, b.netmask, 16) < 0);
    }

    SERIALIZE_METHODS(CNetworkSubnet, obj) { READWRITE(obj.network, obj.netmask, obj.valid); }

    // The name other modules know this by.
    bool Contains(const CNetworkAddress& address) const { return Match(address); }
};

#endif // VESK_NET_NETADDRESS_H
