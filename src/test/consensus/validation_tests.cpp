/*
 * Exercises CValidationState, which gathers the outcome of a check as a mode (valid, invalid or
 * error), a running score, a reject code, two texts and a corruption flag, and
 * FormatValidationState, which turns it into one line of text. The tests drive a state through its
 * setters and read it back through two sets of readers. Order matters within a test: scores add up
 * and an error outlasts later failures, so expectations rest on the calls before them.
 */
#include <consensus/validation.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

TEST(ValidationStateTest, TextForm)
{
    struct Case {
        std::string reason;
        std::string debug;
        unsigned int code;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"", "", 0, " (code 0)"},
        {"high-hash", "x", REJECT_INVALID_DATA, "high-hash, x (code 16)"},
        {"bad-txns-vin-empty", "", REJECT_INVALID_DATA, "bad-txns-vin-empty (code 16)"},
        {"r", " ", REJECT_NOT_STANDARD, "r,   (code 64)"},
        {"txn-already-in-mempool", "", REJECT_ALREADY_KNOWN, "txn-already-in-mempool (code 257)"},
    };
    EXPECT_EQ(FormatValidationState(CValidationState()), " (code 0)");
    for (const Case& c : cases) {
        CValidationState state;
        // A debug text is joined with a comma and a space, an empty one adds nothing. Reason "r"
        // with a single space as debug text thus gives three spaces: the separator's, the text's
        // own and the one that starts " (code 64)".
        state.SetInvalid(0, false, c.code, c.reason, false, c.debug);
        EXPECT_EQ(FormatValidationState(state), c.text) << c.reason;
    }
}

TEST(ValidationStateTest, FreshStateIsValid)
{
    const CValidationState state;
    // -7 is a marker: it shows that a false result leaves the caller's variable unwritten.
    int32_t score = -7;
    EXPECT_TRUE(state.IsValid());
    EXPECT_FALSE(state.IsStateInvalid());
    EXPECT_FALSE(state.IsStateInvalid(score));
    EXPECT_EQ(score, -7);
    EXPECT_FALSE(state.IsStateError());
    EXPECT_FALSE(state.IsCorruptionPossible());
    EXPECT_EQ(state.GetRejectCode(), 0u);
    EXPECT_EQ(state.GetRejectText(), "");
    EXPECT_EQ(state.GetDebugText(), "");
}

TEST(ValidationStateTest, ScoresAddAndErrorIsSticky)
{
    CValidationState state;
    EXPECT_FALSE(state.SetInvalid(10, false, REJECT_INVALID_DATA, "first"));
    // The second argument is what the call returns. Scores add, 10 + 10 = 20, while code, reason,
    // flag and debug text are those of the latest call.
    EXPECT_TRUE(state.SetInvalid(10, true, REJECT_REPEATED, "second", true, "dbg"));
    int32_t score = 0;
    ASSERT_TRUE(state.IsStateInvalid(score));
    EXPECT_EQ(score, 20);
    EXPECT_FALSE(state.IsValid());
    EXPECT_EQ(state.GetRejectText(), "second");
    EXPECT_EQ(state.GetRejectCode(), REJECT_REPEATED);
    EXPECT_TRUE(state.IsCorruptionPossible());
    EXPECT_EQ(state.GetDebugText(), "dbg");

    // An error keeps the earlier reason and the score.
    EXPECT_FALSE(state.SetError("disk"));
    EXPECT_TRUE(state.IsStateError());
    EXPECT_FALSE(state.IsStateInvalid());
    EXPECT_EQ(state.GetRejectText(), "second");

    // Later rule failures replace the texts but neither the mode nor the score.
    EXPECT_FALSE(state.SetInvalid(100, false, REJECT_INVALID_DATA, "third"));
    EXPECT_TRUE(state.IsStateError());
    EXPECT_EQ(state.GetRejectText(), "third");
    EXPECT_FALSE(state.IsCorruptionPossible());
    EXPECT_EQ(state.GetDebugText(), "");
    // A false result does not write score, so 20 is still the value read before the error.
    EXPECT_FALSE(state.IsStateInvalid(score));
    EXPECT_EQ(score, 20);

    CValidationState direct;
    // With no earlier reason to keep, the error's own text becomes the reason.
    EXPECT_FALSE(direct.SetError("db"));
    EXPECT_TRUE(direct.IsStateError());
    EXPECT_EQ(direct.GetRejectText(), "db");
}

TEST(ValidationStateTest, NoScoreFormAndCopies)
{
    CValidationState state;
    EXPECT_FALSE(state.SetInvalid(50, false, REJECT_INVALID_DATA, "a", true));
    // A score of 0 still replaces code, texts and flag; the total stays 50 + 0 = 50.
    EXPECT_FALSE(state.SetInvalid(0, false, REJECT_NOT_STANDARD, "non-final", false, "late"));
    int32_t score = 0;
    ASSERT_TRUE(state.IsStateInvalid(score));
    EXPECT_EQ(score, 50);
    EXPECT_FALSE(state.IsCorruptionPossible());
    EXPECT_EQ(FormatValidationState(state), "non-final, late (code 64)");

    const CValidationState copy = state;
    state.SetInvalid(1, false, 0, "changed");
    EXPECT_EQ(copy.GetRejectText(), "non-final");
    ASSERT_TRUE(copy.IsStateInvalid(score));
    EXPECT_EQ(score, 50);
}

// The form that always returns false, as the chain-state checks call it.
TEST(ValidationStateTest, FailingFormAndItsReaders)
{
    CValidationState state;
    EXPECT_FALSE(state.SetInvalid(50, REJECT_INVALID_DATA, "first"));
    // Scores add in this form too, 50 + 100 = 150, and the omitted result argument means false.
    EXPECT_FALSE(state.SetInvalid(100, REJECT_REPEATED, "second", true, " "));
    int32_t score = 0;
    ASSERT_TRUE(state.IsInvalid(score));
    EXPECT_EQ(score, 150);
    EXPECT_EQ(state.GetRejectReason(), "second");
    EXPECT_EQ(state.GetRejectCode(), REJECT_REPEATED);
    EXPECT_TRUE(state.CorruptionPossible());
    EXPECT_EQ(FormatValidationState(state), "second,   (code 18)");

    EXPECT_FALSE(state.SetError("disk"));
    EXPECT_TRUE(state.IsError());
    EXPECT_FALSE(state.IsInvalid());
    EXPECT_EQ(state.GetRejectReason(), "second");
    EXPECT_FALSE(state.SetInvalid(100, REJECT_INVALID_DATA, "third"));
    EXPECT_TRUE(state.IsError());
    EXPECT_EQ(state.GetRejectReason(), "third");
    EXPECT_FALSE(state.IsInvalid(score));
    EXPECT_EQ(state.GetDebugMessage(), "");

    // A code of 0 with the result-returning form is not taken for a reason.
    CValidationState zero;
    // The literal 0 is also a null pointer constant and could convert to a string, so the overload
    // chosen matters; the true result shows which one ran.
    EXPECT_TRUE(zero.SetInvalid(0, true, 0, "missing-inputs"));
    EXPECT_EQ(zero.GetRejectCode(), 0u);
    EXPECT_EQ(zero.GetRejectReason(), "missing-inputs");
}
