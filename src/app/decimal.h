#ifndef VESK_APP_DECIMAL_H
#define VESK_APP_DECIMAL_H

#include <string>

// Arithmetic on texts of decimal digits (no sign, most significant digit first), for asset
// amounts that are compared with fractions of totals of up to 2*10^18 units. Every call works
// on buffers of its own, so any thread may call them. Characters are not validated; operands
// beyond 1999 digits lose their highest digits.

/** The text with '.' set n characters from the right; empty when the text is not longer than n. */
std::string InsertDecimalPoint(const std::string& text, unsigned int n);
/** 1, 0 or -1: the longer text is the greater; at equal length the first differing character
 *  decides. Leading zeros count as digits. */
int CompareDecimalTexts(const std::string& a, const std::string& b);
/** CompareDecimalTexts of the parts before the first '.' (the whole text when there is none or
 *  when the text begins with it). */
int CompareDecimalIntegerParts(const std::string& a, const std::string& b);
/** The sum without leading zeros; a zero sum is the empty text. */
std::string AddDecimalTexts(const std::string& a, const std::string& b);
/** a - b, with "-" in front when b is the greater; "0" when they are equal. */
std::string SubtractDecimalTexts(const std::string& a, const std::string& b);
/** The product without leading zeros; a zero product is the empty text. */
std::string MultiplyDecimalTexts(const std::string& a, const std::string& b);

#endif // VESK_APP_DECIMAL_H
