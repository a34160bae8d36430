#ifndef VESK_P2P_PEERLOGIC_H
#define VESK_P2P_PEERLOGIC_H

// The peer logic: one received message per peer per pass, checked and dispatched, the
// version handshake, and the listener of the validation hub.

#include <net/net.h>
#include <node/validationinterface.h>
#include <p2p/registry.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CDataStream;

/** The owner name of the peer logic's own commands in the registry. */
static constexpr const char* PEER_LOGIC_MESSAGE_OWNER = "peer logic";
/** Enters the peer logic's own commands; false when one was refused (it had an owner). */
bool RegisterPeerLogicMessages(CPeerMessageRegistry& registry);

/** User-agent fragments of refused earlier releases, checked from this height on. */
static constexpr int REFUSED_SUBVERSION_HEIGHT = 1101183;
void SetRefusedSubVersions(std::vector<std::string> fragments);
/** Start-up: an empty list gets the user agents of the releases 2.5.0 and 2.5.1; a filled one stays. */
void InstallRefusedSubVersions();
/** The longest user agent a "version" message carries. */
static constexpr size_t MAX_USER_AGENT_LENGTH = 256;
/** The user agent sent in "version"; start-up sets it with the -uacomment words. */
void SetNodeUserAgent(const std::string& userAgent);

void SendVersionMessage(CNode* pnode, CConnman& connman, int64_t nTime);
bool ProcessMessages(CNode* pnode, CConnman& connman, std::atomic<bool>& interrupt);
bool HandlePeerMessage(CNode* pnode, const std::string& command, CDataStream& payload, int64_t nReceivedMicros,
                       CConnman& connman, std::atomic<bool>& interrupt);
void InitializePeer(CNode* pnode, CConnman& connman);

void ConnectPeerSignals();
void DisconnectPeerSignals();

class PeerLogicValidation final : public CValidationInterface
{
public:
    explicit PeerLogicValidation(CConnman* connman);
    void UpdatedBlockTip(const CBlockIndex* newTip, const CBlockIndex* forkPoint, bool initialDownload) override;
    void BlockValidated(const CBlock& block, const CValidationState& state) override;

private:
    CConnman* m_connman;
};

extern std::unique_ptr<PeerLogicValidation> g_peerLogic;

#endif // VESK_P2P_PEERLOGIC_H
