// Copyright (c) The Vesk developers
// Distributed under the MIT software license.

#ifndef VESK_SCRIPT_INTERPRETER_H
#define VESK_SCRIPT_INTERPRETER_H

#include <script/script.h>

#include <vector>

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

#endif // VESK_SCRIPT_INTERPRETER_H
