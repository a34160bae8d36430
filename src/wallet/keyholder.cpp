/*
 * Reserves wallet keys one at a time and settles them together: AddKey collects the holders, and a
 * session ends with KeepAll or ReturnAll, either of which empties the storage.
 */
#include <wallet/keyholder.h>

#include <script/standard.h>
#include <util/logging.h>

CKeyHolder::CKeyHolder(CWallet* pwallet) : reserveKey(pwallet)
{
    // A failed reservation leaves the key invalid; the client checks the pool before it mixes.
    (void)reserveKey.GetReservedKey(pubKey, false);
}

void CKeyHolder::KeepReserved() { reserveKey.KeepReserved(); }

void CKeyHolder::ReturnToPool() { reserveKey.ReturnToPool(); }

CScript CKeyHolder::BuildOutputScript() const { return BuildScriptForDestination(pubKey.GetID()); }

CKeyHolder* CKeyHolderStorage::AddKey(CWallet* pwallet)
{
    // Held by pointer so that the address handed out stays valid while the vector grows; it dies
    // with KeepAll or ReturnAll.
    storage.push_back(std::make_unique<CKeyHolder>(pwallet));
    LogPrintCategory(nullptr, "CKeyHolderStorage::%s -- storage size %lld\n", "AddKey", static_cast<long long>(storage.size()));
    return storage.back().get();
}

void CKeyHolderStorage::KeepAll()
{
    if (storage.empty()) return;
    // Every key is marked kept before the clear, since destroying a holder that was not kept gives
    // its key back.
    for (const auto& holder : storage) holder->KeepReserved();
    LogPrintCategory(nullptr, "CKeyHolderStorage::%s -- %lld keys kept\n", "KeepAll", static_cast<long long>(storage.size()));
    storage.clear();
}

void CKeyHolderStorage::ReturnAll()
{
    if (storage.empty()) return;
    for (const auto& holder : storage) holder->ReturnToPool();
    LogPrintCategory(nullptr, "CKeyHolderStorage::%s -- %lld keys returned\n", "ReturnAll",
                     static_cast<long long>(storage.size()));
    storage.clear();
}
