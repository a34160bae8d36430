#ifndef VESK_NET_PROTOCOL_H
#define VESK_NET_PROTOCOL_H

#include <net/netaddress.h>
#include <primitives/serialize.h>
#include <primitives/uint256.h>

#include <cstdint>
#include <string>
#include <vector>

/**
 * The 24 bytes that frame every P2P message: message start, command, payload size and the
 * first four bytes of the payload's double SHA-256. The connection layer writes the size and
 * checksum when it seals a message.
 */
class CMessageHeader
{
public:
    static constexpr size_t MESSAGE_START_SIZE = 4;
    static constexpr size_t COMMAND_SIZE = 12;
    static constexpr size_t MESSAGE_SIZE_SIZE = 4;
    static constexpr size_t CHECKSUM_SIZE = 4;
    static constexpr size_t MESSAGE_SIZE_OFFSET = MESSAGE_START_SIZE + COMMAND_SIZE;
    static constexpr size_t CHECKSUM_OFFSET = MESSAGE_SIZE_OFFSET + MESSAGE_SIZE_SIZE;
    static constexpr size_t HEADER_SIZE = MESSAGE_START_SIZE + COMMAND_SIZE + MESSAGE_SIZE_SIZE + CHECKSUM_SIZE;
    typedef unsigned char MessageStartChars[MESSAGE_START_SIZE];

    /** Receiving side, before a header has arrived: no command, size 0xFFFFFFFF. */
    explicit CMessageHeader(const MessageStartChars& messageStart);
    /** Sending side: the command is cut at 12 characters; a 12-character command has no NUL. */
    CMessageHeader(const MessageStartChars& messageStart, const char* command, uint32_t messageSize);

    /** The command bytes up to the first NUL, at most 12. */
    std::string CommandText() const;
    /** Message start, command field and size limit; the checksum is the receiver's to test. */
    bool IsValid(const MessageStartChars& expectedStart) const;

    SERIALIZE_METHODS(CMessageHeader, obj) { READWRITE(obj.pchMessageStart, obj.pchCommand, obj.nMessageSize, obj.pchChecksum); }

    unsigned char pchMessageStart[MESSAGE_START_SIZE];
    char pchCommand[COMMAND_SIZE];
    uint32_t nMessageSize;
    unsigned char pchChecksum[CHECKSUM_SIZE];
};

/** Command texts of every message type. Inventory type names share these texts. */
namespace NetMsgType {
extern const char* VERSION;
extern const char* VERACK;
extern const char* ADDR;
extern const char* INV;
extern const char* GETDATA;
extern const char* MERKLEBLOCK;
extern const char* GETBLOCKS;
extern const char* GETHEADERS;
extern const char* TX;
extern const char* HEADERS;
extern const char* BLOCK;
extern const char* GETADDR;
extern const char* MEMPOOL;
extern const char* PING;
extern const char* PONG;
extern const char* ALERT;
extern const char* NOTFOUND;
extern const char* FILTERLOAD;
extern const char* FILTERADD;
extern const char* FILTERCLEAR;
extern const char* REJECT;
extern const char* SENDHEADERS;
// Masternode features.
extern const char* TXLOCKREQUEST;
extern const char* TXLOCKVOTE;
extern const char* SPORK;
extern const char* GETSPORKS;
extern const char* MASTERNODEPAYMENTVOTE;
extern const char* MASTERNODEPAYMENTBLOCK;
extern const char* MASTERNODEPAYMENTSYNC;
extern const char* MNBUDGETSYNC;
extern const char* MNBUDGETVOTE;
extern const char* MNBUDGETPROPOSAL;
extern const char* MNBUDGETFINAL;
extern const char* MNBUDGETFINALVOTE;
extern const char* MNQUORUM;
extern const char* MNANNOUNCE;
extern const char* MNPING;
extern const char* MIXACCEPT;
extern const char* MIXENTRY;
extern const char* MIXFINALTX;
extern const char* MIXSIGNFINALTX;
extern const char* MIXCOMPLETE;
extern const char* MIXSTATUSUPDATE;
extern const char* MIXTX;
extern const char* MIXQUEUE;
extern const char* MNLISTGET;
extern const char* SYNCSTATUSCOUNT;
extern const char* MNGOVERNANCESYNC;
extern const char* MNGOVERNANCEOBJECT;
extern const char* MNGOVERNANCEOBJECTVOTE;
extern const char* MNVERIFY;
} // namespace NetMsgType

/** The 44 names that get a received-bytes counter; one without an owner in the peer logic's
 *  registry is dropped quietly, any other name is logged as unknown. The names-only texts are
 *  not among them. */
const std::vector<std::string>& AllMessageTypeNames();

/** Inventory item types. 9 to 13 have names but no item is ever made of them. */
enum GetDataMsg : int32_t {
    MSG_ERROR = 0,
    MSG_TX = 1,
    MSG_BLOCK = 2,
    MSG_FILTERED_BLOCK = 3,
    MSG_TXLOCK_REQUEST = 4,
    MSG_TXLOCK_VOTE = 5,
    MSG_SPORK = 6,
    MSG_MASTERNODE_PAYMENT_VOTE = 7,
    MSG_MASTERNODE_PAYMENT_BLOCK = 8,
    MSG_BUDGET_VOTE = 9,
    MSG_BUDGET_PROPOSAL = 10,
    MSG_BUDGET_FINALIZED = 11,
    MSG_BUDGET_FINALIZED_VOTE = 12,
    MSG_MASTERNODE_QUORUM = 13,
    MSG_MASTERNODE_ANNOUNCE = 14,
    MSG_MASTERNODE_PING = 15,
    MSG_MIXTX = 16,
    MSG_GOVERNANCE_OBJECT = 17,
    MSG_GOVERNANCE_OBJECT_VOTE = 18,
    MSG_MASTERNODE_VERIFY = 19,
};

/** An inventory item: a type and the hash of the object. 36 bytes on the wire. */
class CInv
{
public:
    CInv() : type(0) {}
    CInv(int typeIn, const uint256& hashIn) : type(typeIn), hash(hashIn) {}
    /** The type whose name (codes 1 to 19) equals the text; std::out_of_range otherwise. */
    CInv(const std::string& typeName, const uint256& hashIn);

    bool HasKnownType() const;
    /** Name of the item's type; std::out_of_range for an unknown type. */
    std::string GetCommand() const;
    /** Never throws: an unknown type prints as eight hex digits. */
    std::string ToString() const;

    friend bool operator<(const CInv& a, const CInv& b) { return a.type < b.type || (a.type == b.type && a.hash < b.hash); }
    friend bool operator==(const CInv& a, const CInv& b) { return a.type == b.type && a.hash == b.hash; }
    friend bool operator!=(const CInv& a, const CInv& b) { return !(a == b); }

    SERIALIZE_METHODS(CInv, obj) { READWRITE(obj.type, obj.hash); }

    int32_t type;
    uint256 hash;
};

/** Last-seen time of an address that has never been seen. */
static constexpr uint32_t PEER_ADDRESS_TIME_INIT = 100000000;
/** First protocol version whose address records carry the last-seen time. */
static constexpr int CADDR_TIME_VERSION = 31402;

/** A peer's endpoint with the services it offers and when it was last seen. */
class CPeerAddress : public CNetworkEndpoint
{
public:
    CPeerAddress() { Init(); }
    CPeerAddress(const CNetworkEndpoint& endpoint, uint64_t services) : CNetworkEndpoint(endpoint)
    {
        Init();
        nServices = services;
    }

    /** Resets services and time; the endpoint stays. */
    void Init()
    {
        nServices = 0;
        nTime = PEER_ADDRESS_TIME_INIT;
    }

    template <typename Stream>
    void Serialize(Stream& s) const
    {
        if (s.GetType() & SER_DISK) {
            ::Serialize(s, int32_t(s.GetVersion()));
            ::Serialize(s, nTime);
        } else if (s.GetVersion() >= CADDR_TIME_VERSION && !(s.GetType() & SER_GETHASH)) {
            ::Serialize(s, nTime);
        }
        ::Serialize(s, nServices);
        CNetworkEndpoint::Serialize(s);
    }
    template <typename Stream>
    void Unserialize(Stream& s)
    {
        Init();
        if (s.GetType() & SER_DISK) {
            int32_t version;
            ::Unserialize(s, version);
            ::Unserialize(s, nTime);
        } else if (s.GetVersion() >= CADDR_TIME_VERSION && !(s.GetType() & SER_GETHASH)) {
            ::Unserialize(s, nTime);
        }
        ::Unserialize(s, nServices);
        CNetworkEndpoint::Unserialize(s);
    }

    uint64_t nServices;
    uint32_t nTime;
};

#endif // VESK_NET_PROTOCOL_H
