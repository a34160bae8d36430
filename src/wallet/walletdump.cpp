/*
 * Turns labels and times into the text of a wallet dump and back, picks the fields out of dump and
 * CSV key lines, and puts a dump file on disk. The line parsers split at every separator and read
 * a dump line's time and label through ParseDumpTime and UnescapeDumpText; they do not check the
 * key text. Key lines and their fields stay in SecureString, while times and labels pass through
 * plain strings. A writer goes through Open, Write and Commit in that order, and all its state
 * sits in one ReplacementFile.
 */
#include <wallet/walletdump.h>

#include <util/files.h>
#include <util/time.h>

#include <cstdio>
#include <vector>

namespace {

const char HEX_DIGITS[] = "0123456789abcdef";

/** The digit's value as the escaping reads it: (c & 15) + 9 for letters; no check at all. */
int EscapeDigitValue(char c)
{
    // Signed on every platform, so that a byte from 0x80 up gives the same value whether plain
    // char is signed or not.
    const int s = static_cast<signed char>(c);
    // s / 64 rounded down: 0 for digits, 1 for letters.
    const int sixtyFours = s >= 0 ? s / 64 : -((-s + 63) / 64);
    // '7' (0x37) gives 7 + 0; 'a' (0x61) and 'A' (0x41) both give 1 + 9 = 10.
    return (s & 15) + 9 * sixtyFours;
}

// The caller must have checked that the text reaches pos + count. On false, value holds only the
// digits read so far.
bool ReadDigits(const std::string& text, size_t pos, size_t count, int& value)
{
    value = 0;
    for (size_t i = pos; i < pos + count; i++) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

bool IsLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

/** Days since 1970-01-01 of a proleptic Gregorian date. */
int64_t DaysFromCivil(int64_t y, int m, int d)
{
    // Years are counted from March, which puts the leap day at the very end: January and February
    // belong to the year before.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    // Days since 1 March: 0 for 1 March, (153 * 10 + 2) / 5 = 306 for 1 January.
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 1970-01-01 has era 4 and doe 135080: 4 * 146097 + 135080 - 719468 = 0.
    return era * 146097 + doe - 719468;
}

/** Splits at every single separator; consecutive ones give empty fields. */
template <typename Text>
std::vector<Text> SplitAt(const Text& line, char sep)
{
    std::vector<Text> fields;
    size_t start = 0;
    while (true) {
        const size_t pos = line.find(sep, start);
        if (pos == Text::npos) {
            fields.emplace_back(line.substr(start));
            break;
        }
        fields.emplace_back(line.substr(start, pos - start));
        start = pos + 1;
    }
    return fields;
}

} // namespace

std::string EscapeDumpText(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        // Unsigned, or a byte from 0x80 up could index before the start of HEX_DIGITS.
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c <= 0x20 || c >= 0x80 || c == '%') {
            out += '%';
            out += HEX_DIGITS[c >> 4];
            out += HEX_DIGITS[c & 15];
        } else {
            out += ch;
        }
    }
    return out;
}

std::string UnescapeDumpText(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size()) {
        if (text[pos] == '%' && pos + 2 < text.size()) {
            // "%20" gives 2 * 16 | 0 = 32, a space. A letter past 'f' can count up to 24, so the
            // result is cut to one byte.
            const int value = EscapeDigitValue(text[pos + 1]) * 16 | EscapeDigitValue(text[pos + 2]);
            out += static_cast<char>(static_cast<unsigned char>(value & 0xff));
            pos += 3;
        } else {
            out += text[pos++];
        }
    }
    return out;
}

std::string FormatDumpTime(int64_t nTime)
{
    return FormatDateTime("%Y-%m-%dT%H:%M:%SZ", nTime);
}

int64_t ParseDumpTime(const std::string& text)
{
    // YYYY-MM-DDTHH:MM:SSZ
    if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
        text[16] != ':' || text[19] != 'Z') {
        return 0;
    }
    int y, mo, d, h, mi, s;
    if (!ReadDigits(text, 0, 4, y) || !ReadDigits(text, 5, 2, mo) || !ReadDigits(text, 8, 2, d) ||
        !ReadDigits(text, 11, 2, h) || !ReadDigits(text, 14, 2, mi) || !ReadDigits(text, 17, 2, s)) {
        return 0;
    }
    static const int DAYS_IN_MONTH[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (mo < 1 || mo > 12 || d < 1 || h > 23 || mi > 59 || s > 59) return 0;
    // Reads the table only after the month is known to be 1 to 12.
    if (d > DAYS_IN_MONTH[mo - 1] + (mo == 2 && IsLeapYear(y) ? 1 : 0)) return 0;
    return DaysFromCivil(y, mo, d) * 86400 + h * 3600 + mi * 60 + s;
}

void TrimLineEnd(SecureString& line)
{
    if (!line.empty() && line.back() == '\r') line.pop_back();
}

bool ParseDumpKeyLine(const SecureString& line, CDumpKeyLine& out)
{
    if (line.empty() || line[0] == '#') return false;
    const std::vector<SecureString> fields = SplitAt(line, ' ');
    if (fields.size() < 2) return false;
    // Clears what an earlier line left in a reused object; a line refused above leaves it
    // untouched.
    out = CDumpKeyLine();
    out.strSecret = fields[0];
    // A malformed time becomes 0 and does not fail the line.
    out.nTime = ParseDumpTime(std::string(fields[1].begin(), fields[1].end()));
    for (size_t i = 2; i < fields.size(); i++) {
        const SecureString& field = fields[i];
        if (!field.empty() && field[0] == '#') break;
        if (field == "change=1" || field == "reserve=1") {
            out.fUseLabel = false;
        } else if (field.compare(0, 6, "label=") == 0) {
            // The last of several labels wins, and a label after change=1 or reserve=1 turns
            // fUseLabel on again.
            out.strLabel = UnescapeDumpText(std::string(field.begin() + 6, field.end()));
            out.fUseLabel = true;
        }
    }
    return true;
}

bool ParseExportCsvLine(const SecureString& line, SecureString& secretOut)
{
    if (line.empty() || line == "address,private_key") return false;
    const std::vector<SecureString> fields = SplitAt(line, ',');
    if (fields.size() < 2) return false;
    secretOut = fields[1];
    return true;
}

CDumpFileWriter::OpenResult CDumpFileWriter::Open(const std::string& path, std::string* pWhy)
{
    std::string strError;
    if (file.Open(path, ReplacementFile::Mode::CREATE, strError)) return OpenResult::OK;
    if (pWhy != nullptr) *pWhy = strError;
    // An existing file is told apart only after the failure; the reason is set in both cases.
    return file.Exists() ? OpenResult::EXISTS : OpenResult::FAILED;
}

bool CDumpFileWriter::Commit(std::string* pWhy)
{
    std::string strError;
    if (file.Commit(strError)) return true;
    if (pWhy != nullptr) *pWhy = strError;
    return false;
}
