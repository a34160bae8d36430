/*
 * Shrinks amounts and standard output scripts to their stored forms and rebuilds them exactly. The
 * matchers compare a script with fixed templates; the encoder turns a match into a code and the 20
 * or 32 bytes that vary, and the decoder puts the constant bytes back around them. Nothing here
 * keeps state, but the codes and the arithmetic define stored data, so each encoding step must
 * stay the inverse of its decoding step.
 */
#include <storage/compressor.h>

#include <key/pubkey.h>

#include <cassert>
#include <cstring>

uint64_t EncodeCompactAmount(uint64_t n)
{
    if (n == 0) return 0;
    int e = 0;
    // Stopping at nine keeps e a single decimal digit, which the decoder takes back with x % 10.
    while ((n % 10) == 0 && e < 9) {
        n /= 10;
        e++;
    }
    if (e < 9) {
        // The loop stopped at a nonzero last digit, so d is 1 to 9 and fits in base 9. 1200 gives
        // e = 2, d = 2, n = 1 and the code 1 + (9 + 2 - 1) * 10 + 2 = 103.
        const uint64_t d = n % 10;
        n /= 10;
        return 1 + (n * 9 + d - 1) * 10 + uint64_t(e);
    }
    // With nine zeros gone the last digit may be zero, so n is kept whole: 5000000000 becomes 5,
    // then 1 + 4 * 10 + 9 = 50.
    return 1 + (n - 1) * 10 + 9;
}

uint64_t DecodeCompactAmount(uint64_t x)
{
    if (x == 0) return 0;
    x--;
    int e = int(x % 10);
    x /= 10;
    uint64_t n;
    if (e < 9) {
        // Undoes the base 9 step: for code 103, x is now 10, so d = 2, x = 1 and n = 12, and two
        // zeros follow.
        const uint64_t d = (x % 9) + 1;
        x /= 9;
        n = x * 10 + d;
    } else {
        n = x + 1;
    }
    while (e) {
        n *= 10;
        e--;
    }
    return n;
}

bool MatchKeyHashScript(const CScript& script, blob160& hash)
{
    if (script.size() == 25 && script[0] == OP_DUP && script[1] == OP_HASH160 && script[2] == 20 &&
        script[23] == OP_EQUALVERIFY && script[24] == OP_CHECKSIG) {
        std::memcpy(hash.begin(), script.data() + 3, 20);
        return true;
    }
    return false;
}

bool MatchScriptHashScript(const CScript& script, blob160& hash)
{
    if (script.size() == 23 && script[0] == OP_HASH160 && script[1] == 20 && script[22] == OP_EQUAL) {
        std::memcpy(hash.begin(), script.data() + 2, 20);
        return true;
    }
    return false;
}

unsigned int GetCompactScriptSize(unsigned int code)
{
    if (code == 0 || code == 1) return 20;
    if (code >= 2 && code <= 5) return 32;
    return 0;
}

bool MatchPubKeyScript(const CScript& script, CPubKey& pubkey)
{
    // A 33-byte key is stored with its prefix and x as they are, so it needs no curve check to
    // come back identical.
    if (script.size() == 35 && script[0] == 33 && script[34] == OP_CHECKSIG && (script[1] == 0x02 || script[1] == 0x03)) {
        pubkey.Set(script.begin() + 1, script.begin() + 34);
        return true;
    }
    if (script.size() == 67 && script[0] == 65 && script[66] == OP_CHECKSIG && script[1] == 0x04) {
        pubkey.Set(script.begin() + 1, script.begin() + 66);
        // Only a real point can be rebuilt from its x coordinate.
        return pubkey.IsValidPoint();
    }
    return false;
}

bool EncodeCompactScript(const CScript& script, std::vector<unsigned char>& out)
{
    blob160 hash;
    if (MatchKeyHashScript(script, hash)) {
        out.resize(21);
        out[0] = 0x00;
        std::memcpy(&out[1], hash.begin(), 20);
        return true;
    }
    if (MatchScriptHashScript(script, hash)) {
        out.resize(21);
        out[0] = 0x01;
        std::memcpy(&out[1], hash.begin(), 20);
        return true;
    }
    CPubKey pubkey;
    if (MatchPubKeyScript(script, pubkey)) {
        out.resize(33);
        std::memcpy(&out[1], pubkey.begin() + 1, 32);
        if (pubkey[0] == 0x02 || pubkey[0] == 0x03) {
            out[0] = pubkey[0];
            return true;
        }
        if (pubkey[0] == 0x04) {
            // Keeps only the parity of y, from its last byte: 4 for even, 5 for odd.
            out[0] = 0x04 | (pubkey[64] & 0x01);
            return true;
        }
    }
    return false;
}

bool DecodeCompactScript(unsigned int code, const std::vector<unsigned char>& payload, CScript& script)
{
    // An unknown code has size 0, passes this test and ends at the final return false.
    if (payload.size() < GetCompactScriptSize(code)) return false;
    switch (code) {
    case 0x00: {
        CScript out;
        out.resize(25);
        out[0] = OP_DUP;
        out[1] = OP_HASH160;
        out[2] = 20;
        std::memcpy(&out[3], payload.data(), 20);
        out[23] = OP_EQUALVERIFY;
        out[24] = OP_CHECKSIG;
        script = std::move(out);
        return true;
    }
    case 0x01: {
        CScript out;
        out.resize(23);
        out[0] = OP_HASH160;
        out[1] = 20;
        std::memcpy(&out[2], payload.data(), 20);
        out[22] = OP_EQUAL;
        script = std::move(out);
        return true;
    }
    case 0x02:
    case 0x03: {
        CScript out;
        out.resize(35);
        out[0] = 33;
        out[1] = static_cast<unsigned char>(code);
        std::memcpy(&out[2], payload.data(), 32);
        out[34] = OP_CHECKSIG;
        script = std::move(out);
        return true;
    }
    case 0x04:
    case 0x05: {
        unsigned char compressed[33];
        // Codes 4 and 5 become the compressed prefixes 2 and 3, from which y is recomputed; this
        // fails when no point has that x.
        compressed[0] = static_cast<unsigned char>(code - 2);
        std::memcpy(&compressed[1], payload.data(), 32);
        CPubKey pubkey(compressed, compressed + 33);
        if (!pubkey.MakeUncompressed()) return false;
        assert(pubkey.size() == 65);
        CScript out;
        out.resize(67);
        out[0] = 65;
        std::memcpy(&out[1], pubkey.begin(), 65);
        out[66] = OP_CHECKSIG;
        script = std::move(out);
        return true;
    }
    }
    return false;
}
