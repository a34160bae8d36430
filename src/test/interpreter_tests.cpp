// Copyright (c) The Vesk developers
// Distributed under the MIT software license.

#include <script/interpreter.h>

#include <memory>
#include <vector>

#include <gtest/gtest.h>

namespace {

/** Accepts signatures only; the lock checks stay the refusing defaults. */
class SignatureOnlyChecker : public BaseSignatureChecker
{
public:
    bool CheckScriptSignature(const std::vector<unsigned char>&, const std::vector<unsigned char>&, const CScript&) const override
    {
        return true;
    }
};

} // namespace

TEST(InterpreterTest, BaseCheckerRefusesEverything)
{
    const std::vector<std::vector<unsigned char>> sigs = {{}, {0x30, 0x06, 0x02, 0x01, 0x01, 0x02, 0x01, 0x01, 0x01}};
    const std::vector<std::vector<unsigned char>> keys = {{}, std::vector<unsigned char>(33, 0x02)};
    const CScript code = CScript() << OP_DUP << OP_CHECKSIG;
    const std::unique_ptr<BaseSignatureChecker> base = std::make_unique<BaseSignatureChecker>();
    for (const auto& sig : sigs)
        for (const auto& key : keys) EXPECT_FALSE(base->CheckScriptSignature(sig, key, code));
    for (int64_t n : {int64_t(0), int64_t(1), int64_t(499999999), int64_t(500000000), int64_t(0x7fffffff)}) {
        EXPECT_FALSE(base->CheckScriptLockTime(CScriptNumber(n))) << n;
        EXPECT_FALSE(base->CheckScriptSequence(CScriptNumber(n))) << n;
    }

    // A derived checker inherits the refusals it does not override.
    const std::unique_ptr<BaseSignatureChecker> derived = std::make_unique<SignatureOnlyChecker>();
    EXPECT_TRUE(derived->CheckScriptSignature(sigs[1], keys[1], code));
    EXPECT_FALSE(derived->CheckScriptLockTime(CScriptNumber(1)));
    EXPECT_FALSE(derived->CheckScriptSequence(CScriptNumber(1)));
}
