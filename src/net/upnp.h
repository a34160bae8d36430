#ifndef VESK_NET_UPNP_H
#define VESK_NET_UPNP_H

// Asks the local Internet gateway, through UPnP, to forward the listening port to this
// machine, renews the request every 20 minutes and removes it when mapping is switched off.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

/** How often the mapping is asked for again. */
static constexpr int64_t UPNP_RENEWAL_INTERVAL_MS = 20 * 60 * 1000;

/**
 * The few gateway calls the mapper makes, so that tests can stand in for a gateway without
 * sending discovery multicast out of the machine.
 */
class CUpnpGateway
{
public:
    virtual ~CUpnpGateway() = default;
    /** Searches for gateways and picks a connected one: 1 when one was found, 0 when no
     * device answered, other values for a gateway that is not usable. Fills the LAN address. */
    virtual int FindGateway(std::string& lanAddress) = 0;
    virtual int GetExternalIPAddress(std::string& address) = 0;
    virtual int AddPortMapping(const std::string& externalPort, const std::string& internalPort,
                               const std::string& lanAddress, const std::string& description,
                               const char* protocol, const char* remoteHost, const char* leaseDuration) = 0;
    virtual int DeletePortMapping(const std::string& externalPort, const char* protocol, const char* remoteHost) = 0;
    virtual std::string ErrorText(int code) = 0;
};

/** The gateway reached through miniupnpc. */
std::unique_ptr<CUpnpGateway> MakeMiniUpnpGateway();

/**
 * The mapping loop on a given gateway. The sleep ends the loop by throwing the thread
 * library's interruption; the mapping is then removed and the interruption passed on.
 */
void RunPortMapper(CUpnpGateway& gateway, const std::function<void(int64_t)>& sleep);

/** Thread body: the miniupnpc gateway (or the test's one) with an interruptible sleep. */
void ThreadPortMapper();

/** Starts (or restarts) the mapping thread when wanted, else stops it. */
void ControlPortMapping(bool wanted);

/** Replaces the gateway the mapping thread uses (tests); an empty function restores miniupnpc. */
void SetUpnpGatewayFactory(std::function<std::unique_ptr<CUpnpGateway>()> factory);

#endif // VESK_NET_UPNP_H
