/*
 * Converts amounts to decimal coin text and back using integers only, so no rounding occurs.
 */
#include <primitives/moneystr.h>

#include <util/strencodings.h>

#include <cstdint>

std::string FormatCoinAmount(const CAmount& n)
{
    // Unsigned magnitude, so the most negative amount has one too.
    const uint64_t magnitude = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
    const uint64_t coin = static_cast<uint64_t>(ZELLS_PER_COIN);
    std::string fraction = std::to_string(magnitude % coin);
    // Zero padding keeps the fraction's place value: 5 becomes "00000005".
    std::string text = std::to_string(magnitude / coin) + "." + std::string(8 - fraction.size(), '0') + fraction;

    // Drop trailing zeros but keep two decimals: a zero is dropped while the character two before it is a digit.
    size_t trim = 0;
    // "1.50000000" shrinks to "1.50", where the character two before the last zero is the point.
    for (size_t i = text.size() - 1; text[i] == '0' && text[i - 2] >= '0' && text[i - 2] <= '9'; --i) ++trim;
    text.resize(text.size() - trim);

    if (n < 0) text.insert(text.begin(), '-');
    return text;
}

bool ParseCoinAmountChars(const char* p, CAmount& out)
{
    while (IsClassicSpace(*p)) ++p;
    std::string whole;
    CAmount fraction = 0;
    for (; *p; ++p) {
        if (*p == '.') {
            ++p;
            CAmount unit = ZELLS_PER_COIN / 10;
            // Each digit is worth a tenth of the one before it; a ninth decimal is left unread and
            // fails the trailing-space check below.
            for (int i = 0; i < 8 && *p >= '0' && *p <= '9'; ++i, ++p) {
                fraction += unit * (*p - '0');
                unit /= 10;
            }
            break;
        }
        if (IsClassicSpace(*p)) break;
        if (*p < '0' || *p > '9') return false;
        whole.push_back(*p);
    }
    for (; *p; ++p) {
        if (!IsClassicSpace(*p)) return false;
    }
    // Ten digits keep the product within 64 bits: 9999999999 coins are just under 10^18 units.
    // Leading zeros count towards the ten.
    if (whole.size() > 10) return false;
    out = StringToInt64(whole) * ZELLS_PER_COIN + fraction;
    return true;
}

bool ParseCoinAmount(const std::string& text, CAmount& out)
{
    return ParseCoinAmountChars(text.c_str(), out);
}
