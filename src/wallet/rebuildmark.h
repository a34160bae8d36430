#ifndef VESK_WALLET_REBUILDMARK_H
#define VESK_WALLET_REBUILDMARK_H

#include <cstdint>
#include <string>

class CDBEnv;

/**
 * The life of the mark an encryption or a passphrase change writes in the wallet file with the
 * records that replace secrets: until the file is rebuilt from its live records, the secrets
 * replaced lie in the clear on freed pages and in the database log. From just before the commit
 * that writes the mark until a rebuild succeeds, every copy of the file is refused and, once a
 * rebuild has failed, the node warns (the warnings of getinfo and the status bar).
 */
namespace WalletRebuildMark {

/** The free bytes the rebuild of a file of nFileBytes needs beside it: the new file and its cache's regions. */
uint64_t RoomNeeded(uint64_t nFileBytes);

/**
 * Before the commit, and before a rebuild is tried: false with the reason when the environment's
 * folder lacks the room the rebuild needs (RoomNeeded), or the sizes cannot be read.
 */
bool HasRoom(CDBEnv& env, const std::string& strFile, std::string& why);

/** Just before the commit that writes the mark: from here on, copies of the file are refused. */
void Due(CDBEnv& env, const std::string& strFile);

/** The commit that was to write the mark failed: the file holds none. */
void Withdrawn(CDBEnv& env, const std::string& strFile);

/**
 * The rebuild and the mark's erasure (CWalletDB::FinishRebuild). False with what to answer the
 * user when the rebuild failed: the mark stays, copies stay refused and the node warns until a
 * later rebuild succeeds.
 */
bool Finish(CDBEnv& env, const std::string& strFile, std::string& why);

/** A start found the mark and its rebuild failed: as after a failed Finish. */
void Failed(CDBEnv& env, const std::string& strFile, const std::string& why);

/**
 * A start could not read whether the file in strDir (the folder the environment opens, or would)
 * carries the mark: taken as a failed rebuild, with its own warning.
 */
void Unread(const std::string& strDir, const std::string& strFile, const std::string& why);

/** False, with the reason, while the file's rebuild is due: a copy would carry the replaced secrets. */
bool AllowsCopy(const std::string& strDir, const std::string& strFile, std::string& why);
bool AllowsCopy(CDBEnv& env, const std::string& strFile, std::string& why);

/** Whether a rebuild of the file is due (marked and not yet finished) in this run. */
bool IsDue(CDBEnv& env, const std::string& strFile);

} // namespace WalletRebuildMark

#endif // VESK_WALLET_REBUILDMARK_H
