/*
 * Exercises the text format of wallet dumps and the file writer behind them. The table-driven
 * cases run the escape, time and line parsers as plain string functions, while the writer cases
 * work on real files in a ScopedTempDir and inspect them with stat and ReadFile. A writer goes
 * through Open, Write and Commit in that order, and the target name appears on disk only with the
 * commit.
 */
#include <wallet/walletdump.h>

#include <test/fixtures/environment.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include <sys/stat.h>

namespace {

SecureString S(const std::string& s) { return SecureString(s.begin(), s.end()); }

// Binary mode keeps the bytes as stored. A file that cannot be opened reads as an empty string, so
// a match with non-empty text also proves that the file exists.
std::string ReadFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

TEST(WalletDumpText, EscapeTable)
{
    const struct {
        // Held as std::string because one case has a zero byte in the middle, which would end a C
        // string early.
        std::string plain;
        std::string escaped;
    } cases[] = {
        {"", ""},
        {"my label", "my%20label"},
        {"100%", "100%25"},
        {"tab\there", "tab%09here"},
        {std::string("a\0b", 3), "a%00b"},
        {"\x7f~!", "\x7f~!"},          // 0x7f and the printable range stay
        {"\xc3\xa9t\xc3\xa9", "%c3%a9t%c3%a9"}, // non-ASCII bytes, lower-case digits
        {"\x80\xff", "%80%ff"},
        {"#=,", "#=,"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EscapeDumpText(c.plain), c.escaped);
        EXPECT_EQ(UnescapeDumpText(c.escaped), c.plain) << c.escaped;
    }
    // Every byte survives the round trip.
    std::string all;
    // The counter is an int: an unsigned char would wrap from 255 to 0 and the loop would never
    // end.
    for (int b = 0; b < 256; b++) all += static_cast<char>(b);
    EXPECT_EQ(UnescapeDumpText(EscapeDumpText(all)), all);
}

TEST(WalletDumpText, UnescapeReadsWhatItIsGiven)
{
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"%41%42", "AB"},
        {"%4a%4A", "JJ"},        // either case of the letters
        {"50%", "50%"},          // a '%' among the last two characters is copied
        {"5%4", "5%4"},
        {"%%41", "T1"},          // no validation: '%' counts as 5, so "%%4" is 0x54
        {"%zz", "3"},            // 'z' counts as 19: (19 * 16 | 19) & 0xff is 0x33
        {"a%2", "a%2"},
    };
    // In "%%41" the first '%' takes "%4" with it and yields 'T'; the '1' that is left is then
    // copied as it is.
    for (const auto& c : cases) EXPECT_EQ(UnescapeDumpText(c.in), c.out) << c.in;
}

TEST(WalletDumpText, TimeFormatAndParse)
{
    // Midnight of 2016-01-02 UTC is 1451692800; 3 hours, 4 minutes and 5 seconds add 11045.
    EXPECT_EQ(FormatDumpTime(1451703845), "2016-01-02T03:04:05Z");
    EXPECT_EQ(ParseDumpTime("2016-01-02T03:04:05Z"), 1451703845);
    EXPECT_EQ(ParseDumpTime("1970-01-01T00:00:00Z"), 0);
    EXPECT_EQ(ParseDumpTime("2024-02-29T23:59:59Z"), 1709251199);
    // 951782400 is the leap day 2000-02-29, and 4102444799, the last second of 2099, does not fit
    // in 32 signed bits.
    for (const int64_t t : {int64_t{1}, int64_t{951782400}, int64_t{1700000000}, int64_t{4102444799}}) {
        EXPECT_EQ(ParseDumpTime(FormatDumpTime(t)), t);
    }
    // Zero is the result for text that does not parse, the same value the epoch gives. The list
    // has a wrong separator, a missing 'Z', month 13, a leap day in a common year, hour 24, a
    // letter among the digits and a trailing space.
    for (const char* bad : {"", "2016-01-02 03:04:05Z", "2016-01-02T03:04:05", "2016-13-02T03:04:05Z",
                            "2023-02-29T00:00:00Z", "2016-01-02T24:00:00Z", "2016-01-0xT03:04:05Z",
                            "2016-01-02T03:04:05Z ", "garbage"}) {
        EXPECT_EQ(ParseDumpTime(bad), 0) << bad;
    }
}

TEST(WalletDumpFile, KeyLines)
{
    const struct {
        const char* line;
        // When false, the columns after it are not compared.
        bool fKey;
        const char* secret;
        int64_t nTime;
        const char* label;
        // True unless the line says otherwise: change=1 and reserve=1 clear it, and a label= field
        // that follows sets it again.
        bool fUseLabel;
    } cases[] = {
        {"K1 2016-01-02T03:04:05Z change=1 # addr=X", true, "K1", 1451703845, "", false},
        {"K1 2016-01-02T03:04:05Z label=my%20wallet # addr=X", true, "K1", 1451703845, "my wallet", true},
        {"K1 2016-01-02T03:04:05Z", true, "K1", 1451703845, "", true},
        {"K1 2016-01-02T03:04:05Z reserve=1 # addr=X hdkeypath=m/44'/1'/0'/0/0", true, "K1", 1451703845, "", false},
        // Later fields win; a '#' field ends the reading.
        {"K1 2016-01-02T03:04:05Z label=a reserve=1", true, "K1", 1451703845, "a", false},
        {"K1 2016-01-02T03:04:05Z reserve=1 label=a", true, "K1", 1451703845, "a", true},
        {"K1 2016-01-02T03:04:05Z # label=a", true, "K1", 1451703845, "", true},
        {"K1 not-a-time label=x", true, "K1", 0, "x", true},
        {"K1  2016-01-02T03:04:05Z", true, "K1", 0, "", true}, // two spaces: the time field is empty
        {"K1 2016-01-02T03:04:05Z label=", true, "K1", 1451703845, "", true},
        // Garbled or not key lines.
        {"", false, "", 0, "", true},
        {"# Wallet dump created by Vesk Core", false, "", 0, "", true},
        {"K1", false, "", 0, "", true},
        {"#K1 2016-01-02T03:04:05Z", false, "", 0, "", true},
    };
    for (const auto& c : cases) {
        // A new result for each line, so that no field can carry over from the case before.
        CDumpKeyLine out;
        ASSERT_EQ(ParseDumpKeyLine(S(c.line), out), c.fKey) << c.line;
        if (!c.fKey) continue;
        EXPECT_EQ(std::string(out.strSecret.begin(), out.strSecret.end()), c.secret) << c.line;
        EXPECT_EQ(out.nTime, c.nTime) << c.line;
        EXPECT_EQ(out.strLabel, c.label) << c.line;
        EXPECT_EQ(out.fUseLabel, c.fUseLabel) << c.line;
    }
}

TEST(WalletDumpFile, CarriageReturnBeforeLineEnd)
{
    // A file with CRLF line ends leaves the '\r' behind once it is split at '\n'; untrimmed it
    // would sit at the end of the last field.
    SecureString line = S("K1 2016-01-02T03:04:05Z label=a\r");
    TrimLineEnd(line);
    CDumpKeyLine out;
    ASSERT_TRUE(ParseDumpKeyLine(line, out));
    EXPECT_EQ(out.strLabel, "a");
    SecureString crOnly = S("\r");
    TrimLineEnd(crOnly);
    EXPECT_TRUE(crOnly.empty());
    // Only the end of the line is trimmed, so a '\r' between other characters stays.
    SecureString inner = S("a\rb");
    TrimLineEnd(inner);
    EXPECT_EQ(inner, S("a\rb"));
}

TEST(WalletDumpFile, ExportCsvLines)
{
    // The secret is the second comma-separated field, and anything after it is ignored. The header
    // row and lines without a comma are refused, but an empty second field still counts as a key
    // line and gives an empty secret.
    const struct {
        const char* line;
        bool fKey;
        const char* secret;
    } cases[] = {
        {"address,private_key", false, ""},
        {"", false, ""},
        {"Xaddr", false, ""},
        {"Xaddr,K1", true, "K1"},
        {"Xaddr,K1,extra", true, "K1"},
        {",K1", true, "K1"},
        {"Xaddr,", true, ""},
    };
    for (const auto& c : cases) {
        SecureString secret;
        ASSERT_EQ(ParseExportCsvLine(S(c.line), secret), c.fKey) << c.line;
        if (c.fKey) {
            EXPECT_EQ(std::string(secret.begin(), secret.end()), c.secret) << c.line;
        }
    }
}

TEST(WalletDumpFile, WriterCreatesOwnerOnlyAndNeverReplaces)
{
    ScopedTempDir dir;
    const std::string path = (dir.Path() / "dump.txt").string();
    {
        CDumpFileWriter writer;
        ASSERT_EQ(writer.Open(path), CDumpFileWriter::OpenResult::OK);
        EXPECT_TRUE(writer.Write(std::string("secret line\n")));
        EXPECT_TRUE(writer.Commit());
    }
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The mask leaves the permission bits, dropping the file type that st_mode also carries.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(ReadFile(path), "secret line\n");

    // An existing file is refused and left as it was.
    CDumpFileWriter second;
    // After a refused Open the writer has no file to work on, so Write and Commit must both report
    // failure.
    EXPECT_EQ(second.Open(path), CDumpFileWriter::OpenResult::EXISTS);
    EXPECT_FALSE(second.Write(std::string("other\n")));
    EXPECT_FALSE(second.Commit());
    EXPECT_EQ(ReadFile(path), "secret line\n");

    // So is a symbolic link at the name, and its target stays untouched.
    const std::string link = (dir.Path() / "link.txt").string();
    ASSERT_EQ(symlink(path.c_str(), link.c_str()), 0);
    CDumpFileWriter viaLink;
    EXPECT_EQ(viaLink.Open(link), CDumpFileWriter::OpenResult::EXISTS);
    EXPECT_EQ(ReadFile(path), "secret line\n");

    // A missing parent directory is told apart from a name that is already taken.
    EXPECT_EQ(CDumpFileWriter().Open((dir.Path() / "missing" / "dump.txt").string()),
              CDumpFileWriter::OpenResult::FAILED);
}

TEST(WalletDumpFile, PartialFileIsRemoved)
{
    ScopedTempDir dir;
    const std::string abandoned = (dir.Path() / "a.txt").string();
    {
        CDumpFileWriter writer;
        ASSERT_EQ(writer.Open(abandoned), CDumpFileWriter::OpenResult::OK);
        ASSERT_TRUE(writer.Write(std::string("# header\n")));
        // Leaves scope without Commit, as when a command throws half way.
    }
    struct stat st;
    // A non-zero stat result means that nothing exists under the name.
    EXPECT_NE(stat(abandoned.c_str(), &st), 0);

    // Abandoning by hand does the same; before the commit the name is not taken at all.
    const std::string second = (dir.Path() / "b.txt").string();
    CDumpFileWriter writer;
    ASSERT_EQ(writer.Open(second), CDumpFileWriter::OpenResult::OK);
    ASSERT_TRUE(writer.Write(std::string("# header\n")));
    EXPECT_NE(stat(second.c_str(), &st), 0);
    writer.Abandon();
    EXPECT_NE(stat(second.c_str(), &st), 0);
    // Once abandoned, the writer cannot bring the dump back with a late Commit.
    EXPECT_FALSE(writer.Commit());
}

} // namespace
