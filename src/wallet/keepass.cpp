/*
 * Talks to the password service with one HTTP POST per exchange and turns the replies into logins.
 * An exchange builds a Request with a fresh nonce, sends it through Post, parses the body into a
 * Response under the same key, and uses its fields only after the status, the success flag and
 * checkAnswers have passed. The integrator's public methods that touch its state take cs_keepass
 * and the private ones expect it held, so a lookup and the write that follows it stay together.
 * loadSettings has to run before the login calls, which draw on the key, id and URL it stores.
 */
#include <wallet/keepass.h>

#include <wallet/crypter.h>

#include <rpc/httpreply.h>
#include <util/args.h>
#include <util/cleanse.h>
#include <util/clientversion.h>
#include <util/logging.h>
#include <util/random.h>
#include <util/strencodings.h>
#include <util/tinyformat.h>

#include <event2/buffer.h>
#include <event2/event.h>
#include <event2/http.h>
#include <event2/keyvalq_struct.h>

#include <openssl/evp.h>

#include <stdexcept>

CKeePassIntegrator theKeePassIntegrator;

namespace {

constexpr int KEEPASS_TIMEOUT_SECONDS = 30;
constexpr size_t KEEPASS_KEY_SIZE = 32;
constexpr size_t KEEPASS_NONCE_SIZE = 16;

// The buffer gets its full size first and is filled in place, so the random bytes go straight into
// wiped storage.
SecureString RandomKeyBytes(size_t n)
{
    RandAddSeedPerfmon();
    SecureString bytes(n, '\0');
    GetRandBytes(reinterpret_cast<unsigned char*>(&bytes[0]), static_cast<int>(n));
    return bytes;
}

std::string StatusError(const char* prefix, int nStatus, const std::string& strResponse)
{
    return std::string(prefix) + std::to_string(nStatus) + " - Response: " + " response: [" + strResponse + "]";
}

// A plain string copy of a secret, wiped when the copy dies.
struct WipedString {
    std::string text;
    // Runs on every way out of the scope, exceptions included. An empty text does no harm:
    // &text[0] is then the terminator and the size is 0.
    ~WipedString() { WipeMemory(&text[0], text.size()); }
};

} // namespace

SecureString Base64EncodeSecret(const SecureString& bytes)
{
    // Each started group of 3 bytes gives 4 characters, and EVP_EncodeBlock adds a terminating
    // zero, hence the extra byte: a 32-byte key needs 4 * 11 + 1 = 45, and the resize below cuts
    // that to 44.
    SecureString out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&out[0]),
                                  reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return out;
}

SecureString Base64DecodeSecret(const SecureString& text)
{
    if (text.size() % 4 != 0) throw std::runtime_error("Input length should be a multiple of 4");
    // An empty text passes the length test, 0 being a multiple of 4, and ends here with an empty
    // result.
    if (text.empty()) return SecureString();
    SecureString out(text.size() / 4 * 3, '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(&out[0]),
                                  reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    // Characters outside the Base64 alphabet make the decoder return -1; the caller sees an empty
    // value, not an exception.
    if (n < 0) return SecureString();
    // For example, 44 characters ending in one '=' decode to 33 bytes, and dropping one leaves the
    // 32 of the key.
    size_t nLen = static_cast<size_t>(n);
    // The decoder counts the padding as zero bytes.
    for (size_t i = text.size(); i > 0 && text[i - 1] == '=' && nLen > 0; --i) --nLen;
    out.resize(nLen);
    return out;
}

// ---- request and response -----------------------------------------------------------------

CKeePassIntegrator::Request::Request(const SecureString& key, const std::string& requestType)
    : strType(requestType), strKey(key)
{
    const SecureString nonce = RandomKeyBytes(KEEPASS_NONCE_SIZE);
    // strNonce has to be set before the verifier is added, since addEncryptedField encrypts with
    // it.
    strNonce.assign(nonce.begin(), nonce.end());
    const SecureString nonceText = Base64EncodeSecret(nonce);
    addField("Nonce", std::string(nonceText.begin(), nonceText.end()));
    // The verifier is the nonce's Base64 text under the shared key: that it decrypts to the
    // "Nonce" field shows that the sender holds the key.
    addEncryptedField("Verifier", nonceText);
    addField("RequestType", requestType);
}

// The value goes out as readable text; what must be hidden takes addEncryptedField.
void CKeePassIntegrator::Request::addField(const std::string& name, const std::string& value)
{
    request.pushKV(name, value);
}

void CKeePassIntegrator::Request::addEncryptedField(const std::string& name, const SecureString& value)
{
    WipedString cipher;
    // strNonce is the initialisation vector, which the receiver learns from the "Nonce" field. The
    // error text is the same whichever field failed.
    if (!EncryptAES256(strKey, value, strNonce, cipher.text)) throw std::runtime_error("Unable to encrypt Verifier");
    request.pushKV(name, EncodeBase64String(cipher.text));
}

CKeePassIntegrator::Response::Response(const SecureString& key, const std::string& replyText) : strKey(key)
{
    if (!reply.read(replyText)) throw std::runtime_error("Unable to parse KeePassHttp response");
    // These three fields must be present with the right JSON type even in a failure reply:
    // find_value gives a null for a missing one, and the typed getters throw on it.
    fSuccess = find_value(reply, "Success").get_bool();
    strType = find_value(reply, "RequestType").get_str();
    strNonce = DecodeBase64String(find_value(reply, "Nonce").get_str());
}

void CKeePassIntegrator::Response::checkAnswers(const std::string& requestType) const
{
    // The nonce length is tested before anything is decrypted, because the nonce is the
    // initialisation vector for the verifier and the entries.
    bool fAnswers = strType == requestType && strNonce.size() == KEEPASS_NONCE_SIZE;
    if (fAnswers) {
        const UniValue& verifier = find_value(reply, "Verifier");
        const std::string& nonceText = find_value(reply, "Nonce").get_str();
        // isStr turns a missing verifier into this method's own error instead of a JSON type
        // error. A failed decryption gives an empty string, which cannot equal the nonce text, as
        // that text has just decoded to 16 bytes.
        fAnswers = verifier.isStr() &&
                   decryptFieldOrEmpty(verifier.get_str()) == SecureString(nonceText.begin(), nonceText.end());
    }
    if (!fAnswers) throw std::runtime_error("KeePassHttp reply does not answer the request");
}

// Differs from decryptField only on failure: the empty result lets checkAnswers report the
// mismatch with its own message.
SecureString CKeePassIntegrator::Response::decryptFieldOrEmpty(const std::string& base64) const
{
    SecureString plain;
    WipedString cipher{DecodeBase64String(base64)};
    if (!DecryptAES256(strKey, cipher.text, strNonce, plain)) return SecureString();
    return plain;
}

// Reads a field that travels unencrypted; throws when it is missing or not a string.
std::string CKeePassIntegrator::Response::fieldText(const std::string& name) const
{
    return find_value(reply, name).get_str();
}

SecureString CKeePassIntegrator::Response::decryptField(const std::string& base64) const
{
    SecureString plain;
    WipedString cipher{DecodeBase64String(base64)};
    if (!DecryptAES256(strKey, cipher.text, strNonce, plain)) throw std::runtime_error("Unable to decrypt value.");
    return plain;
}

// All or nothing: one field that is missing or does not decrypt throws and drops the entries
// already read. An empty array gives an empty list.
std::vector<CKeePassIntegrator::Entry> CKeePassIntegrator::Response::listEntries() const
{
    std::vector<Entry> entries;
    const UniValue& array = find_value(reply, "Entries").get_array();
    for (size_t i = 0; i < array.size(); ++i) {
        const UniValue& item = array[i];
        Entry entry;
        entry.uuid = decryptField(find_value(item, "Uuid").get_str());
        entry.name = decryptField(find_value(item, "Name").get_str());
        entry.login = decryptField(find_value(item, "Login").get_str());
        entry.password = decryptField(find_value(item, "Password").get_str());
        entries.push_back(entry);
    }
    return entries;
}

// ---- the integrator -------------------------------------------------------------------------

void CKeePassIntegrator::loadSettings()
{
    LockGuard<RecursiveMutex> lock(cs_keepass);
    nPort = static_cast<uint32_t>(GetInt64Option("-keepassport", 19455));
    const std::string keyText = GetStringOption("-keepasskey", "");
    strKeyBase64.assign(keyText.begin(), keyText.end());
    strAssociationId = GetStringOption("-keepassid", "");
    strEntryName = GetStringOption("-keepassname", "");
    // A text of the wrong length throws from here; bad characters leave strKey empty, which
    // CheckSettings then reports as not defined.
    if (!strKeyBase64.empty()) strKey = Base64DecodeSecret(strKeyBase64);
    if (!strEntryName.empty()) {
        const std::string url = "http://" + strEntryName + "/";
        strEntryUrl.assign(url.begin(), url.end());
    }
}

uint16_t CKeePassIntegrator::Port() const
{
    LockGuard<RecursiveMutex> lock(cs_keepass);
    return static_cast<uint16_t>(nPort);
}

SecureString CKeePassIntegrator::newKeyBase64()
{
    return Base64EncodeSecret(RandomKeyBytes(KEEPASS_KEY_SIZE));
}

// Takes the lock for outside callers; the methods here that already hold it call Post directly.
void CKeePassIntegrator::doHTTPPost(const std::string& strRequest, int& nStatus, std::string& strResponse)
{
    LockGuard<RecursiveMutex> lock(cs_keepass);
    Post(strRequest, nStatus, strResponse);
}

// Runs the whole exchange on an event loop of its own, so the caller blocks, with cs_keepass held,
// until the reply or the timeout. nStatus is set before the reply is judged, strResponse only once
// every check has passed.
void CKeePassIntegrator::Post(const std::string& strRequest, int& nStatus, std::string& strResponse)
{
    const uint16_t port = static_cast<uint16_t>(nPort);
    event_base* base = event_base_new();
    if (!base) throw std::runtime_error("cannot create event_base");
    // The plug-in listens on the loopback address; a name lookup could pick the IPv6 one first.
    evhttp_connection* conn = evhttp_connection_base_new(base, nullptr, "127.0.0.1", port);
    if (!conn) {
        event_base_free(base);
        throw std::runtime_error("create connection failed");
    }
    evhttp_connection_set_timeout(conn, KEEPASS_TIMEOUT_SECONDS);

    // The request keeps a pointer to this local, so the loop has to be finished and the connection
    // freed before the function returns.
    HttpReply reply;
    evhttp_request* req = evhttp_request_new(&OnHttpRequestDone, &reply);
    if (!req) {
        evhttp_connection_free(conn);
        event_base_free(base);
        throw std::runtime_error("create http request failed");
    }
    evkeyvalq* headers = evhttp_request_get_output_headers(req);
    evhttp_add_header(headers, "User-Agent", ("vesk-json-rpc/" + GetFullVersionString()).c_str());
    evhttp_add_header(headers, "Host", "localhost");
    evhttp_add_header(headers, "Accept", "application/json");
    evhttp_add_header(headers, "Content-Type", "application/json");
    evhttp_add_header(headers, "Connection", "close");
    LogPrintCategory("keepass", "CKeePassIntegrator::doHTTPPost -- send POST data\n");
    evbuffer_add(evhttp_request_get_output_buffer(req), strRequest.data(), strRequest.size());

    // On failure libevent has freed the request itself.
    if (evhttp_make_request(conn, req, EVHTTP_REQ_POST, "/") != 0) {
        evhttp_connection_free(conn);
        event_base_free(base);
        throw std::runtime_error("send http request failed");
    }
    // Returns when no event is left to wait for. The connection is freed before the base it runs
    // on, here as on the error paths.
    event_base_dispatch(base);
    evhttp_connection_free(conn);
    event_base_free(base);

    nStatus = reply.status;
    // Zero is taken as no HTTP answer at all.
    if (reply.status == 0) throw std::runtime_error("couldn't connect to server");
    // 400, 404 and 500 go on, so that the callers can quote the body beside the status; a 401,
    // say, throws here.
    if (reply.status >= 400 && reply.status != 400 && reply.status != 404 && reply.status != 500)
        throw std::runtime_error(FormatToString("server returned HTTP error %d", reply.status));
    if (reply.body.empty()) throw std::runtime_error("no response from server");
    // This parse is only a test, which an empty object fails too: the plain text is handed on and
    // Response parses it again.
    UniValue value;
    if (!value.read(reply.body)) throw std::runtime_error("couldn't parse reply from server");
    if (value.get_obj().empty()) throw std::runtime_error("expected reply to have result, error and id properties");
    strResponse = reply.body;
}

// Introduces a new random key to the service: the request carries the key itself and a verifier
// made with it. The caller receives the id and the key's text; GetLogins and SetLogin work from
// strKeyBase64, which loadSettings fills from -keepasskey.
void CKeePassIntegrator::rpcAssociate(std::string& strId, SecureString& strKeyBase64Out)
{
    LockGuard<RecursiveMutex> lock(cs_keepass);
    strKey = RandomKeyBytes(KEEPASS_KEY_SIZE);
    Request request(strKey, "associate");
    strKeyBase64Out = Base64EncodeSecret(strKey);
    request.addField("Key", std::string(strKeyBase64Out.begin(), strKeyBase64Out.end()));

    int nStatus = 0;
    std::string strResponse;
    Post(request.toJsonText(), nStatus, strResponse);
    LogPrintCategory("keepass", "CKeePassIntegrator::rpcAssociate -- send result: status: %d response: %s\n", nStatus,
                     strResponse);
    // Still needed after Post, which lets 400, 404 and 500 through.
    if (nStatus != 200) throw std::runtime_error(StatusError("Error returned: HTTP code ", nStatus, strResponse));
    Response response(strKey, strResponse);
    if (!response.success()) throw std::runtime_error("KeePassHttp returned failure status");
    response.checkAnswers(request.type());
    strId = response.fieldText("Id");
}

std::vector<CKeePassIntegrator::Entry> CKeePassIntegrator::rpcGetLogins()
{
    LockGuard<RecursiveMutex> lock(cs_keepass);
    return GetLogins();
}

std::vector<CKeePassIntegrator::Entry> CKeePassIntegrator::GetLogins()
{
    // With no key configured this is empty, and the Request constructor throws as soon as it
    // encrypts the verifier.
    const SecureString key = Base64DecodeSecret(strKeyBase64);
    Request request(key, "get-logins");
    request.addField("addStrParameter", "true");
    request.addField("TriggerUnlock", "true");
    request.addField("Id", strAssociationId);
    request.addEncryptedField("Url", strEntryUrl);

    int nStatus = 0;
    std::string strResponse;
    Post(request.toJsonText(), nStatus, strResponse);
    // The reply holds the passwords, encrypted or not: it stays out of the log.
    LogPrintCategory("keepass", "CKeePassIntegrator::rpcGetLogins -- send result: status: %d\n", nStatus);
    if (nStatus != 200)
        throw std::runtime_error(StatusError("Error returned by KeePassHttp: HTTP code ", nStatus, strResponse));
    Response response(key, strResponse);
    if (!response.success()) throw std::runtime_error("KeePassHttp returned failure status");
    // Comes before any entry is decrypted: a reply of another type, or one made under another key,
    // ends here.
    response.checkAnswers(request.type());
    return response.listEntries();
}

void CKeePassIntegrator::rpcSetLogin(const SecureString& strPassword, const SecureString& strUuid)
{
    LockGuard<RecursiveMutex> lock(cs_keepass);
    SetLogin(strPassword, strUuid);
}

// An empty strUuid leaves the "Uuid" field out, which asks for a new login; otherwise the login
// with that id is updated. The login name is "vesk" in both cases.
void CKeePassIntegrator::SetLogin(const SecureString& strPassword, const SecureString& strUuid)
{
    const SecureString key = Base64DecodeSecret(strKeyBase64);
    Request request(key, "set-login");
    request.addField("Id", strAssociationId);
    request.addEncryptedField("Url", strEntryUrl);
    LogPrintCategory("keepass", "CKeePassIntegrator::rpcSetLogin -- send Url: %s\n",
                     std::string(strEntryUrl.begin(), strEntryUrl.end()));
    request.addEncryptedField("Login", SecureString("vesk"));
    request.addEncryptedField("Password", strPassword);
    if (!strUuid.empty()) request.addEncryptedField("Uuid", strUuid);

    int nStatus = 0;
    std::string strResponse;
    Post(request.toJsonText(), nStatus, strResponse);
    LogPrintCategory("keepass", "CKeePassIntegrator::rpcSetLogin -- send result: status: %d response: %s\n", nStatus,
                     strResponse);
    if (nStatus != 200) throw std::runtime_error(StatusError("Error returned: HTTP code ", nStatus, strResponse));
    Response response(key, strResponse);
    if (!response.success()) throw std::runtime_error("KeePassHttp returned failure status");
    response.checkAnswers(request.type());
}

// Stops at the first setting that is missing, in the order key, id, name. The key is tested in its
// decoded form, so a text that did not decode counts as missing.
void CKeePassIntegrator::CheckSettings() const
{
    if (strKey.empty())
        throw std::runtime_error("keepasskey parameter is not defined. Please specify the configuration parameter.");
    if (strAssociationId.empty())
        throw std::runtime_error("keepassid parameter is not defined. Please specify the configuration parameter.");
    if (strEntryName.empty())
        throw std::runtime_error("keepassname parameter is not defined. Please specify the configuration parameter.");
}

// Accepts exactly one match: with none there is nothing to return, and with several nothing tells
// which password belongs to the wallet.
SecureString CKeePassIntegrator::fetchPassphrase()
{
    LockGuard<RecursiveMutex> lock(cs_keepass);
    CheckSettings();
    const std::vector<Entry> entries = GetLogins();
    if (entries.empty())
        throw std::runtime_error("KeePassHttp returned 0 matches, please verify the keepassurl setting.");
    if (entries.size() > 1) throw std::runtime_error("KeePassHttp returned multiple matches, bailing out.");
    return entries.front().password;
}

// The lookup decides between update and creation: one match passes its uuid on, none passes an
// empty one, and several throw before anything is written. The lock spans both exchanges, so no
// other call on this integrator comes between them.
void CKeePassIntegrator::storePassphrase(const SecureString& strPassphrase)
{
    LockGuard<RecursiveMutex> lock(cs_keepass);
    CheckSettings();
    const std::vector<Entry> entries = GetLogins();
    if (entries.size() > 1) throw std::runtime_error("KeePassHttp returned multiple matches, bailing out.");
    SetLogin(strPassphrase, entries.size() == 1 ? entries.front().uuid : SecureString());
}
