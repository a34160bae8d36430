#ifndef VESK_RPC_FORKQUERY_H
#define VESK_RPC_FORKQUERY_H

#include <app/payload.h>
#include <primitives/amount.h>
#include <primitives/transaction.h>
#include <primitives/uint256.h>

#include <univalue.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// What the read-only application and asset commands share: reading ids, testing and decoding
// output payloads, and writing on-chain texts and amounts into replies.

/** An id parameter: a JSON string, spaces cut at both ends, read as lenient hex. */
uint256 ParseTrimmedId(const UniValue& value);

/** An address parameter: a JSON string, spaces cut at both ends, valid for the network, else -8. */
std::string ParseAddressParam(const UniValue& value);
/** The help's "Examples:" block: the command line and the JSON-RPC call. */
std::string HelpExamples(const std::string& method, const std::string& cliArgs, const std::string& rpcArgs);
/** The address of the help's examples, quoted. */
inline constexpr char EXAMPLE_ADDRESS[] = "\"yWNNyYDWd9vjcnmHmYZ5y2wj8XkwijALEv\"";
/** The help's result of the commands that answer TxListReply. */
inline constexpr char TX_LIST_RESULT[] =
    "\nResult:\n{\n  \"txList\":\n  [\n    \"txId\"   (string) The transaction id\n    ,...\n  ]\n}\n";

/**
 * The cheap tests of a reserve before it is split: longer than 30 bytes without the block
 * producer's "vpos" marker, longer than 41 bytes with a command within [nLow, nHigh].
 */
bool HasPayloadCommandIn(const std::vector<unsigned char>& vReserve, uint32_t nLow, uint32_t nHigh);
/** The asset payload test: the command is 200..206 and the reserve splits into header and body. */
bool SplitAssetPayload(const std::vector<unsigned char>& vReserve, CAppHeader& header, std::vector<unsigned char>& vchBody);
/** The asset an asset payload names: the issue's hash for 200, the body's id otherwise; false when
 *  the body does not parse. */
bool AssetIdOfPayload(const CAppHeader& header, const std::vector<unsigned char>& vchBody, uint256& assetId);

/** The sum of the asset's add issues, the pool's pending ones included; -20 when one of them
 *  cannot be read, for a sum without it would understate what is issued. */
int64_t RequireAddedIssueAmount(const uint256& assetId);

/** The base58 text of the output's destination; false without one valid for the network. */
bool OutputAddressText(const CTxOut& out, std::string& address);

/** Distinct txids in the order of their first outpoint. */
std::vector<uint256> DistinctTxids(const std::vector<COutPoint>& outs);
/** {"txList": [ids as hex]}. */
UniValue TxListReply(const std::vector<uint256>& txids);
/** {key: [ids as hex]}. */
UniValue IdListReply(const std::string& key, const std::vector<uint256>& ids);

/** A byte string for a reply: valid UTF-8 is kept, every byte outside it stands for the code
 *  point of its value, so the reply stays a valid JSON text whatever the chain holds. */
std::string JsonSafeText(const std::string& bytes);

/**
 * A signed text of decimal digits (the balance sums) as an amount text with the decimals: the
 * sign, the integer part (at least "0"), the point and exactly that many fraction digits.
 */
std::string DigitsToAmountText(const std::string& digits, uint8_t decimals);

/** Transactions loaded once per command: lookups of the same txid are not repeated (without
 *  fCache every lookup goes to the chain, the reference the benchmark measures it against). */
class CTxLoader
{
public:
    explicit CTxLoader(bool fCache = true) : m_fCache(fCache) {}
    /** Null when the transaction cannot be found. */
    const CTransaction* Get(const uint256& txid, uint256* pHashBlock = nullptr);
    size_t Lookups() const { return m_nLookups; }

private:
    struct Loaded {
        bool fFound = false;
        CTransaction tx;
        uint256 hashBlock;
    };
    bool m_fCache;
    size_t m_nLookups = 0;
    std::map<uint256, Loaded> m_loaded;
};

/** The transaction a details command names by its id parameter, with its block's hash (null in
 *  the pool) in *pHashBlock; -8 "No information available about transaction" when it is found nowhere. */
CTransaction RequireTransaction(const UniValue& idParam, uint256* pHashBlock = nullptr);

/** The asset-transaction class parameter: its low byte, 1..the spork's bound, else -8. */
uint8_t ParseAssetTxClass(const UniValue& value);

/** Seconds of the block of the asset's first issue transaction in the active chain; 0 without one. */
int64_t AssetIssueTime(const uint256& assetId);

// The decoders of getappdetails and getassetdetails: one entry per decodable payload output.
UniValue AppPayloadEntries(const CTransaction& tx);
/** nTxHeight: where the transaction is (or would be) mined, for the transfers' lock months. */
UniValue AssetPayloadEntries(const CTransaction& tx, int32_t nTxHeight);

/** An address's sums of one asset as signed texts of decimal digits. */
struct CAssetBalance {
    std::string received, sent, total, locked;
};
/**
 * What the transactions paid the address in outputs of the asset (locked: with an unlock height
 * above nChainHeight) and what their inputs spent of such outputs.
 */
CAssetBalance AddressAssetBalance(const std::string& address, const uint256& assetId, const std::vector<uint256>& txids,
                                  int nChainHeight, CTxLoader& loader);
/** The distinct txids the asset-transaction index and the pool list for the class; -525 without any. */
std::vector<uint256> AssetTxidsByClass(const uint256& assetId, uint8_t nClass);

#endif // VESK_RPC_FORKQUERY_H
