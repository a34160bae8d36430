/*
 * Checks the password-manager client from both ends of its exchange without a live server. Request
 * objects are turned into JSON and decrypted again, and replies built here by hand are fed to
 * Response objects. Both directions share one scheme: AES-256 under a 32-byte key, with the
 * message's own nonce as the IV and the nonce's base64 text, encrypted, as proof that the sender
 * holds the key. The last test goes through the integrator's settings, which must be set on the
 * command line before loadSettings is called.
 */
#include <wallet/keepass.h>

#include <wallet/crypter.h>

#include <test/fixtures/environment.h>
#include <test/fixtures/ports.h>
#include <util/strencodings.h>

#include <univalue.h>

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

SecureString S(const std::string& s) { return SecureString(s.begin(), s.end()); }

// Turns an exception into its text, so that a table can hold the expected error beside the input.
// An empty result means that nothing was thrown, or that the message itself was empty; a type not
// derived from std::exception passes through.
std::string ThrownText(const std::function<void()>& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

// Raw bytes, not base64: Request and Response take the decoded key, while the -keepasskey setting
// takes the encoded text.
const SecureString KEY = S(std::string(32, '\x5a'));

// Gives what a JSON field carries, base64 over the AES output. EXPECT is used because ASSERT
// cannot return from a function with a value.
std::string Encrypt(const SecureString& key, const std::string& iv, const std::string& text)
{
    std::string cipher;
    EXPECT_TRUE(EncryptAES256(key, S(text), iv, cipher));
    return EncodeBase64String(cipher);
}

/** A reply as KeePassHttp makes it: its own nonce, the Verifier of that nonce under the key. */
std::string Reply(const std::string& type, const SecureString& verifierKey, const std::string& extra = "")
{
    const std::string nonce(16, '\x11');
    // The Verifier encrypts this base64 text, not the 16 raw bytes; encrypting the raw bytes would
    // make the good reply fail its check.
    const std::string nonceText = EncodeBase64String(nonce);
    // The extra text is spliced in before the closing brace, so it must bring its own leading
    // comma.
    return "{\"Success\":true,\"RequestType\":\"" + type + "\",\"Nonce\":\"" + nonceText + "\",\"Verifier\":\"" +
           Encrypt(verifierKey, nonce, nonceText) + "\"" + extra + "}";
}

TEST(KeePassBase64, SecretsRoundTripAndBadLengthsFail)
{
    const SecureString key = CKeePassIntegrator::newKeyBase64();
    // 32 bytes make 11 base64 groups, 11 * 4 = 44 characters; the last group holds two bytes,
    // hence the single '='.
    EXPECT_EQ(key.size(), 44u);
    EXPECT_EQ(key.back(), '=');
    EXPECT_EQ(Base64DecodeSecret(key).size(), 32u);
    EXPECT_NE(CKeePassIntegrator::newKeyBase64(), key);

    struct Case {
        const char* text;
        const char* decoded;
    };
    // The rows cover no padding, one '=' and two, besides the empty text.
    for (const Case& c : {Case{"", ""}, Case{"YQ==", "a"}, Case{"YWI=", "ab"}, Case{"YWJj", "abc"},
                          Case{"dmVzaw==", "vesk"}}) {
        EXPECT_EQ(Base64DecodeSecret(S(c.text)), S(c.decoded)) << c.text;
        EXPECT_EQ(Base64EncodeSecret(S(c.decoded)), S(c.text)) << c.text;
    }
    EXPECT_EQ(ThrownText([] { Base64DecodeSecret(S("YWJjZ")); }), "Input length should be a multiple of 4");
    // Characters outside the alphabet give fewer bytes, never another failure.
    EXPECT_NE(Base64DecodeSecret(S("!!!!")).size(), 3u);
}

TEST(KeePassRequest, HeaderFieldsComeFirstAndTheVerifierIsTheNonce)
{
    std::set<std::string> nonces;
    for (int i = 0; i < 3; ++i) {
        CKeePassIntegrator::Request request(KEY, "get-logins");
        request.addField("Id", "assoc");
        request.addEncryptedField("Url", S("http://vesk/"));
        UniValue body;
        ASSERT_TRUE(body.read(request.toJsonText()));
        // The vector comparison pins the order as well as the names: the three header fields
        // precede those added by the caller.
        EXPECT_EQ(body.getKeys(), (std::vector<std::string>{"Nonce", "Verifier", "RequestType", "Id", "Url"}));
        EXPECT_EQ(request.toJsonText().find(' '), std::string::npos);
        const std::string nonceText = find_value(body, "Nonce").get_str();
        EXPECT_EQ(nonceText.size(), 24u);
        const std::string nonce = DecodeBase64String(nonceText);
        ASSERT_EQ(nonce.size(), 16u);
        SecureString plain;
        // The raw nonce is the IV for the Verifier and for the Url below, but the plain text of
        // the Verifier is the encoded nonce.
        ASSERT_TRUE(DecryptAES256(KEY, DecodeBase64String(find_value(body, "Verifier").get_str()), nonce, plain));
        EXPECT_EQ(plain, S(nonceText));
        ASSERT_TRUE(DecryptAES256(KEY, DecodeBase64String(find_value(body, "Url").get_str()), nonce, plain));
        EXPECT_EQ(plain, S("http://vesk/"));
        EXPECT_EQ(find_value(body, "RequestType").get_str(), "get-logins");
        nonces.insert(nonceText);
    }
    EXPECT_EQ(nonces.size(), 3u);
    // A key that does not decode to 32 bytes fails at the first encrypted field.
    EXPECT_EQ(ThrownText([] { CKeePassIntegrator::Request(S("short"), "get-logins"); }), "Unable to encrypt Verifier");
}

TEST(KeePassResponse, OnlyAReplyOfTheKeyHolderToThisRequestIsAccepted)
{
    const SecureString otherKey = S(std::string(32, '\x33'));
    const std::string NOT_AN_ANSWER = "KeePassHttp reply does not answer the request";
    struct Case {
        const char* what;
        std::string reply;
        std::string checked; // the request type checked against
        std::string error;   // "" when accepted
    };
    const std::string nonceText = EncodeBase64String(std::string(16, '\x11'));
    const Case cases[] = {
        {"a good reply", Reply("get-logins", KEY), "get-logins", ""},
        {"another request's reply", Reply("associate", KEY), "get-logins", NOT_AN_ANSWER},
        {"a Verifier under another key", Reply("get-logins", otherKey), "get-logins", NOT_AN_ANSWER},
        {"no Verifier", "{\"Success\":true,\"RequestType\":\"get-logins\",\"Nonce\":\"" + nonceText + "\"}",
         "get-logins", NOT_AN_ANSWER},
        {"a short nonce", "{\"Success\":true,\"RequestType\":\"set-login\",\"Nonce\":\"YWJj\",\"Verifier\":\"YWJj\"}",
         "set-login", NOT_AN_ANSWER},
    };
    for (const Case& c : cases) {
        // The constructor runs outside ThrownText: even the replies to be refused must parse, and
        // the refusal comes from checkAnswers alone.
        const CKeePassIntegrator::Response response(KEY, c.reply);
        EXPECT_EQ(ThrownText([&] { response.checkAnswers(c.checked); }), c.error) << c.what;
    }
    EXPECT_EQ(ThrownText([] { CKeePassIntegrator::Response(KEY, "not json"); }), "Unable to parse KeePassHttp response");
    EXPECT_NE(ThrownText([] { CKeePassIntegrator::Response(KEY, "{\"Success\":\"yes\",\"RequestType\":\"x\",\"Nonce\":\"\"}"); }),
              "");
}

TEST(KeePassResponse, EntriesAreDecryptedWithTheReplyNonce)
{
    const std::string nonce(16, '\x11');
    // Uses the same 16 bytes as Reply does for its nonce. They must stay equal, since listEntries
    // decrypts with the nonce named in the reply.
    const auto entry = [&](const std::string& uuid, const std::string& password) {
        return "{\"Uuid\":\"" + Encrypt(KEY, nonce, uuid) + "\",\"Name\":\"" + Encrypt(KEY, nonce, "n") +
               "\",\"Login\":\"" + Encrypt(KEY, nonce, "vesk") + "\",\"Password\":\"" + Encrypt(KEY, nonce, password) +
               "\"}";
    };
    const CKeePassIntegrator::Response response(
        KEY, Reply("get-logins", KEY, ",\"Entries\":[" + entry("u1", "first") + "," + entry("u2", "second") + "]"));
    const std::vector<CKeePassIntegrator::Entry> entries = response.listEntries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].uuid, S("u1"));
    EXPECT_EQ(entries[0].login, S("vesk"));
    EXPECT_EQ(entries[1].password, S("second"));

    // Building a Response under the wrong key does not throw; the mismatch shows when the entries
    // are decrypted.
    const CKeePassIntegrator::Response foreign(
        S(std::string(32, '\x44')), Reply("get-logins", KEY, ",\"Entries\":[" + entry("u1", "first") + "]"));
    EXPECT_EQ(ThrownText([&] { foreign.listEntries(); }), "Unable to decrypt value.");
}

TEST(KeePassIntegrator, SettingsAreCheckedBeforeAnyExchange)
{
    const uint16_t port = ReserveLoopbackPort();
    const std::string keyText = EncodeBase64String(std::string(32, 'k'));
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    // Each row adds settings to the row before, so the error moves on to the next missing one.
    // With the settings complete, the connection is tried and fails.
    const Case cases[] = {
        {{}, "keepasskey parameter is not defined. Please specify the configuration parameter."},
        {{"-keepasskey=" + keyText}, "keepassid parameter is not defined. Please specify the configuration parameter."},
        {{"-keepasskey=" + keyText, "-keepassid=a"},
         "keepassname parameter is not defined. Please specify the configuration parameter."},
        // Nobody listens on the port.
        {{"-keepasskey=" + keyText, "-keepassid=a", "-keepassname=w", "-keepassport=" + std::to_string(port)},
         "couldn't connect to server"},
    };
    for (const Case& c : cases) {
        SetCommandLine(c.args);
        CKeePassIntegrator integrator;
        // Missing settings do not fail here; they are reported by the fetch and the store, with
        // the same text from both.
        integrator.loadSettings();
        EXPECT_EQ(ThrownText([&] { integrator.fetchPassphrase(); }), c.error);
        EXPECT_EQ(ThrownText([&] { integrator.storePassphrase(S("p")); }), c.error);
    }
    // Five characters cannot be base64, and this is found while loading, before a passphrase is
    // asked for.
    SetCommandLine({"-keepasskey=abcde"});
    CKeePassIntegrator integrator;
    EXPECT_EQ(ThrownText([&] { integrator.loadSettings(); }), "Input length should be a multiple of 4");
    // The command line is shared by the process, so the bad key must not reach later tests.
    SetCommandLine({});
}

} // namespace
