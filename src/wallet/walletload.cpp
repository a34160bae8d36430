#include <wallet/walletdb.h>

#include <key/base58.h>
#include <key/key.h>
#include <util/args.h>
#include <util/logging.h>
#include <util/tinyformat.h>
#include <consensus/txcheck.h>
#include <consensus/validation.h>
#include <node/chainstate.h>
#include <wallet/wallet.h>
#include <wallet/walletlocks.h>
#include <zaplock/zaplock.h>

#include <algorithm>
#include <list>
#include <map>
#include <stdexcept>
#include <utility>
#include <vector>

// ---- loading ---------------------------------------------------------------------------------

bool IsKeyRecordType(const std::string& strType)
{
    return strType == "key" || strType == "wkey" || strType == "mkey" || strType == "ckey" ||
           strType == "hdchain" || strType == "chdchain";
}

bool ReadWalletRecord(CWallet& wallet, CDataStream& ssKey, CDataStream& ssValue, CWalletLoadTally& tally,
                      std::string& strType, std::string& strErr)
{
    // The loader holds them already; salvage may not. A transaction's check reads the chain.
    WalletLocks walletLocks(wallet);
    try {
        ssKey >> strType;
        if (strType == "name" || strType == "purpose") {
            std::string strAddress;
            ssKey >> strAddress;
            std::string strText;
            ssValue >> strText;
            CAddressBookRecord& entry = wallet.mapAddressBook[CBase58Address(strAddress).GetDestination()];
            (strType == "name" ? entry.name : entry.purpose) = strText;
        } else if (strType == "tx") {
            uint256 hash;
            ssKey >> hash;
            CWalletTx wtx;
            ssValue >> wtx;
            // Where the stored block puts it decides the rules it is checked by.
            CTxPlacement placement;
            placement.nTxHeight = chainActive.Height() + 1;
            if (!wtx.IsBlockHashUnset()) {
                const auto it = mapBlockIndex.find(wtx.hashBlock);
                if (it != mapBlockIndex.end()) {
                    placement.fInBlock = true;
                    placement.nTxHeight = it->second->nHeight;
                }
            }
            CValidationState state;
            if (!CheckTransaction(wtx.tx, state, CHECK_TX_WALLET, -1, placement) || !state.IsValid() ||
                wtx.GetHash() != hash) {
                return false;
            }
            // Old record forms kept a version number where the flag is now.
            if (wtx.fTimeReceivedIsTxTime >= 31404 && wtx.fTimeReceivedIsTxTime <= 31703) {
                if (!ssValue.empty()) {
                    char fTmp = 0;
                    char fUnused = 0;
                    std::string strFromAccount;
                    ssValue >> fTmp >> fUnused >> strFromAccount;
                    strErr = FormatToString("LoadWallet() upgrading tx ver=%d %d '%s' %s", wtx.fTimeReceivedIsTxTime,
                                            static_cast<int>(fTmp), strFromAccount, hash.ToHex());
                    wtx.fTimeReceivedIsTxTime = static_cast<unsigned char>(fTmp);
                } else {
                    strErr = FormatToString("LoadWallet() repairing tx ver=%d %s", wtx.fTimeReceivedIsTxTime, hash.ToHex());
                    wtx.fTimeReceivedIsTxTime = 0;
                }
                tally.vWalletUpgrade.push_back(hash);
            }
            if (wtx.nOrderPos == -1) tally.fAnyUnordered = true;
            (void)wallet.AddToWallet(wtx, true);
        } else if (strType == "acentry") {
            std::string strAccount;
            uint64_t nNumber = 0;
            ssKey >> strAccount >> nNumber;
            uint64_t nLast = g_lastLedgerEntryNumber.load();
            while (nNumber > nLast && !g_lastLedgerEntryNumber.compare_exchange_weak(nLast, nNumber)) {
            }
            // Only the order position matters here: the entries are listed again after the scan.
            if (!tally.fAnyUnordered) {
                CAccountingEntry entry;
                ssValue >> CAccountingEntryValue{entry};
                if (entry.nOrderPos == -1) tally.fAnyUnordered = true;
            }
        } else if (strType == "watchs") {
            CScript script;
            ssKey >> script;
            char fYes = 0;
            ssValue >> fYes;
            if (fYes == '1') (void)wallet.LoadWatchScript(script);
            // Watched scripts carry no creation time.
            wallet.nTimeFirstKey = 1;
        } else if (strType == "key" || strType == "wkey") {
            CPubKey vchPubKey;
            ssKey >> vchPubKey;
            if (!vchPubKey.IsValid()) {
                strErr = "Error reading wallet database: CPubKey corrupt";
                return false;
            }
            CPrivKey pkey;
            if (strType == "key") {
                ++tally.nKeys;
                ssValue >> pkey;
            } else {
                CLegacyKeyEntry wkey;
                ssValue >> wkey;
                pkey = wkey.vchPrivKey;
            }
            uint256 hash;
            try {
                ssValue >> hash;
            } catch (const std::exception&) {
                // A record of the old form has no hash: the full key-pair check decides.
                hash = uint256();
            }
            bool fSkipCheck = false;
            if (!hash.IsNull()) {
                if (KeyPairHash(vchPubKey, pkey) != hash) {
                    strErr = "Error reading wallet database: CPubKey/CPrivKey corrupt";
                    return false;
                }
                fSkipCheck = true;
            }
            CKey key;
            if (!key.LoadWithPubKey(pkey, vchPubKey, fSkipCheck)) {
                strErr = "Error reading wallet database: CPrivKey corrupt";
                return false;
            }
            if (!wallet.LoadKey(key, vchPubKey)) {
                strErr = "Error reading wallet database: LoadKey failed";
                return false;
            }
        } else if (strType == "mkey") {
            uint32_t nID = 0;
            ssKey >> nID;
            CMasterKey kMasterKey;
            ssValue >> kMasterKey;
            if (wallet.mapMasterKeys.count(nID) != 0) {
                strErr = FormatToString("Error reading wallet database: duplicate CMasterKey id %u", nID);
                return false;
            }
            wallet.mapMasterKeys[nID] = kMasterKey;
            if (wallet.nMasterKeyMaxID < nID) wallet.nMasterKeyMaxID = nID;
        } else if (strType == "ckey") {
            CPubKey vchPubKey;
            ssKey >> vchPubKey;
            if (!vchPubKey.IsValid()) {
                strErr = "Error reading wallet database: CPubKey corrupt";
                return false;
            }
            std::vector<unsigned char> vchCryptedSecret;
            ssValue >> vchCryptedSecret;
            ++tally.nCKeys;
            if (!wallet.LoadCryptedKey(vchPubKey, vchCryptedSecret)) {
                strErr = "Error reading wallet database: LoadCryptedKey failed";
                return false;
            }
            tally.fIsEncrypted = true;
        } else if (strType == "ckeycand") {
            CPubKey vchPubKey;
            uint256 id;
            ssKey >> vchPubKey >> id;
            std::vector<unsigned char> vchCryptedSecret;
            ssValue >> vchCryptedSecret;
            if (!vchPubKey.IsValid() || KeyCandidateId(vchCryptedSecret) != id) {
                strErr = "Error reading wallet database: key candidate corrupt";
                return false;
            }
            (void)wallet.AddKeyCandidate(vchPubKey, vchCryptedSecret);
        } else if (strType == "keymeta") {
            CPubKey vchPubKey;
            ssKey >> vchPubKey;
            CKeyMetaEntry keyMeta;
            ssValue >> keyMeta;
            ++tally.nKeyMeta;
            (void)wallet.LoadKeyMeta(vchPubKey, keyMeta);
            // A creation time of 0 is a key of unknown age: the first-key time becomes 1 and
            // stays, so no later key's time makes the scan skip that key's blocks.
            wallet.UpdateFirstKeyTime(keyMeta.nCreateTime);
        } else if (strType == "defaultkey") {
            ssValue >> wallet.vchDefaultKey;
        } else if (strType == "pool") {
            int64_t nIndex = 0;
            ssKey >> nIndex;
            CKeyPoolEntry keypool;
            ssValue >> keypool;
            wallet.LoadKeyPoolEntry(nIndex, keypool);
        } else if (strType == "version") {
            ssValue >> tally.nFileVersion;
            if (tally.nFileVersion == 10300) tally.nFileVersion = 300;
        } else if (strType == "cscript") {
            CScriptID hash;
            ssKey >> hash;
            CScript script;
            ssValue >> script;
            if (!wallet.LoadCScript(script)) {
                strErr = "Error reading wallet database: LoadCScript failed";
                return false;
            }
        } else if (strType == "orderposnext") {
            ssValue >> wallet.nOrderPosNext;
        } else if (strType == "destdata") {
            std::string strAddress, strKey, strValue;
            ssKey >> strAddress >> strKey;
            ssValue >> strValue;
            if (!wallet.LoadDestData(CBase58Address(strAddress).GetDestination(), strKey, strValue)) {
                strErr = "Error reading wallet database: LoadDestData failed";
                return false;
            }
        } else if (strType == "hdchain" || strType == "chdchain") {
            CHDChain chain;
            ssValue >> chain;
            const bool fPlain = strType == "hdchain";
            if (!(fPlain ? wallet.SetHDChain(chain, true) : wallet.SetCryptedHDChain(chain, true))) {
                strErr = fPlain ? "Error reading wallet database: SetHDChain failed"
                                : "Error reading wallet database: SetHDCryptedChain failed";
                return false;
            }
        } else if (strType == "hdpubkey") {
            CPubKey vchPubKey;
            ssKey >> vchPubKey;
            CHDPubKey hdPubKey;
            ssValue >> hdPubKey;
            if (!(vchPubKey == hdPubKey.extPubKey.pubkey)) {
                strErr = "Error reading wallet database: CHDPubKey corrupt";
                return false;
            }
            if (!wallet.LoadHDPubKey(hdPubKey)) {
                strErr = "Error reading wallet database: LoadHDPubKey failed";
                return false;
            }
        }
        // Any other type (among them the transaction records, read by the transaction layer) is skipped.
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

WalletLoadResult CWalletDB::WalkWalletRecords(CWallet& wallet,
                                             const std::function<void(CDataStream&, CDataStream&)>& visit)
{
    // The callers hold it already (the loader after the chain locks); taking it again costs nothing.
    LockGuard<RecursiveMutex> lock(wallet.cs_wallet);
    try {
        int nMinVersion = 0;
        if (Read(std::string("minversion"), nMinVersion)) {
            if (nMinVersion > WALLET_DB_FILE_VERSION) return LOAD_TOO_NEW;
            wallet.nWalletVersion = nMinVersion;
            if (wallet.nWalletMaxVersion < nMinVersion) wallet.nWalletMaxVersion = nMinVersion;
        }
        Dbc* pcursor = OpenCursor();
        if (!pcursor) {
            LogPrintCategory(nullptr, "Error getting wallet database cursor\n");
            return LOAD_CORRUPT;
        }
        while (true) {
            CDataStream ssKey(WALLET_DB_STREAM_TYPE, WALLET_DB_STREAM_VERSION);
            CDataStream ssValue(WALLET_DB_STREAM_TYPE, WALLET_DB_STREAM_VERSION);
            const int ret = CursorRead(pcursor, ssKey, ssValue);
            if (ret == DB_NOTFOUND) break;
            if (ret != 0) {
                pcursor->close();
                LogPrintCategory(nullptr, "Error reading next record from wallet database\n");
                return LOAD_CORRUPT;
            }
            try {
                visit(ssKey, ssValue);
            } catch (...) {
                pcursor->close();
                throw;
            }
        }
        pcursor->close();
    } catch (const std::exception&) {
        return LOAD_CORRUPT;
    }
    return LOAD_OK;
}

WalletLoadResult CWalletDB::LoadWallet(CWallet& wallet)
{
    CWalletLoadTally tally;
    bool fNoncritical = false;
    WalletLoadResult result = LOAD_OK;
    {
        // Adding a transaction takes the chain and instant-lock locks, which come before the wallet's.
        WalletLocks walletLocks(wallet);
        wallet.vchDefaultKey = CPubKey();
        const WalletLoadResult walk = WalkWalletRecords(wallet, [&](CDataStream& ssKey, CDataStream& ssValue) {
            std::string strType, strErr;
            if (!ReadWalletRecord(wallet, ssKey, ssValue, tally, strType, strErr)) {
                if (IsKeyRecordType(strType)) {
                    result = LOAD_CORRUPT;
                } else {
                    fNoncritical = true;
                    // A lost transaction is found again by a scan of the chain.
                    if (strType == "tx") (void)SetBoolOptionIfUnset("-rescan", true);
                }
            }
            if (!strErr.empty()) LogPrintCategory(nullptr, "%s\n", strErr);
        });
        if (walk != LOAD_OK) return walk;
        // Transaction records sort before the key records, so which outputs are the wallet's is
        // known only once every record is in.
        wallet.setUnspentOutpoints.clear();
        for (const auto& item : wallet.mapWallet) wallet.RecordSpends(item.second);
        // Where the last run left the chain: the start-up scan goes on from there, not from genesis.
        CBlockLocator locator;
        if (ReadBestBlockLocator(locator)) wallet.bestBlockLocator = locator;
        // And where a locked run owed its pool keys a read, done at the next unlock.
        CBlockLocator owed;
        if (ReadKeyTopUpOwed(owed) && !owed.IsNull()) wallet.locatorTopUpOwed = owed;
        wallet.nKeysLeftSinceAutoBackup = static_cast<int64_t>(wallet.setExternalKeyPool.size());
        LogPrintCategory(nullptr, "nKeysLeftSinceAutoBackup: %d\n", wallet.nKeysLeftSinceAutoBackup.load());
    }

    if (fNoncritical && result == LOAD_OK) result = LOAD_NONCRITICAL_ERROR;
    // The scan kept what it could read; a damaged file gets no upgrade writes. The entries and the
    // first-key time are memory only, so they are set whatever the scan found.
    if (result == LOAD_OK || result == LOAD_NONCRITICAL_ERROR) {
        LogPrintCategory(nullptr, "nFileVersion = %d\n", tally.nFileVersion);
        LogPrintCategory(nullptr, "Keys: %u plaintext, %u encrypted, %u w/ metadata, %u total\n", tally.nKeys,
                         tally.nCKeys, tally.nKeyMeta, tally.nKeys + tally.nCKeys);
        // A key without metadata has no known birth: scan from the start (1 rather than 0, which
        // means the wallet has no first-key time). Derived keys have metadata and no key record.
        if (tally.nKeys + tally.nCKeys > tally.nKeyMeta) {
            LockGuard<RecursiveMutex> lock(wallet.cs_wallet);
            wallet.nTimeFirstKey = 1;
        }
    }
    if (result == LOAD_OK) {
        for (const uint256& hash : tally.vWalletUpgrade) {
            LockGuard<RecursiveMutex> lock(wallet.cs_wallet);
            const auto it = wallet.mapWallet.find(hash);
            if (it != wallet.mapWallet.end()) (void)WriteWalletTx(hash, it->second);
        }
        if (tally.fIsEncrypted && (tally.nFileVersion == 40000 || tally.nFileVersion == 50000)) return LOAD_NEED_REWRITE;
        if (tally.nFileVersion < WALLET_DB_FILE_VERSION) (void)WriteClientVersion(WALLET_DB_FILE_VERSION);
        if (tally.fAnyUnordered) result = RenumberOrderPositions(wallet);
    }
    if (result == LOAD_CORRUPT) return result;

    std::list<CAccountingEntry> entries;
    ListAccountCreditDebit("*", entries);
    LockGuard<RecursiveMutex> lock(wallet.cs_wallet);
    wallet.wtxOrdered.clear();
    wallet.laccentries = std::move(entries);
    for (const CAccountingEntry& entry : wallet.laccentries) {
        wallet.wtxOrdered.insert(std::make_pair(entry.nOrderPos, &entry));
    }
    return result;
}

WalletLoadResult CWalletDB::RenumberOrderPositions(CWallet& wallet)
{
    LockGuard<RecursiveMutex> lock(wallet.cs_wallet);
    // Every account's entries, not only the default one's: an unordered entry of any account
    // would otherwise keep -1 and come back unordered at every start.
    std::list<CAccountingEntry> entries;
    ListAccountCreditDebit("*", entries);
    // Transactions first (in hash order), then the entries: equal times keep that order.
    std::multimap<int64_t, std::pair<CWalletTx*, CAccountingEntry*>> byTime;
    for (auto& item : wallet.mapWallet) {
        byTime.insert(std::make_pair(static_cast<int64_t>(item.second.nTimeReceived),
                                     std::make_pair(&item.second, static_cast<CAccountingEntry*>(nullptr))));
    }
    for (CAccountingEntry& entry : entries) {
        byTime.insert(std::make_pair(entry.nTime, std::make_pair(static_cast<CWalletTx*>(nullptr), &entry)));
    }

    const auto writeBack = [&](const std::pair<CWalletTx*, CAccountingEntry*>& item) {
        if (item.first) return WriteWalletTx(item.first->GetHash(), *item.first);
        return WriteLedgerEntry(item.second->nEntryNo, *item.second);
    };
    wallet.nOrderPosNext = 0;
    std::vector<int64_t> offsets;
    for (auto& item : byTime) {
        int64_t& nOrderPos = item.second.first ? item.second.first->nOrderPos : item.second.second->nOrderPos;
        if (nOrderPos == -1) {
            nOrderPos = wallet.nOrderPosNext++;
            offsets.push_back(nOrderPos);
            if (!writeBack(item.second)) return LOAD_FAIL;
        } else {
            int64_t nOffset = 0;
            for (const int64_t nOffsetStart : offsets) {
                if (nOrderPos >= nOffsetStart) ++nOffset;
            }
            nOrderPos += nOffset;
            wallet.nOrderPosNext = std::max(wallet.nOrderPosNext, nOrderPos + 1);
            if (nOffset != 0 && !writeBack(item.second)) return LOAD_FAIL;
        }
    }
    // The ordered history follows the new positions.
    wallet.mapTxOrdered.clear();
    for (const auto& item : wallet.mapWallet) wallet.mapTxOrdered.emplace(item.second.nOrderPos, &item.second);
    (void)WriteNextOrderPosition(wallet.nOrderPosNext);
    return LOAD_OK;
}

bool CWalletDB::RewriteWithoutKeyPool(const std::string& strFile)
{
    // The serialized record type "pool": the first bytes of every key-pool record's key.
    return Rewrite(strFile, "\x04pool");
}

WalletLoadResult CWalletDB::CollectWalletTxRecords(CWallet& wallet, std::vector<uint256>& vTxHash, std::vector<CWalletTx>& vWtx)
{
    LockGuard<RecursiveMutex> lock(wallet.cs_wallet);
    return WalkWalletRecords(wallet, [&](CDataStream& ssKey, CDataStream& ssValue) {
        std::string strType;
        ssKey >> strType;
        if (strType != "tx") return;
        uint256 hash;
        ssKey >> hash;
        CWalletTx wtx;
        ssValue >> wtx;
        vTxHash.push_back(hash);
        vWtx.push_back(wtx);
    });
}

WalletLoadResult CWalletDB::EraseAllWalletTx(CWallet& wallet, std::vector<CWalletTx>& vWtx)
{
    // Erased by their keys: a record whose transaction no longer reads goes too, or it would
    // ask for a rescan at every start.
    std::vector<uint256> vTxHash;
    const WalletLoadResult result = WalkWalletRecords(wallet, [&](CDataStream& ssKey, CDataStream& ssValue) {
        std::string strType;
        ssKey >> strType;
        if (strType != "tx") return;
        uint256 hash;
        ssKey >> hash;
        vTxHash.push_back(hash);
        try {
            CWalletTx wtx;
            ssValue >> wtx;
            vWtx.push_back(wtx);
        } catch (const std::exception&) {
        }
    });
    if (result != LOAD_OK) return result;
    for (const uint256& hash : vTxHash) {
        if (!EraseWalletTx(hash)) return LOAD_CORRUPT;
    }
    return LOAD_OK;
}
