#ifndef VESK_SCRIPT_SIGN_H
#define VESK_SCRIPT_SIGN_H

#include <primitives/script.h>
#include <primitives/transaction.h>
#include <script/interpreter.h>
#include <script/standard.h>

#include <cstdint>
#include <vector>

class CKeyID;
class CKeyStore;

/** Where the signatures of one signing run come from. */
class BaseSignatureCreator
{
protected:
    const CKeyStore* keystore;

public:
    explicit BaseSignatureCreator(const CKeyStore* keystoreIn) : keystore(keystoreIn) {}
    const CKeyStore& KeyStore() const { return *keystore; }
    virtual ~BaseSignatureCreator() {}
    /** The checker that accepts this creator's signatures. */
    virtual const BaseSignatureChecker& GetChecker() const = 0;
    /** A signature for keyid over scriptCode, hash-type byte included. */
    virtual bool MakeSignature(std::vector<unsigned char>& vchSig, const CKeyID& keyid, const CScript& scriptCode) const = 0;
};

/** Real signatures over one input of a transaction that outlives the creator. */
class TransactionSignatureCreator : public BaseSignatureCreator
{
    const CTransaction* txTo;
    unsigned int nIn;
    int nHashType;
    const TransactionSignatureChecker checker;

public:
    TransactionSignatureCreator(const CKeyStore* keystoreIn, const CTransaction* txToIn, unsigned int nInIn,
                                int nHashTypeIn = SIGHASH_ALL);
    const BaseSignatureChecker& GetChecker() const override { return checker; }
    bool MakeSignature(std::vector<unsigned char>& vchSig, const CKeyID& keyid, const CScript& scriptCode) const override;
};

/**
 * Well-formed placeholder signatures that its checker accepts: solvability tests and size
 * estimates without private keys.
 */
class DummySignatureCreator : public BaseSignatureCreator
{
public:
    explicit DummySignatureCreator(const CKeyStore* keystoreIn) : BaseSignatureCreator(keystoreIn) {}
    const BaseSignatureChecker& GetChecker() const override;
    bool MakeSignature(std::vector<unsigned char>& vchSig, const CKeyID& keyid, const CScript& scriptCode) const override;
};

typedef std::vector<std::vector<unsigned char>> SignatureStack;

/** Appends one signature push for keyid; the script is untouched when no signature was made. */
bool SignForKeyId(const CKeyID& keyid, const BaseSignatureCreator& creator, const CScript& scriptCode, CScript& scriptSigRet);

/**
 * One level of signing: the pushes that satisfy the output script, or for pay-to-script-hash
 * the redeem script itself. True when this level is fully satisfied.
 */
bool SignScriptStep(const BaseSignatureCreator& creator, const CScript& scriptPubKey, CScript& scriptSigRet,
                    OutputType& typeRet);

/**
 * Builds the signature script and verifies it under the standard flags. On false whatever
 * could be signed stays in scriptSig, so partial signatures can be merged later.
 */
bool ProduceScriptSignature(const BaseSignatureCreator& creator, const CScript& scriptPubKey, CScript& scriptSig);

bool SignTransactionInput(const CKeyStore& keystore, const CScript& fromPubKey, CMutableTransaction& txTo,
                          unsigned int nIn, int nHashType = SIGHASH_ALL);
bool SignTransactionInput(const CKeyStore& keystore, const CTransaction& txFrom, CMutableTransaction& txTo,
                          unsigned int nIn, int nHashType = SIGHASH_ALL);

/** One data push per item; an empty item becomes OP_0. */
CScript PushStackItems(const SignatureStack& stack);

CScript MergeSignatureStacks(const CScript& scriptPubKey, const BaseSignatureChecker& checker, OutputType type,
                             const std::vector<std::vector<unsigned char>>& vSolutions, SignatureStack& sigs1,
                             SignatureStack& sigs2);
CScript MergeScriptSignatures(const CScript& scriptPubKey, const BaseSignatureChecker& checker,
                              const CScript& scriptSig1, const CScript& scriptSig2);
/** Combines two partial signature scripts of input nIn; signatures that fit no key are dropped. */
CScript MergeInputSignatures(const CScript& scriptPubKey, const CTransaction& txTo, unsigned int nIn,
                             const CScript& scriptSig1, const CScript& scriptSig2);

#endif // VESK_SCRIPT_SIGN_H
