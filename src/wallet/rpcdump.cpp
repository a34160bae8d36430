// The commands that hand out the wallet's keys (one, the HD chain's secrets, or all in a dump
// file) and that bring keys and watched scripts into it.

#include <wallet/rpcwallet.h>

#include <consensus/chainparams.h>
#include <key/base58.h>
#include <key/hdchain.h>
#include <node/chainstate.h>
#include <rpc/protocol.h>
#include <rpc/server.h>
#include <script/ismine.h>
#include <script/standard.h>
#include <util/cleanse.h>
#include <util/clientversion.h>
#include <util/logging.h>
#include <util/strencodings.h>
#include <util/time.h>
#include <util/translation.h>
#include <wallet/wallet.h>
#include <wallet/walletdb.h>
#include <wallet/walletdump.h>
#include <wallet/walletlocks.h>
#include <zaplock/zaplock.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <boost/filesystem/operations.hpp>

namespace {

// A dump's first and last lines: a dump without its last line was cut short.
const char* const DUMP_HEADER_START = "# Wallet dump created by ";
// Written by dumpwallet and compared by importwallet as a whole line, so changing the text makes
// complete older dumps look cut. The header above is matched only as a prefix, because the
// client's name and version follow it.
const char* const DUMP_END_LINE = "# End of dump";

const char* const RESCAN_NOTE = "\nNote: This call can take minutes to complete if rescan is true.\n";

// Used by the imports that take a rescan flag: with rescan off they still work on a pruned node.
// The file imports call RequireNotPruned instead, as they have no such flag.
void RequireRescanPossible(bool fRescan)
{
    if (fRescan && g_fPruneEnabled) throw BuildJSONRPCError(RPCERR_WALLET_ERROR, "Rescan is disabled in pruned mode");
}

void RequireNotPruned()
{
    if (g_fPruneEnabled) throw BuildJSONRPCError(RPCERR_WALLET_ERROR, "Importing wallets is disabled in pruned mode");
}

std::string AddressOf(const CKeyID& id)
{
    return CBase58Address(CTxDestination(id)).ToString();
}

/** Lower-case hex of secret bytes, kept in wiped memory. */
SecureString SecretHex(const SecureByteVector& bytes)
{
    // Each byte gives two digits, the high half first: 0xAF has 10 in its upper four bits and 15
    // in its lower four, which gives "af". The reserve above the loop fits the result exactly, so
    // the string does not move while it grows.
    static const char digits[] = "0123456789abcdef";
    SecureString hex;
    hex.reserve(bytes.size() * 2);
    for (const unsigned char c : bytes) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

/** Moves a text that held a secret into wiped memory and clears the original. */
SecureString Secured(std::string& text)
{
    // The copy must come before the wipe, and the wipe before clear(), which sets the length to
    // zero and would leave nothing for WipeMemory to cover. The caller's string is empty
    // afterwards.
    SecureString out(text.begin(), text.end());
    WipeMemory(&text[0], text.size());
    text.clear();
    return out;
}

// Declared ahead because the two functions call each other. The recursion is one level deep: a
// redeem script leads to its script address, and that call passes false for fRedeemScript.
void ImportWatchScript(CWallet& wallet, const CScript& script, const std::string& strLabel, bool fRedeemScript);

void ImportWatchAddress(CWallet& wallet, const CBase58Address& address, const std::string& strLabel)
{
    ImportWatchScript(wallet, BuildScriptForDestination(address.GetDestination()), strLabel, false);
    // The label is stored only here. ImportWatchScript itself uses strLabel just to hand it on for
    // a redeem script's address, so a bare script is watched without a label.
    if (address.IsValid()) (void)wallet.SetAddressBookEntry(address.GetDestination(), strLabel, "receive");
}

void ImportWatchScript(CWallet& wallet, const CScript& script, const std::string& strLabel, bool fRedeemScript)
{
    // Spendable scripts are refused, as watching them would add nothing to a key the wallet holds.
    // The test is left out for a redeem script itself, but its P2SH address comes back through
    // here with the flag false and is tested then.
    if (!fRedeemScript && IsMineScript(wallet, script) == OWNERSHIP_SPENDABLE)
        throw BuildJSONRPCError(RPCERR_WALLET_ERROR, "The wallet already contains the private key for this address or script");
    wallet.MarkAllDirty();
    // A script that is already watched is no error: the add is skipped and the work goes on, so
    // repeating an import can still set a new label or start a rescan.
    if (!wallet.HasWatchScript(script) && !wallet.AddWatchScript(script))
        throw BuildJSONRPCError(RPCERR_WALLET_ERROR, "Error adding address to wallet");
    if (fRedeemScript) {
        // The wallet needs the script itself besides its hash, since the P2SH address made from
        // the id below shows only the hash.
        const CScriptID id(script);
        if (!wallet.HasCScript(id) && !wallet.AddCScript(script))
            throw BuildJSONRPCError(RPCERR_WALLET_ERROR, "Error adding p2sh redeemScript to wallet");
        CBase58Address address;
        address.SetScriptId(id);
        ImportWatchAddress(wallet, address, strLabel);
    }
}

/** The progress of a file import: 1 to 99 while reading. */
int FileProgress(std::ifstream& file, int64_t nFileSize)
{
    // tellg() answers -1 once the stream has failed, as it does after the end is reached; that
    // counts as the whole size. At byte 50 of 200 the result is 25, while 0 and 100 are pulled in
    // to 1 and 99, which leaves 100 for the caller to show when the import is over.
    const std::streamoff pos = file.tellg();
    const int64_t nPos = pos < 0 ? nFileSize : static_cast<int64_t>(pos);
    return std::max(1, std::min(99, static_cast<int>(static_cast<double>(nPos) / static_cast<double>(nFileSize) * 100)));
}

int64_t FileSizeOf(std::ifstream& file)
{
    // Measures by seeking to the end, then goes back to the start so that reading begins at the
    // first byte. The answer is at least 1 even for an empty file or a failed seek, because
    // FileProgress divides by it.
    file.seekg(0, std::ifstream::end);
    const std::streamoff size = file.tellg();
    file.seekg(0, std::ifstream::beg);
    return std::max<int64_t>(1, size < 0 ? 1 : static_cast<int64_t>(size));
}

/** Whether a text that is no key of this network is one of another network's. */
bool IsOtherNetworkSecret(const SecureString& strSecret)
{
    CBase58Secret secret;
    // Two cases leave early with false: text that does not decode at all, and a key that is valid
    // for the running network. What remains decoded but has the wrong form for this network, and
    // the loop asks each known chain whether it fits there.
    if (!static_cast<CBase58Payload&>(secret).SetString(strSecret.c_str()) || secret.IsValid()) return false;
    for (const char* chain : {"main", "test", "regtest"}) {
        if (secret.IsValidFor(Params(chain))) return true;
    }
    return false;
}

/** Whether a line that is no key line holds nothing but a key, of this network or another. */
bool IsBareKeyLine(const SecureString& line)
{
    // Comment lines and lines with a space are ruled out before decoding. A dump's own key lines
    // have a space between key and time, so they are not counted as bare keys.
    if (line.empty() || line[0] == '#' || line.find(' ') != SecureString::npos) return false;
    CBase58Secret secret;
    return secret.SetString(line.c_str()) || IsOtherNetworkSecret(line);
}

/**
 * An import's rescan, made durable before it begins: the commit that stores a key or a watched
 * script also sets the wallet's chain position back to the rescan's first block (for a held key,
 * which stores nothing, the position is set back alone before the rescan), so that a start after
 * a kill scans from there as -rescan does. The position goes back to where it was once the rescan
 * has read every block; a block it cannot read keeps it back until a rescan reads past it.
 */
class CImportRescan
{
public:
    /** A null start: no rescan, and the position is left alone. */
    CImportRescan(CWallet& wallet, const CBlockIndex* pindexStart) REQUIRES(g_chainLock)
        : m_wallet(wallet), m_prior(wallet.GetBestBlockLocator()), m_pindexStart(pindexStart)
    {
        // The stored locator is resolved against the active chain to get a height that can be
        // compared. When it resolves to no block the height is -1, no start lies below that, and
        // so the position is neither lowered nor restored.
        const CBlockIndex* pindexStored = FindLocatorFork(chainActive, m_prior);
        m_nStoredHeight = pindexStored ? pindexStored->nHeight : -1;
    }

    /** Moves the start back over the blocks that may pay a key made at nTime. */
    void ReachBack(int64_t nTime)
    {
        // The start only ever moves towards the genesis block. The earliest time begins at the
        // largest int64_t, so the first call with an ordinary time passes; later calls with the
        // same or a newer time return at once.
        if (nTime >= m_nEarliest) return;
        m_nEarliest = nTime;
        // Steps back one block at a time until a block is old enough, with RESCAN_KEY_TIME_MARGIN
        // allowed for block times that differ from real time. The genesis block has no pprev and
        // ends the walk, and a null start skips it.
        while (m_pindexStart && m_pindexStart->pprev && m_pindexStart->GetBlockTime() > nTime - RESCAN_KEY_TIME_MARGIN)
            m_pindexStart = m_pindexStart->pprev;
    }

    /** Runs writes, in one commit with the rescan's start as the position when that is below the stored one. */
    bool Store(const std::function<bool()>& writes) REQUIRES(g_chainLock)
    {
        // With the stored position at height 500 and a start at 100, the first write goes in
        // together with a locator for 100. The next key finds the position at 100 and is written
        // alone, until ReachBack moves the start lower still.
        if (!BelowStored()) return writes();
        // Lowered() runs only after the commit succeeded. After a failure the remembered height is
        // unchanged, so the next Store tries to lower the position again.
        if (!m_wallet.WriteWithBestBlock(writes, chainActive.MakeLocator(m_pindexStart))) return false;
        Lowered();
        return true;
    }

    bool StoreKey(const CKey& key, const CPubKey& pubkey) REQUIRES(g_chainLock)
    {
        // The lambda captures by reference, which holds only because Store runs it before
        // returning.
        return Store([&] { return m_wallet.AddKeyPair(key, pubkey); });
    }

    const CBlockIndex* Start() const { return m_pindexStart; }
    int64_t Earliest() const { return m_nEarliest; }

    /** Rescans from the start; answers the block it could not read, or null. */
    const CBlockIndex* Rescan(bool fUpdate) REQUIRES(g_chainLock)
    {
        // A null start stands for no rescan asked or no chain to read, and answers the same as a
        // rescan that read everything.
        if (!m_pindexStart) return nullptr;
        // Still true here when no Store lowered the position, as when every key was held already
        // and nothing called Store. A failed write throws, because a scan begun without it would
        // not be taken up again after a restart.
        if (BelowStored()) {
            if (!m_wallet.WriteBestBlockLocator(chainActive.MakeLocator(m_pindexStart)))
                throw BuildJSONRPCError(RPCERR_WALLET_ERROR, "Error writing the wallet's chain position before the rescan");
            Lowered();
        }
        const CBlockIndex* pindexUnread = nullptr;
        (void)m_wallet.RescanBlocksForWalletTransactions(m_pindexStart, fUpdate, WalletBlockReader(), &pindexUnread);
        // Restores the earlier position only if this object lowered it and no block was
        // unreadable. Restoring it after a partial scan would make the wallet look up to date over
        // blocks it never read.
        if (m_fMoved && !pindexUnread) (void)m_wallet.WriteBestBlockLocator(m_prior);
        return pindexUnread;
    }

private:
    // Strictly below: a start equal to the stored height needs no write, since a scan from the
    // stored position covers it already.
    bool BelowStored() const { return m_pindexStart && m_pindexStart->nHeight < m_nStoredHeight; }
    void Lowered()
    {
        m_nStoredHeight = m_pindexStart->nHeight;
        m_fMoved = true;
    }

    CWallet& m_wallet;
    // Const, because it is the value to return to: m_nStoredHeight follows each lowering, while
    // this keeps the position from before the import.
    const CBlockLocator m_prior;
    const CBlockIndex* m_pindexStart;
    int m_nStoredHeight;
    int64_t m_nEarliest = std::numeric_limits<int64_t>::max();
    bool m_fMoved = false;
};

/** What an import answers when its rescan stopped at a block it could not read; empty when none. */
std::string UnreadBlockText(const CBlockIndex* pindexUnread)
{
    if (!pindexUnread) return std::string();
    return FormatToString("The rescan stopped at block %d (%s): it cannot be read from disk (pruned away or damaged). "
                          "The wallet's transactions and balance may be incomplete; restart with -reindex to get the "
                          "blocks again",
                          pindexUnread->nHeight, pindexUnread->GetBlockHash().ToString());
}

void ThrowIfUnread(const CBlockIndex* pindexUnread)
{
    if (pindexUnread) throw BuildJSONRPCError(RPCERR_WALLET_ERROR, UnreadBlockText(pindexUnread));
}

/**
 * Adds what importaddress and importpubkey watch (add), in one commit with the position their
 * rescan starts from, then rescans the whole chain: a watched script has no creation time.
 */
void ImportWatched(CWallet& wallet, bool fRescan, const std::function<void()>& add) REQUIRES(g_chainLock)
{
    // The object must exist before the script is added, as it reads the chain position that is
    // later restored. Without a rescan the start is null, and Store then just runs the add.
    CImportRescan rescan(wallet, fRescan ? chainActive.Genesis() : nullptr);
    if (!rescan.Store([&] {
            // Failures inside add leave as exceptions, so the lambda has only success to report; a
            // false from Store therefore comes from the commit around it.
            add();
            return true;
        }))
        throw BuildJSONRPCError(RPCERR_WALLET_ERROR, "Error adding address to wallet");
    if (!fRescan) return;
    const CBlockIndex* pindexUnread = rescan.Rescan(true);
    // Runs before the unread block is reported, so the wallet's unconfirmed transactions are
    // offered to the mempool again even when the call ends in an error.
    wallet.ResubmitUnconfirmedToMempool();
    ThrowIfUnread(pindexUnread);
}

/**
 * Adds one key of an import file. False when the text is no key (the line is skipped); a key
 * already held is skipped too, its label untouched, but an earlier time of the file moves its
 * own back and reaches the rescan back: it may have been imported without one. fFailed is set
 * when storing failed.
 */
bool ImportFileKey(CWallet& wallet, CImportRescan& rescan, const SecureString& strSecret, const CDumpKeyLine* line,
                   bool& fFailed) REQUIRES(g_chainLock)
{
    // False is returned only before the wallet is touched, so the caller may test the same text
    // for another network. From the key id on the answer is true, even when storing fails; that is
    // told through fFailed alone, which is set here but never reset.
    CBase58Secret secret;
    if (!secret.SetString(strSecret.c_str())) return false;
    const CKey key = secret.GetKey();
    if (!key.IsValid()) return false;
    const CPubKey pubkey = key.DerivePubKey();
    const CKeyID id = pubkey.GetID();
    if (wallet.HaveKey(id)) {
        LogPrintCategory(nullptr, "Skipping import of %s (key already present)\n", AddressOf(id));
        if (line) {
            // The start is moved back before Store, so that the commit with the key's new time
            // also carries the lowered position. In the other order a stop between the two could
            // leave the older blocks unscanned.
            rescan.ReachBack(line->nTime);
            if (!rescan.Store([&] { return wallet.MoveKeyTimeBack(pubkey, line->nTime); })) fFailed = true;
        }
        return true;
    }
    // A null line comes from the Electrum import, whose entries have neither time nor label: the
    // key is stored without a creation time from here, and the rescan's start stays where the
    // caller put it.
    LogPrintCategory(nullptr, "Importing %s...\n", AddressOf(id));
    // The time goes in first, so that the key's record carries it.
    if (line) {
        wallet.SetKeyCreationTime(id, line->nTime);
        rescan.ReachBack(line->nTime);
    }
    if (!rescan.StoreKey(key, pubkey)) {
        fFailed = true;
        return true;
    }
    // The label follows the stored key, so a failed store leaves no address book entry behind.
    // Keys marked as reserve or change carry no label to use.
    if (line && line->fUseLabel) (void)wallet.SetAddressBookEntry(id, line->strLabel, "receive");
    return true;
}

void WriteHDSection(CDumpFileWriter& file, CWallet& wallet)
{
    CHDChain plain;
    // Stops the whole dump when the chain cannot be decrypted; the caller has already made sure
    // that the wallet has an HD chain.
    if (!wallet.GetPlainHDChain(plain)) throw BuildJSONRPCError(RPCERR_INTERNAL_ERROR, "Cannot decrypt HD chain");
    SecureString ssMnemonic;
    SecureString ssPassphrase;
    plain.GetMnemonic(ssMnemonic, ssPassphrase);
    const SecureByteVector seed = plain.GetSeed();
    SecureString text;
    // Room is set aside first so that the usual text is built in one buffer instead of being
    // copied from one to another as it grows.
    text.reserve(1024);
    text += "# mnemonic: ";
    text += ssMnemonic;
    text += "\n# mnemonic passphrase: ";
    text += ssPassphrase;
    text += "\n\n# HD seed: ";
    text += SecretHex(seed);
    text += "\n\n";

    CExtendedKey master;
    // The master key is derived again from the seed, so the two extended keys in the dump always
    // belong to the seed written above them.
    master.SetMasterFromSeed(seed.data(), static_cast<unsigned int>(seed.size()));
    std::string strExtKey = EncodeExtendedKey(master);
    text += "# extended private masterkey: ";
    // EncodeExtendedKey returns an ordinary string, so Secured moves it into wiped memory and
    // clears the first copy. The public key needs no such step.
    text += Secured(strExtKey);
    text += "\n# extended public masterkey: ";
    text += EncodeExtendedPubKey(master.ToExtPubKey());
    text += "\n\n";
    file.Write(text);

    const size_t nAccounts = plain.CountAccounts();
    for (size_t i = 0; i < nAccounts; i++) {
        CHDAccount account;
        if (plain.GetAccount(static_cast<uint32_t>(i), account)) {
            file.Write("# external chain counter: " + std::to_string(account.nExternalChainCounter) +
                       "\n# internal chain counter: " + std::to_string(account.nInternalChainCounter) + "\n\n");
        } else {
            // A gap in the accounts is noted in the file and the loop goes on, so the other
            // accounts and the keys after this section are still written.
            file.Write("# WARNING: ACCOUNT " + std::to_string(i) + " IS MISSING!\n\n");
        }
    }
}

} // namespace

UniValue dumpprivkey(const UniValue& params, bool fHelp)
{
    if (!RequireWalletAvailable(fHelp)) return NullUniValue;
    if (fHelp || params.size() != 1)
        throw std::runtime_error(
            "dumpprivkey \"veskaddress\"\n"
            "\nReveals the private key corresponding to 'veskaddress'.\n"
            "Then the importprivkey can be used with this output\n"
            "\nArguments:\n"
            "1. \"veskaddress\"   (string, required) The vesk address for the private key\n"
            "\nResult:\n"
            "\"key\"                (string) The private key\n"
            "\nExamples:\n" +
            FormatCliHelpExample("dumpprivkey", "\"myaddress\"") + FormatCliHelpExample("importprivkey", "\"mykey\"") +
            FormatRpcHelpExample("dumpprivkey", "\"myaddress\""));

    CWallet& wallet = *pwalletMain;
    WalletLocks walletLocks(wallet);
    // Checked before the address is parsed, so a locked wallet answers with that error even for an
    // address that is wrong.
    RequireUnlockedWallet();

    const std::string strAddress = params[0].get_str();
    CBase58Address address;
    if (!address.SetString(strAddress)) throw BuildJSONRPCError(RPCERR_INVALID_ADDRESS_OR_KEY, "Invalid Vesk address");
    CKeyID keyID;
    // An address can be well formed and still name a script instead of a single key; such an
    // address gets its own error here, apart from the one for a key the wallet does not hold.
    if (!address.GetKeyId(keyID)) throw BuildJSONRPCError(RPCERR_TYPE_ERROR, "Address does not refer to a key");
    CKey key;
    if (!wallet.GetKey(keyID, key))
        throw BuildJSONRPCError(RPCERR_WALLET_ERROR, "Private key for address " + strAddress + " is not known");
    return CBase58Secret(key).ToString();
}

UniValue dumphdinfo(const UniValue& params, bool fHelp)
{
    if (!RequireWalletAvailable(fHelp)) return NullUniValue;
    if (fHelp || params.size() != 0)
        throw std::runtime_error(
            "dumphdinfo\n"
            "Returns an object containing sensitive private info about this HD wallet.\n"
            "\nResult:\n"
            "{\n"
            "  \"hdseed\": \"seed\",                    (string) The HD seed (bip32, in hex)\n"
            "  \"mnemonic\": \"words\",                 (string) The mnemonic for this HD wallet (bip39, english words) \n"
            "  \"mnemonicpassphrase\": \"passphrase\",  (string) The mnemonic passphrase for this HD wallet (bip39)\n"
            "}\n"
            "\nExamples:\n" +
            FormatCliHelpExample("dumphdinfo", "") + FormatRpcHelpExample("dumphdinfo", ""));

    CWallet& wallet = *pwalletMain;
    // Only the wallet's own lock is taken, since nothing here reads the chain; it is recursive, so
    // wallet methods may take it again.
    LockGuard<RecursiveMutex> walletLock(wallet.cs_wallet);
    RequireUnlockedWallet();

    CHDChain chain;
    // Asked first to tell two cases apart: a wallet without an HD chain answers null, while a
    // chain that is there but does not decrypt is an error.
    if (!wallet.GetHDChain(chain)) return NullUniValue;
    CHDChain plain;
    if (!wallet.GetPlainHDChain(plain)) throw BuildJSONRPCError(RPCERR_INTERNAL_ERROR, "Cannot decrypt HD seed");
    SecureString ssMnemonic;
    SecureString ssPassphrase;
    plain.GetMnemonic(ssMnemonic, ssPassphrase);
    UniValue result(UniValue::VOBJ);
    const SecureString seedHex = SecretHex(plain.GetSeed());
    result.pushKV("hdseed", std::string(seedHex.begin(), seedHex.end()));
    result.pushKV("mnemonic", std::string(ssMnemonic.begin(), ssMnemonic.end()));
    result.pushKV("mnemonicpassphrase", std::string(ssPassphrase.begin(), ssPassphrase.end()));
    return result;
}

UniValue dumpwallet(const UniValue& params, bool fHelp)
{
    if (!RequireWalletAvailable(fHelp)) return NullUniValue;
    if (fHelp || params.size() != 1)
        throw std::runtime_error(
            "dumpwallet \"filename\"\n"
            "\nDumps all wallet keys in a human-readable format.\n"
            "The file is created readable by its owner only; an existing file is never replaced.\n"
            "\nArguments:\n"
            "1. \"filename\"    (string, required) The filename\n" +
            RELATIVE_PATH_HELP +
            "\nExamples:\n" +
            FormatCliHelpExample("dumpwallet", "\"test\"") + FormatRpcHelpExample("dumpwallet", "\"test\""));

    CWallet& wallet = *pwalletMain;
    WalletLocks walletLocks(wallet);
    RequireUnlockedWallet();

    CDumpFileWriter file;
    std::string strWhy;
    // The file is opened before any key is collected, so a bad name fails early. An existing file
    // has its own result because dumps are never written over.
    switch (file.Open(ParseWalletSidePath(params[0]), &strWhy)) {
    case CDumpFileWriter::OpenResult::OK:
        break;
    case CDumpFileWriter::OpenResult::EXISTS:
        throw BuildJSONRPCError(RPCERR_INVALID_PARAMETER,
                                "Cannot open wallet dump file: a file of that name exists and is not replaced");
    case CDumpFileWriter::OpenResult::FAILED:
        throw BuildJSONRPCError(RPCERR_INVALID_PARAMETER, "Cannot open wallet dump file: " + strWhy);
    }

    std::map<CKeyID, int64_t> mapKeyBirth;
    wallet.CollectKeyBirthTimes(mapKeyBirth);
    const std::set<CKeyID> setReserve = wallet.GetAllReserveKeys();
    std::vector<std::pair<int64_t, CKeyID>> vKeyBirth;
    vKeyBirth.reserve(mapKeyBirth.size());
    for (const auto& entry : mapKeyBirth) vKeyBirth.emplace_back(entry.second, entry.first);
    // Pairs sort by time first and by key id second, so the dump runs from the oldest key to the
    // newest, and keys of equal time come out in a fixed order.
    std::sort(vKeyBirth.begin(), vKeyBirth.end());

    const CBlockIndex* tip = chainActive.Tip();
    file.Write(FormatToString("%sVesk Core %s (%s)\n", DUMP_HEADER_START, GetFullVersionString(), g_clientDate));
    file.Write(FormatToString("# * Created on %s\n", FormatDumpTime(GetTime())));
    // The chain may have no tip yet: the hash is then empty and the time below is given as 0, and
    // the dump is still made.
    file.Write(FormatToString("# * Best block at time of backup was %i (%s),\n", chainActive.Height(),
                              tip ? tip->GetBlockHash().ToString() : std::string()));
    file.Write(FormatToString("#   mined on %s\n", FormatDumpTime(tip ? tip->GetBlockTime() : 0)));
    file.Write(std::string("\n"));

    CHDChain chain;
    if (wallet.GetHDChain(chain)) WriteHDSection(file, wallet);
    // Their secrets are not in the dump: the reader must learn where a backup is still needed.
    const std::vector<std::string> setAside = wallet.SetAsideAddresses();
    if (!setAside.empty()) {
        file.Write(FormatToString("# Keys set aside, which do not decrypt with the master key and are not in this dump: %s\n\n",
                                  JoinedNames(setAside)));
    }

    for (const auto& item : vKeyBirth) {
        const CKeyID& keyid = item.second;
        CKey key;
        // A key known by its birth time but whose secret cannot be had is left out instead of
        // ending the dump.
        if (!wallet.GetKey(keyid, key)) continue;
        SecureString line;
        line.reserve(256);
        std::string strSecret = CBase58Secret(key).ToString();
        line += Secured(strSecret);
        line += ' ';
        line += FormatDumpTime(item.first);
        CAddressBookRecord entry;
        // The first match decides. A key with an address book entry gets label= even if it is also
        // in the reserve; without an entry it is reserve=1 when in the reserve set, and change=1
        // otherwise.
        if (wallet.GetAddressBookEntry(keyid, entry)) {
            line += " label=";
            // The name is escaped because fields are parted by spaces and records by line ends; a
            // label holding either would otherwise break the line for the reader.
            line += EscapeDumpText(entry.name);
        } else if (setReserve.count(keyid) > 0) {
            line += " reserve=1";
        } else {
            line += " change=1";
        }
        line += " # addr=";
        line += AddressOf(keyid);
        CHDPubKey hdPubKey;
        if (wallet.GetHDPubKey(keyid, hdPubKey)) {
            line += " hdkeypath=";
            line += hdPubKey.FormatKeyPath();
        }
        line += '\n';
        file.Write(line);
    }
    // Goes in after the last key, so that importwallet can take its absence as the sign of a cut
    // file. Nothing may be written after the keys without keeping this line last.
    file.Write(FormatToString("\n%s\n", DUMP_END_LINE));
    // The dump counts as written only when Commit succeeds; its failure is the error the caller
    // sees, with the reason in strWhy.
    if (!file.Commit(&strWhy)) throw BuildJSONRPCError(RPCERR_INVALID_PARAMETER, "Cannot write wallet dump file: " + strWhy);
    return NullUniValue;
}

UniValue importprivkey(const UniValue& params, bool fHelp)
{
    if (!RequireWalletAvailable(fHelp)) return NullUniValue;
    if (fHelp || params.size() < 1 || params.size() > 3)
        throw std::runtime_error(
            "importprivkey \"veskprivkey\" ( \"label\" rescan )\n"
            "\nAdds a private key (as returned by dumpprivkey) to your wallet.\n"
            "\nArguments:\n"
            "1. \"veskprivkey\"   (string, required) The private key (see dumpprivkey)\n"
            "2. \"label\"            (string, optional, default=\"\") An optional label\n"
            "3. rescan               (boolean, optional, default=true) Rescan the wallet for transactions\n" +
            std::string(RESCAN_NOTE) +
            "\nA key the wallet holds already is not added again: the label given is not used, and the key keeps its\n"
            "own label (setaccount changes it), its HD path and its being change or a receiving address.\n"
            "\nExamples:\n"
            "\nDump a private key\n" +
            FormatCliHelpExample("dumpprivkey", "\"myaddress\"") + "\nImport the private key with rescan\n" +
            FormatCliHelpExample("importprivkey", "\"mykey\"") + "\nImport using a label and without rescan\n" +
            FormatCliHelpExample("importprivkey", "\"mykey\" \"testing\" false") + "\nAs a JSON-RPC call\n" +
            FormatRpcHelpExample("importprivkey", "\"mykey\", \"testing\", false"));

    CWallet& wallet = *pwalletMain;
    WalletLocks walletLocks(wallet);
    RequireUnlockedWallet();

    const std::string strLabel = params.size() > 1 ? params[1].get_str() : std::string();
    const bool fRescan = params.size() > 2 ? params[2].get_bool() : true;
    // Together with the key checks below this comes before the wallet is changed, so a refused
    // call leaves no trace.
    RequireRescanPossible(fRescan);

    CBase58Secret secret;
    if (!secret.SetString(params[0].get_str()))
        throw BuildJSONRPCError(RPCERR_INVALID_ADDRESS_OR_KEY, "Invalid private key encoding");
    const CKey key = secret.GetKey();
    // The encoding can be right while the number inside is no usable private key, hence a second
    // test with its own message.
    if (!key.IsValid()) throw BuildJSONRPCError(RPCERR_INVALID_ADDRESS_OR_KEY, "Private key outside allowed range");
    const CPubKey pubkey = key.DerivePubKey();
    const CKeyID id = pubkey.GetID();
    // Cached balances were worked out without this key, so they are dropped before it goes in.
    wallet.MarkAllDirty();
    // The rescan asked is run for a held key too: it may have been imported without one.
    // (The rescan of an import a kill cut short was finished by the start that came after.)
    CImportRescan rescan(wallet, fRescan ? chainActive.Genesis() : nullptr);
    if (!wallet.HaveKey(id)) {
        // Its age is unknown: the key may have been paid in any block.
        wallet.SetKeyCreationTime(id, 1);
        if (!rescan.StoreKey(key, pubkey)) throw BuildJSONRPCError(RPCERR_WALLET_ERROR, "Error adding key to wallet");
        // Named only once held: a failed import leaves no label of a key the wallet lacks.
        (void)wallet.SetAddressBookEntry(id, strLabel, "receive");
        // The wallet's first key time is lowered to match the key's own time of 1, which lies
        // before any block, so that no later scan skips early blocks on account of an age it does
        // not know.
        wallet.SetFirstKeyTime(1);
    } else if (!rescan.Store([&] { return wallet.MoveKeyTimeBack(pubkey, 1); })) {
        // A held key keeps its label, its being change and its path; only its age becomes
        // unknown, as the import states none, so that this and every later rescan reads all blocks.
        throw BuildJSONRPCError(RPCERR_WALLET_ERROR, "Error writing the key's time to the wallet");
    }
    // With rescan false the start is null, Rescan answers null without reading a block, and
    // nothing is thrown. After an unreadable block the call fails although the key stays in the
    // wallet.
    ThrowIfUnread(rescan.Rescan(true));
    return NullUniValue;
}

UniValue importaddress(const UniValue& params, bool fHelp)
{
    if (!RequireWalletAvailable(fHelp)) return NullUniValue;
    if (fHelp || params.size() < 1 || params.size() > 4)
        throw std::runtime_error(
            "importaddress \"script\" ( \"label\" rescan p2sh )\n"
            "\nAdds a script (in hex) or address that can be watched as if it were in your wallet but cannot be used to "
            "spend.\n"
            "\nArguments:\n"
            "1. \"script\"           (string, required) The hex-encoded script (or address)\n"
            "2. \"label\"            (string, optional, default=\"\") An optional label\n"
            "3. rescan               (boolean, optional, default=true) Rescan the wallet for transactions\n"
            "4. p2sh                 (boolean, optional, default=false) Add the P2SH version of the script as well\n" +
            std::string(RESCAN_NOTE) +
            "If you have the full public key, you should call importpubkey instead of this.\n"
            "\nExamples:\n"
            "\nImport a script with rescan\n" +
            FormatCliHelpExample("importaddress", "\"myscript\"") + "\nImport using a label without rescan\n" +
            FormatCliHelpExample("importaddress", "\"myscript\" \"testing\" false") + "\nAs a JSON-RPC call\n" +
            FormatRpcHelpExample("importaddress", "\"myscript\", \"testing\", false"));

    const std::string strLabel = params.size() > 1 ? params[1].get_str() : std::string();
    const bool fRescan = params.size() > 2 ? params[2].get_bool() : true;
    RequireRescanPossible(fRescan);
    const bool fP2SH = params.size() > 3 ? params[3].get_bool() : false;

    CWallet& wallet = *pwalletMain;
    WalletLocks walletLocks(wallet);

    const std::string strText = params[0].get_str();
    const CBase58Address address(strText);
    // Tried as an address first and as hex only after that. The p2sh flag is refused for an
    // address because an address carries just a hash, from which no script can be got back to
    // wrap.
    if (address.IsValid()) {
        if (fP2SH)
            throw BuildJSONRPCError(RPCERR_INVALID_ADDRESS_OR_KEY,
                                    "Cannot use the p2sh flag with an address - use a script instead");
        // The lambda refers to locals of this call, which is sound as ImportWatched runs it before
        // returning. Errors thrown inside it pass through to the caller of the command.
        ImportWatched(wallet, fRescan, [&] { ImportWatchAddress(wallet, address, strLabel); });
    } else if (IsHexString(strText)) {
        const std::vector<unsigned char> bytes = DecodeHexString(strText);
        ImportWatched(wallet, fRescan, [&] { ImportWatchScript(wallet, CScript(bytes.begin(), bytes.end()), strLabel, fP2SH); });
    } else {
        throw BuildJSONRPCError(RPCERR_INVALID_ADDRESS_OR_KEY, "Invalid Vesk address or script");
    }
    return NullUniValue;
}

UniValue importpubkey(const UniValue& params, bool fHelp)
{
    if (!RequireWalletAvailable(fHelp)) return NullUniValue;
    if (fHelp || params.size() < 1 || params.size() > 4)
        throw std::runtime_error(
            "importpubkey \"pubkey\" ( \"label\" rescan )\n"
            "\nAdds a public key (in hex) that can be watched as if it were in your wallet but cannot be used to spend.\n"
            "\nArguments:\n"
            "1. \"pubkey\"           (string, required) The hex-encoded public key\n"
            "2. \"label\"            (string, optional, default=\"\") An optional label\n"
            "3. rescan               (boolean, optional, default=true) Rescan the wallet for transactions\n" +
            std::string(RESCAN_NOTE) +
            "\nExamples:\n"
            "\nImport a public key with rescan\n" +
            FormatCliHelpExample("importpubkey", "\"mypubkey\"") + "\nImport using a label without rescan\n" +
            FormatCliHelpExample("importpubkey", "\"mypubkey\" \"testing\" false") + "\nAs a JSON-RPC call\n" +
            FormatRpcHelpExample("importpubkey", "\"mypubkey\", \"testing\", false"));

    const std::string strLabel = params.size() > 1 ? params[1].get_str() : std::string();
    const bool fRescan = params.size() > 2 ? params[2].get_bool() : true;
    RequireRescanPossible(fRescan);

    const std::string strHex = params[0].get_str();
    if (!IsHexString(strHex)) throw BuildJSONRPCError(RPCERR_INVALID_ADDRESS_OR_KEY, "Pubkey must be a hex string");
    const CPubKey pubkey(DecodeHexString(strHex));
    // Checks that the bytes are a point on the curve, beyond their length and prefix; no signature
    // could ever match a script made from anything else.
    if (!pubkey.IsValidPoint()) throw BuildJSONRPCError(RPCERR_INVALID_ADDRESS_OR_KEY, "Pubkey is not a valid public key");

    CWallet& wallet = *pwalletMain;
    WalletLocks walletLocks(wallet);

    ImportWatched(wallet, fRescan, [&] {
        // Two scripts are watched for one key, since outputs may pay its hash or the key directly.
        // Both go into one commit, and only the address form gets the label.
        ImportWatchAddress(wallet, CBase58Address(CTxDestination(pubkey.GetID())), strLabel);
        ImportWatchScript(wallet, BuildScriptForPubKey(pubkey), strLabel, false);
    });
    return NullUniValue;
}

UniValue importwallet(const UniValue& params, bool fHelp)
{
    if (!RequireWalletAvailable(fHelp)) return NullUniValue;
    if (fHelp || params.size() != 1)
        throw std::runtime_error(
            "importwallet \"filename\"\n"
            "\nImports keys from a wallet dump file (see dumpwallet).\n"
            "\nArguments:\n"
            "1. \"filename\"    (string, required) The wallet file\n" +
            RELATIVE_PATH_HELP +
            "\nExamples:\n"
            "\nDump the wallet\n" +
            FormatCliHelpExample("dumpwallet", "\"test\"") + "\nImport the wallet\n" +
            FormatCliHelpExample("importwallet", "\"test\"") + "\nImport using the json rpc call\n" +
            FormatRpcHelpExample("importwallet", "\"test\""));

    // Refused before the file is opened: importing from a dump always rescans, and the old blocks
    // it may need are gone on a pruned node.
    RequireNotPruned();
    CWallet& wallet = *pwalletMain;
    WalletLocks walletLocks(wallet);
    RequireUnlockedWallet();

    const std::string strPath = ParseWalletSidePath(params[0]);
    // A folder opens as a file that reads as empty.
    if (boost::filesystem::is_directory(strPath))
        throw BuildJSONRPCError(RPCERR_INVALID_PARAMETER, "Cannot open wallet dump file: " + strPath + " is a folder");
    std::ifstream file(strPath, std::ios::in | std::ios::binary);
    if (!file.is_open()) throw BuildJSONRPCError(RPCERR_INVALID_PARAMETER, "Cannot open wallet dump file");
    const int64_t nFileSize = FileSizeOf(file);
    const CBlockIndex* tip = chainActive.Tip();
    // Starts at the tip and is reached back by each older key. With an empty chain the tip is
    // null, the start stays null and no block is scanned, but the keys are still stored.
    CImportRescan rescan(wallet, tip);
    // Without a key older than the tip, the last two hours of blocks.
    rescan.ReachBack(tip ? tip->GetBlockTime() : GetTime());
    bool fFailed = false;
    size_t nKeys = 0;
    // A dump ends with its end line: a file without one was cut (a write stopped by a kill or a full disk).
    bool fDumpHeader = false;
    bool fEndLine = false;

    wallet.ShowProgress(WindowText("Importing..."), 0);
    // Counted only to say why a file gave no key: another network's dump, or a list of bare keys.
    size_t nOtherNetworkKeys = 0;
    size_t nBareKeys = 0;
    SecureString line;
    CDumpKeyLine keyLine;
    while (file.good()) {
        wallet.ShowProgress("", FileProgress(file, nFileSize));
        std::getline(file, line);
        // Must come before the comparisons below, as a line end left on the text would keep the
        // last line from equalling DUMP_END_LINE.
        TrimLineEnd(line);
        // Lines that are not key lines are only looked at for clues: a bare key, the header or the
        // end line. None of them stops the import or changes the wallet.
        if (!ParseDumpKeyLine(line, keyLine)) {
            if (IsBareKeyLine(line)) ++nBareKeys;
            if (line.rfind(DUMP_HEADER_START, 0) == 0) fDumpHeader = true;
            if (line == DUMP_END_LINE) fEndLine = true;
            continue;
        }
        if (ImportFileKey(wallet, rescan, keyLine.strSecret, &keyLine, fFailed)) {
            // Counts keys the wallet already held and keys that failed to be stored as well,
            // because ImportFileKey returns true for both. Zero therefore means that the file held
            // no key of this network.
            ++nKeys;
        } else if (IsOtherNetworkSecret(keyLine.strSecret)) {
            ++nOtherNetworkKeys;
        }
    }
    file.close();
    wallet.ShowProgress("", 100);
    // The specific reasons are tried before the general one. A file with one good key and ten of
    // another network passes all of these tests, and the ten are left out without an error.
    if (nKeys == 0 && nOtherNetworkKeys > 0)
        throw BuildJSONRPCError(RPCERR_INVALID_PARAMETER, "Not a wallet dump of this network: the keys of " + strPath +
                                                              " are encoded for another network");
    if (nKeys == 0 && nBareKeys > 0)
        throw BuildJSONRPCError(RPCERR_INVALID_PARAMETER, "Not a wallet dump: the lines of " + strPath +
                                                              " hold keys without a time (importprivkey takes a bare key)");
    // Only a file that begins as our dump promises its end line: a list of keys made by hand has neither.
    const bool fCut = fDumpHeader && !fEndLine;
    // A cut dump without any key is let through here, so that it gets the message about the
    // missing end line further down instead of being called no dump.
    if (nKeys == 0 && !fCut)
        throw BuildJSONRPCError(RPCERR_INVALID_PARAMETER, "Not a wallet dump: no line of " + strPath + " holds a key");

    const CBlockIndex* pindexUnread = nullptr;
    if (nKeys > 0) {
        const int64_t nEarliest = rescan.Earliest();
        const int64_t nFirstKey = wallet.FirstKeyTime();
        // The first key time only moves back, and 0 is treated as not set. With 1000 stored and
        // 800 as the earliest, 800 is written; with 600 stored nothing changes.
        if (nFirstKey == 0 || nFirstKey > nEarliest) wallet.SetFirstKeyTime(nEarliest);
        if (rescan.Start()) {
            // Both ends count: a tip at height 1000 and a start at 990 make 11 blocks.
            LogPrintCategory(nullptr, "Rescanning last %i blocks\n", chainActive.Height() - rescan.Start()->nHeight + 1);
        }
        pindexUnread = rescan.Rescan(false);
        wallet.MarkAllDirty();
    }
    const std::string strCut = FormatToString("Wallet dump file %s is cut short: it has no \"%s\" line. Keys read from "
                                              "it before the cut, now in the wallet: %u",
                                              strPath, DUMP_END_LINE, nKeys);
    // Storing and reading failures come before the cut file, whose text is then added to theirs.
    // The keys that were read stay in the wallet in each of these cases, so the message tells the
    // user what to finish and not that all was undone.
    if (fFailed || pindexUnread) {
        std::string strError = fFailed ? "Error adding some keys to wallet" : UnreadBlockText(pindexUnread);
        if (fFailed && pindexUnread) strError += ". " + UnreadBlockText(pindexUnread);
        if (fCut) strError += ". " + strCut;
        throw BuildJSONRPCError(RPCERR_WALLET_ERROR, strError);
    }
    if (fCut) throw BuildJSONRPCError(RPCERR_INVALID_PARAMETER, strCut);
    return NullUniValue;
}

UniValue importelectrumwallet(const UniValue& params, bool fHelp)
{
    if (!RequireWalletAvailable(fHelp)) return NullUniValue;
    if (fHelp || params.size() < 1 || params.size() > 2)
        throw std::runtime_error(
            "importelectrumwallet \"filename\" index\n"
            "\nImports keys from an Electrum wallet export file (.csv or .json)\n"
            "\nArguments:\n"
            "1. \"filename\"    (string, required) The Electrum wallet export file, should be in csv or json format\n"
            "2. index         (numeric, optional, default=0) Rescan the wallet for transactions starting from this block "
            "index\n"
            "\nExamples:\n"
            "\nImport the wallet\n" +
            FormatCliHelpExample("importelectrumwallet", "\"test.csv\"") +
            FormatCliHelpExample("importelectrumwallet", "\"test.json\"") + "\nImport using the json rpc call\n" +
            FormatRpcHelpExample("importelectrumwallet", "\"test.csv\"") +
            FormatRpcHelpExample("importelectrumwallet", "\"test.json\""));

    RequireNotPruned();
    CWallet& wallet = *pwalletMain;
    WalletLocks walletLocks(wallet);
    RequireUnlockedWallet();

    const std::string strFileName = params[0].get_str();
    // Only the part after the last dot counts, so "export.old.csv" is taken as csv. The comparison
    // is exact, and "CSV" is refused.
    const size_t nDot = strFileName.find_last_of('.');
    if (nDot == std::string::npos)
        throw BuildJSONRPCError(RPCERR_INVALID_PARAMETER, "File has no extension, should be .json or .csv");
    const std::string strExt = strFileName.substr(nDot + 1);
    if (strExt != "json" && strExt != "csv")
        throw BuildJSONRPCError(RPCERR_INVALID_PARAMETER, "File has wrong extension, should be .json or .csv");
    // Checked before any key goes in: a height below the genesis block does not exist.
    const int nIndex = params.size() > 1 ? params[1].get_int() : 0;
    if (nIndex < 0) throw BuildJSONRPCError(RPCERR_INVALID_PARAMETER, "Block index must not be negative");

    std::ifstream file(strFileName.c_str(), std::ios::in | std::ios::binary);
    if (!file.is_open()) throw BuildJSONRPCError(RPCERR_INVALID_PARAMETER, "Cannot open Electrum wallet export file");
    const int64_t nFileSize = FileSizeOf(file);
    // An index past the tip is brought down to it: 5000 on a chain of height 3000 starts at 3000.
    // An empty chain has height -1, which becomes a null start, so that no block is scanned.
    const int nStart = std::min(nIndex, chainActive.Height());
    CImportRescan rescan(wallet, nStart >= 0 ? chainActive[nStart] : nullptr);
    bool fFailed = false;

    if (strExt == "csv") {
        wallet.ShowProgress(WindowText("Importing..."), 0);
        SecureString line;
        SecureString strSecret;
        while (file.good()) {
            wallet.ShowProgress("", FileProgress(file, nFileSize));
            std::getline(file, line);
            TrimLineEnd(line);
            // A line without a key, such as a row of column names, is skipped. What the parser
            // accepts still has to decode as a key in ImportFileKey, whose answer is not used
            // here.
            if (!ParseExportCsvLine(line, strSecret)) continue;
            (void)ImportFileKey(wallet, rescan, strSecret, nullptr, fFailed);
        }
    } else {
        SecureString content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        UniValue data;
        std::string strContent(content.begin(), content.end());
        const bool fParsed = data.read(strContent);
        // Wiped before the result is tested, so the copy handed to the parser is cleared on the
        // error path too.
        WipeMemory(&strContent[0], strContent.size());
        if (!fParsed) throw BuildJSONRPCError(RPCERR_TYPE_ERROR, "Cannot parse Electrum wallet export file");
        // Member names and values are addresses and keys: anything else is no export file.
        if (!data.isObject())
            throw BuildJSONRPCError(RPCERR_INVALID_PARAMETER, "The export file must hold one JSON object of addresses and keys");
        wallet.ShowProgress(WindowText("Importing..."), 0);
        const std::vector<std::string>& keys = data.getKeys();
        const std::vector<UniValue>& values = data.getValues();
        for (size_t i = 0; i < values.size(); i++) {
            // The divisor cannot be zero, as the loop runs only when there are values and an
            // object has one name for each of them. Entry 50 of 200 shows 25, and the ends are
            // held to 1 and 99 as in FileProgress.
            wallet.ShowProgress("", std::max(1, std::min(99, static_cast<int>(i * 100 / keys.size()))));
            // The secret is looked for in the value, not in the member name. Values that are
            // numbers, lists or objects are passed over and the rest of the file is still read.
            if (!values[i].isStr()) continue;
            const SecureString strSecret(values[i].get_str().begin(), values[i].get_str().end());
            (void)ImportFileKey(wallet, rescan, strSecret, nullptr, fFailed);
        }
    }
    file.close();
    wallet.ShowProgress("", 100);

    const CBlockIndex* pindexStart = rescan.Start();
    const CBlockIndex* pindexUnread = nullptr;
    if (pindexStart) {
        const int64_t nFirstKey = wallet.FirstKeyTime();
        // The export gives no key times, so the start block's time stands in for them, and it is
        // written only if it is older than the stored time or none was set.
        if (nFirstKey == 0 || nFirstKey > pindexStart->GetBlockTime()) wallet.SetFirstKeyTime(pindexStart->GetBlockTime());
        // nStart still matches the rescan's start, because keys imported without a dump line never
        // reach it back.
        LogPrintCategory(nullptr, "Rescanning %i blocks\n", chainActive.Height() - nStart + 1);
        pindexUnread = rescan.Rescan(true);
    }
    // Storing errors are thrown only after the rescan, so the keys that did go in have their
    // transactions found. An unread block is added to the same message, since only one error can
    // be returned.
    if (fFailed)
        throw BuildJSONRPCError(RPCERR_WALLET_ERROR, "Error adding some keys to wallet" +
                                                         (pindexUnread ? ". " + UnreadBlockText(pindexUnread) : ""));
    ThrowIfUnread(pindexUnread);
    return NullUniValue;
}
