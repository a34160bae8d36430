#include <app/decimal.h>

#include <array>
#include <utility>

namespace {

constexpr size_t DIGITS = 2000;
typedef std::array<int, DIGITS> DigitBuffer;

/** Least significant digit first; the rest stays 0. */
DigitBuffer Load(const std::string& text)
{
    DigitBuffer buf{};
    const size_t len = text.size() < DIGITS ? text.size() : DIGITS;
    for (size_t i = 0; i < len; i++) buf[i] = text[text.size() - 1 - i] - '0';
    return buf;
}

std::string Text(const DigitBuffer& buf)
{
    std::string out;
    size_t i = DIGITS;
    while (i > 0 && buf[i - 1] == 0) i--;
    for (; i > 0; i--) out.push_back(static_cast<char>('0' + buf[i - 1]));
    return out;
}

} // namespace

std::string InsertDecimalPoint(const std::string& text, unsigned int n)
{
    if (text.empty() || text.size() <= n) return std::string();
    std::string out = text;
    out.insert(text.size() - n, 1, '.');
    return out;
}

int CompareDecimalTexts(const std::string& a, const std::string& b)
{
    if (a.size() != b.size()) return a.size() > b.size() ? 1 : -1;
    for (size_t i = 0; i < a.size(); i++) {
        if (a[i] != b[i]) return a[i] > b[i] ? 1 : -1;
    }
    return 0;
}

int CompareDecimalIntegerParts(const std::string& a, const std::string& b)
{
    auto integerPart = [](const std::string& s) {
        const size_t dot = s.find('.');
        return dot == std::string::npos || dot == 0 ? s : s.substr(0, dot);
    };
    return CompareDecimalTexts(integerPart(a), integerPart(b));
}

std::string AddDecimalTexts(const std::string& a, const std::string& b)
{
    DigitBuffer A = Load(a);
    const DigitBuffer B = Load(b);
    int carry = 0;
    for (size_t i = 0; i < DIGITS; i++) {
        const int sum = A[i] + B[i] + carry;
        A[i] = sum % 10;
        carry = sum / 10;
    }
    return Text(A);
}

std::string SubtractDecimalTexts(const std::string& a, const std::string& b)
{
    const int cmp = CompareDecimalTexts(a, b);
    if (cmp == 0) return "0";
    const bool fNegative = cmp < 0;
    DigitBuffer A = Load(fNegative ? b : a);
    const DigitBuffer B = Load(fNegative ? a : b);
    int borrow = 0;
    for (size_t i = 0; i < DIGITS; i++) {
        int d = A[i] - B[i] - borrow;
        borrow = d < 0 ? 1 : 0;
        if (d < 0) d += 10;
        A[i] = d;
    }
    const std::string digits = Text(A);
    return fNegative ? "-" + digits : digits;
}

std::string MultiplyDecimalTexts(const std::string& a, const std::string& b)
{
    const DigitBuffer A = Load(a);
    const DigitBuffer B = Load(b);
    const size_t la = a.size() < DIGITS ? a.size() : DIGITS;
    const size_t lb = b.size() < DIGITS ? b.size() : DIGITS;
    std::string result;
    for (size_t j = 0; j < lb; j++) {
        DigitBuffer P{};
        for (size_t i = 0; i < la && i + j < DIGITS; i++) {
            const int product = A[i] * B[j];
            P[i + j] += product % 10;
            const bool fRoom = i + j + 1 < DIGITS;
            if (fRoom) P[i + j + 1] = product / 10;
            if (P[i + j] > 9) {
                P[i + j] -= 10;
                if (fRoom) P[i + j + 1] += 1;
            }
        }
        result = j == 0 ? Text(P) : AddDecimalTexts(result, Text(P));
    }
    return result;
}
