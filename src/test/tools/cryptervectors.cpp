// vesk-crypter-vectors: the wallet crypter's outputs for given inputs, so that an outside
// implementation can check them. One request per line on standard input, one answer per line:
//
//   derive <passphrase> <salt> <rounds> <plain>   passphrase key (method 0), then encryption
//   secret <master key> <iv source> <plain>       a secret under the master key (32-byte iv source)
//   text <key> <iv> <plain>                        the text form of AES-256-CBC
//
// Every field but <rounds> is hex, "-" for empty. The answer is the cipher in hex after the
// crypter has decrypted it back to the plain bytes, else "fail".

#include <primitives/uint256.h>
#include <support/allocators/secure.h>
#include <util/strencodings.h>
#include <wallet/crypter.h>

#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

Bytes Field(const std::string& text)
{
    if (text == "-") return Bytes();
    if (!IsHexString(text)) throw std::runtime_error("not hex: " + text);
    return DecodeHexString(text);
}

std::string Answer(const std::string& line)
{
    std::istringstream in(line);
    std::string kind;
    in >> kind;
    if (kind == "derive") {
        std::string pass, salt, rounds, plain;
        in >> pass >> salt >> rounds >> plain;
        const Bytes passBytes = Field(pass);
        const Bytes plainBytes = Field(plain);
        CWalletCrypter crypter;
        if (!crypter.DeriveKeyFromPassphrase(SecureString(passBytes.begin(), passBytes.end()), Field(salt),
                                             static_cast<uint32_t>(std::stoul(rounds)), 0)) {
            return "fail";
        }
        Bytes cipher;
        SecureByteVector back;
        if (!crypter.EncryptBytes(SecureByteVector(plainBytes.begin(), plainBytes.end()), cipher)) return "fail";
        if (!crypter.DecryptBytes(cipher, back) || Bytes(back.begin(), back.end()) != plainBytes) return "fail";
        return ToHex(cipher);
    }
    if (kind == "secret") {
        std::string master, ivSource, plain;
        in >> master >> ivSource >> plain;
        const Bytes masterBytes = Field(master);
        const Bytes plainBytes = Field(plain);
        const auto iv = uint256::FromBytes(Field(ivSource));
        if (!iv) return "fail";
        const SecureByteVector key(masterBytes.begin(), masterBytes.end());
        Bytes cipher;
        SecureByteVector back;
        if (!EncryptWalletSecret(key, SecureByteVector(plainBytes.begin(), plainBytes.end()), *iv, cipher)) return "fail";
        if (!DecryptWalletSecret(key, cipher, *iv, back) || Bytes(back.begin(), back.end()) != plainBytes) return "fail";
        return ToHex(cipher);
    }
    if (kind == "text") {
        std::string key, iv, plain;
        in >> key >> iv >> plain;
        const Bytes keyBytes = Field(key);
        const Bytes ivBytes = Field(iv);
        const Bytes plainBytes = Field(plain);
        const SecureString sKey(keyBytes.begin(), keyBytes.end());
        const std::string sIV(ivBytes.begin(), ivBytes.end());
        std::string cipher;
        SecureString back;
        if (!EncryptAES256(sKey, SecureString(plainBytes.begin(), plainBytes.end()), sIV, cipher)) return "fail";
        if (!DecryptAES256(sKey, cipher, sIV, back) || Bytes(back.begin(), back.end()) != plainBytes) return "fail";
        return ToHex(Bytes(cipher.begin(), cipher.end()));
    }
    throw std::runtime_error("unknown request: " + kind);
}

} // namespace

int main()
{
    try {
        std::string line;
        while (std::getline(std::cin, line)) {
            if (line.empty()) continue;
            std::cout << Answer(line) << "\n";
        }
    } catch (const std::exception& e) {
        std::cerr << "vesk-crypter-vectors: " << e.what() << "\n";
        return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}
