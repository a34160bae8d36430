// Feeds arbitrary bytes to the transaction reader. Whatever it accepts must write back to exactly
// the bytes it consumed, hash to the double SHA-256 of them, and survive every query on it.
#include <consensus/chainparams.h>
#include <primitives/hash.h>
#include <primitives/serialize.h>
#include <primitives/streams.h>
#include <primitives/transaction.h>
#include <script/core_io.h>
#include <util/strencodings.h>

#include <univalue.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

namespace {

[[noreturn]] void Fail() { std::abort(); }

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SelectChainParams("main");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CDataStream ss(reinterpret_cast<const char*>(data), reinterpret_cast<const char*>(data) + size, SER_NETWORK,
                   TX_PROTOCOL_VERSION);
    CTransaction tx;
    try {
        ss >> tx;
    } catch (const std::ios_base::failure&) {
        return 0;
    }
    const size_t consumed = size - ss.size();

    CDataStream out(SER_NETWORK, TX_PROTOCOL_VERSION);
    out << tx;
    if (out.size() != consumed || std::memcmp(out.data(), data, consumed) != 0) Fail();
    if (tx.SerializedSize() != consumed) Fail();
    if (tx.GetHash() != DoubleSha256(data, data + consumed)) Fail();
    if (CMutableTransaction(tx).ComputeHash() != tx.GetHash()) Fail();

    // Reading the same bytes through the hex decoder gives the same transaction.
    CTransaction fromHex;
    if (!DecodeTransactionHex(fromHex, ToHex(data, data + size))) Fail();
    if (fromHex.GetHash() != tx.GetHash()) Fail();

    for (bool fAsset : {false, true}) {
        try {
            const CAmount sum = tx.GetValueOut(fAsset);
            if (sum < 0 || sum > (fAsset ? MAX_ASSET_AMOUNT : MAX_MONEY)) Fail();
        } catch (const std::runtime_error&) {
        }
    }
    if (tx.ModifiedSize(0) > consumed) Fail();
    // Every script's short text reads back to its bytes; the other text forms never fail.
    for (const CTxIn& in : tx.vin) {
        if (ParseScriptText(ScriptToShortText(in.scriptSig)) != in.scriptSig) Fail();
        (void)ScriptToAsmText(in.scriptSig, true);
    }
    for (const CTxOut& out : tx.vout) {
        if (ParseScriptText(ScriptToShortText(out.scriptPubKey)) != out.scriptPubKey) Fail();
    }
    UniValue json(UniValue::VOBJ);
    TransactionToJson(tx, uint256(), json);
    if (json["hex"].get_str() != EncodeTransactionHex(tx)) Fail();
    (void)tx.ToString();
    (void)tx.IsCoinbaseTx();
    return 0;
}
