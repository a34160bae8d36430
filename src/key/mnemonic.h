#ifndef VESK_KEY_MNEMONIC_H
#define VESK_KEY_MNEMONIC_H

#include <support/allocators/secure.h>

#include <cstdint>

/** The BIP39 English word list; a word's index is its position. */
extern const char* const g_mnemonicWordsEnglish[2048];

/** BIP39 phrases over the English list. Every secret stays in secure memory. */
class CMnemonicWords
{
public:
    /** A new random phrase; empty unless the strength is 128, 160, 192, 224 or 256 bits. */
    static SecureString Create(int strength = 128);
    /** The phrase of the first len entropy bytes (len * 3 / 4 words); empty unless len is 16, 20, 24, 28 or 32. */
    static SecureString FromEntropy(const SecureByteVector& data, int len);
    /**
     * The phrase with every run of white space between its words (also the spaces that the
     * standard's NFKD form turns into a plain space) as one space, and none before or after: the
     * form its seed is made of.
     */
    static SecureString Normalize(const SecureString& mnemonic);
    /** Listed words, a length the standard allows (12 to 24 words in steps of 3) and a matching checksum. */
    static bool Validate(const SecureString& mnemonic);
    /** PBKDF2-HMAC-SHA512, 2048 rounds, salt "mnemonic" + passphrase; bytes used as given. */
    static void DeriveSeed(const SecureString& mnemonic, const SecureString& passphrase, SecureByteVector& seedRet);
};

#endif // VESK_KEY_MNEMONIC_H
