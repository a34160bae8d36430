#ifndef VESK_APP_PAYLOAD_H
#define VESK_APP_PAYLOAD_H

#include <primitives/uint256.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

/*
 * An output's reserve bytes that carry an application payload:
 *   0..3   flag "vesk" (not examined here; the transaction checks require it)
 *   4..5   version, little-endian
 *   6..37  application id, its memory bytes
 *   38..41 command, little-endian
 *   42..   body: the protobuf message the command names, to the end of the reserve
 */
static constexpr size_t APP_HEADER_SIZE = 42;
static constexpr size_t APP_COMMAND_OFFSET = 38;

/** Version of every header the node writes. */
static constexpr uint16_t g_nAppPayloadVersion = 1;
/** Version written into the version field of every body, as two bytes 01 00. */
static constexpr uint16_t g_nAppBodyVersion = 1;

/** Command numbers; the comment names the body message. */
enum AppCommand : uint32_t {
    REGISTER_APP_CMD = 100,   // RegisterData
    ADD_AUTH_CMD = 101,       // AuthData, set type 1
    DELETE_AUTH_CMD = 102,    // AuthData, set type 2
    CREATE_EXTEND_TX_CMD = 103, // ExtendData
    ISSUE_ASSET_CMD = 200,    // IssueData
    ADD_ASSET_CMD = 201,      // CommonData
    TRANSFER_ASSET_CMD = 202, // CommonData
    DESTORY_ASSET_CMD = 203,  // CommonData
    CHANGE_ASSET_CMD = 204,   // CommonData
    PUT_CANDY_CMD = 205,      // PutCandyData
    GET_CANDY_CMD = 206,      // GetCandyData
    TRANSFER_VESK_CMD = 300,  // TransferVeskData
};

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
