#ifndef VESK_PRIMITIVES_RESERVE_H
#define VESK_PRIMITIVES_RESERVE_H

#include <cstddef>
#include <cstdint>
#include <vector>

/*
 * An output's reserve bytes that carry an application payload:
 *   0..3   flag "vesk" (not examined here; the transaction checks require it)
 *   4..5   version, little-endian
 *   6..37  application id, its memory bytes
 *   38..41 command, little-endian
 *   42..   body: the protobuf message the command names, to the end of the reserve
 * The coinbase of a masternode-produced block has "vpos" at bytes 4..7 instead, and no payload.
 */
static constexpr size_t APP_HEADER_SIZE = 42;
static constexpr size_t APP_COMMAND_OFFSET = 38;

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

/**
 * The command of a payload header: false, command untouched, for a reserve shorter than the
 * header or marked "vpos".
 */
bool ReservePayloadCommand(const std::vector<unsigned char>& reserve, uint32_t& command);

#endif // VESK_PRIMITIVES_RESERVE_H
