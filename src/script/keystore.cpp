/*
 * Keeps private keys, redeem scripts and watched scripts in memory, the first two in maps looked
 * up by ID. AddPrivateKey derives the public key and hands the pair to AddKeyPair, which files it
 * under the public key's ID. Watching a pay-to-pubkey script also records its key in mapWatchKeys,
 * which LookupPubKey falls back on when GetKey finds no private key. The containers are shared
 * state, and cs_KeyStore is held wherever they are read or changed.
 */
#include <script/keystore.h>

#include <util/logging.h>

#include <vector>

bool CKeyStore::AddPrivateKey(const CKey& key)
{
    // Through the virtual table: an encrypting store must see every key that is added.
    return AddKeyPair(key, key.DerivePubKey());
}

bool CBasicKeyStore::AddKeyPair(const CKey& key, const CPubKey& pubkey)
{
    LockGuard<RecursiveMutex> lock(cs_KeyStore);
    // Adding a key whose ID is already present overwrites the entry, so repeated adds leave one
    // copy.
    mapKeys[pubkey.GetID()] = key;
    return true;
}

bool CBasicKeyStore::HasKey(const CKeyID& address) const
{
    LockGuard<RecursiveMutex> lock(cs_KeyStore);
    return mapKeys.count(address) > 0;
}

bool CBasicKeyStore::GetKey(const CKeyID& address, CKey& keyOut) const
{
    LockGuard<RecursiveMutex> lock(cs_KeyStore);
    const auto it = mapKeys.find(address);
    if (it == mapKeys.end()) return false;
    keyOut = it->second;
    return true;
}

void CBasicKeyStore::ListKeyIds(std::set<CKeyID>& setAddress) const
{
    setAddress.clear();
    LockGuard<RecursiveMutex> lock(cs_KeyStore);
    for (const auto& entry : mapKeys) setAddress.insert(entry.first);
}

bool CBasicKeyStore::LookupPubKey(const CKeyID& address, CPubKey& pubkeyOut) const
{
    {
        // A derived store's GetKey may decrypt or derive the key; it takes the lock itself.
        CKey key;
        if (GetKey(address, key)) {
            pubkeyOut = key.DerivePubKey();
            return true;
        }
    }
    LockGuard<RecursiveMutex> lock(cs_KeyStore);
    const auto it = mapWatchKeys.find(address);
    // On a miss in both places pubkeyOut is left untouched.
    if (it == mapWatchKeys.end()) return false;
    pubkeyOut = it->second;
    return true;
}

bool CBasicKeyStore::AddCScript(const CScript& redeemScript)
{
    // A redeem script is spent by pushing it as a single stack item, so one above the push limit
    // could not be used. A script of exactly MAX_PUSH_SIZE bytes is still accepted.
    if (redeemScript.size() > MAX_PUSH_SIZE) {
        return LogError("CBasicKeyStore::AddCScript(): redeemScripts > %i bytes are invalid", int(MAX_PUSH_SIZE));
    }
    LockGuard<RecursiveMutex> lock(cs_KeyStore);
    mapScripts[CScriptID(redeemScript)] = redeemScript;
    return true;
}

bool CBasicKeyStore::HasCScript(const CScriptID& hash) const
{
    LockGuard<RecursiveMutex> lock(cs_KeyStore);
    return mapScripts.count(hash) > 0;
}

bool CBasicKeyStore::LookupCScript(const CScriptID& hash, CScript& redeemScriptOut) const
{
    LockGuard<RecursiveMutex> lock(cs_KeyStore);
    const auto it = mapScripts.find(hash);
    if (it == mapScripts.end()) return false;
    redeemScriptOut = it->second;
    return true;
}

// Matches exactly one key push followed by OP_CHECKSIG. The size test runs before the key is
// built, and pubkeyOut is written only once the whole script has matched.
bool ExtractPayToPubKey(const CScript& script, CPubKey& pubkeyOut)
{
    CScript::const_iterator pc = script.begin();
    OpcodeType opcode;
    std::vector<unsigned char> data;
    if (!script.ReadOpcode(pc, opcode, data)) return false;
    if (data.size() < CPubKey::COMPRESSED_SIZE || data.size() > CPubKey::SIZE) return false;
    const CPubKey pubkey(data);
    if (!pubkey.IsValidPoint()) return false;
    if (!script.ReadOpcode(pc, opcode) || opcode != OP_CHECKSIG) return false;
    // Reading must fail here because the script has ended; a further opcode after OP_CHECKSIG
    // means it is a different script.
    if (script.ReadOpcode(pc, opcode)) return false;
    pubkeyOut = pubkey;
    return true;
}

bool CBasicKeyStore::AddWatchScript(const CScript& script)
{
    LockGuard<RecursiveMutex> lock(cs_KeyStore);
    setWatchOnly.insert(script);
    CPubKey pubkey;
    // Other script forms, such as pay-to-pubkey-hash, carry no full public key, so they are
    // watched without an entry in mapWatchKeys.
    if (ExtractPayToPubKey(script, pubkey)) mapWatchKeys[pubkey.GetID()] = pubkey;
    return true;
}

bool CBasicKeyStore::RemoveWatchScript(const CScript& script)
{
    LockGuard<RecursiveMutex> lock(cs_KeyStore);
    setWatchOnly.erase(script);
    CPubKey pubkey;
    // Must mirror AddWatchScript under the same lock, or LookupPubKey would go on returning the
    // key of a script no longer watched. Removing a script that was not watched still returns
    // true.
    if (ExtractPayToPubKey(script, pubkey)) mapWatchKeys.erase(pubkey.GetID());
    return true;
}

bool CBasicKeyStore::HasWatchScript(const CScript& script) const
{
    LockGuard<RecursiveMutex> lock(cs_KeyStore);
    return setWatchOnly.count(script) > 0;
}

bool CBasicKeyStore::HasAnyWatchScript() const
{
    LockGuard<RecursiveMutex> lock(cs_KeyStore);
    return !setWatchOnly.empty();
}
