#ifndef VESK_SCRIPT_KEYSTORE_H
#define VESK_SCRIPT_KEYSTORE_H

#include <key/hdchain.h>
#include <key/key.h>
#include <key/pubkey.h>
#include <primitives/script.h>
#include <script/standard.h>
#include <util/sync.h>

#include <map>
#include <set>

/**
 * Where signing and ownership tests take keys, redeem scripts and watched scripts from. The
 * wallet's stores derive from the basic store below and append their own virtual operations
 * after these, so the order here is part of the interface.
 */
class CKeyStore
{
protected:
    /** One recursive lock per store; derived stores hold it while calling the basic operations. */
    mutable RecursiveMutex cs_KeyStore;

public:
    virtual ~CKeyStore() {}

    /** Stores the key under the id of pubkey; whether the two belong together is not checked. */
    virtual bool AddKeyPair(const CKey& key, const CPubKey& pubkey) = 0;
    /** The key must be valid. */
    virtual bool AddPrivateKey(const CKey& key);
    virtual bool HasKey(const CKeyID& address) const = 0;
    virtual bool GetKey(const CKeyID& address, CKey& keyOut) const = 0;
    /** Replaces the set's contents with the ids of the held private keys. */
    virtual void ListKeyIds(std::set<CKeyID>& setAddress) const = 0;
    /** From the private key when held, else from a watched pay-to-public-key script. */
    virtual bool LookupPubKey(const CKeyID& address, CPubKey& pubkeyOut) const = 0;

    /** Refuses a script longer than the largest push (it could never be revealed). */
    virtual bool AddCScript(const CScript& redeemScript) = 0;
    virtual bool HasCScript(const CScriptID& hash) const = 0;
    virtual bool LookupCScript(const CScriptID& hash, CScript& redeemScriptOut) const = 0;

    virtual bool AddWatchScript(const CScript& script) = 0;
    virtual bool RemoveWatchScript(const CScript& script) = 0;
    virtual bool HasWatchScript(const CScript& script) const = 0;
    virtual bool HasAnyWatchScript() const = 0;
};

typedef std::map<CKeyID, CKey> KeyMap;
typedef std::map<CKeyID, CPubKey> WatchKeyMap;
typedef std::map<CScriptID, CScript> ScriptMap;
typedef std::set<CScript> WatchScriptSet;

/** The plain in-memory store; the wallet's stores build on its maps and lock. */
class CBasicKeyStore : public CKeyStore
{
protected:
    KeyMap mapKeys GUARDED_BY(cs_KeyStore);
    WatchKeyMap mapWatchKeys GUARDED_BY(cs_KeyStore);
    ScriptMap mapScripts GUARDED_BY(cs_KeyStore);
    WatchScriptSet setWatchOnly GUARDED_BY(cs_KeyStore);
    /** The wallet's plain HD chain; the derived stores read and replace it under their own guard. */
    CHDChain hdChain;

public:
    bool AddKeyPair(const CKey& key, const CPubKey& pubkey) override;
    bool HasKey(const CKeyID& address) const override;
    bool GetKey(const CKeyID& address, CKey& keyOut) const override;
    void ListKeyIds(std::set<CKeyID>& setAddress) const override;
    bool LookupPubKey(const CKeyID& address, CPubKey& pubkeyOut) const override;

    bool AddCScript(const CScript& redeemScript) override;
    bool HasCScript(const CScriptID& hash) const override;
    bool LookupCScript(const CScriptID& hash, CScript& redeemScriptOut) const override;

    bool AddWatchScript(const CScript& script) override;
    bool RemoveWatchScript(const CScript& script) override;
    bool HasWatchScript(const CScript& script) const override;
    bool HasAnyWatchScript() const override;
};

/**
 * The key of a script that is exactly one push of a valid curve point (any push form) and
 * OP_CHECKSIG. Watched scripts of this shape make their key known to LookupPubKey.
 */
bool ExtractPayToPubKey(const CScript& script, CPubKey& pubkeyOut);

#endif // VESK_SCRIPT_KEYSTORE_H
