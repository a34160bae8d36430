#ifndef VESK_WALLET_WALLETDUMP_H
#define VESK_WALLET_WALLETDUMP_H

#include <support/allocators/secure.h>
#include <util/files.h>

#include <cstdint>
#include <string>

/**
 * The label text of a dump line: bytes 0x00-0x20, 0x80-0xff and '%' become "%" and two
 * lower-case hex digits, so that a label never splits the line at a space.
 */
std::string EscapeDumpText(const std::string& text);
/**
 * The reverse: each '%' with two more characters after it becomes one byte of their values
 * (nothing is validated); a '%' among the last two characters stays as it is.
 */
std::string UnescapeDumpText(const std::string& text);

/** "%Y-%m-%dT%H:%M:%SZ" in UTC. */
std::string FormatDumpTime(int64_t nTime);
/** The reverse of FormatDumpTime; 0 for a text that is not exactly of that form. */
int64_t ParseDumpTime(const std::string& text);

/** Drops one carriage return before the line end, as a file edited elsewhere may carry. */
void TrimLineEnd(SecureString& line);

/** What one key line of a dump file says. */
struct CDumpKeyLine {
    SecureString strSecret;
    int64_t nTime = 0;
    std::string strLabel;
    /** False when the line marks the key change or reserve: it gets no address-book entry. */
    bool fUseLabel = true;
};

/**
 * Reads a key line: the encoded key, its time, then fields up to the first one starting with
 * '#'. False for an empty line, a comment or a line of fewer than two fields. The key text is
 * not decoded here.
 */
bool ParseDumpKeyLine(const SecureString& line, CDumpKeyLine& out);

/** The key text of a line of a comma-separated key export; false for the header, an empty line or one field. */
bool ParseExportCsvLine(const SecureString& line, SecureString& secretOut);

/**
 * A dump file being written: it takes the name only once whole and synced, and only when no file
 * has it, so that neither an existing file nor another user's link is overwritten and a cut dump
 * is never under the name. Created 0600; nothing is left of it unless Commit succeeds.
 */
class CDumpFileWriter
{
public:
    enum class OpenResult { OK, EXISTS, FAILED };
    /** FAILED with the reason in *pWhy, when given. */
    OpenResult Open(const std::string& path, std::string* pWhy = nullptr);
    /** False once any write failed; later writes do nothing. */
    bool Write(const char* data, size_t size) { return file.Write(data, size); }
    bool Write(const std::string& text) { return Write(text.data(), text.size()); }
    bool Write(const SecureString& text) { return Write(text.data(), text.size()); }
    /** Synced and given the name; false (and nothing left) when anything failed or the name was taken meanwhile. */
    bool Commit(std::string* pWhy = nullptr);
    /** Drops what was written. */
    void Abandon() { file.Abandon(); }

private:
    ReplacementFile file;
};

#endif // VESK_WALLET_WALLETDUMP_H
