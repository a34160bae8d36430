/*
 * Wraps the network module's address, subnet and host:port parsing in the HTTP server's own types,
 * with each bool-returning parser writing its outputs only on success, so a caller's defaults
 * survive bad text.
 */
#include <http/httpaddress.h>

#include <net/netbase.h>

bool CHTTPAddress::ParseNumeric(const std::string& text, CHTTPAddress& out)
{
    CNetworkAddress address;
    if (!ResolveHostAddress(text, address, false)) return false;
    out = CHTTPAddress(address);
    return true;
}

bool CHTTPAddress::IsLoopback() const
{
    return CNetworkAddress::IsLoopback() && !(IsIPv4() && GetAddressBytes()[12] == 0);
}

std::string CHTTPEndpoint::ToString() const
{
    return CNetworkEndpoint(address, port).ToString();
}

CHTTPEndpoint ParseHTTPEndpoint(const std::string& host, uint16_t port)
{
    CHTTPEndpoint ep;
    if (CHTTPAddress::ParseNumeric(host, ep.address)) ep.port = port;
    return ep;
}

bool ParseHTTPSubnet(const std::string& text, CHTTPSubnet& out)
{
    CNetworkSubnet subnet;
    if (!ParseSubnet(text, subnet)) return false;
    out = CHTTPSubnet(subnet);
    return true;
}

bool SplitBindHostPort(const std::string& in, int& portOut, std::string& hostOut)
{
    // SplitHostAndPort leaves a port it cannot take in the host; a binding must not.
    int port = 0;
    std::string host;
    SplitHostAndPort(in, port, host);
    if (port == 0) {
        const size_t colon = in.rfind(':');
        if (colon != std::string::npos) {
            const bool bracketed = in[0] == '[' && colon > 0 && in[colon - 1] == ']';
            const bool otherColon = colon > 0 && in.rfind(':', colon - 1) != std::string::npos;
            // With port still 0, "host:70000" (one colon) and "[::1]:0" (bracket before the last
            // colon) fail, while "::1" has an earlier colon and passes as a bare host.
            if (colon == 0 || bracketed || !otherColon) return false;
        }
    } else {
        portOut = port;
    }
    hostOut = host;
    return true;
}
