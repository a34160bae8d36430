#ifndef VESK_SCRIPT_CORE_IO_H
#define VESK_SCRIPT_CORE_IO_H

#include <map>
#include <string>
#include <vector>

class CBlock;
class CScript;
class CTransaction;
class CTxIn;
class UniValue;
class uint256;

// ---- Text, JSON and hex of scripts and transactions -------------------------------------------

/** Signature hash-type bytes and their names, as the assembly text shows them. */
const std::map<unsigned char, std::string>& SigHashTypeNames();

/**
 * Assembly text: one word per operation, small pushes as numbers, larger ones as hex. With
 * fAttemptSighashDecode a push that is a strictly encoded signature shows its hash type as
 * "[ALL]" and so on. Signed payment votes contain it, so it is fixed byte for byte. An unreadable
 * operation ends the text with "[error]".
 */
std::string ScriptToAsmText(const CScript& script, bool fAttemptSighashDecode = false);

/** Short text that ParseScriptText reads back to the same bytes, whatever the script holds. */
std::string ScriptToShortText(const CScript& script);

/** Appends "asm", optionally "hex", then "reqSigs", "type" and "addresses" (or "type" alone). */
void ScriptToJson(const CScript& script, UniValue& out, bool fIncludeHex);

/** Lower-case hex of the transaction's network serialization. */
std::string EncodeTransactionHex(const CTransaction& tx);

/** The input's outpoint and signature script, or its coinbase bytes; the sequence is the caller's. */
void TxInToJson(const CTxIn& txin, bool coinbase, UniValue& in);
/** Appends the transaction's keys; "blockhash" only for a non-zero hashBlock. */
void TransactionToJson(const CTransaction& tx, const uint256& hashBlock, UniValue& entry);

// ---- Parsing -------------------------------------------------------------------------------------

/** Hex text to a hash (last digits are the lowest byte, at most 64 count); throws
 *  std::runtime_error "<name> must be hexadecimal string (not '<text>')" for non-hex text. */
uint256 ParseHashText(const std::string& text, const std::string& name);
/** As ParseHashText; a value that is not a string counts as the empty text. */
uint256 ParseHashFromJson(const UniValue& value, const std::string& name);
std::vector<unsigned char> ParseHexFromJson(const UniValue& value, const std::string& name);

/**
 * Script from words separated by blanks, tabs or newlines: decimal numbers, raw bytes "0x..",
 * quoted data 'text' and opcode names with or without "OP_". Throws std::runtime_error
 * "script parse error" for any other word.
 */
CScript ParseScriptText(const std::string& text);

/** False for non-hex text or data that do not hold a whole transaction; the target is then left
 *  as it was. Bytes after the transaction are ignored. */
bool DecodeTransactionHex(CTransaction& tx, const std::string& hexText);
/** As DecodeTransactionHex; only the header and the transactions of the block are replaced. */
bool DecodeBlockHex(CBlock& block, const std::string& hexText);

#endif // VESK_SCRIPT_CORE_IO_H
