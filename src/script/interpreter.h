#ifndef VESK_SCRIPT_INTERPRETER_H
#define VESK_SCRIPT_INTERPRETER_H

#include <primitives/script.h>
#include <primitives/transaction.h>
#include <primitives/uint256.h>
#include <script/script_error.h>

#include <cstdint>
#include <memory>
#include <vector>

class CPubKey;

/** Signature hash types: the last byte of every signature. */
enum {
    SIGHASH_ALL = 1,
    SIGHASH_NONE = 2,
    SIGHASH_SINGLE = 3,
    SIGHASH_ANYONECANPAY = 0x80,
};

/** Verification flags; bits the interpreter does not know are ignored. */
enum {
    SCRIPT_VERIFY_NONE = 0,
    SCRIPT_VERIFY_P2SH = (1U << 0),
    SCRIPT_VERIFY_STRICT_ENCODING = (1U << 1),
    SCRIPT_VERIFY_DER_SIGNATURES = (1U << 2),
    SCRIPT_VERIFY_LOW_S = (1U << 3),
    SCRIPT_VERIFY_EMPTY_DUMMY = (1U << 4),
    SCRIPT_VERIFY_SIG_PUSH_ONLY = (1U << 5),
    SCRIPT_VERIFY_MINIMAL_DATA = (1U << 6),
    SCRIPT_VERIFY_DISCOURAGE_NOPS = (1U << 7),
    /** Only meaningful, and only allowed, together with SCRIPT_VERIFY_P2SH. */
    SCRIPT_VERIFY_CLEAN_STACK = (1U << 8),
    SCRIPT_VERIFY_LOCK_TIME = (1U << 9),
    SCRIPT_VERIFY_SEQUENCE = (1U << 10),
};

/** The flags pool acceptance verifies inputs with first, and the signer its own scripts with:
 *  everything but SIG_PUSH_ONLY. */
static constexpr unsigned int STANDARD_SCRIPT_VERIFY_FLAGS =
    SCRIPT_VERIFY_P2SH | SCRIPT_VERIFY_STRICT_ENCODING | SCRIPT_VERIFY_DER_SIGNATURES | SCRIPT_VERIFY_LOW_S |
    SCRIPT_VERIFY_EMPTY_DUMMY | SCRIPT_VERIFY_MINIMAL_DATA | SCRIPT_VERIFY_DISCOURAGE_NOPS |
    SCRIPT_VERIFY_CLEAN_STACK | SCRIPT_VERIFY_LOCK_TIME | SCRIPT_VERIFY_SEQUENCE;

/** Input sequence bits of the relative lock. */
static constexpr uint32_t SEQUENCE_LOCKTIME_DISABLE_FLAG = (1U << 31);
static constexpr uint32_t SEQUENCE_LOCKTIME_TYPE_FLAG = (1U << 22);
static constexpr uint32_t SEQUENCE_LOCKTIME_MASK = 0x0000ffff;

/**
 * What the interpreter asks about signatures and locks. The base refuses everything: a
 * script evaluated with it fails every signature, lock-time and sequence check, which is what
 * callers want when they need only the resulting stack.
 */
class BaseSignatureChecker
{
public:
    /** sig ends with the hash-type byte. */
    virtual bool CheckScriptSignature(const std::vector<unsigned char>& /*sig*/, const std::vector<unsigned char>& /*pubKey*/,
                                      const CScript& /*scriptCode*/) const
    {
        return false;
    }
    virtual bool CheckScriptLockTime(const CScriptNumber& /*lockTime*/) const { return false; }
    virtual bool CheckScriptSequence(const CScriptNumber& /*sequence*/) const { return false; }
    virtual ~BaseSignatureChecker() {}
};

/**
 * The hash a signature of input nIn commits to. Requests without meaning (an input past the
 * inputs, SINGLE past the outputs) give the value one, which no key has signed knowingly.
 * Streams the fields straight into the hasher: the transaction is never copied.
 */
uint256 ComputeSignatureHash(const CScript& scriptCode, const CTransaction& txTo, unsigned int nIn, int nHashType);

/** Checks signatures and locks against one input of a transaction the caller keeps alive. */
class TransactionSignatureChecker : public BaseSignatureChecker
{
    const CTransaction* txTo;
    unsigned int nIn;

public:
    TransactionSignatureChecker(const CTransaction* txToIn, unsigned int nInIn) : txTo(txToIn), nIn(nInIn) {}

    bool CheckScriptSignature(const std::vector<unsigned char>& sig, const std::vector<unsigned char>& pubKey,
                              const CScript& scriptCode) const override;
    bool CheckScriptLockTime(const CScriptNumber& lockTime) const override;
    bool CheckScriptSequence(const CScriptNumber& sequence) const override;

    /** The curve check of a DER signature (no hash-type byte) over the signature hash. */
    virtual bool VerifySignature(const std::vector<unsigned char>& sig, const CPubKey& pubkey, const uint256& hash) const;
};

/** For callers that hold only a mutable transaction: checks against its own immutable copy. */
class MutableTransactionSignatureChecker : public TransactionSignatureChecker
{
    // Built before the base is given its address.
    std::unique_ptr<const CTransaction> txCopy;

    MutableTransactionSignatureChecker(std::unique_ptr<const CTransaction> tx, unsigned int nInIn)
        : TransactionSignatureChecker(tx.get(), nInIn), txCopy(std::move(tx)) {}

public:
    MutableTransactionSignatureChecker(const CMutableTransaction* txToIn, unsigned int nInIn)
        : MutableTransactionSignatureChecker(std::make_unique<const CTransaction>(*txToIn), nInIn) {}
};

/** Removes the top item; throws std::runtime_error "popstack(): stack empty" when there is none. */
void popstack(std::vector<std::vector<unsigned char>>& stack);

/** False for the empty item, all zero bytes, and negative zero (zeros with 0x80 last). */
bool IsTrueStackItem(const std::vector<unsigned char>& item);

/** Strict DER (BIP 66) over a signature that still carries its hash-type byte. */
bool IsStrictDerSignature(const std::vector<unsigned char>& sig);
bool CheckSignatureEncoding(const std::vector<unsigned char>& sig, unsigned int flags, ScriptError* serror);
bool CheckPubKeyEncoding(const std::vector<unsigned char>& pubkey, unsigned int flags, ScriptError* serror);

/** Runs one script on the caller's stack, which keeps whatever the script left on it. */
bool EvaluateScript(std::vector<std::vector<unsigned char>>& stack, const CScript& script, unsigned int flags,
                    const BaseSignatureChecker& checker, ScriptError* serror = nullptr);

/** The full check of one input: its signature script, then the output script, then (with
 *  SCRIPT_VERIFY_P2SH) a pay-to-script-hash output's redeem script. */
bool VerifyScript(const CScript& scriptSig, const CScript& scriptPubKey, unsigned int flags,
                  const BaseSignatureChecker& checker, ScriptError* serror = nullptr);

#endif // VESK_SCRIPT_INTERPRETER_H
