#ifndef VESK_SCRIPT_ISMINE_H
#define VESK_SCRIPT_ISMINE_H

#include <primitives/script.h>
#include <script/standard.h>

#include <vector>

class CKeyStore;

/** Bit values, so that callers can combine them into filters. */
enum OwnershipClass {
    OWNERSHIP_NO = 0,
    OWNERSHIP_WATCH_UNSOLVABLE = 1,
    OWNERSHIP_WATCH_SOLVABLE = 2,
    OWNERSHIP_SPENDABLE = 4,
};

/** How many of the serialized keys the store holds a private key for; duplicates count each time. */
unsigned int CountHeldKeys(const std::vector<std::vector<unsigned char>>& pubkeys, const CKeyStore& keystore);

/** Spendable only when the store alone holds everything needed; otherwise watched or not ours. */
OwnershipClass IsMineScript(const CKeyStore& keystore, const CScript& scriptPubKey);
OwnershipClass IsMineDestination(const CKeyStore& keystore, const CTxDestination& dest);

#endif // VESK_SCRIPT_ISMINE_H
