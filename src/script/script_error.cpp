/*
 * Maps a script failure code to a fixed English text through one switch, with no state and no
 * allocation. Codes that have a text return straight from their case, and all others leave the
 * switch and share the fallback at the end.
 */
#include <script/script_error.h>

// The result points to a string literal, so it is not null, stays valid for the whole run and must
// not be freed.
const char* ScriptErrorText(ScriptError error)
{
    // There is no default label, so a compiler that warns about unhandled enumerators can point
    // out a newly added code that has no case here.
    switch (error) {
    case SCRIPT_ERROR_NONE: return "No error";
    case SCRIPT_ERROR_EVAL_FALSE: return "Script evaluated without error but finished with a false/empty top stack element";
    case SCRIPT_ERROR_OP_RETURN: return "OP_RETURN was encountered";
    case SCRIPT_ERROR_SCRIPT_SIZE: return "Script is too big";
    case SCRIPT_ERROR_PUSH_SIZE: return "Push value size limit exceeded";
    case SCRIPT_ERROR_OP_COUNT: return "Operation limit exceeded";
    case SCRIPT_ERROR_STACK_SIZE: return "Stack size limit exceeded";
    case SCRIPT_ERROR_SIG_COUNT: return "Signature count negative or greater than pubkey count";
    case SCRIPT_ERROR_PUBKEY_COUNT: return "Pubkey count negative or limit exceeded";
    case SCRIPT_ERROR_VERIFY: return "Script failed an OP_VERIFY operation";
    case SCRIPT_ERROR_EQUALVERIFY: return "Script failed an OP_EQUALVERIFY operation";
    case SCRIPT_ERROR_CHECKMULTISIGVERIFY: return "Script failed an OP_CHECKMULTISIGVERIFY operation";
    case SCRIPT_ERROR_CHECKSIGVERIFY: return "Script failed an OP_CHECKSIGVERIFY operation";
    case SCRIPT_ERROR_NUMEQUALVERIFY: return "Script failed an OP_NUMEQUALVERIFY operation";
    case SCRIPT_ERROR_BAD_OPCODE: return "Opcode missing or not understood";
    case SCRIPT_ERROR_DISABLED_OPCODE: return "Attempted to use a disabled opcode";
    case SCRIPT_ERROR_STACK_OPERATION: return "Operation not valid with the current stack size";
    case SCRIPT_ERROR_ALTSTACK_OPERATION: return "Operation not valid with the current altstack size";
    case SCRIPT_ERROR_UNBALANCED_IF: return "Invalid OP_IF construction";
    case SCRIPT_ERROR_NEGATIVE_LOCKTIME: return "Negative locktime";
    case SCRIPT_ERROR_UNSATISFIED_LOCKTIME: return "Locktime requirement not satisfied";
    case SCRIPT_ERROR_SIG_HASHTYPE: return "Signature hash type missing or not understood";
    case SCRIPT_ERROR_SIG_DER: return "Non-canonical DER signature";
    case SCRIPT_ERROR_MINIMAL_DATA: return "Data push larger than necessary";
    case SCRIPT_ERROR_SIG_PUSH_ONLY: return "Only non-push operators allowed in signatures";
    case SCRIPT_ERROR_SIG_HIGH_S: return "Non-canonical signature: S value is unnecessarily high";
    case SCRIPT_ERROR_SIG_NULL_DUMMY: return "Dummy CHECKMULTISIG argument must be zero";
    case SCRIPT_ERROR_PUBKEY_TYPE: return "Public key is neither compressed or uncompressed";
    case SCRIPT_ERROR_UPGRADABLE_NOPS: return "NOPx reserved for soft-fork upgrades";
    // Peers see these texts in reject reasons; the clean-stack failure has always read as unknown.
    case SCRIPT_ERROR_UNKNOWN:
    // Code 29 breaks out with codes 1 and 31, so its text is the same as theirs.
    case SCRIPT_ERROR_CLEAN_STACK:
    // The end marker, 31 because it follows 30, is listed so that the switch names every
    // enumerator.
    case SCRIPT_ERROR_COUNT:
        break;
    }
    // Also reached by an integer cast to the enum that matches no case, so such a value still gets
    // a printable text.
    return "unknown error";
}
