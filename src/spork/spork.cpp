/*
 * Keeps the newest signed spork message of each id, answers spork values from it and acts on the
 * ids that trigger work. A peer's message passes through ProcessSpork: age test, signature, value
 * check, StoreIfNewer, relay, then SelectMasterNodeForSpork and ExecuteSpork. Locally signed
 * messages enter through SignAndRelaySpork, which needs the key that InitSporkSigner or SetPrivKey
 * installed. cs_sporks guards both message maps and the key and is held for short lookups and
 * stores, while cs_reconsider separately guards the rewind limit. Values without a stored message
 * come from SPORK_TABLE.
 */
#include <spork/spork.h>

#include <appchain/appcheck.h>
#include <consensus/chain.h>
#include <consensus/chainparams.h>
#include <consensus/forkconsensus.h>
#include <key/base58.h>
#include <key/messagesigner.h>
#include <key/pubkey.h>
#include <net/net.h>
#include <net/protocol.h>
#include <node/activation.h>
#include <node/chainstate.h>
#include <node/vposstate.h>
#include <p2p/messages.h>
#include <p2p/peerstate.h>
#include <primitives/hash.h>
#include <primitives/streams.h>
#include <support/allocators/secure.h>
#include <util/args.h>
#include <util/cleanse.h>
#include <util/datadir.h>
#include <util/logging.h>
#include <util/strencodings.h>
#include <util/time.h>
#include <util/timedata.h>
#include <util/tinyformat.h>

#include <sys/stat.h>

#include <exception>
#include <optional>
#include <utility>

Mutex cs_sporks;
std::map<uint256, CSporkMessage> mapSporksByHash;
CSporkManager g_sporkManager;

namespace {

struct SporkDefinition {
    int nId;
    const char* pszName;
    int64_t nDefault;
};

// The defaults are of two kinds. For switches they are start times: 0 is long past, so the spork
// is on, and SPORK_OFF_TIME keeps it off. For the MAX_VALUE entries they are plain limits, which
// as small numbers also count as active in IsSporkActive. Names are matched exactly by
// GetSporkIDByName.
constexpr SporkDefinition SPORK_TABLE[] = {
    {SPORK_2_ZAPLOCK_ENABLED, "SPORK_2_ZAPLOCK_ENABLED", 0},
    {SPORK_3_ZAPLOCK_BLOCK_FILTERING, "SPORK_3_ZAPLOCK_BLOCK_FILTERING", 0},
    {SPORK_5_ZAPLOCK_MAX_VALUE, "SPORK_5_ZAPLOCK_MAX_VALUE", 1000},
    {SPORK_6_VPOS_ENABLED, "SPORK_6_VPOS_ENABLED", SPORK_OFF_TIME},
    {SPORK_8_MASTERNODE_PAYMENT_ENFORCEMENT, "SPORK_8_MASTERNODE_PAYMENT_ENFORCEMENT", SPORK_OFF_TIME},
    {SPORK_9_SUPERBLOCKS_ENABLED, "SPORK_9_SUPERBLOCKS_ENABLED", SPORK_OFF_TIME},
    {SPORK_10_MASTERNODE_PAY_UPDATED_NODES, "SPORK_10_MASTERNODE_PAY_UPDATED_NODES", SPORK_OFF_TIME},
    {SPORK_12_RECONSIDER_BLOCKS, "SPORK_12_RECONSIDER_BLOCKS", 0},
    {SPORK_13_OLD_SUPERBLOCK_FLAG, "SPORK_13_OLD_SUPERBLOCK_FLAG", SPORK_OFF_TIME},
    {SPORK_14_REQUIRE_VIGILOR_FLAG, "SPORK_14_REQUIRE_VIGILOR_FLAG", SPORK_OFF_TIME},
    {SPORK_101_DEV_TYPE_MAX_VALUE, "SPORK_101_DEV_TYPE_MAX_VALUE", 2},
    {SPORK_102_SET_TYPE_MAX_VALUE, "SPORK_102_SET_TYPE_MAX_VALUE", 2},
    {SPORK_103_AUTH_CMD_MAX_VALUE, "SPORK_103_AUTH_CMD_MAX_VALUE", 1},
    {SPORK_104_APP_TX_TYPE_MAX_VALUE, "SPORK_104_APP_TX_TYPE_MAX_VALUE", 2},
    {SPORK_105_TX_CLASS_MAX_VALUE, "SPORK_105_TX_CLASS_MAX_VALUE", 9},
};

const SporkDefinition* FindDefinition(int nSporkID)
{
    for (const SporkDefinition& def : SPORK_TABLE) {
        if (def.nId == nSporkID) return &def;
    }
    return nullptr;
}

void LogVposSporkError(const std::string& strError, const CSporkMessage& spork)
{
    LogPrintCategory(nullptr, "VPOS_Warning: strErrMessage:%s, spork.nSporkID:%d, spork.nValue:%lld\n", strError,
                     spork.nSporkID, static_cast<long long>(spork.nValue));
}

/** Height text (all digits but the last) and count text (the last character) of a VPOS value. */
void SplitVposValue(int64_t nValue, std::string& strHeight, std::string& strCount)
{
    // The value 1234563 gives height text "123456" and count text "3". A one-digit value leaves
    // the height text empty. As the count has a single digit, it can never exceed 9.
    const std::string text = std::to_string(nValue);
    strHeight = text.substr(0, text.size() - 1);
    strCount = text.substr(text.size() - 1);
}

/** Its own bytes, so that the network's key text is parsed once per check and never trusted blindly. */
CPubKey NetworkSporkPubKey()
{
    const std::string& hex = Params().SporkPubKeyHex();
    // Text that is not hex yields an empty key, which CheckSignature turns away at its
    // IsValidPoint test.
    if (!IsHexString(hex)) return CPubKey();
    return CPubKey(DecodeHexString(hex));
}

} // namespace

// ---- CSporkMessage ---------------------------------------------------------------------------

uint256 CSporkMessage::GetHash() const
{
    CDataStream s(SER_GETHASH, 0);
    // Peers request a spork by this hash, so the fields and their order must stay the same on all
    // nodes. Two messages that differ only in their signature share one hash and therefore one
    // entry in mapSporksByHash.
    s << nSporkID << nValue << nSigTime;
    return DoubleSha256(s.begin(), s.end());
}

std::string CSporkMessage::GetSignedText() const
{
    // Id 10001, value 0 and time 1700000000 give "1000101700000000". Signer and verifier must
    // build identical text, so any change of order or format makes existing signatures fail.
    return std::to_string(nSporkID) + std::to_string(nValue) + std::to_string(nSigTime);
}

bool CSporkMessage::Sign(const CKey& key)
{
    if (!key.IsValid()) {
        LogPrintCategory(nullptr, "CSporkMessage::Sign -- GetKeysFromSecret() failed, invalid spork key\n");
        return false;
    }
    const std::string strMessage = GetSignedText();
    if (!CMessageSignature::SignMessage(strMessage, vchSig, key)) {
        LogPrintCategory(nullptr, "CSporkMessage::Sign -- SignMessage() failed\n");
        return false;
    }
    std::string strError;
    // The fresh signature is verified before success is reported, so a signing error shows up here
    // and not at the peers. vchSig has already been replaced if this fails.
    if (!CMessageSignature::VerifyMessage(key.DerivePubKey(), vchSig, strMessage, strError)) {
        LogPrintCategory(nullptr, "CSporkMessage::Sign -- VerifyMessage() failed, error: %s\n", strError);
        return false;
    }
    return true;
}

bool CSporkMessage::Sign(const std::string& strKey)
{
    CKey key;
    CPubKey pubkey;
    if (!CMessageSignature::GetKeysFromSecret(strKey, key, pubkey)) {
        LogPrintCategory(nullptr, "CSporkMessage::Sign -- GetKeysFromSecret() failed, invalid spork key\n");
        return false;
    }
    return Sign(key);
}

bool CSporkMessage::CheckSignature() const
{
    const CPubKey pubkey = NetworkSporkPubKey();
    // This text is what gets logged when the key itself is unusable: the condition below then
    // stops before VerifyMessage can supply an error of its own.
    std::string strError = "spork public key of this network is not valid";
    if (!pubkey.IsValidPoint() ||
        !CMessageSignature::VerifyMessage(pubkey, vchSig, GetSignedText(), strError)) {
        LogPrintCategory(nullptr, "CSporkMessage::CheckSignature -- VerifyMessage() failed, error: %s\n", strError);
        return false;
    }
    return true;
}

void CSporkMessage::Relay(CConnman& connman) const
{
    // Only the hash is announced. A peer that wants the message asks for it, and the inventory
    // handler serves it from mapSporksByHash.
    connman.AnnounceInventory(CInv(MSG_SPORK, GetHash()), MIN_SPORK_PROTO_VERSION);
}

// ---- CSporkManager ---------------------------------------------------------------------------

int64_t CSporkManager::GetSporkValue(int nSporkID) const
{
    {
        // The lock covers the map lookup alone; the table of defaults is constant and needs none.
        LockGuard<Mutex> lock(cs_sporks);
        auto it = mapSporksById.find(nSporkID);
        if (it != mapSporksById.end()) return it->second.nValue;
    }
    if (const SporkDefinition* def = FindDefinition(nSporkID)) return def->nDefault;
    LogPrintCategory("spork", "CSporkManager::GetSporkValue -- Unknown Spork ID %d\n", nSporkID);
    // An unknown id gives -1, so callers that treat the result as a limit should pass an id from
    // the table.
    return -1;
}

bool CSporkManager::IsSporkActive(int nSporkID) const
{
    // Starting from the off time keeps an unknown id inactive. The -1 that GetSporkValue returns
    // for such an id would compare as a time long past and switch it on, so that method is not
    // used here.
    int64_t nValue = SPORK_OFF_TIME;
    bool fFound = false;
    {
        LockGuard<Mutex> lock(cs_sporks);
        auto it = mapSporksById.find(nSporkID);
        if (it != mapSporksById.end()) {
            nValue = it->second.nValue;
            fFound = true;
        }
    }
    if (!fFound) {
        if (const SporkDefinition* def = FindDefinition(nSporkID)) {
            nValue = def->nDefault;
        } else {
            LogPrintCategory("spork", "CSporkManager::IsSporkActive -- Unknown Spork ID %d\n", nSporkID);
        }
    }
    // The value is read as a start time and the comparison is strict: a spork set to 1700000000
    // becomes active at 1700000001. The VPOS value 1234563 also lies far in the past as a time, so
    // a stored height and count make that spork active.
    return nValue < GetAdjustedTime();
}

std::string CSporkManager::GetSporkNameByID(int nSporkID)
{
    if (const SporkDefinition* def = FindDefinition(nSporkID)) return def->pszName;
    LogPrintCategory("spork", "CSporkManager::GetSporkNameByID -- Unknown Spork ID %d\n", nSporkID);
    return "Unknown";
}

int CSporkManager::GetSporkIDByName(const std::string& strName)
{
    for (const SporkDefinition& def : SPORK_TABLE) {
        if (strName == def.pszName) return def.nId;
    }
    LogPrintCategory("spork", "CSporkManager::GetSporkIDByName -- Unknown Spork name '%s'\n",
                     FilterAllowedChars(strName));
    return -1;
}

bool CSporkManager::SetPrivKey(const std::string& strKey)
{
    CKey key;
    CPubKey pubkey;
    if (!CMessageSignature::GetKeysFromSecret(strKey, key, pubkey)) {
        LogPrintCategory(nullptr, "CSporkMessage::Sign -- GetKeysFromSecret() failed, invalid spork key\n");
        return false;
    }
    return SetPrivKey(key);
}

bool CSporkManager::SetPrivKey(const CKey& key)
{
    // A throwaway message with id, value and time 0 shows whether the key fits: it is signed with
    // the candidate and checked against the network's public key. It is neither stored nor
    // relayed. The result of Sign can be ignored because a failed signing leaves nothing that
    // CheckSignature accepts.
    CSporkMessage probe;
    (void)probe.Sign(key);
    if (!probe.CheckSignature()) return false;
    LogPrintCategory(nullptr, "CSporkManager::SetPrivKey -- Successfully initialized as spork signer\n");
    LockGuard<Mutex> lock(cs_sporks);
    // Reached only after the check, so a refused key leaves the previous one in place.
    signerKey = key;
    return true;
}

// The value is neither checked by CheckVposSporkValue nor acted on here; those steps are separate
// public methods.
bool CSporkManager::SignAndRelaySpork(int nSporkID, int64_t nValue, CConnman& connman)
{
    CSporkMessage spork(nSporkID, nValue, GetAdjustedTime());
    CKey key;
    {
        LockGuard<Mutex> lock(cs_sporks);
        // Signing works on a copy so that cs_sporks is not held during the signature work. If no
        // key was installed the copy is invalid, Sign returns false, and nothing is announced or
        // stored.
        key = signerKey;
    }
    if (!spork.Sign(key)) return false;
    spork.Relay(connman);
    LockGuard<Mutex> lock(cs_sporks);
    mapSporksByHash[spork.GetHash()] = spork;
    mapSporksById[nSporkID] = spork;
    return true;
}

bool CSporkManager::CheckVposSporkValue(int nSporkID, int64_t nValue, std::string& strError, bool* pfMalformed)
{
    // Cleared first, so that a true left from an earlier call cannot be mistaken for this result.
    if (pfMalformed) *pfMalformed = false;
    if (nSporkID != SPORK_6_VPOS_ENABLED || nValue == SPORK_OFF_TIME) return true;
    std::string strHeight, strCount;
    SplitVposValue(nValue, strHeight, strCount);
    int32_t nHeight = 0;
    int32_t nCount = 0;
    if (!ParseInt32Decimal(strHeight, &nHeight) || !ParseInt32Decimal(strCount, &nCount)) {
        strError = "malformed value: the digits before the last one must form the height";
        if (pfMalformed) *pfMalformed = true;
        return false;
    }
    // With 1234563 the count is 3, which needs at least three official masternodes in the chain
    // parameters. 1234560 parses but has count 0, so it fails with the malformed flag still false.
    if (nCount <= 0 || static_cast<size_t>(nCount) > Params().OfficialMasternodes().size()) {
        strError = "value less than or equal to 0 or greater than the total number of official master nodes";
        return false;
    }
    return true;
}

void CSporkManager::SelectMasterNodeForSpork(int nSporkID, int64_t nValue)
{
    // IsSporkActive reads the stored message, not nValue, so the message has to be stored before
    // this is called, as ProcessSpork does.
    if (nSporkID != SPORK_6_VPOS_ENABLED || !IsSporkActive(SPORK_6_VPOS_ENABLED)) return;
    std::string strHeight, strCount;
    SplitVposValue(nValue, strHeight, strCount);
    int32_t nHeight = 0;
    int32_t nOfficialCount = 0;
    if (!ParseInt32Decimal(strHeight, &nHeight) || !ParseInt32Decimal(strCount, &nOfficialCount)) {
        LogVposSporkError("malformed value", CSporkMessage(nSporkID, nValue, 0));
        return;
    }

    // Held to the end of the method, so the tip compared below is still the tip when the selection
    // is published.
    LockGuard<RecursiveMutex> chainLock(g_chainLock);
    const int nChainHeight = chainActive.Height();
    LogPrintCategory(nullptr,
                     "VPOS_Message: SelectMasterNodeForSpork() strHeight:%s---strOfficialMasterNodeCount:%s---nHeight:%d--"
                     "nOfficialMasterNodeCount:%d--chainActive.Height:%d\n",
                     strHeight, strCount, nHeight, nOfficialCount, nChainHeight);
    // The spork names one exact height. If it arrives when the tip is lower or higher, no
    // selection is made.
    if (nHeight != nChainHeight) return;

    int32_t nForwardHeight = 0;
    int32_t nScoreHeight = 0;
    GetForwardAndScoreHeight(nHeight, nForwardHeight, nScoreHeight);
    // The derived heights may lie outside the active chain, in which case the lookup gives null
    // and the current selection stays untouched.
    const CBlockIndex* pindexForward = chainActive.AtHeight(nForwardHeight);
    if (!pindexForward) {
        LogPrintCategory(nullptr, "VPOS_Warning:spork forwardIndex is NULL,height:%d\n", nForwardHeight);
        return;
    }
    const CBlockIndex* pindexScore = chainActive.AtHeight(nScoreHeight);
    if (!pindexScore) {
        LogPrintCategory(nullptr, "VPOS_Warning:spork scoreIndex is NULL,height:%d\n", nScoreHeight);
        return;
    }
    // This limit is the size of the VPOS round, a different bound from the official masternode
    // list used in CheckVposSporkValue. The test for 0 and below comes first, so the unsigned cast
    // never sees a negative count.
    if (nOfficialCount <= 0 || static_cast<uint32_t>(nOfficialCount) > static_cast<uint32_t>(g_nMasternodeVPosCount)) {
        LogPrintCategory(nullptr,
                         "VPOS_Warning: SelectMasterNodeForSpork() nOfficialMasterNodeCount is error,height:%d, "
                         "nOfficialMasterNodeCount:%d, g_nMasternodeVPosCount:%d\n",
                         nHeight, nOfficialCount, g_nMasternodeVPosCount);
        return;
    }

    // The first pass picks the official producers, as many as the spork asks for, with block times
    // taken from the two derived heights.
    VposSelectionRequest request;
    request.nHeight = nChainHeight;
    request.nForwardTime = pindexForward->GetBlockTime();
    request.nScoreTime = pindexScore->GetBlockTime();
    request.fOfficialSpork = true;
    request.fForce = true;
    request.nCount = nOfficialCount;
    request.nMode = 1;
    request.fLast = false;
    VposSelectionResult result;
    const int32_t nOfficialResult = RunVposSelector(request, result);
    // A second pass is needed only when the official producers do not fill the round and the first
    // pass gave a positive result. With a round of 7 and a spork count of 3, it asks for the other
    // 4.
    if (nOfficialCount != g_nMasternodeVPosCount && nOfficialResult > 0) {
        // The rest of the round: the same list and results, its own start time.
        VposSelectionResult rest = result;
        rest.nStartTime = VPOS_KEEP_CURRENT;
        request.fOfficialSpork = false;
        request.nCount = g_nMasternodeVPosCount - nOfficialCount;
        request.nMode = 2;
        request.fLast = true;
        RunVposSelector(request, rest);
        // The move below replaces the whole first result, so its start time is saved and put back;
        // the published round keeps the start of the first pass.
        const int64_t nFirstStart = result.nStartTime;
        result = std::move(rest);
        result.nStartTime = nFirstStart;
    }
    // Published in every case that gets this far, including a first pass whose return value was
    // not positive.
    SetVposSelectionResult(result.producers, result.fSelected, result.nResult, result.nIndex, result.nStartTime);
}

void CSporkManager::SetReprocessFunction(std::function<void(int)> reprocess)
{
    LockGuard<Mutex> lock(cs_reconsider);
    // An empty function restores the default, because ExecuteSpork then falls back to
    // ReprocessBlocks.
    reprocessBlocks = std::move(reprocess);
}

void CSporkManager::ExecuteSpork(int nSporkID, int nValue)
{
    // Other ids pass through without effect, so ProcessSpork can call this for each accepted
    // message.
    if (nSporkID != SPORK_12_RECONSIDER_BLOCKS || nValue <= 0) return;
    std::function<void(int)> reprocess;
    {
        LockGuard<Mutex> lock(cs_reconsider);
        const int64_t nElapsed = GetTime() - nLastReconsiderTime;
        // 599 seconds after the last rewind is refused and 600 is accepted. The initial time of 0
        // lets the first request through.
        if (nElapsed < MIN_RECONSIDER_INTERVAL) {
            LogPrintCategory("spork", "CSporkManager::ExecuteSpork -- ERROR: Trying to reconsider blocks, too soon - %d/%d\n",
                             nElapsed, MIN_RECONSIDER_INTERVAL);
            return;
        }
        // 576 blocks pass and 577 are refused. This test precedes the claim below, so an oversized
        // request does not use up the interval.
        if (nValue > MAX_RECONSIDER_BLOCKS) {
            LogPrintCategory(nullptr, "CSporkManager::ExecuteSpork -- ERROR: Trying to reconsider too many blocks %d/%d\n",
                             nValue, MAX_RECONSIDER_BLOCKS);
            return;
        }
        // Claimed before the rewind, so a second caller meanwhile finds it too soon.
        nLastReconsiderTime = GetTime();
        // Copied out so that the rewind runs without cs_reconsider: a second caller is turned away
        // at once instead of waiting for it to finish.
        reprocess = reprocessBlocks;
    }
    LogPrintCategory(nullptr, "CSporkManager::ExecuteSpork -- Reconsider Last %d Blocks\n", nValue);
    if (reprocess) {
        reprocess(nValue);
    } else {
        ReprocessBlocks(nValue);
    }
}

bool CSporkManager::StoreIfNewer(const CSporkMessage& spork)
{
    // Comparison and both stores share one lock, so two threads with messages of the same id
    // cannot leave the older one in place.
    LockGuard<Mutex> lock(cs_sporks);
    auto it = mapSporksById.find(spork.nSporkID);
    // An equal time counts as seen, which stops the same message from being stored and relayed
    // again. Superseded messages drop out of mapSporksById but stay available by hash.
    if (it != mapSporksById.end() && it->second.nSigTime >= spork.nSigTime) return false;
    mapSporksByHash[spork.GetHash()] = spork;
    mapSporksById[spork.nSporkID] = spork;
    return true;
}

void CSporkManager::ProcessSpork(CNode* pfrom, const std::string& strCommand, CDataStream& vRecv, CConnman& connman)
{
    // In lite mode both commands are dropped before the payload is read.
    if (fLiteMode) return;

    if (strCommand == NetMsgType::SPORK) {
        CSporkMessage spork;
        vRecv >> spork;
        const uint256 hash = spork.GetHash();

        std::string strLogMsg;
        {
            LockGuard<RecursiveMutex> lock(g_chainLock);
            {
                LockGuard<RecursiveMutex> inventoryLock(pfrom->cs_inventoryQueue);
                // The message has arrived, so its hash no longer counts as an outstanding request
                // to this peer. The inventory lock is taken inside the chain lock, an order to
                // keep.
                pfrom->setAskFor.erase(hash);
            }
            if (!chainActive.Tip()) {
                LogPrintCategory(nullptr, "CSporkManager::ProcessSpork chainActive.Tip() is NULL\n");
                return;
            }
            // Built here because it needs the chain height; the log calls that use it come after
            // the chain lock is released.
            strLogMsg = FormatToString("SPORK -- hash: %s id: %d value: %10d bestHeight: %d peer=%d", hash.ToString(),
                                       spork.nSporkID, spork.nValue, chainActive.Height(), pfrom->nPeerId);
        }

        // The age test comes first for every id: a replayed old message, the VPOS spork's
        // included, changes nothing and costs no signature check.
        {
            // This is an early filter. The lock is released before the signature check, so
            // StoreIfNewer has to repeat the comparison.
            LockGuard<Mutex> lock(cs_sporks);
            auto it = mapSporksById.find(spork.nSporkID);
            if (it == mapSporksById.end()) {
                LogPrintCategory(nullptr, "%s new\n", strLogMsg);
            } else if (it->second.nSigTime >= spork.nSigTime) {
                LogPrintCategory("spork", "%s seen\n", strLogMsg);
                return;
            } else {
                LogPrintCategory(nullptr, "%s updated\n", strLogMsg);
            }
        }

        if (!spork.CheckSignature()) {
            LogPrintCategory(nullptr, "CSporkManager::ProcessSpork -- invalid signature\n");
            // The chain lock was released before the signature check and is taken again for the
            // penalty.
            LockGuard<RecursiveMutex> lock(g_chainLock);
            Misbehaving(pfrom->nPeerId, 100);
            return;
        }

        std::string strError;
        if (!CheckVposSporkValue(spork.nSporkID, spork.nValue, strError)) {
            // The signature was valid, so the peer gets no penalty for passing on an unusable
            // value; the message is just not stored or relayed.
            LogVposSporkError(strError, spork);
            return;
        }

        // A key holder's RPC may have stored a newer one meanwhile.
        if (!StoreIfNewer(spork)) return;
        // Storing comes before announcing, so a peer that answers with a request for this hash
        // finds the message.
        spork.Relay(connman);
        SelectMasterNodeForSpork(spork.nSporkID, spork.nValue);
        // Only the low 32 bits are passed on, read as signed: 100 stays 100, and a result of 0 or
        // below is ignored by ExecuteSpork.
        ExecuteSpork(spork.nSporkID, static_cast<int>(static_cast<int32_t>(spork.nValue & 0xffffffff)));
    } else if (strCommand == NetMsgType::GETSPORKS) {
        // The messages are copied under the lock and sent after it is released, so a slow send
        // does not hold up spork lookups. The peer gets the current message of each id, not the
        // superseded ones.
        std::vector<CSporkMessage> sporks;
        {
            LockGuard<Mutex> lock(cs_sporks);
            for (const auto& entry : mapSporksById) sporks.push_back(entry.second);
        }
        for (const CSporkMessage& spork : sporks) SendTypedMessage(connman, pfrom, 0, 0, NetMsgType::SPORK, spork);
    }
}

bool CSporkManager::GetSporkByHash(const uint256& hash, CSporkMessage& sporkRet) const
{
    LockGuard<Mutex> lock(cs_sporks);
    auto it = mapSporksByHash.find(hash);
    // On a miss sporkRet is left as the caller passed it.
    if (it == mapSporksByHash.end()) return false;
    sporkRet = it->second;
    return true;
}

bool CSporkManager::HasSpork(const uint256& hash) const
{
    LockGuard<Mutex> lock(cs_sporks);
    return mapSporksByHash.count(hash) != 0;
}

void CSporkManager::Clear()
{
    {
        // The two locks are taken one after the other, not nested, so this adds no lock order
        // between them.
        LockGuard<Mutex> lock(cs_sporks);
        mapSporksById.clear();
        mapSporksByHash.clear();
        signerKey = CKey();
    }
    LockGuard<Mutex> lock(cs_reconsider);
    nLastReconsiderTime = 0;
    reprocessBlocks = nullptr;
}

bool GetSporkMessageByHash(const uint256& hash, CSporkMessage& sporkRet)
{
    return g_sporkManager.GetSporkByHash(hash, sporkRet);
}

// ---- Start-up --------------------------------------------------------------------------------

namespace {

/** Wipes every copy of the option's text that the option maps hold, then forgets the option. */
void WipeOptionText(const std::string& name)
{
    LockGuard<Mutex> lock(g_optionsMutex);
    auto it = g_options.find(name);
    if (it != g_options.end()) {
        // Erasing an entry frees its memory without clearing it, so the text has to be overwritten
        // first.
        WipeMemory(&it->second[0], it->second.size());
        g_options.erase(it);
    }
    auto multi = g_multiOptions.find(name);
    if (multi != g_multiOptions.end()) {
        for (std::string& value : multi->second) WipeMemory(&value[0], value.size());
        g_multiOptions.erase(multi);
    }
}

/** Copies the option's text into a buffer that is wiped when it goes. */
SecureString TakeOptionText(const std::string& name)
{
    LockGuard<Mutex> lock(g_optionsMutex);
    auto it = g_options.find(name);
    if (it == g_options.end()) return SecureString();
    // Copied straight from the map entry, so no ordinary string holds the key text in between. An
    // absent option gives an empty text.
    return SecureString(it->second.begin(), it->second.end());
}

} // namespace

bool InitSporkSigner()
{
    if (!HasOption("-sporkkey")) return true;
    bool fOk = false;
    {
        // The copy must be taken before the wipe, which removes the option from both maps. The
        // enclosing block ends the lifetime of the text, the decoded secret and the key before the
        // file check.
        const SecureString text = TakeOptionText("-sporkkey");
        WipeOptionText("-sporkkey");
        CBase58Secret secret;
        CKey key;
        // If the text does not decode, the key stays invalid, and the test below gives false
        // without calling SetPrivKey.
        if (secret.SetString(text.c_str())) key = secret.GetKey();
        fOk = key.IsValid() && g_sporkManager.SetPrivKey(key);
    }
    const boost::filesystem::path conf = GetConfigFilePath();
    struct stat st;
    // The permission test only warns: it does not change the result, and a file that cannot be
    // examined is passed over silently.
    if (::stat(conf.string().c_str(), &st) == 0 && (st.st_mode & (S_IRGRP | S_IROTH))) {
        LogPrintCategory(nullptr, "Warning: %s is readable by other users; it may hold the spork key (chmod 600)\n",
                         conf.string());
    }
    return fOk;
}

void InstallSporkLookups()
{
    // An inactive spork is reported as no value, so its stored number is not taken for a setting.
    SetSporkValueLookup([](int nSporkID) -> std::optional<int64_t> {
        if (!g_sporkManager.IsSporkActive(nSporkID)) return std::nullopt;
        return g_sporkManager.GetSporkValue(nSporkID);
    });
    // The existing environment is read, changed and written back, which keeps its other members.
    // The lambdas ask the manager on each call, so a spork accepted later takes effect without
    // installing them again.
    CAppCheckEnvironment env = GetAppCheckEnvironment();
    env.devTypeMax = [] { return g_sporkManager.GetSporkValue(SPORK_101_DEV_TYPE_MAX_VALUE); };
    env.setTypeMax = [] { return g_sporkManager.GetSporkValue(SPORK_102_SET_TYPE_MAX_VALUE); };
    SetAppCheckEnvironment(env);
}
