#ifndef VESK_SCRIPT_SCRIPT_ERROR_H
#define VESK_SCRIPT_SCRIPT_ERROR_H

/** Why a script failed. The numbers are stable: reject reasons carry the texts, and callers
 *  compare codes. */
enum ScriptError {
    SCRIPT_ERROR_NONE = 0,
    SCRIPT_ERROR_UNKNOWN = 1,
    SCRIPT_ERROR_EVAL_FALSE = 2,
    SCRIPT_ERROR_OP_RETURN = 3,

    // Limits
    SCRIPT_ERROR_SCRIPT_SIZE = 4,
    SCRIPT_ERROR_PUSH_SIZE = 5,
    SCRIPT_ERROR_OP_COUNT = 6,
    SCRIPT_ERROR_STACK_SIZE = 7,
    SCRIPT_ERROR_SIG_COUNT = 8,
    SCRIPT_ERROR_PUBKEY_COUNT = 9,

    // Failed verify operations
    SCRIPT_ERROR_VERIFY = 10,
    SCRIPT_ERROR_EQUALVERIFY = 11,
    SCRIPT_ERROR_CHECKMULTISIGVERIFY = 12,
    SCRIPT_ERROR_CHECKSIGVERIFY = 13,
    SCRIPT_ERROR_NUMEQUALVERIFY = 14,

    // Logical and format errors
    SCRIPT_ERROR_BAD_OPCODE = 15,
    SCRIPT_ERROR_DISABLED_OPCODE = 16,
    SCRIPT_ERROR_STACK_OPERATION = 17,
    SCRIPT_ERROR_ALTSTACK_OPERATION = 18,
    SCRIPT_ERROR_UNBALANCED_IF = 19,

    // Lock times
    SCRIPT_ERROR_NEGATIVE_LOCKTIME = 20,
    SCRIPT_ERROR_UNSATISFIED_LOCKTIME = 21,

    // Malleability
    SCRIPT_ERROR_SIG_HASHTYPE = 22,
    SCRIPT_ERROR_SIG_DER = 23,
    SCRIPT_ERROR_MINIMAL_DATA = 24,
    SCRIPT_ERROR_SIG_PUSH_ONLY = 25,
    SCRIPT_ERROR_SIG_HIGH_S = 26,
    SCRIPT_ERROR_SIG_NULL_DUMMY = 27,
    SCRIPT_ERROR_PUBKEY_TYPE = 28,
    SCRIPT_ERROR_CLEAN_STACK = 29,

    // Soft-fork safeness
    SCRIPT_ERROR_UPGRADABLE_NOPS = 30,

    SCRIPT_ERROR_COUNT
};

/** The code's text; "unknown error" for codes without one (1, 29) and values outside the table. */
const char* ScriptErrorText(ScriptError error);

#endif // VESK_SCRIPT_SCRIPT_ERROR_H
