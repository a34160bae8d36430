#ifndef VESK_STORAGE_COMPRESSOR_H
#define VESK_STORAGE_COMPRESSOR_H

#include <primitives/script.h>
#include <primitives/serialize.h>
#include <primitives/transaction.h>
#include <primitives/uint256.h>

#include <algorithm>
#include <cstdint>
#include <vector>

class CPubKey;

/** Amount code of the stored outputs: trailing decimal zeros go into the low digit, so round
 *  amounts take one or two bytes as a VarInt. DecodeCompactAmount inverts every code made. */
uint64_t EncodeCompactAmount(uint64_t n);
uint64_t DecodeCompactAmount(uint64_t x);

/** Byte-exact template tests of the standard forms (no solver). */
bool MatchKeyHashScript(const CScript& script, blob160& hash);
bool MatchScriptHashScript(const CScript& script, blob160& hash);
bool MatchPubKeyScript(const CScript& script, CPubKey& pubkey);

/** Number of special script forms: stored codes below this are a form, not a raw length. */
static constexpr unsigned int COMPACT_SCRIPT_SPECIAL_COUNT = 6;

/** Code byte and payload (21 or 33 bytes) for a script of a special form; false otherwise. */
bool EncodeCompactScript(const CScript& script, std::vector<unsigned char>& out);
/** Payload bytes after a code: 20 for 0 and 1, 32 for 2 to 5, 0 otherwise. */
unsigned int GetCompactScriptSize(unsigned int code);
/** Rebuilds the script of a special form; false, script untouched, when the form's key does
 *  not decompress or the code is no form. */
bool DecodeCompactScript(unsigned int code, const std::vector<unsigned char>& payload, CScript& script);

/**
 * A script in its stored form: a special form's code and payload, or VarInt(length + 6) and
 * the bytes. Reading refuses a special form that does not rebuild (an empty script would be
 * spendable by anyone) and reads raw bytes in growing steps, so a corrupt length costs no
 * more memory than the bytes that are really there.
 */
class CCompressedScript
{
    CScript& m_script;

    /** First raw read step; later steps double with what has arrived. */
    static constexpr size_t RAW_READ_STEP = 65536;

public:
    explicit CCompressedScript(CScript& script) : m_script(script) {}

    template <typename Stream>
    void Serialize(Stream& s) const
    {
        std::vector<unsigned char> compact;
        if (EncodeCompactScript(m_script, compact)) {
            s.write(reinterpret_cast<const char*>(compact.data()), compact.size());
            return;
        }
        WriteVarInt<Stream, uint64_t>(s, uint64_t(m_script.size()) + COMPACT_SCRIPT_SPECIAL_COUNT);
        if (!m_script.empty()) s.write(reinterpret_cast<const char*>(m_script.data()), m_script.size());
    }

    template <typename Stream>
    void Unserialize(Stream& s)
    {
        const uint64_t n = ReadVarInt<uint64_t>(s);
        if (n < COMPACT_SCRIPT_SPECIAL_COUNT) {
            std::vector<unsigned char> payload(GetCompactScriptSize(unsigned(n)));
            s.read(reinterpret_cast<char*>(payload.data()), payload.size());
            if (!DecodeCompactScript(unsigned(n), payload, m_script))
                ThrowStreamFailure("CCompressedScript::Unserialize(): undecodable special script");
            return;
        }
        const uint64_t total = n - COMPACT_SCRIPT_SPECIAL_COUNT;
        if (total > MAX_SIZE) ThrowStreamFailure("CCompressedScript::Unserialize(): script size too large");
        m_script.clear();
        size_t done = 0;
        while (done < total) {
            const size_t chunk = std::min<size_t>(size_t(total) - done, std::max(RAW_READ_STEP, done));
            m_script.resize(done + chunk);
            s.read(reinterpret_cast<char*>(m_script.data()) + done, chunk);
            done += chunk;
        }
    }
};

/** An amount stored as the VarInt of its code. */
class CCompressedAmount
{
    int64_t& m_amount;

public:
    explicit CCompressedAmount(int64_t& amount) : m_amount(amount) {}

    template <typename Stream>
    void Serialize(Stream& s) const
    {
        WriteVarInt<Stream, uint64_t>(s, EncodeCompactAmount(uint64_t(m_amount)));
    }
    template <typename Stream>
    void Unserialize(Stream& s)
    {
        m_amount = int64_t(DecodeCompactAmount(ReadVarInt<uint64_t>(s)));
    }
};

/**
 * The stored form of an output, in coins entries and undo records alike: compressed amount,
 * compressed script, then the unlock height and reserve bytes, always, whatever the version
 * of the transaction that made the output.
 */
class CCompressedTxOut
{
    CTxOut& m_out;

public:
    explicit CCompressedTxOut(CTxOut& out) : m_out(out) {}

    template <typename Stream>
    void Serialize(Stream& s) const
    {
        ::Serialize(s, CCompressedAmount(m_out.nValue));
        ::Serialize(s, CCompressedScript(m_out.scriptPubKey));
        ::Serialize(s, m_out.nUnlockedHeight);
        ::Serialize(s, m_out.vReserve);
    }
    template <typename Stream>
    void Unserialize(Stream& s)
    {
        CCompressedAmount amount(m_out.nValue);
        CCompressedScript script(m_out.scriptPubKey);
        ::Unserialize(s, amount);
        ::Unserialize(s, script);
        ::Unserialize(s, m_out.nUnlockedHeight);
        ::Unserialize(s, m_out.vReserve);
    }
};

#endif // VESK_STORAGE_COMPRESSOR_H
