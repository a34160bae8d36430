/*
 * Tests CMnemonicWords against the embedded English word list, a table of standard vectors and
 * hand-made phrases. Entropy becomes a phrase whose last word carries a checksum, Validate accepts
 * that phrase, and DeriveSeed stretches it with a passphrase into 64 bytes. Normalize is tested
 * apart from these: Validate refuses stray spaces and DeriveSeed takes its bytes as they come, so
 * cleaning up typed text is a separate step. The data files are read from the test data directory,
 * while random phrases are checked just for length, validity and difference.
 */
#include <key/mnemonic.h>

#include <crypto/sha256.h>
#include <test/buildpaths.h>
#include <test/fixtures/key_fixture.h>
#include <test/fixtures/wallet_fixture.h>
#include <util/strencodings.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using test_wallet::Secure;

using Bytes = std::vector<unsigned char>;

SecureByteVector SecureBytes(const std::string& hex)
{
    const Bytes b = DecodeHexString(hex);
    return SecureByteVector(b.begin(), b.end());
}
// Counts separators plus one, so "a b c" gives 3. The empty phrase, which stands for a refused
// request, needs its own branch or it would count as 1.
int CountWords(const SecureString& s)
{
    if (s.empty()) return 0;
    int n = 1;
    for (char c : s) n += c == ' ';
    return n;
}

TEST(Mnemonic, EmbeddedWordListIsTheStandardOne)
{
    std::string joined;
    for (const char* w : g_mnemonicWordsEnglish) {
        joined += w;
        // The last word gets a newline too, as in the file; without it both the digest and the
        // comparison below would fail.
        joined += '\n';
    }
    unsigned char digest[32];
    CSha256Hasher().Update(reinterpret_cast<const unsigned char*>(joined.data()), joined.size()).Finish(digest);
    // The published digest of the standard's english.txt.
    EXPECT_EQ(ToHex(digest, digest + 32), "2f5eed53a4727b4bf8880d8f3f199efc90e58503646d9ff8eff3a2ed3b24dbda");
    // Binary mode keeps line endings untranslated, so the comparison is byte for byte.
    std::ifstream file(std::string(TEST_DATA_DIR) + "/bip39-english.txt", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(joined, text);
}

TEST(Mnemonic, StandardVectors)
{
    const auto rows = ReadTestDataTable("bip39-vectors.tsv");
    // The fixed row count keeps a shortened or empty table from passing with nothing tested.
    ASSERT_EQ(rows.size(), 9u);
    for (const auto& row : rows) {
        ASSERT_EQ(row.size(), 3u);
        // The columns are the entropy in hex, the phrase, and the seed in hex for an empty
        // passphrase.
        const SecureByteVector entropy = SecureBytes(row[0]);
        const SecureString phrase = CMnemonicWords::FromEntropy(entropy, static_cast<int>(entropy.size()));
        EXPECT_EQ(std::string(phrase.begin(), phrase.end()), row[1]);
        EXPECT_TRUE(CMnemonicWords::Validate(phrase)) << row[1];
        // A passphrase's seeds are checked against an outside implementation by the wallet's script.
        SecureByteVector seed;
        CMnemonicWords::DeriveSeed(phrase, SecureString(), seed);
        EXPECT_EQ(ToHex(seed), row[2]) << row[1];
    }
}

TEST(Mnemonic, EveryStandardLengthRoundTrips)
{
    const SecureByteVector entropy = SecureBytes("f585c11aec520db57dd353c69554b21a89b20fb0650966fa0a9d6f74fd989d8f");
    // Each word holds 11 bits, and the checksum adds one bit for every 32 bits of entropy. So 16
    // bytes give 128 + 4 = 132 bits, which is 12 words, and 32 bytes give 256 + 8 = 264 bits,
    // which is 24.
    struct Case {
        int bytes;
        int words;
    } cases[] = {{16, 12}, {20, 15}, {24, 18}, {28, 21}, {32, 24}};
    for (const Case& c : cases) {
        // The buffer stays at 32 bytes throughout; the second argument alone sets the phrase
        // length.
        const SecureString phrase = CMnemonicWords::FromEntropy(entropy, c.bytes);
        EXPECT_EQ(CountWords(phrase), c.words);
        EXPECT_TRUE(CMnemonicWords::Validate(phrase)) << c.words << " words";
        // The last word ends in the checksum bits (words / 3 of them): flipping any one is refused.
        const size_t lastSpace = phrase.rfind(' ');
        const std::string lastWord(phrase.begin() + lastSpace + 1, phrase.end());
        int index = -1;
        for (int i = 0; i < 2048; i++)
            if (lastWord == g_mnemonicWordsEnglish[i]) index = i;
        ASSERT_GE(index, 0);
        // The checksum sits in the lowest bits of the last word's index: 4 bits for 12 words, 8
        // for 24. Flipping one of them leaves the entropy as it was and keeps the index below
        // 2048, so the refusal can come from the checksum alone.
        for (int bit = 0; bit < c.words / 3; bit++) {
            // The prefix keeps its trailing space, so a word can be appended directly.
            SecureString changed = phrase.substr(0, lastSpace + 1);
            changed.append(g_mnemonicWordsEnglish[index ^ (1 << bit)]);
            EXPECT_FALSE(CMnemonicWords::Validate(changed)) << c.words << " words, checksum bit " << bit;
        }
    }
    // 12 is a multiple of four but below 16, 15 and 18 are not multiples, and 33 and 36 exceed
    // both the 32-byte limit and the buffer.
    for (int bad : {0, 12, 15, 18, 36, 33}) EXPECT_TRUE(CMnemonicWords::FromEntropy(entropy, bad).empty()) << bad;
}

TEST(Mnemonic, CreateStrengths)
{
    // Strengths are in bits, and 0 words means an empty phrase. 96 and 288 are multiples of 32
    // just outside 128 to 256; 127 and 100 are not multiples.
    struct Case {
        int strength;
        int words;
    } cases[] = {{128, 12}, {160, 15}, {192, 18}, {224, 21}, {256, 24}, {127, 0}, {100, 0}, {288, 0}, {96, 0}, {0, 0}};
    for (const Case& c : cases) {
        const SecureString phrase = CMnemonicWords::Create(c.strength);
        EXPECT_EQ(CountWords(phrase), c.words) << c.strength;
        if (c.words) {
            EXPECT_TRUE(CMnemonicWords::Validate(phrase)) << c.strength;
        }
    }
    // Two draws of 256 random bits coincide with negligible chance, so equal phrases would mean
    // the generator repeats itself.
    EXPECT_NE(CMnemonicWords::Create(256), CMnemonicWords::Create(256));
}

TEST(Mnemonic, ValidateRefuses)
{
    // This phrase has to pass first, since the refused ones are mostly small changes of it;
    // otherwise their refusal would prove nothing.
    const std::string good = "legal winner thank year wave sausage worth useful legal winner thank yellow";
    ASSERT_TRUE(CMnemonicWords::Validate(Secure(good)));
    const char* cases[] = {
        "",
        "legal winner thank year wave sausage worth useful legal winner thank thank",  // checksum
        "Legal winner thank year wave sausage worth useful legal winner thank yellow",  // case
        "legal winner thank year wave  sausage worth useful legal winner thank yellow", // double space
        " legal winner thank year wave sausage worth useful legal winner thank yellow",
        "legal winner thank year wave sausage worth useful legal winner thank yellow ",
        "legal winner thank year wave sausage worth useful legal winner thank yellowish",
        "legal winner thank year wave sausage worth useful legal winner thank abandonabandon",
        "legal winner thank year wave sausage worth useful legal winner thank",        // 11 words
        "legal winner thank year wave sausage worth useful legal winner thank yellow legal", // 13
        "legal winner thank year wave sausage worth useful legal winner thank yel\xC3\xB6w",
    };
    for (const char* c : cases) EXPECT_FALSE(CMnemonicWords::Validate(Secure(c))) << '"' << c << '"';
}

TEST(Mnemonic, NormalizeTakesEveryRunOfSpacesForOne)
{
    // The strings are UTF-8 bytes. Runs may mix plain and wide spaces and still become one space,
    // while those at either end vanish.
    struct Case {
        const char* given;
        const char* normal;
    } cases[] = {
        {"legal winner", "legal winner"},
        {"legal  winner", "legal winner"},
        {"  legal \t\r\n winner \n", "legal winner"},
        {"legal\vwinner\fthank", "legal winner thank"},
        // The spaces whose NFKD form is a plain space: no-break, the typographic ones, ideographic.
        {"legal\xC2\xA0winner\xE2\x80\x80thank\xE2\x80\x8Ayear\xE2\x80\xAFwave", "legal winner thank year wave"},
        {"\xE3\x80\x80legal\xE2\x81\x9F\xE2\x80\x83winner\xC2\xA0", "legal winner"},
        // Other characters stay as they are, also the near neighbours of those spaces and a cut sequence.
        {"yel\xC3\xB6w", "yel\xC3\xB6w"},
        {"legal\xE2\x80\x8Bwinner \xE2\x81\xA0x", "legal\xE2\x80\x8Bwinner \xE2\x81\xA0x"},
        {"legal \xE2\x80", "legal \xE2\x80"},
        {"legal \xC2", "legal \xC2"},
        {" \t\xC2\xA0 ", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        const SecureString normal = CMnemonicWords::Normalize(Secure(c.given));
        EXPECT_EQ(std::string(normal.begin(), normal.end()), c.normal) << '"' << c.given << '"';
    }
}

TEST(Mnemonic, DeriveSeedUsesBytesAsGiven)
{
    const SecureString phrase = Secure("abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about");
    // Expected seeds from Python's hashlib.pbkdf2_hmac over the same bytes.
    struct Case {
        const char* passphrase;
        const char* seed;
    } cases[] = {
        {"caf\xC3\xA9", "3f71749629d237c8505c83d334e9a05d9430650ee41a5da768cb4bfe1ebd0882d4ee4fe800aed9a22d8769a9bd404eedec49dcdb80b4e07e624312de775e995e"},
        {"cafe\xCC\x81", "af8bbd2566df7b69d926f2b09dfdbd75db6c994a3399b2cc65f928d63e3fd4e61218ee0d15f8c810be4d45e66d47b43c15a5cc753976b1666912377ff7ae9818"},
    };
    for (const Case& c : cases) {
        // The seed vector starts empty, shorter and longer than the result. Its old 0x77 bytes
        // must be replaced, neither kept in front nor left over at the end.
        for (size_t before : {0u, 10u, 100u}) {
            SecureByteVector seed(before, 0x77);
            CMnemonicWords::DeriveSeed(phrase, Secure(c.passphrase), seed);
            ASSERT_EQ(seed.size(), 64u);
            EXPECT_EQ(ToHex(seed), c.seed);
        }
    }
}

} // namespace
