// The wallet's application commands: registering an application, setting its permissions and
// writing extend data under one of them.

#include <wallet/rpcforktx.h>
#include <wallet/rpcwallet.h>

#include <app/identifiers.h>
#include <app/names.h>
#include <app/registry.h>
#include <rpc/protocol.h>
#include <rpc/server.h>
#include <script/ismine.h>
#include <script/standard.h>
#include <spork/spork.h>
#include <util/tinyformat.h>
#include <wallet/walletlocks.h>

#include <algorithm>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The limits count bytes of the trimmed text, not characters. In UTF-8, 16 three-byte characters
// take 48 bytes and fit a name, while 17 take 51 and are refused.
constexpr size_t MAX_APP_NAME_BYTES = 50;
constexpr size_t MAX_APP_DESC_BYTES = 600;
constexpr size_t MAX_DEV_NAME_BYTES = 100;
constexpr size_t MAX_URL_BYTES = 300;
constexpr size_t MAX_EXTEND_DATA_BYTES = 2956;
/** The first permission number an application defines itself; below it the system's. */
constexpr int64_t FIRST_APP_PERMISSION = 1000;
// The largest value a uint32_t can hold, kept as int64_t so that the range checks run on the wide
// number before it is narrowed. Raising it would let the casts to uint32_t below drop high bits.
constexpr int64_t MAX_PERMISSION = 4294967295LL;
// Shown both in the help of createextenddatatx and in its refusal. The numbers are spelled out as
// text, so they have to be changed together with FIRST_APP_PERMISSION and MAX_PERMISSION.
const std::string EXTEND_PERMISSION_RANGE = "one of the application's own permissions, 1000 to 4294967295";
// Permissions 0 and 1 cover everything at once instead of naming one right. setappauth catches
// both with a single "at most PERMISSION_GRANT_ALL" test, which works because they are the two
// lowest unsigned values.
constexpr uint32_t PERMISSION_DENY_ALL = 0;
constexpr uint32_t PERMISSION_GRANT_ALL = 1;

/** A letter or a non-ASCII byte, then 1..50 letters, digits, spaces or non-ASCII bytes. */
bool MatchesAppNamePattern(const std::string& name)
{
    // The length test comes first, so name[0] and the range from the second byte exist when they
    // are read. The casts to unsigned char keep bytes above 127 from becoming negative where char
    // is signed. This pattern lets 51 bytes through; registerapp applies the tighter limit of 50
    // itself.
    if (name.size() < 2 || name.size() > MAX_APP_NAME_BYTES + 1 || !IsNameLeadByte(static_cast<unsigned char>(name[0]))) return false;
    // A space is allowed from the second byte on, which is where application names differ from
    // asset names: "Gold app" passes here, while a single "G" has already failed on length.
    return std::all_of(name.begin() + 1, name.end(), [](char c) { return c == ' ' || IsNameByte(static_cast<unsigned char>(c)); });
}

/** A trimmed text of 1..nMax bytes; code and message otherwise. */
std::string ParseBoundedText(const UniValue& value, size_t nMax, int code, const char* message)
{
    // Trimming precedes the measuring, so surrounding spaces don't count against the limit and a
    // text made of nothing but spaces is refused as empty.
    std::string text = TrimSpaces(value.get_str());
    if (text.empty() || text.size() > nMax) throw BuildJSONRPCError(code, message);
    return text;
}

/** The low byte of an integer argument, accepted from 1 to the spork's value. */
uint8_t ParseSporkBoundedByte(const UniValue& value, int nSporkId, int code, const char* message)
{
    const uint8_t n = static_cast<uint8_t>(value.get_int());
    // The upper bound is read from the spork at each call, so the accepted range can move while
    // the node runs. With a spork value of 2, the bytes 1 and 2 pass and 3 is refused.
    if (n == 0 || static_cast<int64_t>(n) > g_sporkManager.GetSporkValue(nSporkId)) throw BuildJSONRPCError(code, message);
    return n;
}

/** An application mined into the chain: its id and what the index holds. */
struct NamedApp {
    uint256 id;
    CAppId_AppInfo_IndexValue info;
};
// Turns the id argument into the id together with its index record, so that the callers can
// compare against the recorded admin address without a second lookup. A null id is refused before
// the index is asked, with the same error as an unknown one.
NamedApp ParseAppIdParam(const UniValue& value)
{
    NamedApp app;
    app.id.SetHexString(TrimSpaces(value.get_str()));
    if (app.id.IsNull() || !GetAppInfoByAppId(app.id, app.info, false)) {
        throw BuildJSONRPCError(RPCERR_APP_ID_NOT_EXIST, "Non-existent app id");
    }
    return app;
}

/** The system's permissions up to the spork's value, and the application's from 1000. */
uint32_t ParsePermissionParam(const UniValue& value)
{
    const int64_t n = value.get_int64();
    // Two separate ranges are accepted, with a gap between them. If the spork's value is 5, then 0
    // to 5 and 1000 to 4294967295 pass, while 6 to 999 are refused. A spork value of 999 or more
    // closes the gap.
    if (n < 0 || (n > g_sporkManager.GetSporkValue(SPORK_103_AUTH_CMD_MAX_VALUE) && n < FIRST_APP_PERMISSION) || n > MAX_PERMISSION) {
        throw BuildJSONRPCError(RPCERR_INVALID_AUTH_COMMAND, "Invalid app authority command");
    }
    return static_cast<uint32_t>(n);
}

// A linear search, used on the lists from PendingPermissions. An empty list holds nothing, so it
// gives false.
bool Holds(const std::vector<uint32_t>& pending, uint32_t n) { return std::find(pending.begin(), pending.end(), n) != pending.end(); }

// Lists the permission numbers waiting in the memory pool for this application and user. The list
// doesn't tell an addition from a deletion, so callers treat either as a change whose outcome is
// still open.
std::vector<uint32_t> PendingPermissions(const uint256& appId, const std::string& user)
{
    // The lookup's result is dropped on purpose: callers ask just for membership, and an empty
    // list answers that nothing is waiting.
    std::vector<uint32_t> pending;
    (void)GetAuthByAppIdAddressFromMempool(appId, user, pending);
    return pending;
}

// The index counterpart of PendingPermissions, keyed by permission number. Callers test whether a
// key is present and don't read the mapped int. The user may be an address or ALL_USER, which has
// entries of its own.
std::map<uint32_t, int> RecordedPermissions(const uint256& appId, const std::string& user)
{
    std::map<uint32_t, int> recorded;
    (void)GetAuthByAppIdAddress(appId, user, recorded);
    return recorded;
}

/** A pending change of 0, 1 or this permission for the user key blocks extend data under it. */
void RefusePendingForExtendData(const uint256& appId, const std::string& user, uint32_t nPermission, const char* whose)
{
    // The pool is read once and the three numbers are tested against that one list. The first
    // match is reported, so a waiting 0 is named before a waiting 1 or the permission itself.
    const std::vector<uint32_t> pending = PendingPermissions(appId, user);
    for (uint32_t n : {PERMISSION_DENY_ALL, PERMISSION_GRANT_ALL, nPermission}) {
        if (Holds(pending, n)) {
            throw BuildJSONRPCError(RPCERR_INVALID_AUTH_COMMAND,
                                    FormatToString("extenddata: %s permission (%u) are unconfirmed in memory pool", whose, n));
        }
    }
}

/** The payload output to the address, the only one besides the change. */
std::vector<CTxRecipient> PayloadRecipient(const CBase58Address& address)
{
    return {CTxRecipient(BuildScriptForDestination(address.GetDestination()), APP_PAYLOAD_OUTPUT_VALUE)};
}

/** Unlock, peers, funds, build from the address's coins and commit; the transaction's id. */
std::string SendAppTransaction(const CAppHeader& header, const CAppTxBody& body, const CBase58Address& address, bool fInstantLock,
                               const char* failText) REQUIRES(g_chainLock)
{
    // Comes before the build, so a wallet that can't send is refused before any coins are
    // selected. The amount is the same one that PayloadRecipient puts on the output and that
    // BuildAppTx receives below; the three have to agree.
    RequireSendable(APP_PAYLOAD_OUTPUT_VALUE);
    ForkTx tx;
    std::string strError;
    // Passing the address ties the inputs to it, and this is how the transaction shows who acts:
    // setappauth passes the admin, createextenddatatx the user. A failed build throws here, before
    // anything is committed.
    if (!BuildAppTx(tx, header, body, PayloadRecipient(address), &address, fInstantLock, APP_PAYLOAD_OUTPUT_VALUE, strError)) {
        ThrowWalletError(strError);
    }
    // The instant-lock flag given to the builder also picks the command string here, so both steps
    // treat the transaction alike. The id is read from the wallet transaction after the commit.
    CommitForkTx(tx, fInstantLock ? "zx" : "tx", failText);
    return tx.wtx.GetHash().ToHex();
}

} // namespace

// Checks run from cheap to costly: argument form, then the name and id lookups, then wallet state,
// and last the build and commit. Each failure throws, so a refused registration sends nothing.
// Unlike the other two commands it doesn't go through SendAppTransaction, because it pays two
// outputs and has no fixed paying address.
UniValue registerapp(const UniValue& params, bool fHelp)
{
    // Has to come before pwalletMain is dereferenced for the locks. Without a wallet the reply is
    // null, not an error.
    if (!RequireWalletAvailable(fHelp)) return NullUniValue;
    if (fHelp || params.size() < 4 || params.size() > 7)
        throw std::runtime_error(
            "registerapp \"appName\" \"appDesc\" devType \"devName\" \"webUrl\" \"appLogoUrl\" \"appCoverUrl\"\n"
            "\nRegister app.\n"
            "\nArguments:\n"
            "1. \"appName\"       (string, required) The app name\n"
            "2. \"appDesc\"       (string, required) The app description\n"
            "3. devType          (numeric, required) The developer type\n"
            "4. \"devName\"       (string, required) The developer name\n"
            "5. \"webUrl\"        (string, optional) The company web url\n"
            "6. \"appLogoUrl\"    (string, optional) The company app logo url\n"
            "7. \"appCoverUrl\"   (string, optional) The company app cover url\n"
            "\nResult:\n"
            "{\n"
            "  \"adminVeskAddress\": \"xxxxx\",  (string) The admin's address\n"
            "  \"appId\": \"xxxxx\",             (string) The app id\n"
            "  \"txId\": \"xxxxx\"               (string) The transaction id\n"
            "}\n"
            "\nExamples:\n" +
            FormatCliHelpExample("registerapp", "\"gold\" \"Gold is an app\" 2 \"Jack\"") +
            FormatCliHelpExample("registerapp", "\"gold\" \"Gold is an app\" 1 \"Gold company\" \"http://www.gold.com/\" "
                                                "\"http://www.gold.com/\" \"http://www.gold.com/\"") +
            FormatRpcHelpExample("registerapp", "\"gold\", \"Gold is an app\", 1, \"Gold company\", \"http://www.gold.com/\", "
                                                "\"http://www.gold.com/\", \"http://www.gold.com/\""));

    // Held until the function returns, so the lookups, the build and the commit run under one hold
    // of the locks.
    WalletLocks walletLocks(*pwalletMain);
    RequireBlockDataSynced();

    CAppData app;
    app.appName = TrimSpaces(params[0].get_str());
    // Narrows what MatchesAppNamePattern accepts: a name of 51 bytes would satisfy the pattern but
    // stops at the size test.
    if (app.appName.empty() || app.appName.size() > MAX_APP_NAME_BYTES || !MatchesAppNamePattern(app.appName)) {
        throw BuildJSONRPCError(RPCERR_INVALID_APP_NAME, "Invalid app name");
    }
    if (IsReservedWord(app.appName)) {
        throw BuildJSONRPCError(RPCERR_INVALID_APP_NAME, "Application name is internal reserved words, not allowed to use");
    }
    if (AppNameExists(app.appName, true)) throw BuildJSONRPCError(RPCERR_APP_NAME_EXISTS, "Existent app name");
    app.appDesc = ParseBoundedText(params[1], MAX_APP_DESC_BYTES, RPCERR_INVALID_APP_DESC, "Invalid app description");
    // Read before the addresses because it decides whether they are needed: type 1 is the company.
    app.devType = ParseSporkBoundedByte(params[2], SPORK_101_DEV_TYPE_MAX_VALUE, RPCERR_INVALID_DEV_TYPE, "Invalid developer type");
    app.devName = ParseBoundedText(params[3], MAX_DEV_NAME_BYTES, RPCERR_INVALID_DEV_NAME, "Invalid developer name");
    if (IsReservedWord(app.devName)) throw BuildJSONRPCError(RPCERR_INVALID_DEV_NAME, "Invalid developer name");
    // A company gives all three addresses; anyone else's are not read.
    if (app.devType == 1) {
        // The help calls the three addresses optional, but a company must give exactly seven
        // arguments. Type 1 with six is refused here, while type 2 with four goes through.
        if (params.size() != 7) throw BuildJSONRPCError(RPCERR_INVALID_PARAMS, "Need more company information");
        // Pairs each target field with its own error, in the order of arguments 5 to 7. The
        // pointers lead into app, so the loop fills that object directly.
        const struct {
            std::string* url;
            int code;
            const char* message;
        } urls[] = {{&app.webUrl, RPCERR_INVALID_WEB_URL, "Invalid web url"},
                    {&app.logoUrl, RPCERR_INVALID_LOGO_URL, "Invalid app logo url"},
                    {&app.coverUrl, RPCERR_INVALID_COVER_URL, "Invalid app cover url"}};
        // Entry i belongs to params[4 + i]; reordering the table would put an address into the
        // wrong field. Length is checked before the form of the address, and both failures give
        // the same code and message.
        for (size_t i = 0; i < 3; i++) {
            *urls[i].url = ParseBoundedText(params[4 + i], MAX_URL_BYTES, urls[i].code, urls[i].message);
            if (!IsValidUrl(*urls[i].url)) throw BuildJSONRPCError(urls[i].code, urls[i].message);
        }
    }
    // The id is a hash over the registration, so it has to be computed once the fields are final.
    // A field changed after this line would leave the header's id out of step with the body.
    const uint256 appId = HashAppRegistration(app, ID_HASH_TYPE, ID_HASH_VERSION);
    if (AppIdExists(appId, true)) throw BuildJSONRPCError(RPCERR_APP_ID_EXISTS, "Existent app id");

    RequireUnlockedWallet();
    RequirePeerToPeer(*pwalletMain);
    // The cancelled amount and the payload output are paid together, so the funds are checked
    // against their sum. Both outputs below must add up to nPaidOut, which is also what the
    // builder is told.
    const CAmount nCancelled = RequireCancelledAmount();
    const CAmount nPaidOut = nCancelled + APP_PAYLOAD_OUTPUT_VALUE;
    RequireFunds(nPaidOut);

    // The admin output has no script: the builder pays it to the address of the first input's coin.
    const std::vector<CTxRecipient> recipients = {CTxRecipient(FixedAddressScript(g_strCancelledAddress), nCancelled),
                                                  CTxRecipient(CScript(), APP_PAYLOAD_OUTPUT_VALUE)};
    CAppTxBody body;
    body.app = app;
    ForkTx tx;
    std::string strError;
    // No address is given, so the builder isn't bound to one address's coins, and instant lock is
    // off. The admin is thus known only once the inputs have been picked.
    if (!BuildAppTx(tx, CAppHeader(g_nAppPayloadVersion, appId, REGISTER_APP_CMD), body, recipients, nullptr, false, nPaidOut,
                    strError)) {
        ThrowWalletError(strError);
    }
    CTxDestination admin;
    // Derives the admin from the finished inputs, by the same rule that the builder follows for
    // the scriptless output. It runs before the commit, so if no address can be found nothing has
    // been sent.
    if (!FirstInputDestination(*pwalletMain, tx.wtx, admin)) {
        throw BuildJSONRPCError(RPCERR_ADMIN_ADDRESS_FAILED, "Get admin address failed!");
    }
    CommitForkTx(tx, "tx", "Error: Register application failed, please check your wallet and try again later!");

    UniValue reply(UniValue::VOBJ);
    reply.pushKV("adminVeskAddress", CBase58Address(admin).ToString());
    reply.pushKV("appId", appId.ToHex());
    reply.pushKV("txId", tx.wtx.GetHash().ToHex());
    return reply;
}

// Adds or deletes one permission of one user, or of ALL_USER, on behalf of the application's
// admin. It first refuses changes that collide with one still in the memory pool, then those that
// would have no effect on the recorded state, and finally sends from the admin's address.
UniValue setappauth(const UniValue& params, bool fHelp)
{
    if (!RequireWalletAvailable(fHelp)) return NullUniValue;
    if (fHelp || params.size() != 4)
        throw std::runtime_error(
            "setappauth setType \"appId\" \"userVeskAddress\" appAuthCmd\n"
            "\nSet app authority.\n"
            "\nArguments:\n"
            "1. setType             (numeric, required) The set type\n"
            "2. \"appId\"             (string, required) The app id\n"
            "3. \"userVeskAddress\"   (string, required) The user's address or ALL_USER\n"
            "4. appAuthCmd          (numeric, required) The app auth command\n" +
            TXID_RESULT_HELP +
            FormatCliHelpExample("setappauth", "1 \"46a4bf0e6e5ab1d88e1fc3c0e8d63ea5cf2e5aa8c4bd7f4c0e59b8d3c7a0a1c2\" \"ALL_USER\" 1000") +
            FormatCliHelpExample("setappauth", "2 \"46a4bf0e6e5ab1d88e1fc3c0e8d63ea5cf2e5aa8c4bd7f4c0e59b8d3c7a0a1c2\" "
                                               "\"yhaiowukyt5D5b7wqA5uJDYNpMza13RFz7\" 1000") +
            FormatRpcHelpExample("setappauth", "2, \"46a4bf0e6e5ab1d88e1fc3c0e8d63ea5cf2e5aa8c4bd7f4c0e59b8d3c7a0a1c2\", "
                                               "\"yhaiowukyt5D5b7wqA5uJDYNpMza13RFz7\", 1000"));

    WalletLocks walletLocks(*pwalletMain);
    RequireBlockDataSynced();

    CAuthData auth;
    auth.setType = ParseSporkBoundedByte(params[0], SPORK_102_SET_TYPE_MAX_VALUE, RPCERR_INVALID_SET_TYPE, "Invalid set type");
    // The application is resolved before the user, since both the admin check and the test for the
    // owner's own address need its record.
    const NamedApp app = ParseAppIdParam(params[1]);
    const CBase58Address admin = RequireAdminAddress(app.info.adminAddress);
    auth.userAddress = TrimSpaces(params[2].get_str());
    // ALL_USER is a marker and not an address, so it is let through before the address check.
    if (auth.userAddress != ALL_USER && !CBase58Address(auth.userAddress).IsValid()) {
        throw BuildJSONRPCError(RPCERR_INVALID_USER_ADDRESS, "Invalid user's address");
    }
    // The admin needs no entry: createextenddatatx skips the permission checks for that address.
    // The comparison is by text, against the address as the index stores it.
    if (auth.userAddress == app.info.adminAddress) {
        throw BuildJSONRPCError(RPCERR_INVALID_USER_ADDRESS, "Invalid user's address: user address is app owner");
    }
    auth.auth = ParsePermissionParam(params[3]);

    // The pool is looked up under exactly this user's key, so a change waiting for ALL_USER
    // doesn't hold back one for a single address, or the other way round.
    const std::vector<uint32_t> pending = PendingPermissions(app.id, auth.userAddress);
    // The permission is unsigned, so this selects 0 and 1. With a 0 waiting, a new 1 is refused as
    // well as another 0. Permission 1000 takes the other branch and is stopped just by a waiting
    // 1000.
    if (auth.auth <= PERMISSION_GRANT_ALL) {
        // Denying and granting everything exclude each other: one of them may wait at a time.
        if (Holds(pending, PERMISSION_DENY_ALL) || Holds(pending, PERMISSION_GRANT_ALL)) {
            throw BuildJSONRPCError(RPCERR_REPEATED_AUTH_COMMAND, "Disable set app authority(0 or 1) command repeatedlly");
        }
    } else if (Holds(pending, auth.auth)) {
        throw BuildJSONRPCError(RPCERR_REPEATED_AUTH_COMMAND, "Disable set app authority command repeatedlly");
    }
    // Type 2 deletes; each other type that passed the spork's bound adds.
    const uint32_t nCmd = auth.setType == 2 ? DELETE_AUTH_CMD : ADD_AUTH_CMD;
    const std::map<uint32_t, int> recorded = RecordedPermissions(app.id, auth.userAddress);
    // An addition needs the permission to be absent and a deletion needs it to be present. Adding
    // 1000 twice therefore fails the second time once the first is recorded; while the first is
    // still waiting, the pool check above refuses it.
    if (nCmd == ADD_AUTH_CMD && recorded.count(auth.auth) != 0) throw BuildJSONRPCError(RPCERR_AUTH_EXISTS, "Existent authority");
    if (nCmd == DELETE_AUTH_CMD && recorded.count(auth.auth) == 0) {
        throw BuildJSONRPCError(RPCERR_AUTH_NOT_EXIST, "Non-existent authority");
    }

    CAppTxBody body;
    body.auth = auth;
    return TxIdReply(SendAppTransaction(CAppHeader(g_nAppPayloadVersion, app.id, nCmd), body, admin, false,
                                        "Error: Set application auth failed, please check your wallet and try again later!"));
}

// Writes a text under one of the application's own permissions, paid from the user's coins. The
// address has to belong to this wallet and, unless it is the admin's, has to hold the permission
// by the recorded state with no relevant change waiting.
UniValue createextenddatatx(const UniValue& params, bool fHelp)
{
    if (!RequireWalletAvailable(fHelp)) return NullUniValue;
    if (fHelp || params.size() != 5)
        throw std::runtime_error(
            "createextenddatatx appTxType \"userVeskAddress\" \"appId\" appAuthCmd \"extendData\"\n"
            "\nCreate transaction which contain extend data.\n"
            "\nArguments:\n"
            "1. appTxType           (numeric, required) The app transaction type\n"
            "2. \"userVeskAddress\"   (string, required) The user's address\n"
            "3. \"appId\"             (string, required) The app id\n"
            "4. appAuthCmd          (numeric, required) The app auth command: " + EXTEND_PERMISSION_RANGE + "\n"
            "5. \"extendata\"         (string, required) The extend data\n" +
            TXID_RESULT_HELP +
            FormatCliHelpExample("createextenddatatx", "1 \"yhaiowukyt5D5b7wqA5uJDYNpMza13RFz7\" "
                                                       "\"46a4bf0e6e5ab1d88e1fc3c0e8d63ea5cf2e5aa8c4bd7f4c0e59b8d3c7a0a1c2\" 1000 "
                                                       "\"1231fad##33\"") +
            FormatRpcHelpExample("createextenddatatx", "2, \"yhaiowukyt5D5b7wqA5uJDYNpMza13RFz7\", "
                                                       "\"46a4bf0e6e5ab1d88e1fc3c0e8d63ea5cf2e5aa8c4bd7f4c0e59b8d3c7a0a1c2\", 1002, "
                                                       "\"1231fad##33\""));

    WalletLocks walletLocks(*pwalletMain);
    RequireBlockDataSynced();

    // Past this check the type serves one purpose here: choosing instant lock at the send.
    const uint8_t nType =
        ParseSporkBoundedByte(params[0], SPORK_104_APP_TX_TYPE_MAX_VALUE, RPCERR_INVALID_APP_TX_TYPE, "Invalid app transaction type");
    const CBase58Address user(TrimSpaces(params[1].get_str()));
    if (!user.IsValid()) throw BuildJSONRPCError(RPCERR_INVALID_USER_ADDRESS, "Invalid user's address");
    // The payload is sent from the user's own coins, so an address that this wallet doesn't own is
    // refused early.
    if (IsMineDestination(*pwalletMain, user.GetDestination()) == OWNERSHIP_NO) {
        throw BuildJSONRPCError(RPCERR_NO_USER_ADDRESS, "You don't have user address");
    }
    const NamedApp app = ParseAppIdParam(params[2]);
    CAppTxBody body;
    // Only the application's own permissions carry extend data.
    const int64_t nGiven = params[3].get_int64();
    // Stricter than ParsePermissionParam, which also takes the system's numbers: 999 is refused
    // here whatever the spork says, and 1000 is the lowest accepted. It also means that
    // nPermission can't coincide with 0 or 1 in the checks below.
    if (nGiven < FIRST_APP_PERMISSION || nGiven > MAX_PERMISSION) {
        throw BuildJSONRPCError(RPCERR_INVALID_AUTH_COMMAND, "Invalid app authority command (" + EXTEND_PERMISSION_RANGE + ")");
    }
    body.extend.auth = static_cast<uint32_t>(nGiven);
    const uint32_t nPermission = body.extend.auth;

    // The address is turned back into text from its parsed form, so the comparison with the admin
    // and the permission lookups use one spelling.
    const std::string userText = user.ToString();
    // The admin may write under each of the application's permissions without an entry. For other
    // users the pool is checked first, for ALL_USER and then for the user, because a waiting
    // change could overturn the answer that the recorded state gives.
    if (userText != app.info.adminAddress) {
        RefusePendingForExtendData(app.id, ALL_USER, nPermission, "all users's");
        RefusePendingForExtendData(app.id, userText, nPermission, "current user's");
        const std::map<uint32_t, int> everyone = RecordedPermissions(app.id, ALL_USER);
        const std::map<uint32_t, int> own = RecordedPermissions(app.id, userText);
        // A denial for everyone is tested first and outranks each grant, including one given to
        // this user by name.
        if (everyone.count(PERMISSION_DENY_ALL) != 0) {
            throw BuildJSONRPCError(RPCERR_PERMISSION_DENIED, "All user's permissions are denied");
        }
        // A grant for everyone ends the checks, so the user's own entries are not consulted.
        // Otherwise the user's own denial is tested before any grant.
        if (everyone.count(PERMISSION_GRANT_ALL) == 0) {
            if (own.count(PERMISSION_DENY_ALL) != 0) {
                throw BuildJSONRPCError(RPCERR_PERMISSION_DENIED, "Current User's permissions are denied");
            }
            // One of three grants is enough: the user's own 1, or this permission held by everyone
            // or by the user. For 1000, a user with no entries passes if ALL_USER has 1000, and is
            // refused if it has just 1002.
            if (own.count(PERMISSION_GRANT_ALL) == 0 && everyone.count(nPermission) == 0 && own.count(nPermission) == 0) {
                throw BuildJSONRPCError(RPCERR_PERMISSION_DENIED, "Current User's permission is denied");
            }
        }
    }
    // The limit applies to the trimmed bytes, so leading and trailing spaces are not part of what
    // is stored.
    body.extend.extendData = TrimSpaces(params[4].get_str());
    if (body.extend.extendData.empty() || body.extend.extendData.size() > MAX_EXTEND_DATA_BYTES) {
        throw BuildJSONRPCError(RPCERR_INVALID_EXTEND_DATA, "Invalid extend data");
    }
    // Type 2 goes out as an instant-lock request.
    return TxIdReply(SendAppTransaction(CAppHeader(g_nAppPayloadVersion, app.id, CREATE_EXTEND_TX_CMD), body, user, nType == 2,
                                        "Error: Create extenddata transaction failed, please check your wallet and try again later!"));
}
