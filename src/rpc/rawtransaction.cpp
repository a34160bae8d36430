/*
 * Turns transactions into JSON and back for the RPC commands that look up, decode, build, sign and
 * submit raw transactions, and makes and checks proofs that a transaction is in a block. The
 * command handlers parse their parameters, throw a BuildJSONRPCError object on refusal and return
 * a UniValue. Verbose lookup and decoding share TransactionToJSON, which resolves asset outputs to
 * their decimals through the block-tree database and the pool. Chain state is read under
 * g_chainLock, and where the pool's lock is needed as well it is taken second. Submission goes
 * through the signature precheck, the optional Zaplock request, pool acceptance and then the relay
 * hook, in that order.
 */
#include <rpc/rawtransaction.h>

#include <app/codec.h>
#include <app/identifiers.h>
#include <app/payload.h>
#include <app/records.h>
#include <consensus/chainparams.h>
#include <consensus/txcheck.h>
#include <consensus/validation.h>
#include <key/base58.h>
#include <key/key.h>
#include <mempool/accept.h>
#include <mempool/txmempool.h>
#include <net/net.h>
#include <node/blockstorage.h>
#include <node/chainstate.h>
#include <node/indexqueries.h>
#include <node/txlookup.h>
#include <node/txverify.h>
#include <policy/policy.h>
#include <primitives/block.h>
#include <primitives/merkleproof.h>
#include <primitives/script.h>
#include <primitives/streams.h>
#include <primitives/transaction.h>
#include <rpc/commands.h>
#include <rpc/server.h>
#include <rpc/walletview.h>
#include <script/core_io.h>
#include <script/interpreter.h>
#include <script/keystore.h>
#include <script/script_error.h>
#include <script/sign.h>
#include <script/standard.h>
#include <storage/blocktree.h>
#include <storage/coinentry.h>
#include <storage/coins.h>
#include <storage/forkrecords.h>
#include <util/strencodings.h>
#include <util/tinyformat.h>
#include <zaplock/zaplock.h>

#include <cstring>
#include <map>
#include <set>
#include <stdexcept>

namespace {

// The asset record of an id: the block-tree database, then the memory pool.
bool ReadAssetRecord(const uint256& assetId, CAssetId_AssetInfo_IndexValue& value)
{
    // A null database pointer is passed over, so the pool can still answer while no block-tree
    // database is open.
    if (g_pBlockIndexDB && g_pBlockIndexDB->ReadAssetInfoIndex(assetId, value)) return true;
    return g_txMemPool.FindAssetInfo(assetId, value);
}

// The asset id and decimals that an asset payload names; false when it names no known asset.
bool ResolveAsset(const CTxOut& out, uint256& assetId, uint8_t& decimals)
{
    // Both results are written just before a return of true; on each false return the caller's
    // assetId and decimals keep what they held. The output's script must also yield a destination,
    // or the payload is refused even when it parses.
    CAppHeader header;
    std::vector<unsigned char> body;
    if (!ParseReserve(out.vReserve, header, body)) return false;
    CTxDestination dest;
    if (!ExtractScriptDestination(out.scriptPubKey, dest)) return false;
    // An issue defines its asset: the id is the hash of the issue data and the decimals stand in
    // the payload. No record is looked up, so an issue the node has never seen, such as one handed
    // to decoderawtransaction, still resolves.
    if (header.nAppCmd == ISSUE_ASSET_CMD) {
        CAssetData assetData;
        if (!ParseIssueData(body, assetData)) return false;
        assetId = HashAssetIssue(assetData, ID_HASH_TYPE, ID_HASH_VERSION);
        decimals = assetData.decimals;
        return true;
    }
    uint256 id;
    // Both candy commands have their own body layouts and parsers. Whatever other command the
    // header names is read as common data, so a new asset command with a different body needs its
    // own branch here.
    if (header.nAppCmd == PUT_CANDY_CMD) {
        CPutCandyData data;
        if (!ParsePutCandyData(body, data)) return false;
        id = data.assetId;
    } else if (header.nAppCmd == GET_CANDY_CMD) {
        CGetCandyData data;
        if (!ParseGetCandyData(body, data)) return false;
        id = data.assetId;
    } else {
        CCommonData data;
        if (!ParseCommonData(body, data)) return false;
        id = data.assetId;
    }
    // A null id names no asset and is refused before the two stores are asked. The decimals then
    // come from the asset's record, since these payloads do not carry them.
    if (id.IsNull()) return false;
    CAssetId_AssetInfo_IndexValue info;
    if (!ReadAssetRecord(id, info)) return false;
    assetId = id;
    decimals = info.assetData.decimals;
    return true;
}

// Whether an input spends an asset output, and that asset's decimals (8 when unknown).
bool InputSpendsAsset(const CTxIn& txin, uint8_t& decimals)
{
    // Set first, so that each early return below leaves the caller with 8.
    decimals = 8;
    CTransaction prev;
    uint256 hashBlock;
    if (!GetTransaction(txin.prevout.hash, prev, Params().GetConsensus(), hashBlock, true)) return false;
    // A previous transaction that comes back without a block hash, or that has no output at this
    // index, counts as not spending an asset. The index test also keeps the access to prev.vout
    // below within bounds.
    if (hashBlock.IsNull() || txin.prevout.n >= prev.vout.size()) return false;
    const CTxOut& out = prev.vout[txin.prevout.n];
    if (OutputKindOfReserve(out) != 2) return false;
    uint256 assetId;
    uint8_t d;
    // Failure to resolve the asset does not change the answer: the input still counts as an asset
    // input, with the 8 decimals set above.
    if (ResolveAsset(out, assetId, d)) decimals = d;
    return true;
}

// Type 1 is a key hash and anything else is encoded as a script hash. The caller must therefore
// filter the type first, as TransactionToJSON does by letting through 1 and 2 alone.
std::string DestinationAddress(int type, const blob160& hash)
{
    CBase58Address address;
    if (type == 1)
        address.SetKeyId(CKeyID(hash));
    else
        address.SetScriptHash(hash);
    return address.ToString();
}

} // namespace

// Relaying is reached through this slot instead of a direct call. sendrawtransaction takes the
// services out with Get() and tests relayTransaction before calling it.
CHookSlot<RPCTransactionServices> g_rpcTransactionServices{"RPCTransactionServices", {
    RequiredHook("relayTransaction", &RPCTransactionServices::relayTransaction),
}};

// The number is both the branch key in this code and the "txType" clients see: 2 for an asset, 3
// for an application, 1 for the rest. The asset test comes first, so an output that passed both
// tests would be reported as 2.
int OutputKindOfReserve(const CTxOut& out)
{
    if (IsAssetTxOut(out)) return 2;
    if (IsAppTxOut(out)) return 3;
    return 1;
}

// Adds its fields to the entry given and clears nothing, so a caller may push fields of its own
// beforehand, as getrawtransaction does with "hex". A null hashBlock leaves out the block hash and
// everything that depends on the chain. Inputs and outputs are looked up in the node's own data
// either way.
void TransactionToJSON(const CTransaction& tx, const uint256& hashBlock, UniValue& entry)
{
    entry.pushKV("txid", tx.GetHash().ToHex());
    entry.pushKV("size", uint64_t(GetSerializeSize(tx, SER_NETWORK, TX_PROTOCOL_VERSION)));
    entry.pushKV("version", tx.nVersion);
    entry.pushKV("locktime", uint64_t(tx.nLockTime));

    // One input with a null previous output marks a coinbase. It spends nothing, so the asset and
    // spent-output lookups are skipped for it and "is_asset" is absent, not false.
    const bool coinbase = tx.vin.size() == 1 && tx.vin[0].prevout.IsNull();
    UniValue vin(UniValue::VARR);
    for (const CTxIn& txin : tx.vin) {
        UniValue in(UniValue::VOBJ);
        TxInToJson(txin, coinbase, in);
        if (!coinbase) {
            uint8_t decimals = 8;
            // This looks up the whole previous transaction for each input, which makes the
            // rendering cost grow with the number of inputs.
            const bool isAsset = InputSpendsAsset(txin, decimals);
            in.pushKV("is_asset", isAsset);
            CSpentOutputValue spent;
            // Amount and address come from the spent-output record, not from the previous
            // transaction fetched above. Without such a record "value", "valueSat" and "address"
            // are missing, while "is_asset" is still given.
            if (GetSpentInfo(CSpentOutputKey(txin.prevout.hash, txin.prevout.n), spent)) {
                // An asset amount is formatted with the asset's own decimals, a coin amount with
                // the usual coin format. "valueSat" is the unscaled integer in both cases: an
                // amount of 12345 stays 12345 there whatever the decimals are.
                if (isAsset)
                    in.pushKV("value", FormatAmountString(spent.amount, decimals));
                else
                    in.pushKV("value", FormatAmountValue(spent.amount));
                in.pushKV("valueSat", spent.amount);
                // Other address types have no address form here, so the field is left out for
                // them.
                if (spent.addressType == 1 || spent.addressType == 2)
                    in.pushKV("address", DestinationAddress(spent.addressType, spent.addressHash));
            }
        }
        in.pushKV("sequence", uint64_t(txin.nSequence));
        vin.push_back(in);
    }
    entry.pushKV("vin", vin);

    // The version decides this once for the whole transaction: either all outputs show
    // "unlockedHeight" and "reserve", or none does.
    const bool forkFields = TxVersionHasForkFields(tx.nVersion);
    UniValue vout(UniValue::VARR);
    for (size_t i = 0; i < tx.vout.size(); i++) {
        const CTxOut& txout = tx.vout[i];
        const int kind = OutputKindOfReserve(txout);
        UniValue out(UniValue::VOBJ);
        uint256 id;
        // An asset that cannot be resolved gives no decimals to scale by, so "value" is left out
        // rather than shown at a guessed scale. The id is then null, and "assetId" below prints as
        // zeros beside the unscaled "valueSat".
        if (kind == 2) {
            uint8_t decimals = 8;
            if (ResolveAsset(txout, id, decimals)) out.pushKV("value", FormatAmountString(txout.nValue, decimals));
            else id = uint256();
        } else if (kind == 3) {
            // The application id is taken from the payload header and the amount is in coins. If
            // the payload does not parse, "value" is missing and "appId" prints the null id.
            CAppHeader header;
            std::vector<unsigned char> body;
            if (ParseReserve(txout.vReserve, header, body)) {
                out.pushKV("value", FormatAmountValue(txout.nValue));
                id = header.appId;
            }
        } else if (txout.IsPlainCoinOutput()) {
            // Kind 1 also takes in outputs that are neither asset, application nor plain coin;
            // those get no "value". A client that needs a number for each output should read
            // "valueSat", which is pushed unconditionally.
            out.pushKV("value", FormatAmountValue(txout.nValue));
        }
        out.pushKV("valueSat", txout.nValue);
        out.pushKV("n", uint64_t(i));
        UniValue o(UniValue::VOBJ);
        ScriptToJson(txout.scriptPubKey, o, true);
        out.pushKV("scriptPubKey", o);
        if (forkFields) {
            out.pushKV("unlockedHeight", int64_t(txout.nUnlockedHeight));
            out.pushKV("reserve", ToHex(txout.vReserve));
        }
        out.pushKV("txType", kind);
        if (kind == 2) out.pushKV("assetId", id.ToHex());
        if (kind == 3) out.pushKV("appId", id.ToHex());
        CSpentOutputValue spent;
        // The key is this transaction's id with the output's position. The three fields appear
        // when a spending record is found; their absence says that the lookup found none, which is
        // weaker than saying the output is unspent.
        if (GetSpentInfo(CSpentOutputKey(tx.GetHash(), static_cast<uint32_t>(i)), spent)) {
            out.pushKV("spentTxId", spent.txid.ToHex());
            out.pushKV("spentIndex", spent.inputIndex);
            out.pushKV("spentHeight", spent.blockHeight);
        }
        vout.push_back(out);
    }
    entry.pushKV("vout", vout);

    // The hash is null for a decoded transaction and for one found without a block, and none of
    // the fields below is then given.
    if (!hashBlock.IsNull()) {
        entry.pushKV("blockhash", hashBlock.ToHex());
        // The only part that asks the chain, and the only one under its lock.
        LockGuard<RecursiveMutex> lock(g_chainLock);
        // A block hash missing from the index, or mapped to a null entry, leaves "blockhash" as
        // the sole chain field.
        auto mi = mapBlockIndex.find(hashBlock);
        if (mi != mapBlockIndex.end() && mi->second) {
            const CBlockIndex* pindex = mi->second;
            if (chainActive.HasBlock(pindex)) {
                entry.pushKV("height", pindex->nHeight);
                // The block itself counts as the first confirmation: with the tip at height 100, a
                // transaction in block 100 has 1 and one in block 91 has 10.
                entry.pushKV("confirmations", 1 + chainActive.Height() - pindex->nHeight);
                entry.pushKV("time", pindex->GetBlockTime());
                entry.pushKV("blocktime", pindex->GetBlockTime());
            } else {
                // The block is known but not on the active chain. Height -1 with 0 confirmations
                // tells this apart from a pool transaction, which has neither field; no time is
                // given.
                entry.pushKV("height", -1);
                entry.pushKV("confirmations", 0);
            }
        }
    }
}

// Appends one error to the array, and signrawtransaction reports "complete" as false as soon as
// that array is not empty. The scriptSig printed is the one the input holds at the moment of the
// call: the original script for an input that was not found, the merged one for an input that
// failed verification.
void InputErrorToJSON(const CTxIn& txin, UniValue& vErrorsRet, const std::string& strMessage)
{
    UniValue entry(UniValue::VOBJ);
    entry.pushKV("txid", txin.prevout.hash.ToHex());
    entry.pushKV("vout", uint64_t(txin.prevout.n));
    entry.pushKV("scriptSig", ToHex(txin.scriptSig));
    entry.pushKV("sequence", uint64_t(txin.nSequence));
    entry.pushKV("error", strMessage);
    vErrorsRet.push_back(entry);
}

// ---- Commands ------------------------------------------------------------------------------

UniValue getrawtransaction(const UniValue& params, bool fHelp)
{
    // A help request and a wrong number of arguments take the same way out: a runtime_error
    // carrying the help text, where the handlers report other refusals as JSON-RPC error objects.
    // The other commands here follow the same pattern, and the checks on size let later lines
    // index params directly.
    if (fHelp || params.size() < 1 || params.size() > 2)
        throw std::runtime_error(
            "getrawtransaction \"txid\" ( verbose )\n"
            "\nReturn the raw transaction data.\n"
            "\nBy default this function only works sometimes. This is when the tx is in the mempool\n"
            "or there is an unspent output in the utxo for this transaction. To make it always work,\n"
            "you need to maintain a transaction index, using the -txindex command line option.\n"
            "\nArguments:\n"
            "1. \"txid\"      (string, required) The transaction id\n"
            "2. verbose       (numeric, optional, default=0) If 0, return a string, other return a json object\n"
            "\nExamples:\n" +
            FormatCliHelpExample("getrawtransaction", "\"mytxid\"") + FormatRpcHelpExample("getrawtransaction", "\"mytxid\", 1"));
    // No chain lock here: the lookup takes it only to find the block, and the rendering only to
    // place that block on the chain.
    const uint256 hash = ParseRPCHash(params[0], "parameter 1");
    // The flag is numeric: get_int throws on a JSON true or false, so a caller has to send 1 or 0.
    // Any number other than 0 selects the object form.
    bool fVerbose = false;
    if (params.size() > 1) fVerbose = params[1].get_int() != 0;

    CTransaction tx;
    uint256 hashBlock;
    // Success does not imply a block: hashBlock can come back null, and the verbose reply then
    // carries no chain fields.
    if (!GetTransaction(hash, tx, Params().GetConsensus(), hashBlock, true))
        throw BuildJSONRPCError(RPCERR_INVALID_ADDRESS_OR_KEY, "No information available about transaction");
    const std::string strHex = EncodeTransactionHex(tx);
    if (!fVerbose) return strHex;
    UniValue result(UniValue::VOBJ);
    // Pushed before TransactionToJSON adds its fields, so "hex" is the first member of the object.
    result.pushKV("hex", strHex);
    TransactionToJSON(tx, hashBlock, result);
    return result;
}

// The transaction need not be known to the node. The null block hash keeps out height and
// confirmations, but TransactionToJSON still consults the node's records, so "is_asset", input
// values and spending details can appear for inputs and outputs it recognises.
UniValue decoderawtransaction(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 1)
        throw std::runtime_error("decoderawtransaction \"hexstring\"\n"
                                 "\nReturn a JSON object representing the serialized, hex-encoded transaction.\n"
                                 "\nArguments:\n"
                                 "1. \"hex\"      (string, required) The transaction hex string\n"
                                 "\nExamples:\n" +
                                 FormatCliHelpExample("decoderawtransaction", "\"hexstring\"") +
                                 FormatRpcHelpExample("decoderawtransaction", "\"hexstring\""));
    CheckRPCParamTypes(params, {UniValue::VSTR});
    CTransaction tx;
    if (!DecodeTransactionHex(tx, params[0].get_str()))
        throw BuildJSONRPCError(RPCERR_DESERIALIZATION_ERROR, "TX decode failed");
    UniValue result(UniValue::VOBJ);
    TransactionToJSON(tx, uint256(), result);
    return result;
}

UniValue decodescript(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 1)
        throw std::runtime_error("decodescript \"hex\"\n"
                                 "\nDecode a hex-encoded script.\n"
                                 "\nArguments:\n"
                                 "1. \"hex\"     (string) the hex encoded script\n"
                                 "\nResult:\n"
                                 "{ \"asm\", \"type\", \"reqSigs\", \"addresses\", \"p2sh\" }\n"
                                 "\nExamples:\n" +
                                 FormatCliHelpExample("decodescript", "\"hexstring\"") +
                                 FormatRpcHelpExample("decodescript", "\"hexstring\""));
    CheckRPCParamTypes(params, {UniValue::VSTR});
    // No transaction can carry a longer script, and its text form grows with every opcode.
    if (params[0].get_str().size() > 2 * MAX_TX_SERIALIZED_SIZE) {
        // The length compared is in hex digits, two to a byte, hence the doubled constant above. A
        // text of exactly that many digits still passes, and the message gives the limit in bytes.
        throw BuildJSONRPCError(RPCERR_INVALID_PARAMETER,
                                FormatToString("Script too long: a transaction holds at most %u bytes", MAX_TX_SERIALIZED_SIZE));
    }
    CScript script;
    // An empty argument is accepted and stands for the empty script; the hex parser is not called
    // for it.
    if (params[0].get_str().size() > 0) {
        const std::vector<unsigned char> data(ParseRPCHex(params[0], "argument"));
        script = CScript(data.begin(), data.end());
    }
    UniValue r(UniValue::VOBJ);
    ScriptToJson(script, r, false);
    // This is a reference into r, so its text has to be read before pushKV below, which may move
    // the members of the object. If "type" were missing, find_value would return a null value and
    // no address would be added.
    const UniValue& type = find_value(r, "type");
    // A script that already pays to a script hash gets no "p2sh" field, since wrapping it a second
    // time would give an address of no use. For the others the address is made from the hash of
    // the script itself.
    if (type.isStr() && type.get_str() != "scripthash") {
        CBase58Address address;
        address.SetScriptId(CScriptID(script));
        r.pushKV("p2sh", address.ToString());
    }
    return r;
}

// Builds the transaction purely from the arguments. Whether the inputs exist, whether they cover
// the outputs and what fee results are not looked at, so an error in the amounts shows up at
// submission at the earliest.
UniValue createrawtransaction(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() < 2 || params.size() > 3)
        throw std::runtime_error(
            "createrawtransaction [{\"txid\":\"id\",\"vout\":n},...] {\"address\":amount,\"data\":\"hex\",...} ( locktime )\n"
            "\nCreate a transaction spending the given inputs and creating new outputs.\n"
            "Outputs can be addresses or data.\n"
            "Returns hex-encoded raw transaction.\n"
            "Note that the transaction's inputs are not signed, and\n"
            "it is not stored in the wallet or transmitted to the network.\n"
            "\nArguments:\n"
            "1. \"transactions\"        (string, required) A json array of json objects\n"
            "2. \"outputs\"             (string, required) a json object with outputs\n"
            "3. locktime                (numeric, optional, default=0) Raw locktime. Non-0 value also locktime-activates inputs\n"
            "\nResult:\n"
            "\"transaction\"            (string) hex string of the transaction\n"
            "\nExamples:\n" +
            FormatCliHelpExample("createrawtransaction", "\"[{\\\"txid\\\":\\\"myid\\\",\\\"vout\\\":0}]\" \"{\\\"address\\\":0.01}\"") +
            FormatRpcHelpExample("createrawtransaction", "\"[{\\\"txid\\\":\\\"myid\\\",\\\"vout\\\":0}]\", \"{\\\"address\\\":0.01}\""));
    LockGuard<RecursiveMutex> lock(g_chainLock);
    CheckRPCParamTypes(params, {UniValue::VARR, UniValue::VOBJ, UniValue::VNUM}, true);
    // Refused here, before get_array and get_obj below are called on them. A null locktime, in
    // contrast, is treated as if it had not been given.
    if (params[0].isNull() || params[1].isNull())
        throw BuildJSONRPCError(RPCERR_INVALID_PARAMETER, "Invalid parameter, arguments 1 and 2 must be non-null");

    const UniValue& inputs = params[0].get_array();
    const UniValue& sendTo = params[1].get_obj();

    CMutableTransaction rawTx;
    if (params.size() > 2 && !params[2].isNull()) {
        // Read as 64 bits so that the upper half of the unsigned 32-bit range is usable:
        // 4294967295 passes, while -1 and 4294967296 are refused instead of wrapping in the cast
        // below.
        const int64_t nLockTime = params[2].get_int64();
        if (nLockTime < 0 || nLockTime > int64_t(0xFFFFFFFFu))
            throw BuildJSONRPCError(RPCERR_INVALID_PARAMETER, "Invalid parameter, locktime out of range");
        rawTx.nLockTime = static_cast<uint32_t>(nLockTime);
    }

    for (size_t idx = 0; idx < inputs.size(); idx++) {
        const UniValue& input = inputs[idx].get_obj();
        const uint256 txid = ParseRPCHashMember(input, "txid");
        const UniValue& vout = find_value(input, "vout");
        if (!vout.isNum()) throw BuildJSONRPCError(RPCERR_INVALID_PARAMETER, "Invalid parameter, missing vout key");
        const int nOutput = vout.get_int();
        // Tested before the cast to unsigned, where -1 would become 4294967295, the index that
        // marks a null previous output. Zero is a valid index, whatever the message says.
        if (nOutput < 0) throw BuildJSONRPCError(RPCERR_INVALID_PARAMETER, "Invalid parameter, vout must be positive");
        // A locktime has no effect when all inputs carry the final sequence 0xFFFFFFFF, so a
        // nonzero one lowers them by one to 0xFFFFFFFE. This is why the locktime has to be parsed
        // before the inputs are built.
        const uint32_t nSequence = rawTx.nLockTime ? 0xFFFFFFFEu : 0xFFFFFFFFu;
        rawTx.vin.push_back(CTxIn(COutPoint(txid, static_cast<uint32_t>(nOutput)), CScript(), nSequence));
    }

    std::set<std::string> setAddress;
    const std::vector<std::string> keys = sendTo.getKeys();
    for (size_t i = 0; i < keys.size(); i++) {
        const std::string& name = keys[i];
        // Taken by position and not by name, so that a name occurring twice yields both of its
        // values. Each "data" member thus makes its own output, while a repeated address is
        // refused below.
        const UniValue& value = sendTo[i];
        if (name == "data") {
            // getValStr gives the raw text of a number as well as of a string, so unquoted digits
            // work too: both "1234" and 1234 become the bytes 0x12 0x34.
            const std::vector<unsigned char> data = ParseRPCHex(UniValue(value.getValStr()), "Data");
            CScript script;
            script << OP_RETURN << data;
            // The data output carries an amount of 0, as coins sent to an OP_RETURN script can
            // never be spent.
            rawTx.vout.push_back(CTxOut(0, script));
        } else {
            CBase58Address address(name);
            if (!address.IsValid())
                throw BuildJSONRPCError(RPCERR_INVALID_ADDRESS_OR_KEY, std::string("Invalid Vesk address: ") + name);
            // Insertion fails on a name already in the set. Without this test a doubled member
            // would pay the same address twice without notice.
            if (!setAddress.insert(name).second)
                throw BuildJSONRPCError(RPCERR_INVALID_PARAMETER, std::string("Invalid parameter, duplicated address: ") + name);
            const CAmount nAmount = ParseRPCAmount(value);
            rawTx.vout.push_back(CTxOut(nAmount, BuildScriptForDestination(address.GetDestination())));
        }
    }
    return EncodeTransactionHex(CTransaction(rawTx));
}

namespace {

/** Coins a refused transaction pulled into the coins tip leave it again, on every way out. */
struct CUncacheUnlessAccepted {
    // A reference, not a copy: the vector has to outlive this object. sendrawtransaction declares
    // pulledIn before the guard, so it is destroyed after it.
    const std::vector<uint256>& txids;
    bool fAccepted = false;
    // Destroyed before the chain lock it is declared after.
    ~CUncacheUnlessAccepted() NO_THREAD_SAFETY_ANALYSIS
    {
        // Runs on normal return and on each throw after the guard is built, which spares every
        // refusal below from undoing the caching by hand.
        if (!fAccepted) UncacheTipCoins(txids);
    }
};

} // namespace

// Submits one transaction to the pool and relays it. A transaction already in the pool skips
// acceptance and is relayed again, so repeating the call rebroadcasts it; one found in the chain
// is refused. Fee override and Zaplock both default to false.
UniValue sendrawtransaction(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() < 1 || params.size() > 3)
        throw std::runtime_error(
            "sendrawtransaction \"hexstring\" ( allowhighfees zaplock )\n"
            "\nSubmits raw transaction (serialized, hex-encoded) to local node and network.\n"
            "\nAlso see createrawtransaction and signrawtransaction calls.\n"
            "\nArguments:\n"
            "1. \"hexstring\"    (string, required) The hex string of the raw transaction)\n"
            "2. allowhighfees    (boolean, optional, default=false) Allow high fees\n"
            "3. zaplock          (boolean, optional, default=false) Use Zaplock to send this transaction\n"
            "\nResult:\n"
            "\"hex\"             (string) The transaction hash in hex\n"
            "\nExamples:\n" +
            FormatCliHelpExample("sendrawtransaction", "\"signedhex\"") + FormatRpcHelpExample("sendrawtransaction", "\"signedhex\""));
    CheckRPCParamTypes(params, {UniValue::VSTR, UniValue::VBOOL, UniValue::VBOOL});

    CTransaction tx;
    if (!DecodeTransactionHex(tx, params[0].get_str()))
        throw BuildJSONRPCError(RPCERR_DESERIALIZATION_ERROR, "TX decode failed");
    const uint256& hashTx = tx.GetHash();
    const bool fOverrideFees = params.size() > 1 ? params[1].get_bool() : false;
    const bool fZaplock = params.size() > 2 ? params[2].get_bool() : false;

    // The curve work before the chain lock, so that callers' acceptances overlap; the caller
    // is authenticated, so checking what may be refused later costs only its own time.
    CPassedScripts passed;
    // Two results are used later: the checks recorded in passed go to whichever acceptance call is
    // made, and the returned ids name the coins to drop again if the transaction is refused.
    const std::vector<uint256> pulledIn = PrecheckPoolSignatures(g_txMemPool, tx, &passed);
    LockGuard<RecursiveMutex> lock(g_chainLock);
    CUncacheUnlessAccepted uncache{pulledIn};

    // Null when there is no coins cache, when the tip is known to hold no coins of this
    // transaction, or when the peek finds none. The pointer leads into the shared cache and is
    // used only while the chain lock taken above is held.
    const CCoinsEntry* existingCoins =
        g_pChainStateCache && !TipHasNoCoinsOf(tx) ? g_pChainStateCache->PeekCoins(hashTx) : nullptr;
    bool fHaveMempool;
    {
        // Taken after the chain lock, the same order as in signrawtransaction; reversing it in one
        // place could deadlock the two. It is released again before acceptance starts.
        LockGuard<RecursiveMutex> poolLock(g_txMemPool.poolLock);
        fHaveMempool = g_txMemPool.HasTransaction(hashTx);
    }
    // Rests on the coins found above: a recorded height below 1000000000 means the transaction is
    // in the chain. If no coins were found the test is false, and it is left to pool acceptance to
    // judge the transaction.
    const bool fHaveChain = existingCoins && existingCoins->nTxHeight < 1000000000;
    if (fHaveChain) throw BuildJSONRPCError(RPCERR_VERIFY_ALREADY_IN_CHAIN, "transaction already in block chain");

    const RPCTransactionServices services = g_rpcTransactionServices.Get();
    // For a transaction already in the pool the zaplock argument has no effect, since the lock
    // request is made in this branch alone.
    if (!fHaveMempool) {
        // The manager is asked first, so that the pool judges the transaction as a lock request;
        // a candidate it made for a transaction the pool then refuses is taken back.
        bool fCandidateMade = false;
        if (fZaplock) {
            if (!g_connman)
                throw BuildJSONRPCError(RPCERR_CLIENT_P2P_DISABLED, "Error: Peer-to-peer functionality missing or disabled");
            // Has to be asked before ProcessTxLockRequest. Afterwards a candidate made by this
            // call could not be told from one that was there before, and a refusal by the pool
            // would remove a candidate this call does not own.
            const bool fHadCandidate = g_zaplock.HasCandidate(hashTx);
            if (!g_zaplock.ProcessTxLockRequest(CTxLockRequest(tx), *g_connman))
                throw BuildJSONRPCError(RPCERR_VERIFY_ERROR, "Not a valid Zaplock transaction, see debug.log for more info");
            fCandidateMade = !fHadCandidate;
        }
        CValidationState state;
        bool fMissingInputs = false;
        // Chooses the acceptance route: with no coins of its own found at the tip, the transaction
        // takes the variant for that case, otherwise the general one. Both get the negated fee
        // override, so allowhighfees=true arrives as false.
        const bool fTipLacksOwnCoins = existingCoins == nullptr;
        const bool fPooled =
            fTipLacksOwnCoins ? AcceptTipUnknownToMemoryPool(g_txMemPool, state, tx, &fMissingInputs, !fOverrideFees, &passed)
                              : AcceptToMemoryPool(g_txMemPool, state, tx, false, &fMissingInputs, false, !fOverrideFees, false, &passed);
        if (!fPooled) {
            // Done before the throws below, as each of them leaves the function.
            if (fCandidateMade) g_zaplock.RemoveCandidateOf(hashTx);
            // An invalid state is reported as code and reason, so code 16 with reason "x" reads
            // "16: x". It is tested ahead of the missing inputs, whose flag is a separate result
            // and not part of the state.
            if (state.IsInvalid())
                throw BuildJSONRPCError(RPCERR_VERIFY_REJECTED,
                                        std::to_string(state.GetRejectCode()) + ": " + state.GetRejectReason());
            if (fMissingInputs) throw BuildJSONRPCError(RPCERR_VERIFY_ERROR, "Missing inputs");
            throw BuildJSONRPCError(RPCERR_VERIFY_ERROR, state.GetRejectReason());
        }
    }
    // Set before the relay test, because by now the transaction is in the pool whether or not it
    // can be relayed, and the coins it pulled in should stay. It also covers a transaction that
    // was in the pool from the start.
    uncache.fAccepted = true;
    // This test comes after acceptance, so when it throws the transaction remains in the pool
    // although the caller gets an error.
    if (!services.relayTransaction)
        throw BuildJSONRPCError(RPCERR_CLIENT_P2P_DISABLED, "Error: Peer-to-peer functionality missing or disabled");
    services.relayTransaction(tx);
    return hashTx.ToHex();
}

namespace {

// The line about the passphrase comes from the wallet through its hooks; a node whose wallet has
// not set this one gets an empty string and the help text simply goes on.
std::string WalletSigningNote()
{
    const CWalletSigning wallet = g_walletSigning.Get();
    return wallet.passphraseHelpNote ? wallet.passphraseHelpNote() : std::string();
}

} // namespace

// Signs what it can and reports the rest: an input that cannot be completed adds an error to the
// reply but does not stop the others. It works on a merged copy of the transactions passed in, and
// nothing is submitted. The steps are: read the variants, copy the coins, collect keys and given
// outputs, then sign, merge and verify input by input.
UniValue signrawtransaction(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() < 1 || params.size() > 4)
        throw std::runtime_error(
            "signrawtransaction \"hexstring\" ( [{\"txid\":\"id\",\"vout\":n,\"scriptPubKey\":\"hex\",\"redeemScript\":\"hex\"},...] "
            "[\"privatekey1\",...] sighashtype )\n"
            "\nSign inputs for raw transaction (serialized, hex-encoded).\n"
            "The second optional argument (may be null) is an array of previous transaction outputs that\n"
            "this transaction depends on but may not yet be in the block chain.\n"
            "The third optional argument (may be null) is an array of base58-encoded private\n"
            "keys that, if given, will be the only keys used to sign the transaction.\n" +
            WalletSigningNote() +
            "\nArguments:\n"
            "1. \"hexstring\"     (string, required) The transaction hex string\n"
            "2. \"prevtxs\"       (string, optional) An json array of previous dependent transaction outputs\n"
            "3. \"privatekeys\"     (string, optional) A json array of base58-encoded private keys for signing\n"
            "4. \"sighashtype\"     (string, optional, default=ALL) The signature hash type. Must be one of\n"
            "       \"ALL\", \"NONE\", \"SINGLE\", \"ALL|ANYONECANPAY\", \"NONE|ANYONECANPAY\", \"SINGLE|ANYONECANPAY\"\n"
            "\nResult:\n"
            "{ \"hex\", \"complete\", \"errors\" }\n"
            "\nExamples:\n" +
            FormatCliHelpExample("signrawtransaction", "\"myhex\"") + FormatRpcHelpExample("signrawtransaction", "\"myhex\""));
    CheckRPCParamTypes(params, {UniValue::VSTR, UniValue::VARR, UniValue::VARR, UniValue::VSTR}, true);

    const std::vector<unsigned char> txData(ParseRPCHex(params[0], "argument 1"));
    CDataStream ssData(txData, SER_NETWORK, TX_PROTOCOL_VERSION);
    std::vector<CMutableTransaction> txVariants;
    // The hex may hold several serialized transactions one after another, usually copies of one
    // transaction signed by different parties. The stream has to be used up exactly: leftover
    // bytes are read as another transaction and fail the call.
    while (!ssData.empty()) {
        try {
            CMutableTransaction tx;
            ssData >> tx;
            txVariants.push_back(tx);
        } catch (const std::exception&) {
            throw BuildJSONRPCError(RPCERR_DESERIALIZATION_ERROR, "TX decode failed");
        }
    }
    if (txVariants.empty()) throw BuildJSONRPCError(RPCERR_DESERIALIZATION_ERROR, "TX decode failed");
    // The first variant supplies inputs, outputs, version and locktime. The others lend nothing
    // but their scriptSigs, matched by input position, and nothing here compares the rest of them
    // with the first.
    CMutableTransaction mergedTx(txVariants[0]);

    // The coins of the inputs as the chain and the pool see them now; the lookups below read only this copy.
    // Only this copy needs the chain lock: signing, with the wallet's keys too, runs without it.
    std::map<uint256, CCoinsEntry> viewCoins;
    if (g_pChainStateCache) {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        LockGuard<RecursiveMutex> poolLock(g_txMemPool.poolLock);
        CCoinsViewMemPool viewMempool(g_pChainStateCache, g_txMemPool);
        for (const CTxIn& txin : mergedTx.vin) {
            // Records are kept per previous transaction, so two inputs spending different outputs
            // of the same one need a single read. An id that cannot be read gets no entry, and its
            // input is reported later unless the caller gave the output.
            if (viewCoins.count(txin.prevout.hash)) continue;
            CCoinsEntry coins;
            if (viewMempool.ReadCoins(txin.prevout.hash, coins)) viewCoins.emplace(txin.prevout.hash, coins);
        }
    }

    // An empty array counts as given: the wallet is then left out and no key is available, which
    // leaves the call to merge and verify the signatures already present.
    const bool fGivenKeys = params.size() > 2 && !params[2].isNull();
    CBasicKeyStore tempKeystore;
    if (fGivenKeys) {
        const UniValue& keys = params[2].get_array();
        for (size_t idx = 0; idx < keys.size(); idx++) {
            CBase58Secret secret;
            if (!secret.SetString(keys[idx].get_str()))
                throw BuildJSONRPCError(RPCERR_INVALID_ADDRESS_OR_KEY, "Invalid private key");
            const CKey key = secret.GetKey();
            // Checked separately from the decoding above: a well-formed text may still encode a
            // number that is no valid private key.
            if (!key.IsValid()) throw BuildJSONRPCError(RPCERR_INVALID_ADDRESS_OR_KEY, "Private key outside allowed range");
            tempKeystore.AddPrivateKey(key);
        }
    }

    // Given previous outputs stand apart from the coins records: an index of any size costs one
    // map entry, where widening a record to index + 1 outputs would allocate for every index below.
    std::map<COutPoint, CScript> givenPrevouts;
    if (params.size() > 1 && !params[1].isNull()) {
        const UniValue& prevTxs = params[1].get_array();
        for (size_t idx = 0; idx < prevTxs.size(); idx++) {
            const UniValue& p = prevTxs[idx];
            if (!p.isObject())
                throw BuildJSONRPCError(RPCERR_DESERIALIZATION_ERROR, "expected object with {\"txid'\",\"vout\",\"scriptPubKey\"}");
            const UniValue& prevOut = p.get_obj();
            CheckRPCObjectTypes(prevOut, {{"txid", UniValue::VSTR}, {"vout", UniValue::VNUM}, {"scriptPubKey", UniValue::VSTR}});
            const uint256 txid = ParseRPCHashMember(prevOut, "txid");
            const int nOut = find_value(prevOut, "vout").get_int();
            // Keeps the index fit for the casts to size_t and uint32_t below, where a negative
            // value would turn into a huge one.
            if (nOut < 0) throw BuildJSONRPCError(RPCERR_DESERIALIZATION_ERROR, "vout must be positive");
            const std::vector<unsigned char> pkData(ParseRPCHexMember(prevOut, "scriptPubKey"));
            const CScript scriptPubKey(pkData.begin(), pkData.end());

            auto it = viewCoins.find(txid);
            // A script that contradicts an output the node itself can see stops the whole call, as
            // signing against the wrong script would yield a useless signature. For an output that
            // is unknown or already spent there is nothing to compare with, and the caller's
            // script is taken.
            if (it != viewCoins.end() && it->second.IsAvailable(static_cast<size_t>(nOut)) &&
                it->second.vout[nOut].scriptPubKey != scriptPubKey) {
                throw BuildJSONRPCError(RPCERR_DESERIALIZATION_ERROR,
                                        "Previous output scriptPubKey mismatch:\n" +
                                            ScriptToAsmText(it->second.vout[nOut].scriptPubKey) + "\nvs:\n" +
                                            ScriptToAsmText(scriptPubKey));
            }
            // When the same output is listed twice, the later entry replaces the earlier one.
            givenPrevouts[COutPoint(txid, static_cast<uint32_t>(nOut))] = scriptPubKey;

            // A script-hash output shows just the hash, so signing needs the script behind it. It
            // is asked for only along with given keys; otherwise a "redeemScript" is ignored and
            // the wallet's own store has to know the script.
            if (fGivenKeys && scriptPubKey.IsPayToScriptHash()) {
                // The check is repeated with the extra member, which makes "redeemScript"
                // mandatory in this case although it was optional above.
                CheckRPCObjectTypes(prevOut, {{"txid", UniValue::VSTR},
                                              {"vout", UniValue::VNUM},
                                              {"scriptPubKey", UniValue::VSTR},
                                              {"redeemScript", UniValue::VSTR}});
                const std::vector<unsigned char> rsData(ParseRPCHexMember(prevOut, "redeemScript"));
                (void)tempKeystore.AddCScript(CScript(rsData.begin(), rsData.end()));
            }
        }
    }

    int nHashType = SIGHASH_ALL;
    if (params.size() > 3 && !params[3].isNull()) {
        static const std::map<std::string, int> mapSigHashValues = {
            {"ALL", SIGHASH_ALL},
            {"ALL|ANYONECANPAY", SIGHASH_ALL | SIGHASH_ANYONECANPAY},
            {"NONE", SIGHASH_NONE},
            {"NONE|ANYONECANPAY", SIGHASH_NONE | SIGHASH_ANYONECANPAY},
            {"SINGLE", SIGHASH_SINGLE},
            {"SINGLE|ANYONECANPAY", SIGHASH_SINGLE | SIGHASH_ANYONECANPAY},
        };
        // The name has to match exactly: lower case and the reversed "ANYONECANPAY|ALL" are both
        // refused.
        auto it = mapSigHashValues.find(params[3].get_str());
        if (it == mapSigHashValues.end()) throw BuildJSONRPCError(RPCERR_INVALID_PARAMETER, "Invalid sighash param");
        nHashType = it->second;
    }
    // Masking out the modifier makes "SINGLE|ANYONECANPAY" count as SINGLE too, so the test on the
    // output index below holds for both.
    const bool fHashSingle = (nHashType & ~SIGHASH_ANYONECANPAY) == SIGHASH_SINGLE;

    UniValue vErrors(UniValue::VARR);
    // Runs over all inputs with one key store, changing mergedTx and adding to vErrors by
    // reference. A second full run would list the same failures twice, so it is meant to run once
    // for each call of the command.
    const auto signAll = [&](const CKeyStore& keystore) {
        for (unsigned int i = 0; i < mergedTx.vin.size(); i++) {
            CTxIn& txin = mergedTx.vin[i];
            CScript prevPubKey;
            // What the caller gave comes first, the copied coins second. This lets an input be
            // signed whose previous transaction the node has never seen.
            auto given = givenPrevouts.find(txin.prevout);
            if (given != givenPrevouts.end()) {
                prevPubKey = given->second;
            } else {
                auto it = viewCoins.find(txin.prevout.hash);
                if (it == viewCoins.end() || !it->second.IsAvailable(txin.prevout.n)) {
                    // The input is skipped before its script is cleared, so it keeps the scriptSig
                    // of the first variant.
                    InputErrorToJSON(txin, vErrors, "Input not found or already spent");
                    continue;
                }
                prevPubKey = it->second.vout[txin.prevout.n].scriptPubKey;
            }

            // Old signatures are not lost by this: txVariants still holds the untouched scripts,
            // the first variant's included, and the merge below brings them back.
            txin.scriptSig.clear();
            // SINGLE commits to the output with the same index as the input. With 3 inputs and 2
            // outputs, input 2 has no such output and is left unsigned, though signatures from the
            // variants are still merged into it.
            if (!fHashSingle || i < mergedTx.vout.size()) SignTransactionInput(keystore, prevPubKey, mergedTx, i, nHashType);

            // Each round combines the script gathered so far with one variant's, so signatures add
            // up across the variants. A variant with fewer inputs than the first is skipped for
            // the positions it lacks.
            for (const CMutableTransaction& txv : txVariants) {
                if (i < txv.vin.size()) {
                    const CTransaction current(mergedTx);
                    txin.scriptSig = MergeInputSignatures(prevPubKey, current, i, txin.scriptSig, txv.vin[i].scriptSig);
                }
            }
            ScriptError serror = SCRIPT_ERROR_NONE;
            // Judges the merged result under the standard flags, whoever made the signatures. A
            // multisig input still short of signatures ends up in the errors, but its partial
            // script stays in the returned hex for the next signer.
            if (!VerifyScript(txin.scriptSig, prevPubKey, STANDARD_SCRIPT_VERIFY_FLAGS,
                              MutableTransactionSignatureChecker(&mergedTx, i), &serror)) {
                InputErrorToJSON(txin, vErrors, ScriptErrorText(serror));
            }
        }
    };
    // Keys given in the call are the only ones used; else the wallet's, when this node has one,
    // asked with no lock held (it takes its own in their order).
    const CWalletSigning wallet = g_walletSigning.Get();
    // Given keys stop the evaluation before the wallet is asked. Without a wallet, or when the
    // wallet hook returns false, signAll runs with the empty store, so that existing signatures
    // are still merged and verified.
    if (fGivenKeys || !wallet.withWalletKeys || !wallet.withWalletKeys(signAll)) signAll(tempKeystore);
    const bool fComplete = vErrors.empty();

    UniValue result(UniValue::VOBJ);
    // The hex is returned even when signing is incomplete, with whatever was achieved; callers
    // have to look at "complete" before submitting it.
    result.pushKV("hex", EncodeTransactionHex(CTransaction(mergedTx)));
    result.pushKV("complete", fComplete);
    if (!vErrors.empty()) result.pushKV("errors", vErrors);
    return result;
}

// Finds the one block that holds all the listed transactions and returns a serialized proof for
// them. The block comes from the hash given, else from the unspent coins of one listed id, else
// from the transaction lookup. A list spread over several blocks is refused.
UniValue gettxoutproof(const UniValue& params, bool fHelp)
{
    if (fHelp || (params.size() != 1 && params.size() != 2))
        throw std::runtime_error(
            "gettxoutproof [\"txid\",...] ( blockhash )\n"
            "\nReturns a hex-encoded proof that \"txid\" was included in a block.\n"
            "\nNOTE: By default this function only works sometimes. This is when there is an\n"
            "unspent output in the utxo for this transaction. To make it always work,\n"
            "you need to maintain a transaction index, using the -txindex command line option or\n"
            "specify the block in which the transaction is included in manually (by blockhash).\n"
            "\nArguments:\n"
            "1. \"txids\"       (string) A json array of txids to filter\n"
            "2. \"block hash\"  (string, optional) If specified, looks for txid in the block with this hash\n"
            "\nResult:\n"
            "\"data\"           (string) A string that is a serialized, hex-encoded data for the proof.\n"
            "\nExamples:\n" +
            FormatCliHelpExample("gettxoutproof", "'[\"mytxid\"]'") + FormatRpcHelpExample("gettxoutproof", "[\"mytxid\"]"));
    std::set<uint256> setTxids;
    // Ends up as the last id of the list. One is enough to locate the block, since the count below
    // demands that the others lie in the same one.
    uint256 oneTxid;
    const UniValue& txids = params[0].get_array();
    for (size_t idx = 0; idx < txids.size(); idx++) {
        const std::string& txidText = txids[idx].get_str();
        if (txidText.length() != 64 || !IsHexString(txidText))
            throw BuildJSONRPCError(RPCERR_INVALID_PARAMETER, std::string("Invalid txid ") + txidText);
        uint256 hash;
        hash.SetHexString(txidText);
        // Besides being a likely mistake, a duplicate would blur the count: the set's size has to
        // equal the number of ids asked for.
        if (!setTxids.insert(hash).second)
            throw BuildJSONRPCError(RPCERR_INVALID_PARAMETER, std::string("Invalid parameter, duplicated txid: ") + txidText);
        oneTxid = hash;
    }

    LockGuard<RecursiveMutex> lock(g_chainLock);
    const CBlockIndex* pblockindex = nullptr;
    if (params.size() > 1) {
        uint256 hashBlock;
        hashBlock.SetHexString(params[1].get_str());
        auto it = mapBlockIndex.find(hashBlock);
        // A block the index knows is accepted here even if it is not on the active chain;
        // verifytxoutproof refuses a proof made from such a block.
        if (it == mapBlockIndex.end() || !it->second) throw BuildJSONRPCError(RPCERR_INVALID_ADDRESS_OR_KEY, "Block not found");
        pblockindex = it->second;
    } else if (g_pChainStateCache && !setTxids.empty()) {
        CCoinsEntry coins;
        // The height has to lie between 1 and the tip before it is used as an index into the
        // active chain; other values fall through to the transaction lookup. This route needs no
        // transaction index, but it works only while the coins record can be read.
        if (g_pChainStateCache->ReadCoins(oneTxid, coins) && coins.nTxHeight > 0 && coins.nTxHeight <= chainActive.Height())
            pblockindex = chainActive[coins.nTxHeight];
    }

    if (pblockindex == nullptr) {
        CTransaction tx;
        uint256 hashBlock;
        // An empty list ends here when no block hash was given. Testing it first also keeps a null
        // oneTxid out of the lookup, and a transaction found without a block has nothing to be
        // proved against.
        if (setTxids.empty() || !GetTransaction(oneTxid, tx, Params().GetConsensus(), hashBlock, false) || hashBlock.IsNull())
            throw BuildJSONRPCError(RPCERR_INVALID_ADDRESS_OR_KEY, "Transaction not yet in block");
        auto it = mapBlockIndex.find(hashBlock);
        // The lookup named a block that the block index does not have, so two of the node's own
        // stores disagree; hence an internal error and not a complaint about the argument.
        if (it == mapBlockIndex.end() || !it->second) throw BuildJSONRPCError(RPCERR_INTERNAL_ERROR, "Transaction index corrupt");
        pblockindex = it->second;
    }

    CBlock block;
    if (!ReadBlockFromDisk(block, pblockindex, Params().GetConsensus()))
        throw BuildJSONRPCError(RPCERR_INTERNAL_ERROR, "Can't read block from disk");

    // The ids in the set are distinct, so equal numbers mean that each one was found in this
    // block. With three ids of which two are in the block, 2 differs from 3 and no partial proof
    // is made.
    size_t ntxFound = 0;
    for (const CTransaction& tx : block.vtx) {
        if (setTxids.count(tx.GetHash())) ntxFound++;
    }
    if (ntxFound != setTxids.size())
        throw BuildJSONRPCError(RPCERR_INVALID_ADDRESS_OR_KEY, "(Not all) transactions not found in specified block");

    CDataStream ssMB(SER_NETWORK, TX_PROTOCOL_VERSION);
    // The proof carries the block header and a partial merkle tree marking the requested ids, the
    // two parts verifytxoutproof reads back.
    ssMB << CTxProofBlock(block, setTxids);
    return ToHex(ssMB.begin(), ssMB.end());
}

UniValue verifytxoutproof(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 1)
        throw std::runtime_error("verifytxoutproof \"proof\"\n"
                                 "\nVerifies that a proof points to a transaction in a block, returning the transaction it commits to\n"
                                 "and throwing an RPC error if the block is not in our best chain\n"
                                 "\nArguments:\n"
                                 "1. \"proof\"    (string, required) The hex-encoded proof generated by gettxoutproof\n"
                                 "\nResult:\n"
                                 "[\"txid\"]      (array, strings) The txid(s) which the proof commits to, or empty array if the proof is invalid\n"
                                 "\nExamples:\n" +
                                 FormatCliHelpExample("verifytxoutproof", "\"proof\"") +
                                 FormatRpcHelpExample("gettxoutproof", "\"proof\""));
    CDataStream ssMB(ParseRPCHex(params[0], "proof"), SER_NETWORK, TX_PROTOCOL_VERSION);
    CTxProofBlock merkleBlock;
    // Malformed or truncated data makes the stream throw, and that is not caught here; the empty
    // array below is for data that reads well but does not prove anything.
    ssMB >> merkleBlock;

    UniValue res(UniValue::VARR);
    std::vector<uint256> vMatch;
    // ExtractMatches rebuilds the merkle root and collects the marked ids on the way. A root other
    // than the header's yields an empty array, not an error, so callers have to check for an empty
    // result.
    if (merkleBlock.txn.ExtractMatches(vMatch) != merkleBlock.header.hashMerkleRoot) return res;

    LockGuard<RecursiveMutex> lock(g_chainLock);
    auto it = mapBlockIndex.find(merkleBlock.header.GetHash());
    // The root comparison shows merely that tree and header belong together, and a header can be
    // made to fit any tree. Finding its hash on the active chain is what ties the ids to a block
    // this node accepts, so they must not be returned before this test.
    if (it == mapBlockIndex.end() || !it->second || !chainActive.HasBlock(it->second))
        throw BuildJSONRPCError(RPCERR_INVALID_ADDRESS_OR_KEY, "Block not found in chain");
    for (const uint256& hash : vMatch) res.push_back(hash.ToHex());
    return res;
}
