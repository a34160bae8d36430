#include <consensus/chainparams.h>
#include <governance/exception.h>
#include <governance/validators.h>
#include <key/base58.h>
#include <script/standard.h>
#include <test/governance/governance_fixture.h>
#include <util/strencodings.h>

#include <string>

#include <gtest/gtest.h>

namespace {
std::string Hex(const std::string& text) { return ToHex(text.begin(), text.end()); }

class ProposalCheckerTest : public EllipticCurveTest
{
protected:
    void SetUp() override
    {
        SelectChainParams("main");
        keyAddress = CBase58Address(CTxDestination(TestKey(3).DerivePubKey().GetID())).ToString();
        scriptAddress = CBase58Address(CTxDestination(CScriptID(CScript() << OP_1))).ToString();
        CBase58Address other;
        other.SetDestination(CTxDestination(TestKey(3).DerivePubKey().GetID()), Params("test"));
        otherNetworkAddress = other.ToString();
    }

    /** The document around a proposal object given as JSON members. */
    static std::string Document(const std::string& members)
    {
        return Hex("[[\"proposal\",{" + members + "}]]");
    }
    std::string Members(const std::string& name, const std::string& start, const std::string& end, const std::string& amount,
                        const std::string& address, const std::string& url) const
    {
        std::string members;
        auto add = [&](const char* key, const std::string& value) {
            if (value.empty()) return;
            if (!members.empty()) members += ",";
            members += std::string("\"") + key + "\":" + value;
        };
        add("name", name);
        add("start_epoch", start);
        add("end_epoch", end);
        add("payment_amount", amount);
        add("payment_address", address);
        add("url", url);
        return members;
    }
    std::string Quote(const std::string& s) const { return "\"" + s + "\""; }
    std::string Good(const std::string& changedKey = "", const std::string& value = "") const
    {
        std::string name = Quote("Build-the_Bridge2"), start = "1500000000", end = "1600000000", amount = "12.5";
        std::string address = Quote(keyAddress), url = Quote("https://vesk.example/p/1");
        if (changedKey == "name") name = value;
        if (changedKey == "start") start = value;
        if (changedKey == "end") end = value;
        if (changedKey == "amount") amount = value;
        if (changedKey == "address") address = value;
        if (changedKey == "url") url = value;
        return Members(name, start, end, amount, address, url);
    }

    std::string keyAddress;
    std::string scriptAddress;
    std::string otherNetworkAddress;
};
} // namespace

TEST_F(ProposalCheckerTest, Check)
{
    struct Case {
        std::string data;
        std::string errors; // empty: passes
    };
    const std::string name40(40, 'a');
    const Case cases[] = {
        {Document(Good()), ""},
        {Document(Good("name", "")), "JSON value is not a string as expected;name field not found;Invalid name;"},
        {Hex("not json at all"), "JSON value is not an object or array as expected;JSON parsing error;"},
        {"", "JSON parsing error;"},
        {"zz" + Document(Good()), "JSON parsing error;"},
        {Hex("[[\"proposal\"]]"), std::string("vector::_M_range_check: __n (which is 1) >= this->size() (which is 1);") + "JSON parsing error;"},
        {Document(Good("name", Quote(name40))), ""},
        {Document(Good("name", Quote(name40 + "."))), "name exceeds 40 characters;Invalid name;"},
        {Document(Good("name", Quote("   "))), "name is empty;Invalid name;"},
        {Document(Good("name", Quote(" lead"))), "name contains invalid characters;Invalid name;"},
        {Document(Good("name", Quote("a.b"))), "name contains invalid characters;Invalid name;"},
        {Document(Good("start", "1600000000")), "end_epoch <= start_epoch;Invalid start:end range;"},
        {Document(Good("start", "\"1\"")), "start_epoch field not found;Invalid start:end range;"},
        {Document(Good("start", "1.5")), "JSON integer out of range;start_epoch field not found;Invalid start:end range;"},
        {Document(Good("end", "")), "end_epoch field not found;Invalid start:end range;"},
        {Document(Good("amount", "0")), "payment_amount is negative;Invalid payment amount;"},
        {Document(Good("amount", "-3")), "payment_amount is negative;Invalid payment amount;"},
        {Document(Good("amount", "0.00000001")), ""},
        {Document(Good("amount", "\"5\"")), "payment_amount field not found;Invalid payment amount;"},
        {Document(Good("address", Quote(std::string(25, '1')))), "incorrect payment_address length;Invalid payment address;"},
        {Document(Good("address", Quote(std::string(36, '1')))), "incorrect payment_address length;Invalid payment address;"},
        {Document(Good("address", Quote(std::string(33, '1') + "0"))),
         "payment_address contains invalid characters;Invalid payment address;"},
        {Document(Good("address", Quote(std::string(33, '1') + "l"))),
         "payment_address contains invalid characters;Invalid payment address;"},
        {Document(Good("address", Quote(otherNetworkAddress))), "payment_address is invalid;Invalid payment address;"},
        {Document(Good("address", Quote(scriptAddress))), ""},
        {Document(Good("url", Quote("abc"))), "url too short;Invalid URL;"},
        {Document(Good("url", Quote("  abcd  "))), ""},
        {Document(Good("url", Quote("http://[::1/x"))), "url invalid;"},
        {Document(Good("url", Quote("http://::1]/x"))), "url invalid;"},
        {Document(Good("url", Quote("http://[::1]/x"))), ""},
        {Document(Good("url", Quote("https://host/[path"))), ""},
        {Document(Good("url", Quote("no-colon-[here"))), ""},
        {Document(Good("url", Quote("mailto:[x"))), ""},
        {Document(Members(Quote("bad name"), "1", "2", "1", Quote(keyAddress), Quote("x"))),
         "name contains invalid characters;Invalid name;"},
    };
    for (const Case& c : cases) {
        CProposalChecker checker(c.data);
        const bool ok = checker.Check();
        EXPECT_EQ(ok, c.errors.empty()) << checker.Errors();
        // A URL failure carries its summary after the field text.
        std::string expected = c.errors;
        if (expected == "url invalid;") expected += "Invalid URL;";
        EXPECT_EQ(checker.Errors(), expected) << c.data;
    }
}

TEST_F(ProposalCheckerTest, TrimAndReset)
{
    EXPECT_EQ(CProposalChecker::TrimBlanks(" \f\n\r\t\vab c\t "), "ab c");
    EXPECT_EQ(CProposalChecker::TrimBlanks(" \t\n"), "");
    CProposalChecker checker(Document(Good("name", "")));
    EXPECT_FALSE(checker.Check());
    checker.Reset();
    EXPECT_EQ(checker.Errors(), "");
    EXPECT_FALSE(checker.Check());
    EXPECT_EQ(checker.Errors(), "JSON parsing error;");
}

TEST(GovernanceExceptionTest, Message)
{
    const CGovernanceException permanent("text T", GOVERNANCE_EXCEPTION_PERMANENT_ERROR, 20);
    EXPECT_STREQ(permanent.what(), "GOVERNANCE_EXCEPTION_PERMANENT_ERROR:text T");
    EXPECT_EQ(permanent.GetType(), GOVERNANCE_EXCEPTION_PERMANENT_ERROR);
    EXPECT_EQ(permanent.GetNodePenalty(), 20);
    const CGovernanceException none;
    EXPECT_STREQ(none.what(), "GOVERNANCE_EXCEPTION_NONE:");
    EXPECT_EQ(none.GetNodePenalty(), 0);
    EXPECT_STREQ(CGovernanceException("x", 7).what(), ":x");
}
