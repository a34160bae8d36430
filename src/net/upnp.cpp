#include <net/upnp.h>

#include <net/localaddr.h>
#include <net/netbase.h>
#include <util/clientversion.h>
#include <util/logging.h>
#include <util/sync.h>
#include <util/thread.h>
#include <util/time.h>

#include <cstring>

#include <boost/thread/thread.hpp>

#include <miniupnpc/miniupnpc.h>
#include <miniupnpc/upnpcommands.h>
#include <miniupnpc/upnperrors.h>

namespace {

class CMiniUpnpGateway final : public CUpnpGateway
{
public:
    ~CMiniUpnpGateway() override
    {
        if (m_devices != nullptr) freeUPNPDevlist(m_devices);
        if (m_urlsFilled) FreeUPNPUrls(&m_urls);
    }

    int FindGateway(std::string& lanAddress) override
    {
        int error = 0;
        m_devices = upnpDiscover(2000, nullptr, nullptr, 0, 0, 2, &error);
        std::memset(&m_urls, 0, sizeof(m_urls));
        std::memset(&m_data, 0, sizeof(m_data));
        char lanaddr[64] = {};
        const int r = UPNP_GetValidIGD(m_devices, &m_urls, &m_data, lanaddr, sizeof(lanaddr));
        // The URLs are only filled when the pick found something.
        m_urlsFilled = r != 0;
        lanAddress = lanaddr;
        return r;
    }

    int GetExternalIPAddress(std::string& address) override
    {
        char text[40] = {};
        const int r = UPNP_GetExternalIPAddress(m_urls.controlURL, m_data.first.servicetype, text);
        address = text;
        return r;
    }

    int AddPortMapping(const std::string& externalPort, const std::string& internalPort, const std::string& lanAddress,
                       const std::string& description, const char* protocol, const char* remoteHost,
                       const char* leaseDuration) override
    {
        return UPNP_AddPortMapping(m_urls.controlURL, m_data.first.servicetype, externalPort.c_str(),
                                   internalPort.c_str(), lanAddress.c_str(), description.c_str(), protocol,
                                   remoteHost, leaseDuration);
    }

    int DeletePortMapping(const std::string& externalPort, const char* protocol, const char* remoteHost) override
    {
        return UPNP_DeletePortMapping(m_urls.controlURL, m_data.first.servicetype, externalPort.c_str(), protocol,
                                      remoteHost);
    }

    std::string ErrorText(int code) override
    {
        const char* text = strupnperror(code);
        return text != nullptr ? text : "";
    }

private:
    UPNPDev* m_devices = nullptr;
    UPNPUrls m_urls{};
    IGDdatas m_data{};
    bool m_urlsFilled = false;
};

Mutex g_upnpFactoryMutex;
std::function<std::unique_ptr<CUpnpGateway>()> g_upnpFactory GUARDED_BY(g_upnpFactoryMutex);

// Changed only from start-up, shutdown and the options dialog, which never run at once.
std::unique_ptr<boost::thread> g_upnpThread;

} // namespace

std::unique_ptr<CUpnpGateway> MakeMiniUpnpGateway()
{
    return std::make_unique<CMiniUpnpGateway>();
}

void SetUpnpGatewayFactory(std::function<std::unique_ptr<CUpnpGateway>()> factory)
{
    LockGuard<Mutex> lock(g_upnpFactoryMutex);
    g_upnpFactory = std::move(factory);
}

void RunPortMapper(CUpnpGateway& gateway, const std::function<void(int64_t)>& sleep)
{
    const std::string port = FormatToString("%u", static_cast<unsigned int>(GetListenPortNumber()));
    std::string lanAddress;
    // Freeing the device list and URLs is the gateway object's own business (its destructor).
    const int pick = gateway.FindGateway(lanAddress);
    if (pick != 1) {
        LogPrintCategory(nullptr, "No valid UPnP IGDs found\n");
        return;
    }

    if (fDiscoverEnabled) {
        std::string external;
        const int r = gateway.GetExternalIPAddress(external);
        if (r != 0) {
            LogPrintCategory(nullptr, "UPnP: GetExternalIPAddress() returned %d\n", r);
        } else if (external.empty()) {
            LogPrintCategory(nullptr, "UPnP: GetExternalIPAddress failed.\n");
        } else {
            CNetworkAddress address;
            if (ResolveHostAddress(external, address, false)) {
                LogPrintCategory(nullptr, "UPnP: ExternalIPAddress = %s\n", address.ToString());
                AddLocal(address, LOCAL_SCORE_UPNP);
            }
        }
    }

    const std::string description = "Vesk Core " + GetFullVersionString();
    try {
        while (true) {
            const int r = gateway.AddPortMapping(port, port, lanAddress, description, "TCP", nullptr, "0");
            if (r != 0) {
                LogPrintCategory(nullptr, "AddPortMapping(%s, %s, %s) failed with code %d (%s)\n", port, port,
                                 lanAddress, r, gateway.ErrorText(r));
            } else {
                LogPrintCategory(nullptr, "UPnP Port Mapping successful.\n");
            }
            sleep(UPNP_RENEWAL_INTERVAL_MS);
        }
    } catch (const boost::thread_interrupted&) {
        const int r = gateway.DeletePortMapping(port, "TCP", nullptr);
        LogPrintCategory(nullptr, "UPNP_DeletePortMapping() returned: %d\n", r);
        throw;
    }
}

void ThreadPortMapper()
{
    std::unique_ptr<CUpnpGateway> gateway;
    {
        LockGuard<Mutex> lock(g_upnpFactoryMutex);
        gateway = g_upnpFactory ? g_upnpFactory() : MakeMiniUpnpGateway();
    }
    RunPortMapper(*gateway, [](int64_t ms) { SleepMilliseconds(ms); });
}

void ControlPortMapping(bool wanted)
{
    if (g_upnpThread) {
        g_upnpThread->interrupt();
        g_upnpThread->join();
        g_upnpThread.reset();
    }
    if (wanted) {
        g_upnpThread = std::make_unique<boost::thread>([] {
            try {
                RunNamedThread("upnp", &ThreadPortMapper);
            } catch (const boost::thread_interrupted&) {
                // The wrapper has logged it; the thread ends here.
            }
        });
    }
}
