#ifndef VESK_WALLET_KEYHOLDER_H
#define VESK_WALLET_KEYHOLDER_H

// Keys a mixing session pays its outputs to. Whether a key is used for good is known only when
// the session ends: on success the keys are kept, on any other end they go back to the pool so
// that they are handed out again.

#include <key/pubkey.h>
#include <primitives/script.h>
#include <wallet/wallet.h>

#include <memory>
#include <vector>

/** One key reserved from the wallet's receiving pool; given back when destroyed unless kept. */
class CKeyHolder
{
public:
    explicit CKeyHolder(CWallet* pwallet);
    CKeyHolder(const CKeyHolder&) = delete;
    CKeyHolder& operator=(const CKeyHolder&) = delete;

    void KeepReserved();
    void ReturnToPool();
    /** Pays the reserved key; invalid key (a pool that ran out): a script no key of ours matches. */
    CScript BuildOutputScript() const;
    const CPubKey& GetPubKey() const { return pubKey; }

private:
    CReserveKey reserveKey;
    CPubKey pubKey;
};

/** The holders of one session, kept or returned together. No lock: the mixing client serialises the calls. */
class CKeyHolderStorage
{
public:
    CKeyHolder* AddKey(CWallet* pwallet);
    void KeepAll();
    void ReturnAll();
    size_t size() const { return storage.size(); }

private:
    std::vector<std::unique_ptr<CKeyHolder>> storage;
};

#endif // VESK_WALLET_KEYHOLDER_H
