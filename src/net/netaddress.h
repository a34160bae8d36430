#ifndef VESK_NET_NETADDRESS_H
#define VESK_NET_NETADDRESS_H

#include <primitives/serialize.h>

#include <cstdint>
#include <cstring>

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

    const unsigned char* GetAddressBytes() const { return m_ip; }
    void SetAddressBytes(const unsigned char (&ip)[16]) { std::memcpy(m_ip, ip, sizeof(m_ip)); }

    friend bool operator==(const CNetworkAddress& a, const CNetworkAddress& b) { return std::memcmp(a.m_ip, b.m_ip, 16) == 0; }
    friend bool operator!=(const CNetworkAddress& a, const CNetworkAddress& b) { return !(a == b); }
    friend bool operator<(const CNetworkAddress& a, const CNetworkAddress& b) { return std::memcmp(a.m_ip, b.m_ip, 16) < 0; }

    SERIALIZE_METHODS(CNetworkAddress, obj) { READWRITE(obj.m_ip); }
};

/** A host address with a port; the port travels in network byte order. */
class CNetworkEndpoint : public CNetworkAddress
{
protected:
    uint16_t m_port = 0;

public:
    CNetworkEndpoint() = default;
    CNetworkEndpoint(const CNetworkAddress& addr, uint16_t port) : CNetworkAddress(addr), m_port(port) {}

    uint16_t GetPort() const { return m_port; }
    void SetPort(uint16_t port) { m_port = port; }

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
};

#endif // VESK_NET_NETADDRESS_H
