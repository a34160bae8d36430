#include <net/protocol.h>

#include <util/logging.h>
#include <util/tinyformat.h>

#include <cstring>
#include <stdexcept>

namespace NetMsgType {
const char* VERSION = "version";
const char* VERACK = "verack";
const char* ADDR = "addr";
const char* INV = "inv";
const char* GETDATA = "getdata";
const char* MERKLEBLOCK = "merkleblock";
const char* GETBLOCKS = "getblocks";
const char* GETHEADERS = "getheaders";
const char* TX = "tx";
const char* HEADERS = "headers";
const char* BLOCK = "block";
const char* GETADDR = "getaddr";
const char* MEMPOOL = "mempool";
const char* PING = "ping";
const char* PONG = "pong";
const char* ALERT = "alert";
const char* NOTFOUND = "notfound";
const char* FILTERLOAD = "filterload";
const char* FILTERADD = "filteradd";
const char* FILTERCLEAR = "filterclear";
const char* REJECT = "reject";
const char* SENDHEADERS = "sendheaders";
const char* TXLOCKREQUEST = "zx";
const char* TXLOCKVOTE = "txlvote";
const char* SPORK = "spork";
const char* GETSPORKS = "getsporks";
const char* MASTERNODEPAYMENTVOTE = "mnw";
const char* MASTERNODEPAYMENTBLOCK = "mnwb";
const char* MASTERNODEPAYMENTSYNC = "mnget";
const char* MNBUDGETSYNC = "mnvs";
const char* MNBUDGETVOTE = "mvote";
const char* MNBUDGETPROPOSAL = "mprop";
const char* MNBUDGETFINAL = "fbs";
const char* MNBUDGETFINALVOTE = "fbvote";
const char* MNQUORUM = "mn quorum";
const char* MNANNOUNCE = "mnb";
const char* MNPING = "mnp";
const char* MIXACCEPT = "mxa";
const char* MIXENTRY = "mxi";
const char* MIXFINALTX = "mxf";
const char* MIXSIGNFINALTX = "mxs";
const char* MIXCOMPLETE = "mxc";
const char* MIXSTATUSUPDATE = "mxsu";
const char* MIXTX = "mxtx";
const char* MIXQUEUE = "mxq";
const char* MNLISTGET = "mxeg";
const char* SYNCSTATUSCOUNT = "ssc";
const char* MNGOVERNANCESYNC = "govsync";
const char* MNGOVERNANCEOBJECT = "govobj";
const char* MNGOVERNANCEOBJECTVOTE = "govobjvote";
const char* MNVERIFY = "mnv";
} // namespace NetMsgType

namespace {

// Index = inventory type. Known types point at the command texts themselves.
const char* const g_invTypeNames[] = {
    "ERROR",
    NetMsgType::TX,
    NetMsgType::BLOCK,
    "filtered block",
    NetMsgType::TXLOCKREQUEST,
    NetMsgType::TXLOCKVOTE,
    NetMsgType::SPORK,
    NetMsgType::MASTERNODEPAYMENTVOTE,
    NetMsgType::MASTERNODEPAYMENTBLOCK,
    NetMsgType::MNBUDGETVOTE,
    NetMsgType::MNBUDGETPROPOSAL,
    NetMsgType::MNBUDGETFINAL,
    NetMsgType::MNBUDGETFINALVOTE,
    NetMsgType::MNQUORUM,
    NetMsgType::MNANNOUNCE,
    NetMsgType::MNPING,
    NetMsgType::MIXTX,
    NetMsgType::MNGOVERNANCEOBJECT,
    NetMsgType::MNGOVERNANCEOBJECTVOTE,
    NetMsgType::MNVERIFY,
};
constexpr int INV_TYPE_COUNT = int(sizeof(g_invTypeNames) / sizeof(g_invTypeNames[0]));
static_assert(INV_TYPE_COUNT == MSG_MASTERNODE_VERIFY + 1, "one name per inventory type");

} // namespace

const std::vector<std::string>& AllMessageTypeNames()
{
    static const std::vector<std::string> names = {
        NetMsgType::VERSION,
        NetMsgType::VERACK,
        NetMsgType::ADDR,
        NetMsgType::INV,
        NetMsgType::GETDATA,
        NetMsgType::MERKLEBLOCK,
        NetMsgType::GETBLOCKS,
        NetMsgType::GETHEADERS,
        NetMsgType::TX,
        NetMsgType::HEADERS,
        NetMsgType::BLOCK,
        NetMsgType::GETADDR,
        NetMsgType::MEMPOOL,
        NetMsgType::PING,
        NetMsgType::PONG,
        NetMsgType::ALERT,
        NetMsgType::NOTFOUND,
        NetMsgType::FILTERLOAD,
        NetMsgType::FILTERADD,
        NetMsgType::FILTERCLEAR,
        NetMsgType::REJECT,
        NetMsgType::SENDHEADERS,
        NetMsgType::TXLOCKREQUEST,
        NetMsgType::TXLOCKVOTE,
        NetMsgType::SPORK,
        NetMsgType::GETSPORKS,
        NetMsgType::MASTERNODEPAYMENTVOTE,
        NetMsgType::MASTERNODEPAYMENTSYNC,
        NetMsgType::MNANNOUNCE,
        NetMsgType::MNPING,
        NetMsgType::MIXACCEPT,
        NetMsgType::MIXENTRY,
        NetMsgType::MIXFINALTX,
        NetMsgType::MIXSIGNFINALTX,
        NetMsgType::MIXCOMPLETE,
        NetMsgType::MIXSTATUSUPDATE,
        NetMsgType::MIXTX,
        NetMsgType::MIXQUEUE,
        NetMsgType::MNLISTGET,
        NetMsgType::SYNCSTATUSCOUNT,
        NetMsgType::MNGOVERNANCESYNC,
        NetMsgType::MNGOVERNANCEOBJECT,
        NetMsgType::MNGOVERNANCEOBJECTVOTE,
        NetMsgType::MNVERIFY,
    };
    return names;
}

CMessageHeader::CMessageHeader(const MessageStartChars& messageStart)
{
    std::memcpy(pchMessageStart, messageStart, MESSAGE_START_SIZE);
    std::memset(pchCommand, 0, COMMAND_SIZE);
    nMessageSize = 0xFFFFFFFF;
    std::memset(pchChecksum, 0, CHECKSUM_SIZE);
}

CMessageHeader::CMessageHeader(const MessageStartChars& messageStart, const char* command, uint32_t messageSize)
{
    std::memcpy(pchMessageStart, messageStart, MESSAGE_START_SIZE);
    std::memset(pchCommand, 0, COMMAND_SIZE);
    for (size_t i = 0; i < COMMAND_SIZE && command[i] != '\0'; i++) pchCommand[i] = command[i];
    nMessageSize = messageSize;
    std::memset(pchChecksum, 0, CHECKSUM_SIZE);
}

std::string CMessageHeader::CommandText() const
{
    size_t n = 0;
    while (n < COMMAND_SIZE && pchCommand[n] != '\0') n++;
    return std::string(pchCommand, n);
}

bool CMessageHeader::IsValid(const MessageStartChars& expectedStart) const
{
    if (std::memcmp(pchMessageStart, expectedStart, MESSAGE_START_SIZE) != 0) return false;

    for (size_t i = 0; i < COMMAND_SIZE; i++) {
        const unsigned char c = static_cast<unsigned char>(pchCommand[i]);
        if (c == 0) {
            // Padding must be NUL to the end of the field.
            for (; i < COMMAND_SIZE; i++)
                if (pchCommand[i] != 0) return false;
            break;
        }
        if (c < 0x20 || c > 0x7E) return false;
    }

    if (nMessageSize > MAX_SIZE) {
        LogPrintCategory(nullptr, "CMessageHeader::IsValid(): (%s, %u bytes) nMessageSize > MAX_SIZE\n", CommandText(), nMessageSize);
        return false;
    }
    return true;
}

CInv::CInv(const std::string& typeName, const uint256& hashIn) : hash(hashIn)
{
    for (int i = 1; i < INV_TYPE_COUNT; i++) {
        if (typeName == g_invTypeNames[i]) {
            type = i;
            return;
        }
    }
    throw std::out_of_range(FormatToString("CInv::CInv(string, uint256): unknown type '%s'", typeName));
}

bool CInv::HasKnownType() const { return type >= 1 && type < INV_TYPE_COUNT; }

std::string CInv::GetCommand() const
{
    if (!HasKnownType()) throw std::out_of_range(FormatToString("CInv::GetCommand(): type=%d unknown type", type));
    return g_invTypeNames[type];
}

std::string CInv::ToString() const
{
    try {
        return FormatToString("%s %s", GetCommand(), hash.ToString());
    } catch (const std::out_of_range&) {
        return FormatToString("0x%08x %s", uint32_t(type), hash.ToString());
    }
}
