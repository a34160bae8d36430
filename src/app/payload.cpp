/*
 * Converts between the bytes of an output's reserve and the header in memory, and names commands
 * for messages. AppendReserveHeader and ParseReserve mirror each other byte for byte, so a layout
 * change must touch both.
 */
#include <app/payload.h>

#include <cstring>

std::string GetAppCommandName(uint32_t nAppCmd)
{
    switch (nAppCmd) {
    case REGISTER_APP_CMD: return "register_app";
    case ADD_AUTH_CMD:
    case DELETE_AUTH_CMD: return "set_auth";
    case CREATE_EXTEND_TX_CMD: return "extenddata";
    case ISSUE_ASSET_CMD: return "issue_asset";
    case ADD_ASSET_CMD: return "add_asset";
    case TRANSFER_ASSET_CMD: return "transfer_asset";
    case DESTORY_ASSET_CMD: return "destory_asset";
    case CHANGE_ASSET_CMD: return "change_asset";
    case PUT_CANDY_CMD: return "put_candy";
    case GET_CANDY_CMD: return "get_candy";
    case TRANSFER_VESK_CMD: return "veskpay_tx";
    }
    return std::string();
}

void AppendReserveHeader(const CAppHeader& header, std::vector<unsigned char>& vch)
{
    vch.reserve(vch.size() + APP_HEADER_SIZE);
    const unsigned char flag[4] = {'v', 'e', 's', 'k'};
    vch.insert(vch.end(), flag, flag + 4);
    // Low byte first: version 1 becomes 01 00.
    vch.push_back(static_cast<unsigned char>(header.nVersion & 0xff));
    vch.push_back(static_cast<unsigned char>(header.nVersion >> 8));
    vch.insert(vch.end(), header.appId.begin(), header.appId.end());
    for (int shift = 0; shift < 32; shift += 8) vch.push_back(static_cast<unsigned char>((header.nAppCmd >> shift) & 0xff));
}

bool ParseReserve(const std::vector<unsigned char>& vReserve, CAppHeader& header, std::vector<unsigned char>& vchBody)
{
    uint32_t nAppCmd = 0;
    // The length test comes first, so the fixed offsets below stay inside the vector; the + 1
    // means a bare 42-byte header is no payload.
    if (vReserve.size() < APP_HEADER_SIZE + 1 || !ReservePayloadCommand(vReserve, nAppCmd)) return false;

    header.nVersion = static_cast<uint16_t>(vReserve[4] | (vReserve[5] << 8));
    // The id follows 4 flag bytes and 2 version bytes, hence offset 6.
    std::memcpy(header.appId.begin(), vReserve.data() + 6, header.appId.size());
    header.nAppCmd = nAppCmd;
    vchBody.insert(vchBody.end(), vReserve.begin() + APP_HEADER_SIZE, vReserve.end());
    return true;
}
