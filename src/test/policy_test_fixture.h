/*
 * Builds reproducible keys and pay-to-public-key scripts, where the same key can be pushed with
 * different opcodes to compare how script code treats equivalent encodings.
 */
#ifndef VESK_TEST_POLICY_TEST_FIXTURE_H
#define VESK_TEST_POLICY_TEST_FIXTURE_H

#include <key.h>
#include <pubkey.h>
#include <script/script.h>

#include <vector>

/** A fixed, valid key: secret bytes seed, seed+1, ... (seed from 1 to 200). */
inline CKey FixedKey(unsigned char seed, bool fCompressed = true)
{
    std::vector<unsigned char> secret(32);
    // With a seed of at most 200 the last byte is 200 + 31 = 231, so no byte wraps round.
    for (size_t i = 0; i < secret.size(); i++) secret[i] = static_cast<unsigned char>(seed + i);
    CKey key;
    key.SetSecret(secret.begin(), secret.end(), fCompressed);
    return key;
}

inline std::vector<unsigned char> PubKeyBytes(const CPubKey& pubkey)
{
    return std::vector<unsigned char>(pubkey.begin(), pubkey.end());
}

/** pubkey OP_CHECKSIG with the key pushed in the given form. */
inline CScript PayToPubKeyWithPush(const CPubKey& pubkey, OpcodeType pushOp)
{
    const std::vector<unsigned char> bytes = PubKeyBytes(pubkey);
    CScript script;
    if (pushOp == OP_PUSHDATA1) {
        script.push_back(OP_PUSHDATA1);
        script.push_back(static_cast<unsigned char>(bytes.size()));
    } else if (pushOp == OP_PUSHDATA2) {
        script.push_back(OP_PUSHDATA2);
        script.push_back(static_cast<unsigned char>(bytes.size()));
        // The high length byte is 0 because a public key has 33 or 65 bytes, well below 256.
        script.push_back(0);
    } else {
        // Other values of pushOp are ignored: the length itself serves as the opcode, 0x21 for a
        // compressed key of 33 bytes.
        script.push_back(static_cast<unsigned char>(bytes.size()));
    }
    script.insert(script.end(), bytes.begin(), bytes.end());
    script << OP_CHECKSIG;
    return script;
}

#endif // VESK_TEST_POLICY_TEST_FIXTURE_H
