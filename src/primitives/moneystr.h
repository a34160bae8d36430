#ifndef VESK_PRIMITIVES_MONEYSTR_H
#define VESK_PRIMITIVES_MONEYSTR_H

#include <primitives/amount.h>

#include <string>

/** Coins with at least two and at most eight decimals, "-" in front of negative amounts. */
std::string FormatCoinAmount(const CAmount& n);
/** Unsigned coin text with at most 10 whole digits and 8 decimals; out is written only on success. */
bool ParseCoinAmountChars(const char* p, CAmount& out);
bool ParseCoinAmount(const std::string& text, CAmount& out);

#endif // VESK_PRIMITIVES_MONEYSTR_H
