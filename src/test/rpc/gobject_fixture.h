#ifndef VESK_TEST_RPC_GOBJECT_FIXTURE_H
#define VESK_TEST_RPC_GOBJECT_FIXTURE_H

#include <key/base58.h>
#include <test/governance/governance_fixture.h>
#include <util/strencodings.h>

#include <string>

inline std::string HexOfText(const std::string& text)
{
    return ToHex(text.begin(), text.end());
}

/** The hex data of a proposal the data checks accept on the selected network. */
inline std::string ProposalHex(const std::string& strName = "fixture-proposal")
{
    const std::string address = CBase58Address(CTxDestination(TestKey(3).DerivePubKey().GetID())).ToString();
    return HexOfText("[[\"proposal\",{\"type\":1,\"name\":\"" + strName +
                     "\",\"start_epoch\":1500000000,\"end_epoch\":1600000000,\"payment_amount\":12.5,"
                     "\"payment_address\":\"" + address + "\",\"url\":\"https://vesk.example/p/1\"}]]");
}

#endif // VESK_TEST_RPC_GOBJECT_FIXTURE_H
