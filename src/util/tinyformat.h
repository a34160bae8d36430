// Printf-style formatting over typed arguments.
//
// The argument's type decides how it is written (its own operator<<); the conversion
// letter only sets base, notation, case and sign display on the stream. Any type with an
// operator<< can be formatted; pointers print their address under "%p".
//
// Strings with a non-default allocator (SecureString, whose allocator wipes what it frees)
// are refused by the plain FormatToString: the text would end up in a std::string that
// nobody wipes. Use FormatToSecureString<SecureString> for them.

#ifndef VESK_UTIL_TINYFORMAT_H
#define VESK_UTIL_TINYFORMAT_H

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ios>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>

// One shared routine per argument type keeps hundreds of format call sites small.
#if defined(__GNUC__)
#define TINYFORMAT_NOINLINE __attribute__((noinline))
#else
#define TINYFORMAT_NOINLINE
#endif

// True for text types whose owner wants their bytes wiped when released. A string with its
// own allocator is taken to be one: that is how the system keeps secrets.
template <typename T>
struct IsSecretText : std::false_type {};
template <typename C, typename Tr, typename A>
struct IsSecretText<std::basic_string<C, Tr, A>> : std::bool_constant<!std::is_same_v<A, std::allocator<C>>> {};

template <typename... Args>
constexpr bool NoSecretText = !(IsSecretText<Args>::value || ...);

namespace tinyformat {

[[noreturn]] void ThrowFormatError(const char* message);

template <typename T>
struct IsAtomic : std::false_type {};
template <typename U>
struct IsAtomic<std::atomic<U>> : std::true_type {};

template <typename T>
constexpr bool IsCharKind = std::is_same_v<T, char> || std::is_same_v<T, signed char> || std::is_same_v<T, unsigned char>;

template <typename T>
constexpr bool IsCString = std::is_same_v<T, const char*> || std::is_same_v<T, char*>;

template <typename T>
struct CharArray : std::false_type {};
template <std::size_t N>
struct CharArray<char[N]> : std::true_type {
    static constexpr std::size_t Size = N;
};

template <typename T>
struct IsStringLike : std::false_type {};
template <typename Tr, typename A>
struct IsStringLike<std::basic_string<char, Tr, A>> : std::true_type {};
template <typename Tr>
struct IsStringLike<std::basic_string_view<char, Tr>> : std::true_type {};

inline bool IsIntegerLetter(char letter)
{
    switch (letter) {
    case 'd': case 'i': case 'u': case 'o': case 'x': case 'X': return true;
    default: return false;
    }
}

// A floating value is truncated toward zero; out of range values saturate instead of
// being undefined.
template <typename F>
long long TruncateFloating(F value)
{
    if (!(value == value)) return 0;
    if (value >= static_cast<F>(LLONG_MAX)) return LLONG_MAX;
    if (value <= static_cast<F>(LLONG_MIN)) return LLONG_MIN;
    return static_cast<long long>(value);
}

template <typename T>
char ToChar(const T& value)
{
    if constexpr (std::is_floating_point_v<T>) {
        return static_cast<char>(TruncateFloating(value));
    } else {
        return static_cast<char>(value);
    }
}

// Write a NUL-terminated text of at most limit characters, unformatted (limit < 0: no limit).
inline void PutTextCut(std::ostream& out, const char* text, std::streamsize limit, std::size_t bound = SIZE_MAX)
{
    if (text == nullptr) return;
    std::size_t max = bound;
    if (limit >= 0 && static_cast<std::size_t>(limit) < max) max = static_cast<std::size_t>(limit);
    std::size_t n = 0;
    while (n < max && text[n] != '\0') ++n;
    if (n > 0) out.write(text, static_cast<std::streamsize>(n));
}

template <typename T>
void WriteValue(std::ostream& out, char letter, const T& value)
{
    if constexpr (std::is_enum_v<T>) {
        WriteValue(out, letter, static_cast<std::underlying_type_t<T>>(value));
    } else if constexpr (IsCharKind<T>) {
        if (IsIntegerLetter(letter)) {
            out << static_cast<int>(value);
        } else {
            out << static_cast<char>(value);
        }
    } else if constexpr (CharArray<T>::value) {
        if (letter == 'p') {
            out << static_cast<const void*>(value);
        } else {
            // Bounded by the array: a buffer that lost its NUL is not read past its end.
            out << std::string_view(value, strnlen(value, CharArray<T>::Size));
        }
    } else {
        if constexpr (std::is_convertible_v<const T&, char>) {
            if (letter == 'c') {
                out << ToChar(value);
                return;
            }
        }
        if constexpr (std::is_convertible_v<const T&, const void*>) {
            if (letter == 'p') {
                out << static_cast<const void*>(value);
                return;
            }
        }
        if constexpr (std::is_floating_point_v<T>) {
            // The library writes fixed notation with a lower-case letter, so "%F" would
            // give "inf"; the scientific form of a non-finite value is the same word.
            const auto fixedUpper = std::ios_base::fixed | std::ios_base::uppercase;
            if (!std::isfinite(value) && (out.flags() & (std::ios_base::floatfield | std::ios_base::uppercase)) == fixedUpper) {
                out.setf(std::ios_base::scientific, std::ios_base::floatfield);
                out << value;
                out.setf(std::ios_base::fixed, std::ios_base::floatfield);
                return;
            }
        }
        out << value;
    }
}

[[noreturn]] void ThrowNotAnInteger();

template <typename T>
int ValueAsInt(const T& value)
{
    if constexpr (std::is_enum_v<T>) {
        return ValueAsInt(static_cast<std::underlying_type_t<T>>(value));
    } else if constexpr (std::is_floating_point_v<T>) {
        long long v = TruncateFloating(value);
        if (v > INT_MAX) return INT_MAX;
        if (v < INT_MIN) return INT_MIN;
        return static_cast<int>(v);
    } else if constexpr (std::is_integral_v<T>) {
        return static_cast<int>(value);
    } else {
        ThrowNotAnInteger();
    }
}

// Staging buffer of the space-flag and precision-cut conversions. Short texts stay in the
// object itself; whatever it held is wiped when it goes, since it may be a secret.
class ScratchBuf final : public std::streambuf
{
public:
    ScratchBuf() { setp(m_inline, m_inline + sizeof(m_inline)); }
    ~ScratchBuf() override;
    ScratchBuf(const ScratchBuf&) = delete;
    ScratchBuf& operator=(const ScratchBuf&) = delete;

    char* Data() { return pbase(); }
    std::size_t Size() const { return static_cast<std::size_t>(pptr() - pbase()); }

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;

private:
    void Grow(std::size_t need);

    char m_inline[128];
    std::unique_ptr<char[]> m_heap;
};

// Writes straight into a string (no copy at the end, unlike std::ostringstream). For a
// secure string every reallocation goes through its allocator, so no stale copy is left.
template <typename Str>
class StringOutBuf final : public std::streambuf
{
public:
    explicit StringOutBuf(Str& str) : m_str(str)
    {
        m_str.resize(m_str.capacity());
        Reset(0);
    }
    StringOutBuf(const StringOutBuf&) = delete;
    StringOutBuf& operator=(const StringOutBuf&) = delete;

    void Finish() { m_str.resize(Used()); }

protected:
    int_type overflow(int_type c) override
    {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        if (pptr() == epptr()) Grow(1);
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
        return c;
    }

    std::streamsize xsputn(const char* s, std::streamsize n) override
    {
        if (n <= 0) return 0;
        if (epptr() - pptr() < n) Grow(static_cast<std::size_t>(n));
        std::memcpy(pptr(), s, static_cast<std::size_t>(n));
        Advance(static_cast<std::size_t>(n));
        return n;
    }

private:
    std::size_t Used() const { return static_cast<std::size_t>(pptr() - pbase()); }

    void Grow(std::size_t need)
    {
        const std::size_t used = Used();
        std::size_t size = m_str.size() * 2;
        if (size < used + need) size = used + need;
        m_str.resize(size);
        m_str.resize(m_str.capacity());
        Reset(used);
    }

    void Reset(std::size_t used)
    {
        char* base = &m_str[0];
        setp(base, base + m_str.size());
        Advance(used);
    }

    void Advance(std::size_t n)
    {
        while (n > static_cast<std::size_t>(INT_MAX)) {
            pbump(INT_MAX);
            n -= INT_MAX;
        }
        pbump(static_cast<int>(n));
    }

    Str& m_str;
};

} // namespace tinyformat

// State of one formatting run: one format text written onto one stream.
class FormatCursor
{
public:
    enum ConversionExtras : uint32_t {
        CutToPrecision = 1,
        SpaceForPlus = 2,
        WidthFromArgument = 4,
        PrecisionFromArgument = 8,
    };

    FormatCursor(std::ostream& out, const char* format);
    ~FormatCursor();
    FormatCursor(const FormatCursor&) = delete;
    FormatCursor& operator=(const FormatCursor&) = delete;

    template <typename T>
    TINYFORMAT_NOINLINE void PutArg(const T& value);
    void PutTail();

    static const char* PutLiteral(std::ostream& out, const char* format);
    static const char* ApplyConversionSpec(std::ostream& out, uint32_t& extras, const char* spec,
                                           int variableWidth, int variablePrecision);

private:
    const char* StartConversion();
    void TakeStarValue(int value);
    const char* ReapplyWithStarValues();
    void PutScratchText(tinyformat::ScratchBuf& scratch, std::streamsize cut);

    template <typename T>
    void PutViaScratch(char letter, const T& value);

    std::ostream& out;
    const char* format;
    uint32_t extras{0};
    bool wantWidth{false};
    bool wantPrecision{false};
    int32_t variableWidth{0};
    int32_t variablePrecision{0};
    std::streamsize savedWidth;
    std::streamsize savedPrecision;
    std::ios_base::fmtflags savedFlags;
    char savedFill;
};

template <typename T>
void FormatCursor::PutArg(const T& value)
{
    if constexpr (tinyformat::IsAtomic<T>::value) {
        PutArg(value.load());
    } else {
        const char* end = nullptr;
        if (extras == 0 && !wantWidth && !wantPrecision) end = StartConversion();
        if (extras & (WidthFromArgument | PrecisionFromArgument)) {
            if (wantWidth || wantPrecision) {
                TakeStarValue(tinyformat::ValueAsInt(value));
                return;
            }
            end = ReapplyWithStarValues();
        }
        const char letter = end[-1];
        if ((extras & (CutToPrecision | SpaceForPlus)) == 0) {
            tinyformat::WriteValue(out, letter, value);
        } else {
            PutViaScratch(letter, value);
        }
        extras = 0;
        format = end;
    }
}

template <typename T>
void FormatCursor::PutViaScratch(char letter, const T& value)
{
    tinyformat::ScratchBuf buf;
    std::ostream scratch(&buf);
    scratch.copyfmt(out);
    // The scratch stream's failures are its own, and writing to it must not flush anything.
    scratch.exceptions(std::ios_base::goodbit);
    scratch.tie(nullptr);
    if (extras & SpaceForPlus) scratch.setf(std::ios_base::showpos);

    // A negative "*" precision counts as none, as in C.
    std::streamsize cut = -1;
    if (extras & CutToPrecision) {
        cut = out.precision() < 0 ? -1 : out.precision();
        scratch.width(0);
        if constexpr (tinyformat::IsCString<T>) {
            tinyformat::PutTextCut(scratch, value, cut);
        } else if constexpr (tinyformat::CharArray<T>::value) {
            tinyformat::PutTextCut(scratch, value, cut, tinyformat::CharArray<T>::Size);
        } else if constexpr (tinyformat::IsStringLike<T>::value) {
            std::size_t n = value.size();
            if (cut >= 0 && static_cast<std::size_t>(cut) < n) n = static_cast<std::size_t>(cut);
            scratch.write(value.data(), static_cast<std::streamsize>(n));
        } else {
            tinyformat::WriteValue(scratch, letter, value);
        }
    } else {
        tinyformat::WriteValue(scratch, letter, value);
    }
    PutScratchText(buf, cut);
}

// Writes every argument in order, then the rest of the format.
template <typename... Args>
void PutFormatArgs(FormatCursor& cursor, const Args&... args)
{
    (cursor.PutArg(args), ...);
    cursor.PutTail();
}

template <typename... Args>
void FormatToStream(std::ostream& out, const char* format, const Args&... args)
{
    FormatCursor cursor(out, format);
    PutFormatArgs(cursor, args...);
}

namespace tinyformat {
template <typename Str, typename... Args>
Str FormatInto(const char* format, const Args&... args)
{
    Str result;
    // Usually enough for the whole text, so the string is allocated once (or not at all).
    std::size_t reserve = std::strlen(format) + 4 * sizeof...(Args);
    // A short string keeps its text inside the object, where the allocator never wipes it;
    // a secret result goes to allocated storage from the first character.
    if constexpr (IsSecretText<Str>::value) reserve = std::max(reserve, result.capacity() + 1);
    result.reserve(reserve);
    StringOutBuf<Str> buf(result);
    std::ostream out(&buf);
    FormatToStream(out, format, args...);
    buf.Finish();
    return result;
}
} // namespace tinyformat

template <typename... Args>
std::enable_if_t<NoSecretText<Args...>, std::string> FormatToString(const char* format, const Args&... args)
{
    return tinyformat::FormatInto<std::string>(format, args...);
}

// The format is read up to its first NUL character.
template <typename... Args>
std::enable_if_t<NoSecretText<Args...>, std::string> FormatToString(const std::string& format, const Args&... args)
{
    return tinyformat::FormatInto<std::string>(format.c_str(), args...);
}

// Formats into a string of the secret kind (e.g. FormatToSecureString<SecureString>): the
// text only ever lives in that string's storage and in wiped scratch buffers.
template <typename SecretString, typename... Args>
SecretString FormatToSecureString(const char* format, const Args&... args)
{
    static_assert(IsSecretText<SecretString>::value, "FormatToSecureString makes strings with a wiping allocator");
    return tinyformat::FormatInto<SecretString>(format, args...);
}

template <typename SecretString, typename... Args>
SecretString FormatToSecureString(const std::string& format, const Args&... args)
{
    return FormatToSecureString<SecretString>(format.c_str(), args...);
}

#endif // VESK_UTIL_TINYFORMAT_H
