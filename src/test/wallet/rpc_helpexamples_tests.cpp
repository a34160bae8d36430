#include <test/fixtures/wallet_rpc_fixture.h>

#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace test_wallet {
namespace {

// The words of a command line, as a shell splits them: quoted runs are one word.
std::vector<std::string> ShellWords(const std::string& line)
{
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    char quote = 0;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quote != 0) {
            if (c == quote) {
                quote = 0;
            } else if (quote == '"' && c == '\\' && i + 1 < line.size()) {
                word += line[++i];
            } else {
                word += c;
            }
        } else if (c == '<') {
            // A usage line's placeholder: "<fee delta>" is one argument.
            const size_t end = line.find('>', i);
            word += line.substr(i, end == std::string::npos ? std::string::npos : end + 1 - i);
            inWord = true;
            if (end == std::string::npos) break;
            i = end;
        } else if (c == '\'' || c == '"') {
            quote = c;
            inWord = true;
        } else if (c == ' ') {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) words.push_back(word);
    return words;
}

// The arguments a command's usage line asks for before its optional group; none known for a usage
// line without one, which does not tell the optional arguments from the others.
std::optional<size_t> RequiredArguments(const std::string& help)
{
    const std::string usage = help.substr(0, help.find('\n'));
    const size_t optional = usage.find(" (");
    if (optional == std::string::npos) return std::nullopt;
    const std::vector<std::string> words = ShellWords(usage.substr(0, optional));
    return words.empty() ? 0 : words.size() - 1;
}

// An example a reader copies must run: a command-line example gives at least the arguments the
// command requires, the node's commands and the wallet's alike.
TEST_F(WalletRPCTest, CommandLineExamplesGiveTheRequiredArguments)
{
    // Some wallet commands answer help only before the wallet is encrypted, others only after:
    // the texts of both states, each read by a table of its own (a table keeps what it read).
    std::map<std::string, std::string> helps;
    auto gather = [&](const CRPCCommandTable& of) {
        for (const std::string& name : of.ListNames()) {
            const std::string help = of.HelpText(name);
            if (help.compare(0, name.size() + 1, name + " ") == 0 || help == name) helps.emplace(name, help);
        }
    };
    gather(rpcCommandTable);
    gather(*table);
    ASSERT_TRUE(wallet->EncryptWallet(Secure("lamp")));
    size_t count = 0;
    const CRPCCommand* commands = WalletRPCCommands(count);
    gather(CRPCCommandTable(commands, count));
    auto helpOf = [&](const std::string& name) {
        auto it = helps.find(name);
        return it == helps.end() ? std::string() : it->second;
    };
    size_t examples = 0;
    for (const auto& [name, _] : helps) {
        std::istringstream text(helpOf(name));
        for (std::string line; std::getline(text, line);) {
            if (line.compare(0, 11, "> vesk-cli ") != 0) continue;
            const std::vector<std::string> words = ShellWords(line.substr(11));
            if (words.empty()) continue;
            const std::string help = helpOf(words[0]);
            if (help.compare(0, words[0].size() + 1, words[0] + " ") != 0) continue;
            const std::optional<size_t> required = RequiredArguments(help);
            if (!required) continue;
            ++examples;
            EXPECT_GE(words.size() - 1, *required) << name << "'s help: '" << line << "' against '"
                                                                  << help.substr(0, help.find('\n')) << "'";
        }
    }
    EXPECT_GT(examples, 50u);
}

} // namespace
} // namespace test_wallet
