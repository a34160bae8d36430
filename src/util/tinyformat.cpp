#include <util/tinyformat.h>

#include <util/cleanse.h>
#include <util/strencodings.h>

#include <algorithm>
#include <stdexcept>
#include <string_view>

namespace tinyformat {

void ThrowFormatError(const char* message)
{
    throw std::runtime_error(message);
}

void ThrowNotAnInteger()
{
    ThrowFormatError("tinyformat: Cannot convert from argument type to integer for use as variable width or precision");
}

ScratchBuf::~ScratchBuf()
{
    WipeMemory(pbase(), Size());
}

ScratchBuf::int_type ScratchBuf::overflow(int_type c)
{
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    if (pptr() == epptr()) Grow(1);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
}

std::streamsize ScratchBuf::xsputn(const char* s, std::streamsize n)
{
    if (n <= 0) return 0;
    if (epptr() - pptr() < n) Grow(static_cast<std::size_t>(n));
    std::memcpy(pptr(), s, static_cast<std::size_t>(n));
    // Sizes beyond int range would not fit one pbump; the scratch never holds that much.
    pbump(static_cast<int>(n));
    return n;
}

void ScratchBuf::Grow(std::size_t need)
{
    const std::size_t used = Size();
    const std::size_t capacity = static_cast<std::size_t>(epptr() - pbase());
    std::size_t size = std::max(capacity * 2, used + need);
    if (size > static_cast<std::size_t>(INT_MAX)) throw std::length_error("tinyformat: conversion text too long");
    std::unique_ptr<char[]> grown(new char[size]);
    std::memcpy(grown.get(), pbase(), used);
    WipeMemory(pbase(), used);
    m_heap = std::move(grown);
    setp(m_heap.get(), m_heap.get() + size);
    pbump(static_cast<int>(used));
}

} // namespace tinyformat

namespace {

constexpr std::ios_base::fmtflags RESET_FLAGS = std::ios_base::boolalpha | std::ios_base::dec | std::ios_base::oct |
                                                std::ios_base::hex | std::ios_base::fixed | std::ios_base::scientific |
                                                std::ios_base::left | std::ios_base::right | std::ios_base::internal |
                                                std::ios_base::showbase | std::ios_base::showpoint |
                                                std::ios_base::showpos | std::ios_base::uppercase;

// Decimal digits into a signed 32-bit value; a run too long for it saturates.
int ReadNumber(const char*& c)
{
    long long v = 0;
    while (IsDigit(*c)) {
        if (v <= INT_MAX) v = v * 10 + (*c - '0');
        ++c;
    }
    return v > INT_MAX ? INT_MAX : static_cast<int>(v);
}

} // namespace

FormatCursor::FormatCursor(std::ostream& out_, const char* format_)
    : out(out_), format(format_), savedWidth(out_.width()), savedPrecision(out_.precision()),
      savedFlags(out_.flags()), savedFill(out_.fill())
{
}

FormatCursor::~FormatCursor()
{
    out.width(savedWidth);
    out.precision(savedPrecision);
    out.flags(savedFlags);
    out.fill(savedFill);
}

const char* FormatCursor::PutLiteral(std::ostream& out, const char* format)
{
    const char* run = format;
    for (const char* c = format;; ++c) {
        if (*c == '\0') {
            if (c != run) out.write(run, c - run);
            return c;
        }
        if (*c == '%') {
            if (c != run) out.write(run, c - run);
            if (c[1] != '%') return c;
            // "%%": the second '%' begins the next literal run.
            ++c;
            run = c;
        }
    }
}

const char* FormatCursor::ApplyConversionSpec(std::ostream& out, uint32_t& extras, const char* spec,
                                              int variableWidth, int variablePrecision)
{
    if (*spec != '%') tinyformat::ThrowFormatError("tinyformat: Not enough conversion specifiers in format string");
    out.width(0);
    out.precision(6);
    out.fill(' ');
    out.unsetf(RESET_FLAGS);
    extras = 0;
    bool precisionGiven = false;
    bool widthGiven = false;

    const char* c = spec + 1;
    for (;; ++c) {
        switch (*c) {
        case '#':
            out.setf(std::ios_base::showpoint | std::ios_base::showbase);
            continue;
        case '0':
            if (!(out.flags() & std::ios_base::left)) {
                out.fill('0');
                out.setf(std::ios_base::internal, std::ios_base::adjustfield);
            }
            continue;
        case '-':
            out.fill(' ');
            out.setf(std::ios_base::left, std::ios_base::adjustfield);
            continue;
        case ' ':
            if (!(out.flags() & std::ios_base::showpos)) extras |= SpaceForPlus;
            continue;
        case '+':
            out.setf(std::ios_base::showpos);
            extras &= ~uint32_t{SpaceForPlus};
            continue;
        }
        break;
    }

    if (IsDigit(*c)) {
        out.width(ReadNumber(c));
        widthGiven = true;
    }
    if (*c == '*') {
        ++c;
        widthGiven = true;
        long long width = variableWidth;
        if (width < 0) {
            out.fill(' ');
            out.setf(std::ios_base::left, std::ios_base::adjustfield);
            width = -width;
        }
        out.width(static_cast<std::streamsize>(std::min<long long>(width, INT_MAX)));
        extras |= WidthFromArgument;
    }

    if (*c == '.') {
        ++c;
        int precision = 0;
        if (*c == '*') {
            ++c;
            extras |= PrecisionFromArgument;
            precision = variablePrecision;
        } else if (IsDigit(*c)) {
            precision = ReadNumber(c);
        } else if (*c == '-') {
            ++c;
            while (IsDigit(*c)) ++c;
        }
        out.precision(precision);
        precisionGiven = true;
    }

    while (*c == 'h' || *c == 'l' || *c == 'L' || *c == 'j' || *c == 'z' || *c == 't') ++c;

    bool integer = false;
    switch (*c) {
    case 'd': case 'i': case 'u':
        out.setf(std::ios_base::dec, std::ios_base::basefield);
        integer = true;
        break;
    case 'o':
        out.setf(std::ios_base::oct, std::ios_base::basefield);
        integer = true;
        break;
    case 'X':
        out.setf(std::ios_base::uppercase);
        [[fallthrough]];
    case 'x': case 'p':
        out.setf(std::ios_base::hex, std::ios_base::basefield);
        integer = true;
        break;
    case 'E':
        out.setf(std::ios_base::uppercase);
        [[fallthrough]];
    case 'e':
        out.setf(std::ios_base::scientific, std::ios_base::floatfield);
        out.setf(std::ios_base::dec, std::ios_base::basefield);
        break;
    case 'F':
        out.setf(std::ios_base::uppercase);
        [[fallthrough]];
    case 'f':
        out.setf(std::ios_base::fixed, std::ios_base::floatfield);
        break;
    case 'G':
        out.setf(std::ios_base::uppercase);
        [[fallthrough]];
    case 'g':
        out.setf(std::ios_base::dec, std::ios_base::basefield);
        out.unsetf(std::ios_base::floatfield);
        break;
    case 's':
        out.setf(std::ios_base::boolalpha);
        if (precisionGiven) extras |= CutToPrecision;
        break;
    case 'a': case 'A':
        tinyformat::ThrowFormatError("tinyformat: the %a and %A conversion specs are not supported");
    case 'n':
        tinyformat::ThrowFormatError("tinyformat: %n conversion spec not supported");
    case '\0':
        tinyformat::ThrowFormatError("tinyformat: Conversion spec incorrectly terminated by end of string");
    default:
        break;
    }

    if (integer && precisionGiven && !widthGiven) {
        out.width(out.precision());
        out.setf(std::ios_base::internal, std::ios_base::adjustfield);
        out.fill('0');
    }
    return c + 1;
}

const char* FormatCursor::StartConversion()
{
    format = PutLiteral(out, format);
    const char* end = ApplyConversionSpec(out, extras, format, 0, 0);
    wantWidth = (extras & WidthFromArgument) != 0;
    wantPrecision = (extras & PrecisionFromArgument) != 0;
    return end;
}

void FormatCursor::TakeStarValue(int value)
{
    if (wantWidth) {
        variableWidth = value;
        wantWidth = false;
    } else {
        variablePrecision = value;
        wantPrecision = false;
    }
}

const char* FormatCursor::ReapplyWithStarValues()
{
    return ApplyConversionSpec(out, extras, format, variableWidth, variablePrecision);
}

void FormatCursor::PutScratchText(tinyformat::ScratchBuf& scratch, std::streamsize cut)
{
    char* text = scratch.Data();
    std::size_t size = scratch.Size();
    // Every '+' goes, an exponent's sign included, as the space flag always did here.
    if (extras & SpaceForPlus) std::replace(text, text + size, '+', ' ');
    if (cut >= 0 && static_cast<std::size_t>(cut) < size) size = static_cast<std::size_t>(cut);
    out << std::string_view(text, size);
}

void FormatCursor::PutTail()
{
    format = PutLiteral(out, format);
    if (*format != '\0') tinyformat::ThrowFormatError("tinyformat: Too many conversion specifiers in format string");
}
