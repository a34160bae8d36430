#ifndef VESK_WALLET_KEEPASS_H
#define VESK_WALLET_KEEPASS_H

// The client of KeePassHttp, the local HTTP service of the KeePass password manager, which can
// keep the wallet passphrase. Secret fields travel AES-256-CBC encrypted under a shared key.

#include <support/allocators/secure.h>
#include <util/sync.h>

#include <univalue.h>

#include <cstdint>
#include <string>
#include <vector>

/** Standard Base64 of secret bytes, made and held only in wiped storage. */
SecureString Base64EncodeSecret(const SecureString& bytes);
/** Throws "Input length should be a multiple of 4" otherwise; bad characters give fewer bytes. */
SecureString Base64DecodeSecret(const SecureString& text);

class CKeePassIntegrator
{
public:
    /** One login of an entry, decrypted. */
    struct Entry {
        SecureString uuid;
        SecureString name;
        SecureString login;
        SecureString password;
    };

    /** One request: "Nonce", "Verifier" and "RequestType" first, then the fields in the order added. */
    class Request
    {
    public:
        Request(const SecureString& key, const std::string& requestType);
        void addField(const std::string& name, const std::string& value);
        /** Throws "Unable to encrypt Verifier" when the key or nonce has the wrong size. */
        void addEncryptedField(const std::string& name, const SecureString& value);
        std::string toJsonText() const { return request.write(); }
        const std::string& nonce() const { return strNonce; }
        const std::string& type() const { return strType; }

    private:
        UniValue request{UniValue::VOBJ};
        std::string strType;
        std::string strNonce; // the 16 raw bytes
        SecureString strKey;
    };

    /**
     * One reply. Besides its parse, it is checked against the request: the "RequestType" must
     * be the one asked, and the "Verifier" must decrypt to the reply's "Nonce" text, so that
     * only a holder of the shared key can answer.
     */
    class Response
    {
    public:
        Response(const SecureString& key, const std::string& replyText);
        bool success() const { return fSuccess; }
        const std::string& type() const { return strType; }
        /** Throws "KeePassHttp reply does not answer the request" on a foreign or forged reply. */
        void checkAnswers(const std::string& requestType) const;
        std::string fieldText(const std::string& name) const;
        SecureString decryptField(const std::string& base64) const;
        std::vector<Entry> listEntries() const;

    private:
        SecureString decryptFieldOrEmpty(const std::string& base64) const;

        UniValue reply;
        bool fSuccess = false;
        std::string strType;
        std::string strNonce; // the raw bytes
        SecureString strKey;
    };

    CKeePassIntegrator() = default;

    /** Reads -keepassport, -keepasskey, -keepassid and -keepassname; once, at start-up. */
    void loadSettings() EXCLUDES(cs_keepass);
    /** A new 32-byte key in Base64 (44 characters); nothing kept. */
    static SecureString newKeyBase64();
    /** Makes and sends a new key; the id KeePassHttp gave it and the key's text. */
    void rpcAssociate(std::string& strId, SecureString& strKeyBase64) EXCLUDES(cs_keepass);
    std::vector<Entry> rpcGetLogins() EXCLUDES(cs_keepass);
    void rpcSetLogin(const SecureString& strPassword, const SecureString& strUuid) EXCLUDES(cs_keepass);
    /** The password of the entry's one login. */
    SecureString fetchPassphrase() EXCLUDES(cs_keepass);
    /** Updates the entry's one login, or makes it. */
    void storePassphrase(const SecureString& strPassphrase) EXCLUDES(cs_keepass);

    /** One POST exchange; the status and the body, after the transport's own checks. */
    void doHTTPPost(const std::string& strRequest, int& nStatus, std::string& strResponse) EXCLUDES(cs_keepass);

    uint16_t Port() const;

private:
    void CheckSettings() const REQUIRES(cs_keepass);
    void Post(const std::string& strRequest, int& nStatus, std::string& strResponse) REQUIRES(cs_keepass);
    std::vector<Entry> GetLogins() REQUIRES(cs_keepass);
    void SetLogin(const SecureString& strPassword, const SecureString& strUuid) REQUIRES(cs_keepass);

    mutable RecursiveMutex cs_keepass;
    uint32_t nPort GUARDED_BY(cs_keepass) = 19455;
    SecureString strKeyBase64 GUARDED_BY(cs_keepass);
    SecureString strKey GUARDED_BY(cs_keepass);
    SecureString strEntryUrl GUARDED_BY(cs_keepass);
    std::string strAssociationId GUARDED_BY(cs_keepass);
    std::string strEntryName GUARDED_BY(cs_keepass);
};

/** The process-wide integrator; loaded at start-up when the wallet is on. */
extern CKeePassIntegrator theKeePassIntegrator;

#endif // VESK_WALLET_KEEPASS_H
