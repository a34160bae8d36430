#ifndef VESK_HTTP_REST_H
#define VESK_HTTP_REST_H

#include <primitives/transaction.h>
#include <primitives/uint256.h>

#include <string>
#include <vector>

enum RestFormat { RESTFMT_UNDEF = 0, RESTFMT_BINARY = 1, RESTFMT_HEX = 2, RESTFMT_JSON = 3 };

/** Most outpoints one unspent-output query may ask for. */
static constexpr size_t REST_MAX_OUTPOINTS = 15;
/** Most headers one headers query answers. */
static constexpr int REST_MAX_HEADERS = 2000;

/** The format named by the extension after the last '.'; param gets the text before it (all of it when none matches). */
RestFormat ParseRestFormat(const std::string& pathRest, std::string& param);
/** ".bin, .hex, .json" */
std::string ListRestFormats();
/** True for exactly 64 hex digits. */
bool ParseRestHash(const std::string& text, uint256& hash);
/** The header count, read strictly ("3x" and " 3" are not counts); false outside 1..REST_MAX_HEADERS. */
bool ParseRestHeaderCount(const std::string& text, int& count);
/** One "<txid>-<n>" piece; false unless the txid is hex and n a decimal from 0 to 2^31-1. */
bool ParseRestOutpoint(const std::string& piece, COutPoint& outpoint);

/** Routes the REST resources; always true. */
bool StartRESTService();
void InterruptRESTService();
void StopRESTService();

#endif // VESK_HTTP_REST_H
