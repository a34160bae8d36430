#ifndef VESK_RPC_PROTOCOL_H
#define VESK_RPC_PROTOCOL_H

#include <univalue.h>

#include <string>

#include <boost/filesystem/path.hpp>

/** Error codes of the JSON-RPC protocol, of the node and of the application, asset and candy layers.
 *  The numbers are what clients test; the names are ours. */
enum JSONRPCErrorCode {
    // JSON-RPC protocol
    RPCERR_INVALID_REQUEST = -32600,
    RPCERR_METHOD_NOT_FOUND = -32601,
    RPCERR_INVALID_PARAMS = -32602,
    RPCERR_INTERNAL_ERROR = -32603,
    RPCERR_PARSE_ERROR = -32700,

    // Node
    RPCERR_MISC_ERROR = -1,
    RPCERR_FORBIDDEN_BY_SAFE_MODE = -2,
    RPCERR_TYPE_ERROR = -3,
    RPCERR_WALLET_ERROR = -4,
    RPCERR_INVALID_ADDRESS_OR_KEY = -5,
    RPCERR_WALLET_INSUFFICIENT_FUNDS = -6,
    RPCERR_OUT_OF_MEMORY = -7,
    RPCERR_INVALID_PARAMETER = -8,
    RPCERR_CLIENT_NOT_CONNECTED = -9,
    RPCERR_CLIENT_IN_INITIAL_DOWNLOAD = -10,
    RPCERR_WALLET_INVALID_ACCOUNT_NAME = -11,
    RPCERR_WALLET_KEYPOOL_RAN_OUT = -12,
    RPCERR_WALLET_UNLOCK_NEEDED = -13,
    RPCERR_WALLET_PASSPHRASE_INCORRECT = -14,
    RPCERR_WALLET_WRONG_ENC_STATE = -15,
    RPCERR_WALLET_ENCRYPTION_FAILED = -16,
    RPCERR_WALLET_ALREADY_UNLOCKED = -17,
    RPCERR_DATABASE_ERROR = -20,
    RPCERR_DESERIALIZATION_ERROR = -22,
    RPCERR_CLIENT_NODE_ALREADY_ADDED = -23,
    RPCERR_CLIENT_NODE_NOT_ADDED = -24,
    RPCERR_VERIFY_ERROR = -25,
    RPCERR_VERIFY_REJECTED = -26,
    RPCERR_VERIFY_ALREADY_IN_CHAIN = -27,
    RPCERR_IN_WARMUP = -28,
    RPCERR_CLIENT_NODE_NOT_CONNECTED = -29,
    RPCERR_CLIENT_P2P_DISABLED = -31,
    RPCERR_MINING_NOT_SUPPORTED = -32,

    // Applications, authorities, extend data
    RPCERR_APP_ID_NOT_EXIST = -500,
    RPCERR_APP_ID_EXISTS = -501,
    RPCERR_INSUFFICIENT_COIN_FUNDS = -502,
    RPCERR_INVALID_CANCELLED_AMOUNT = -503,
    RPCERR_INVALID_APP_NAME = -504,
    RPCERR_APP_NAME_EXISTS = -505,
    RPCERR_INVALID_APP_DESC = -506,
    RPCERR_INVALID_DEV_TYPE = -507,
    RPCERR_INVALID_DEV_NAME = -508,
    RPCERR_INVALID_WEB_URL = -509,
    RPCERR_INVALID_LOGO_URL = -510,
    RPCERR_INVALID_COVER_URL = -511,
    RPCERR_ADMIN_ADDRESS_FAILED = -512,
    RPCERR_INVALID_SET_TYPE = -513,
    RPCERR_INVALID_USER_ADDRESS = -514,
    RPCERR_NO_USER_ADDRESS = -515,
    RPCERR_INVALID_AUTH_COMMAND = -516,
    RPCERR_REPEATED_AUTH_COMMAND = -517,
    RPCERR_AUTH_EXISTS = -518,
    RPCERR_AUTH_NOT_EXIST = -519,
    RPCERR_NOT_ADMIN = -520,
    RPCERR_PERMISSION_DENIED = -521,
    RPCERR_INVALID_APP_TX_TYPE = -522,
    RPCERR_INVALID_EXTEND_DATA = -523,
    RPCERR_NO_EXTEND_DATA = -524,
    RPCERR_NO_TRANSACTIONS = -525,
    RPCERR_NO_APP_INFO = -526,
    RPCERR_SYNCING_BLOCKS = -527,
    RPCERR_CANDY_LIST_BUSY = -528,

    // Assets and candy
    RPCERR_INVALID_SHORT_NAME = -600,
    RPCERR_SHORT_NAME_EXISTS = -601,
    RPCERR_INVALID_ASSET_NAME = -602,
    RPCERR_ASSET_NAME_EXISTS = -603,
    RPCERR_INVALID_ASSET_DESC = -604,
    RPCERR_INVALID_ASSET_UNIT = -605,
    RPCERR_INVALID_TOTAL_AMOUNT = -606,
    RPCERR_INVALID_FIRST_ISSUE_AMOUNT = -607,
    RPCERR_FIRST_ISSUE_EXCEEDS_TOTAL = -608,
    RPCERR_INVALID_FIRST_ACTUAL_AMOUNT = -609,
    RPCERR_INVALID_DECIMALS = -610,
    RPCERR_INVALID_CANDY_AMOUNT = -611,
    RPCERR_CANDY_EXCEEDS_FIRST_ISSUE = -612,
    RPCERR_INVALID_CANDY_EXPIRY = -613,
    RPCERR_INVALID_REMARKS = -614,
    RPCERR_ASSET_EXISTS = -615,
    RPCERR_ASSET_ID_NOT_EXIST = -616,
    RPCERR_INVALID_ASSET_AMOUNT = -617,
    RPCERR_ADD_ISSUE_EXCEEDS_TOTAL = -618,
    RPCERR_DESTROY_DISABLED = -619,
    RPCERR_INSUFFICIENT_ASSET_FUNDS = -620,
    RPCERR_INVALID_LOCK_MONTHS = -621,
    RPCERR_CANDY_NOT_EXIST = -622,
    RPCERR_ADDRESS_BALANCES_FAILED = -623,
    RPCERR_TOTAL_BALANCE_FAILED = -624,
    RPCERR_NO_ASSET_INFO = -625,
    RPCERR_ASSET_NOT_OWNED = -627,
    RPCERR_CANDY_ALREADY_CLAIMED = -628,
    RPCERR_CANDY_COUNT_FAILED = -629,
};

/** The error object {"code", "message"}; handlers throw it as their failure. */
UniValue BuildJSONRPCError(int code, const std::string& message);

/** Compact request text {"method","params","id"} and one line feed. */
std::string FormatJSONRPCRequest(const std::string& method, const UniValue& params, const UniValue& id);

/** Reply object {"result","error","id"}; "result" is null whenever "error" is not. */
UniValue BuildJSONRPCReply(const UniValue& result, const UniValue& error, const UniValue& id);

/** Appends the value's compact text, byte for byte the library's write(): the library builds
 *  each text anew with a test of every byte, and the strings around it anew at every level. */
void AppendCompactJSON(std::string& out, const UniValue& value);
/** Compact text of BuildJSONRPCReply and one line feed. */
std::string FormatJSONRPCReply(const UniValue& result, const UniValue& error, const UniValue& id);
/**
 * For a text result the JSON writer would copy byte for byte (a block in hex): the reply's text
 * before and after it, so that the result can be sent between them as it is. False for any
 * other result.
 */
bool FrameJSONRPCTextReply(const UniValue& result, const UniValue& id, std::string& head, std::string& tail);
/** Moves a text value's text out, leaving it empty. */
std::string TakeText(UniValue& value);
/** A text value that takes the text over: the value's own constructors copy it (a block's hex
 *  runs to megabytes). */
UniValue TextValue(std::string&& text);
/**
 * TextValue for a text its maker vouches holds nothing JSON escapes (hex digits). A reply framed
 * around this value on the same thread, before the next command runs, spares reading the text
 * through; the value is to be returned as it is, since the vouching names the text by its memory.
 */
UniValue PlainTextValue(std::string&& text);
/** Drops a vouching not yet used; the command table does so before each command. */
void ForgetPlainText();
/** push_back and pushKV that take the value over: the library's own copy it, every element of
 *  an array with it (a verbose block's transaction list). */
void PushMovedValue(UniValue& array, UniValue&& value);
void PushMovedKV(UniValue& object, const std::string& key, UniValue&& value);

/** Reads a request body, which must be a JSON object (one request) or array (a batch).
 *  Throws the error object -32700 "Parse error" for anything else, bare scalars included:
 *  the JSON reader we link accepts any value at the top level, a request body may not be one. */
UniValue ReadJSONRPCBody(const std::string& body);

/** The user name of cookie credentials; the password is 64 hex digits of fresh random bytes. */
extern const char* const COOKIE_USER_NAME;
/** Default cookie file name, in the selected chain's data directory. */
extern const char* const COOKIE_FILE_NAME;

/** -rpccookiefile (default ".cookie"); a relative path is taken inside the chain's data directory. */
boost::filesystem::path GetCookieFilePath();
/**
 * Writes a new cookie ("__cookie__:" and 64 hex digits, no line ending) readable by the owner
 * only, replacing the file in one step; stores the text in cookieOut when given. False when the
 * file cannot be written, with why in errorOut when given; cookieOut is then left alone.
 */
bool CreateAuthCookie(std::string* cookieOut = nullptr, std::string* errorOut = nullptr);
/** The first line of the cookie file, without its line feed; false when it cannot be opened. */
bool ReadAuthCookie(std::string* cookieOut = nullptr);

#endif // VESK_RPC_PROTOCOL_H
