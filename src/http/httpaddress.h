#ifndef VESK_HTTP_HTTPADDRESS_H
#define VESK_HTTP_HTTPADDRESS_H

// The RPC server's view of the network-address module: bindings and allow-list entries are
// numeric addresses, never names to look up.

#include <net/netaddress.h>

#include <cstdint>
#include <string>

/** A host address; IPv4 is kept in its IPv4-mapped IPv6 form (::ffff:a.b.c.d). */
class CHTTPAddress : public CNetworkAddress
{
public:
    CHTTPAddress() = default;
    explicit CHTTPAddress(const CNetworkAddress& address) : CNetworkAddress(address) {}

    /** Numeric IPv4 or IPv6 text only (an IPv6 address may stand in square brackets). */
    static bool ParseNumeric(const std::string& text, CHTTPAddress& out);

    /** Only this host can reach a socket bound here: 127/8 and ::1 (not 0/8, which binds everywhere). */
    bool IsLoopback() const;
};

struct CHTTPEndpoint {
    CHTTPAddress address;
    uint16_t port = 0;
    /** "host:port", IPv6 hosts in square brackets. */
    std::string ToString() const;
};

/** The endpoint of a numeric address and port; the all-zero endpoint when the text is no address. */
CHTTPEndpoint ParseHTTPEndpoint(const std::string& host, uint16_t port);

class CHTTPSubnet : public CNetworkSubnet
{
public:
    CHTTPSubnet() = default;
    explicit CHTTPSubnet(const CNetworkSubnet& subnet) : CNetworkSubnet(subnet) {}
    using CNetworkSubnet::CNetworkSubnet;
};

/** A single address, address/netmask or address/prefix-bits; true when the result is valid. */
bool ParseHTTPSubnet(const std::string& text, CHTTPSubnet& out);

/**
 * Splits "host:port", "[v6]:port" or a bare host ("::1" has no port). portOut is written only
 * when a port is present; a present port that is not 1-65535 gives false (host untouched).
 */
bool SplitBindHostPort(const std::string& text, int& portOut, std::string& hostOut);

#endif // VESK_HTTP_HTTPADDRESS_H
