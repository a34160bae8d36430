#ifndef VESK_APP_PAYLOAD_H
#define VESK_APP_PAYLOAD_H

#include <primitives/reserve.h>
#include <primitives/uint256.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The header's layout and command numbers: primitives/reserve.h.

/** Version of every header the node writes. */
static constexpr uint16_t g_nAppPayloadVersion = 1;
/** Version written into the version field of every body, as two bytes 01 00. */
static constexpr uint16_t g_nAppBodyVersion = 1;

/** The name that messages about a command begin with ("register_app", ...); empty for a number
 *  that is no command. */
std::string GetAppCommandName(uint32_t nAppCmd);

/** Payload header in memory; the flag is not kept. Default: all zero. */
class CAppHeader
{
public:
    uint16_t nVersion = 0;
    uint256 appId;
    uint32_t nAppCmd = 0;

    CAppHeader() = default;
    CAppHeader(uint16_t nVersionIn, const uint256& appIdIn, uint32_t nAppCmdIn)
        : nVersion(nVersionIn), appId(appIdIn), nAppCmd(nAppCmdIn) {}
};

/** Appends the 42 header bytes ("vesk", version, id, command) to vch; never clears it. */
void AppendReserveHeader(const CAppHeader& header, std::vector<unsigned char>& vch);

/**
 * Whether the reserve carries a payload: at least 43 bytes and not the block producer's
 * "vpos" marker at bytes 4..7. If so fills the header, appends the body to vchBody and returns
 * true; otherwise leaves both untouched. Version and command are not judged here.
 */
bool ParseReserve(const std::vector<unsigned char>& vReserve, CAppHeader& header, std::vector<unsigned char>& vchBody);

#endif // VESK_APP_PAYLOAD_H
