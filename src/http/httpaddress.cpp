#include <http/httpaddress.h>

#include <util/strencodings.h>

#include <arpa/inet.h>

#include <cstring>

namespace {
const unsigned char IPV4_PREFIX[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};

int CountLeadingOnes(const unsigned char* mask, size_t len, bool& contiguous)
{
    int bits = 0;
    size_t i = 0;
    for (; i < len && mask[i] == 0xff; ++i) bits += 8;
    contiguous = true;
    if (i < len) {
        unsigned char b = mask[i];
        while (b & 0x80) {
            ++bits;
            b = static_cast<unsigned char>(b << 1);
        }
        if (b != 0) contiguous = false;
        for (++i; i < len; ++i)
            if (mask[i] != 0) contiguous = false;
    }
    return bits;
}
} // namespace

CHTTPAddress::CHTTPAddress()
{
    std::memset(ip, 0, sizeof(ip));
}

bool CHTTPAddress::ParseNumeric(const std::string& textIn, CHTTPAddress& out)
{
    std::string text = textIn;
    if (text.size() >= 2 && text.front() == '[' && text.back() == ']') text = text.substr(1, text.size() - 2);
    if (text.empty() || text.find('\0') != std::string::npos) return false;
    unsigned char buf[16];
    if (inet_pton(AF_INET, text.c_str(), buf) == 1) {
        std::memcpy(out.ip, IPV4_PREFIX, 12);
        std::memcpy(out.ip + 12, buf, 4);
        return true;
    }
    if (inet_pton(AF_INET6, text.c_str(), buf) == 1) {
        std::memcpy(out.ip, buf, 16);
        return true;
    }
    return false;
}

bool CHTTPAddress::IsIPv4() const
{
    return std::memcmp(ip, IPV4_PREFIX, 12) == 0;
}

bool CHTTPAddress::IsLoopback() const
{
    if (IsIPv4()) return ip[12] == 127;
    static const unsigned char v6loop[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    return std::memcmp(ip, v6loop, 16) == 0;
}

bool CHTTPAddress::IsUsable() const
{
    static const unsigned char zero[16] = {};
    if (std::memcmp(ip, zero, 16) == 0) return false;
    if (IsIPv4()) {
        uint32_t v = (uint32_t(ip[12]) << 24) | (uint32_t(ip[13]) << 16) | (uint32_t(ip[14]) << 8) | ip[15];
        if (v == 0 || v == 0xffffffffu) return false;
    }
    if (ip[0] == 0x20 && ip[1] == 0x01 && ip[2] == 0x0d && ip[3] == 0xb8) return false;
    return true;
}

std::string CHTTPAddress::ToString() const
{
    char buf[INET6_ADDRSTRLEN];
    if (IsIPv4()) {
        inet_ntop(AF_INET, ip + 12, buf, sizeof(buf));
    } else {
        inet_ntop(AF_INET6, ip, buf, sizeof(buf));
    }
    return buf;
}

bool CHTTPAddress::operator==(const CHTTPAddress& o) const
{
    return std::memcmp(ip, o.ip, 16) == 0;
}

std::string CHTTPEndpoint::ToString() const
{
    if (address.IsIPv4()) return address.ToString() + ":" + std::to_string(port);
    return "[" + address.ToString() + "]:" + std::to_string(port);
}

CHTTPEndpoint ParseHTTPEndpoint(const std::string& host, uint16_t port)
{
    CHTTPEndpoint ep;
    if (CHTTPAddress::ParseNumeric(host, ep.address)) ep.port = port;
    return ep;
}

CHTTPSubnet::CHTTPSubnet() : valid(false)
{
    std::memset(mask, 0, sizeof(mask));
}

CHTTPSubnet::CHTTPSubnet(const CHTTPAddress& address) : network(address), valid(address.IsUsable())
{
    std::memset(mask, 0xff, sizeof(mask));
}

CHTTPSubnet::CHTTPSubnet(const CHTTPAddress& address, int prefixBits) : network(address), valid(true)
{
    std::memset(mask, 0, sizeof(mask));
    const int offset = address.IsIPv4() ? 12 : 0;
    const int maxBits = address.IsIPv4() ? 32 : 128;
    if (prefixBits < 0 || prefixBits > maxBits) {
        valid = false;
        return;
    }
    std::memset(mask, 0xff, offset);
    for (int i = 0; i < prefixBits; ++i) mask[offset + i / 8] |= static_cast<unsigned char>(0x80 >> (i % 8));
    unsigned char* net = network.Bytes();
    for (int i = 0; i < 16; ++i) net[i] &= mask[i];
}

CHTTPSubnet::CHTTPSubnet(const CHTTPAddress& address, const CHTTPAddress& netmask) : network(address), valid(true)
{
    std::memset(mask, 0, sizeof(mask));
    if (address.IsIPv4() != netmask.IsIPv4()) {
        valid = false;
        return;
    }
    const int offset = address.IsIPv4() ? 12 : 0;
    std::memset(mask, 0xff, offset);
    std::memcpy(mask + offset, netmask.Bytes() + offset, 16 - offset);
    unsigned char* net = network.Bytes();
    for (int i = 0; i < 16; ++i) net[i] &= mask[i];
}

bool CHTTPSubnet::Contains(const CHTTPAddress& address) const
{
    if (!valid || !address.IsUsable()) return false;
    const unsigned char* a = address.Bytes();
    const unsigned char* n = network.Bytes();
    for (int i = 0; i < 16; ++i)
        if ((a[i] & mask[i]) != n[i]) return false;
    return true;
}

std::string CHTTPSubnet::ToString() const
{
    const int offset = network.IsIPv4() ? 12 : 0;
    bool contiguous;
    int bits = CountLeadingOnes(mask + offset, 16 - offset, contiguous);
    if (contiguous) return network.ToString() + "/" + std::to_string(bits);
    CHTTPAddress m;
    if (network.IsIPv4()) std::memcpy(m.Bytes(), IPV4_PREFIX, 12);
    std::memcpy(m.Bytes() + offset, mask + offset, 16 - offset);
    return network.ToString() + "/" + m.ToString();
}

bool ParseHTTPSubnet(const std::string& text, CHTTPSubnet& out)
{
    size_t slash = text.find('/');
    CHTTPAddress network;
    if (!CHTTPAddress::ParseNumeric(text.substr(0, slash), network)) return false;
    if (slash == std::string::npos) {
        out = CHTTPSubnet(network);
        return out.IsValid();
    }
    const std::string rest = text.substr(slash + 1);
    int32_t bits;
    if (ParseInt32Decimal(rest, &bits)) {
        out = CHTTPSubnet(network, bits);
        return out.IsValid();
    }
    CHTTPAddress netmask;
    if (!CHTTPAddress::ParseNumeric(rest, netmask)) return false;
    out = CHTTPSubnet(network, netmask);
    return out.IsValid();
}

bool SplitBindHostPort(const std::string& in, int& portOut, std::string& hostOut)
{
    std::string host = in;
    const size_t colon = in.rfind(':');
    if (colon != std::string::npos) {
        const bool bracketed = in[0] == '[' && colon > 0 && in[colon - 1] == ']';
        const bool multiColon = colon > 0 && in.rfind(':', colon - 1) != std::string::npos;
        // A bare IPv6 address has several colons and no port.
        if (colon == 0 || bracketed || !multiColon) {
            int32_t n;
            if (!ParseInt32Decimal(in.substr(colon + 1), &n) || n < 1 || n > 65535) return false;
            portOut = n;
            host = in.substr(0, colon);
        }
    }
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    hostOut = host;
    return true;
}
