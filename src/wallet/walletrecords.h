#ifndef VESK_WALLET_WALLETRECORDS_H
#define VESK_WALLET_WALLETRECORDS_H

#include <key/key.h>
#include <key/pubkey.h>
#include <primitives/amount.h>
#include <primitives/serialize.h>
#include <primitives/streams.h>
#include <util/time.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

// The wallet's records as the wallet object holds them and the wallet file stores them.

/** A key waiting in the pool to be handed out. */
class CKeyPoolEntry
{
public:
    int64_t nTime;
    CPubKey vchPubKey;
    bool fInternal;

    CKeyPoolEntry() : nTime(GetTime()), fInternal(false) {}
    CKeyPoolEntry(const CPubKey& pubkey, bool fInternalIn) : nTime(GetTime()), vchPubKey(pubkey), fInternal(fInternalIn) {}

    SERIALIZE_METHODS(CKeyPoolEntry, obj)
    {
        int nVersion = s.GetVersion();
        READWRITE(nVersion, obj.nTime, obj.vchPubKey);
        // Entries of older files end before the flag: those keys are external.
        SER_READ(obj, obj.fInternal = false);
        if constexpr (Operation::ForRead()) {
            if (!s.empty()) READWRITE(obj.fInternal);
        } else {
            READWRITE(obj.fInternal);
        }
    }
};

/** When a key was made; version 1 for the keys the wallet makes itself. */
class CKeyMetaEntry
{
public:
    static constexpr int CURRENT_VERSION = 1;
    int nVersion = CURRENT_VERSION;
    int64_t nCreateTime = 0; // 0 means unknown

    CKeyMetaEntry() = default;
    explicit CKeyMetaEntry(int64_t nCreateTimeIn) : nCreateTime(nCreateTimeIn) {}

    SERIALIZE_METHODS(CKeyMetaEntry, obj) { READWRITE(obj.nVersion, obj.nCreateTime); }
};

/** One address-book entry: its label, what it is for ("send", "receive", "refund") and its data. */
class CAddressBookRecord
{
public:
    std::string name;
    std::string purpose;
    std::map<std::string, std::string> destdata;

    CAddressBookRecord() : purpose("unknown") {}
};

/** A move of value between accounts, kept beside the wallet's transactions. */
class CAccountingEntry
{
public:
    std::string strAccount;
    CAmount nCreditDebit = 0;
    int64_t nTime = 0;
    std::string strOtherAccount;
    std::string strComment;
    int64_t nOrderPos = -1; // -1: none yet
    /** The number in the record's key; 0 until stored or read. */
    uint64_t nEntryNo = 0;
    std::map<std::string, std::string> mapValue;
    std::vector<unsigned char> vchExtra;
};

/** An account's current receiving key. */
class CAccountRecord
{
public:
    CPubKey vchPubKey;

    SERIALIZE_METHODS(CAccountRecord, obj)
    {
        int nVersion = s.GetVersion();
        READWRITE(nVersion, obj.vchPubKey);
    }
};

/** A key record of the oldest file form; read, never written. */
class CLegacyKeyEntry
{
public:
    CPrivKey vchPrivKey;
    int64_t nTimeCreated = 0;
    int64_t nTimeExpires = 0;
    std::string strComment;

    SERIALIZE_METHODS(CLegacyKeyEntry, obj)
    {
        int nVersion = s.GetVersion();
        READWRITE(nVersion, obj.vchPrivKey, obj.nTimeCreated, obj.nTimeExpires, LIMITED_STRING<65536>(obj.strComment));
    }
};

/** Puts the order position into a value map as "n" (nothing for -1). */
inline void WriteOrderPositionField(int64_t nOrderPos, std::map<std::string, std::string>& mapValue)
{
    if (nOrderPos != -1) mapValue["n"] = std::to_string(nOrderPos);
}
/** The order position held in "n": -1 without one; leading decimal digits as a number otherwise. */
inline void ReadOrderPositionField(int64_t& nOrderPos, const std::map<std::string, std::string>& mapValue)
{
    const auto it = mapValue.find("n");
    // Leading digits count and text without a number gives 0, as strtoll reads it.
    nOrderPos = it == mapValue.end() ? -1 : std::strtoll(it->second.c_str(), nullptr, 10);
}

/** The stored form of an accounting entry (the account name and entry number live in the key). */
struct CAccountingEntryValue {
    CAccountingEntry& entry;

    template <typename Stream>
    void Serialize(Stream& s) const
    {
        std::map<std::string, std::string> mapValue = entry.mapValue;
        WriteOrderPositionField(entry.nOrderPos, mapValue);
        std::string strCommentOut = entry.strComment;
        // The value map and extra bytes ride behind a 0 byte in the comment.
        if (!mapValue.empty() || !entry.vchExtra.empty()) {
            CDataStream ss(s.GetType(), s.GetVersion());
            ss.write("\0", 1);
            ss << mapValue;
            ss.write(reinterpret_cast<const char*>(entry.vchExtra.data()), entry.vchExtra.size());
            strCommentOut += ss.str();
        }
        int nVersion = s.GetVersion();
        ::Serialize(s, nVersion);
        ::Serialize(s, entry.nCreditDebit);
        ::Serialize(s, entry.nTime);
        ::Serialize(s, entry.strOtherAccount);
        ::Serialize(s, strCommentOut);
    }

    template <typename Stream>
    void Unserialize(Stream& s)
    {
        int nVersion = 0;
        ::Unserialize(s, nVersion);
        ::Unserialize(s, entry.nCreditDebit);
        ::Unserialize(s, entry.nTime);
        auto other = LIMITED_STRING<65536>(entry.strOtherAccount);
        ::Unserialize(s, other);
        auto comment = LIMITED_STRING<65536>(entry.strComment);
        ::Unserialize(s, comment);
        entry.mapValue.clear();
        entry.vchExtra.clear();
        const size_t nSep = entry.strComment.find('\0');
        if (nSep != std::string::npos) {
            CDataStream ss(entry.strComment.data() + nSep + 1, entry.strComment.data() + entry.strComment.size(),
                           s.GetType(), s.GetVersion());
            ss >> entry.mapValue;
            entry.vchExtra.assign(ss.begin(), ss.end());
            entry.strComment.erase(nSep);
        }
        ReadOrderPositionField(entry.nOrderPos, entry.mapValue);
        entry.mapValue.erase("n");
    }
};

#endif // VESK_WALLET_WALLETRECORDS_H
