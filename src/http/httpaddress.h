#ifndef VESK_HTTP_HTTPADDRESS_H
#define VESK_HTTP_HTTPADDRESS_H

// Numeric host addresses, endpoints and subnets for the RPC server's bindings and allow-list.
// Never resolves names: an allow-list entry or a binding is always written as an address.

#include <cstdint>
#include <string>

/** A host address in 16 bytes; IPv4 is kept in its IPv4-mapped IPv6 form (::ffff:a.b.c.d). */
class CHTTPAddress
{
public:
    CHTTPAddress();
    /** Numeric IPv4 or IPv6 text only (an IPv6 address may stand in square brackets). */
    static bool ParseNumeric(const std::string& text, CHTTPAddress& out);

    bool IsIPv4() const;
    bool IsLoopback() const;
    /** False for the all-zero address, 0.0.0.0, 255.255.255.255 and 2001:db8::/32. */
    bool IsUsable() const;
    std::string ToString() const;

    const unsigned char* Bytes() const { return ip; }
    unsigned char* Bytes() { return ip; }
    bool operator==(const CHTTPAddress& o) const;

private:
    unsigned char ip[16];
};

struct CHTTPEndpoint {
    CHTTPAddress address;
    uint16_t port = 0;
    /** "host:port", IPv6 hosts in square brackets. */
    std::string ToString() const;
};

/** The endpoint of a numeric address and port; the all-zero endpoint when the text is no address. */
CHTTPEndpoint ParseHTTPEndpoint(const std::string& host, uint16_t port);

class CHTTPSubnet
{
public:
    /** Invalid. */
    CHTTPSubnet();
    /** The single host; valid when the address is usable. */
    explicit CHTTPSubnet(const CHTTPAddress& address);
    /** Prefix length counted within the 32 IPv4 bits for an IPv4 address, else within 128 bits. */
    CHTTPSubnet(const CHTTPAddress& address, int prefixBits);
    /** Netmask written as an address of the same family. */
    CHTTPSubnet(const CHTTPAddress& address, const CHTTPAddress& netmask);

    bool IsValid() const { return valid; }
    bool Contains(const CHTTPAddress& address) const;
    /** Network, "/" and the prefix length when the mask is contiguous, else the mask as an address. */
    std::string ToString() const;

private:
    CHTTPAddress network;
    unsigned char mask[16];
    bool valid;
};

/** A single address, address/netmask or address/prefix-bits; true when the result is valid. */
bool ParseHTTPSubnet(const std::string& text, CHTTPSubnet& out);

/**
 * Splits "host:port", "[v6]:port" or a bare host ("::1" has no port). portOut is written only
 * when a port is present; a present port that is not 1-65535 gives false (host untouched).
 */
bool SplitBindHostPort(const std::string& text, int& portOut, std::string& hostOut);

#endif // VESK_HTTP_HTTPADDRESS_H
