#include <masternode/mnconf.h>

#include <consensus/chainparams.h>
#include <key/key.h>
#include <key/messagesigner.h>
#include <key/pubkey.h>
#include <test/fixtures/environment.h>
#include <test/fixtures/key_fixture.h>
#include <util/datadir.h>

#include <sstream>
#include <string>

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace {

const std::string TXID = "2bcd3c84c84f87eaa86e4e56834c92927a07f9e18718810b92e0d0324456a67c";

class MasternodeConfTest : public EllipticCurveTestOf<UtilEnvironmentTest>
{
protected:
    void SetUp() override
    {
        UtilEnvironmentTest::SetUp();
        UseDataDir();
        SelectChainParams("main");
    }
    void TearDown() override
    {
        SelectChainParams("main");
        UtilEnvironmentTest::TearDown();
    }
    boost::filesystem::path FileWith(const std::string& text)
    {
        const boost::filesystem::path path = m_dir.Path() / "mn.conf";
        WriteWholeFile(path, text);
        return path;
    }
};

} // namespace

TEST_F(MasternodeConfTest, MissingFileGetsPrivateTemplate)
{
    const boost::filesystem::path path = GetMasternodeConfigFilePath();
    ASSERT_FALSE(boost::filesystem::exists(path));
    CMasternodeConfFile conf;
    std::string strErr;
    ASSERT_TRUE(conf.Load(strErr));
    EXPECT_EQ(conf.GetCount(), 0);
    const std::string text = ReadWholeFile(path);
    std::istringstream lines(text);
    std::string line;
    int nLines = 0;
    while (std::getline(lines, line)) {
        ++nLines;
        EXPECT_EQ(line.rfind("# ", 0), 0u) << line;
    }
    EXPECT_EQ(nLines, 3);
    EXPECT_EQ(text.rfind("# Masternode config file\n", 0), 0u);
    struct stat st;
    ASSERT_EQ(stat(path.string().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_FALSE(IsReadableByOthers(path));

    // The example key of the template is nothing a decoder takes.
    std::istringstream example(text.substr(text.find("# Example:")));
    std::string word, alias, address, key;
    example >> word >> word >> alias >> address >> key;
    EXPECT_EQ(address, "127.0.0.2:15555");
    CKey decoded;
    CPubKey pub;
    EXPECT_FALSE(CMessageSignature::GetKeysFromSecret(key, decoded, pub)) << key;

    // A second start reads the template's comments only.
    CMasternodeConfFile again;
    ASSERT_TRUE(again.Load(strErr));
    EXPECT_EQ(again.GetCount(), 0);

    chmod(path.string().c_str(), 0644);
    EXPECT_TRUE(IsReadableByOthers(path));
}

TEST_F(MasternodeConfTest, LinesAndTheirErrors)
{
    const struct {
        const char* network;
        std::string text;
        bool fOk;
        std::string error; // the whole text on failure
        int nEntries;
    } cases[] = {
        {"main", "mn1 1.2.3.4:5555 key " + TXID + " 0\n", true, "", 1},
        {"main", "\n  # comment after blanks\n#x\n\tmn1\t 1.2.3.4:5555  key " + TXID + " 1 extra words\n", true, "", 1},
        {"main", "mn1 [2001:db8::1]:5555 key " + TXID + " 0\n", true, "", 1},
        {"main", "a 1.2.3.4:5555 k " + TXID + " 0\nb 1.2.3.5:5555 k " + TXID + " 1\n", true, "", 2},
        {"main", "mn1 1.2.3.4:15555 key " + TXID + " 0\n", false,
         "Invalid port detected in masternode.conf\nPort: 15555\nLine: 1\n\"mn1 1.2.3.4:15555 key " + TXID +
             " 0\"\n(must be 5555 for mainnet)",
         0},
        {"test", "mn1 1.2.3.4:5555 key " + TXID + " 0\n", false,
         "Invalid port detected in masternode.conf\nLine: 1\n\"mn1 1.2.3.4:5555 key " + TXID +
             " 0\"\n(5555 could be used only on mainnet)",
         0},
        {"test", "mn1 1.2.3.4:15555 key " + TXID + " 0\n", true, "", 1},
        {"main", "# head\n\nmn1 1.2.3.4:5555 key " + TXID + "\n", false,
         "Could not parse masternode.conf\nLine: 3\n\"mn1 1.2.3.4:5555 key " + TXID + "\"", 0},
        {"main", "   \n", false, "Could not parse masternode.conf\nLine: 1\n\"   \"", 0},
        {"main", "mn1 1.2.3.4 key " + TXID + " 0\n", false,
         "Failed to parse host:port string\nLine: 1\n\"mn1 1.2.3.4 key " + TXID + " 0\"", 0},
        {"main", "mn1 1.2.3.4:0 key " + TXID + " 0\n", false,
         "Failed to parse host:port string\nLine: 1\n\"mn1 1.2.3.4:0 key " + TXID + " 0\"", 0},
        {"main", "mn1 1.2.3.4:70000 key " + TXID + " 0\n", false,
         "Failed to parse host:port string\nLine: 1\n\"mn1 1.2.3.4:70000 key " + TXID + " 0\"", 0},
        {"main", "mn1 [2001:db8::1] key " + TXID + " 0\n", false,
         "Failed to parse host:port string\nLine: 1\n\"mn1 [2001:db8::1] key " + TXID + " 0\"", 0},
        // Lines before the bad one stay listed.
        {"main", "ok 1.2.3.4:5555 k " + TXID + " 0\nbad 1.2.3.4\n", false,
         "Could not parse masternode.conf\nLine: 2\n\"bad 1.2.3.4\"", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.network) + ": " + c.text);
        SelectChainParams(c.network);
        CMasternodeConfFile conf;
        std::string strErr;
        EXPECT_EQ(conf.Load(FileWith(c.text), strErr), c.fOk);
        EXPECT_EQ(strErr, c.error);
        EXPECT_EQ(conf.GetCount(), c.nEntries);
    }
}

TEST_F(MasternodeConfTest, EntriesKeepTheTextAsWritten)
{
    CMasternodeConfFile conf;
    std::string strErr;
    ASSERT_TRUE(conf.Load(FileWith("mn1 [2001:db8::1]:5555 5Kkey " + TXID + " 07 more\nmn1 8.8.8.8:5555 k2 " + TXID + " 1\n"), strErr))
        << strErr;
    ASSERT_EQ(conf.GetCount(), 2);
    const CMasternodeConfigEntry& e = conf.GetEntries()[0];
    EXPECT_EQ(e.strAlias, "mn1");
    EXPECT_EQ(e.strAddress, "[2001:db8::1]:5555");
    EXPECT_EQ(e.strPrivateKey, "5Kkey");
    EXPECT_EQ(e.strCollateralTxid, TXID);
    EXPECT_EQ(e.strCollateralIndex, "07");
    // Aliases may repeat.
    EXPECT_EQ(conf.GetEntries()[1].strAlias, "mn1");
    EXPECT_EQ(conf.GetEntries()[1].strAddress, "8.8.8.8:5555");
}
