/*
 * Builds the redeem script of a multisignature address from a required count and a list of keys.
 * Each key text is tried first as an address, if the caller passed a lookup, and then as a hex
 * public key; a text that is neither ends the call with an error. Key order is kept, because
 * another order gives another script and so another address.
 */
#include <rpc/multisig.h>

#include <key/base58.h>
#include <script/standard.h>
#include <util/strencodings.h>
#include <util/tinyformat.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

/** A key named by its address: only a wallet can tell the public key behind the hash. */
bool PubKeyOfAddress(const std::string& text, const MultisigPubKeyLookup& lookup, CPubKey& pubkeyRet)
{
    // False means "not an address, try hex", while a real address that cannot be used throws.
    // Without a lookup even a valid address falls through and is refused as a public key.
    if (!lookup) return false;
    const CBase58Address address(text);
    if (!address.IsValid()) return false;
    CKeyID keyID;
    if (!address.GetKeyId(keyID)) throw std::runtime_error(FormatToString("%s does not refer to a key", text));
    if (!lookup(keyID, pubkeyRet)) throw std::runtime_error(FormatToString("no full public key for address %s", text));
    // IsValid looks at the form of the key, IsValidPoint at whether it lies on the curve. A key
    // off the curve could never be signed for.
    if (!pubkeyRet.IsValid() || !pubkeyRet.IsValidPoint()) throw std::runtime_error(" Invalid public key: " + text);
    return true;
}

} // namespace

CScript BuildMultisigRedeemScript(const UniValue& params, const MultisigPubKeyLookup& lookup)
{
    const int nRequired = params[0].get_int();
    const UniValue& keys = params[1].get_array();
    // Comes before the cast to size_t below, where a negative number would turn into a huge one.
    if (nRequired < 1) throw std::runtime_error("a multisignature address must require at least one key to redeem");
    if (keys.size() < static_cast<size_t>(nRequired))
        throw std::runtime_error(FormatToString("not enough keys supplied (got %u keys, but need at least %d to redeem)",
                                                keys.size(), nRequired));
    if (keys.size() > 16)
        throw std::runtime_error("Number of addresses involved in the multisignature address creation > 16\nReduce the number");
    std::vector<CPubKey> pubkeys;
    for (size_t i = 0; i < keys.size(); i++) {
        const std::string& ks = keys[i].get_str();
        CPubKey key;
        if (PubKeyOfAddress(ks, lookup, key)) {
            pubkeys.push_back(key);
        } else if (IsHexString(ks)) {
            key = CPubKey(DecodeHexString(ks));
            if (!key.IsValid() || !key.IsValidPoint()) throw std::runtime_error(" Invalid public key: " + ks);
            pubkeys.push_back(key);
        } else {
            throw std::runtime_error(" Invalid public key: " + ks);
        }
    }
    CScript result = BuildScriptForMultisig(nRequired, pubkeys);
    // Sixteen keys can still be too many bytes: compressed keys take 34 bytes each with their
    // length byte, plus 3 for the rest, so 15 make 513 and 16 make 547, over the limit of 520. A
    // larger script could not be pushed when spending.
    if (result.size() > MAX_PUSH_SIZE)
        throw std::runtime_error(FormatToString("redeemScript exceeds size limit: %d > %d", result.size(), MAX_PUSH_SIZE));
    return result;
}
