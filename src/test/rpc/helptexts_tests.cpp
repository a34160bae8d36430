#include <rpc/server.h>

#include <univalue.h>

#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

// Every command's help is read by people and copied by them: each line must be clean, words must
// not run into each other, and each JSON-RPC example must be a request a server can parse.
TEST(RPCHelpTexts, EveryCommandsHelpIsCleanAndItsExamplesParse)
{
    // A word straight against the next placeholder or sentence: "active<value>", "done.Then".
    const std::regex runTogether("[a-z]<[a-z]|[a-z]{2}\\.[A-Z][a-z]");
    const std::regex curlBody("--data-binary '([^']*)'");
    size_t examples = 0;
    for (const std::string& name : rpcCommandTable.ListNames()) {
        const std::string help = rpcCommandTable.HelpText(name);
        ASSERT_FALSE(help.empty()) << name;
        for (const std::string& line : Lines(help)) {
            EXPECT_TRUE(line.empty() || (line.back() != ' ' && line.back() != '\t')) << name << ": trailing blank in '" << line << "'";
            EXPECT_FALSE(std::regex_search(line, runTogether)) << name << ": words run together in '" << line << "'";
            std::smatch m;
            if (line.compare(0, 7, "> curl ") == 0 && std::regex_search(line, m, curlBody)) {
                ++examples;
                UniValue request;
                EXPECT_TRUE(request.read(m[1].str())) << name << ": example is no JSON: " << m[1].str();
                EXPECT_TRUE(request.isObject() && request["method"].isStr() && request["params"].isArray())
                    << name << ": " << m[1].str();
            }
        }
    }
    // The examples were found at all: a changed example format must not pass unread.
    EXPECT_GT(examples, 10u);
}

} // namespace
