#ifndef VESK_APP_NAMES_H
#define VESK_APP_NAMES_H

#include <cstddef>
#include <string>

// Rules for the names and addresses users give applications and assets. Names serve as keys in
// lower case, and only ASCII letters change case: whatever the process locale, every node keys
// a name alike.

/** A copy without leading and trailing spaces (0x20 only; tabs and line breaks stay). */
std::string TrimSpaces(const std::string& text);
/** A copy with A..Z turned into a..z; every other byte, UTF-8 sequences included, stays. */
std::string LowerCaseCopy(const std::string& text);
/** True when the name, ignoring ASCII case, is a reserved word or contains a reserved part. */
bool IsReservedWord(const std::string& name);
/** True when the text holds a space or a tab. */
bool HasSpaceOrTab(const std::string& text);
/** True for "http://" or "https://" (exact case) followed by at least one more byte. */
bool IsValidUrl(const std::string& text);

/** Names no application or asset may take, compared whole. */
extern const char* const RESERVED_EXACT_WORDS[54];
/** Parts no application or asset name may contain. */
extern const char* const RESERVED_CONTAINED_WORDS[8];

#endif // VESK_APP_NAMES_H
