#ifndef VESK_KEY_DESTINATION_H
#define VESK_KEY_DESTINATION_H

#include <key/pubkey.h>
#include <primitives/script.h>
#include <primitives/uint256.h>

#include <variant>

/** RIPEMD-160 of SHA-256 of a script: the payload of pay-to-script-hash scripts. */
class CScriptID : public blob160
{
public:
    CScriptID() = default;
    explicit CScriptID(const blob160& b) : blob160(b) {}
    explicit CScriptID(const CScript& script) : blob160(Hash160OfBytes(script)) {}
};

/** The destination of a script without an address. */
class CNoDestination
{
public:
    friend bool operator==(const CNoDestination&, const CNoDestination&) { return true; }
    friend bool operator<(const CNoDestination&, const CNoDestination&) { return false; }
};

/** What an output pays to, and what an address names: nothing known, a key id or a script id. */
typedef std::variant<CNoDestination, CKeyID, CScriptID> CTxDestination;

inline bool IsValidDestination(const CTxDestination& dest) { return !std::holds_alternative<CNoDestination>(dest); }

#endif // VESK_KEY_DESTINATION_H
