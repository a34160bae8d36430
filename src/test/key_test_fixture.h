#ifndef VESK_TEST_KEY_TEST_FIXTURE_H
#define VESK_TEST_KEY_TEST_FIXTURE_H

#include <key.h>
#include <pubkey.h>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

/** Suites that sign or verify: the two contexts live as long as the suite, as they do between start-up and shutdown. */
class EllipticCurveTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        StartEllipticCurve();
        handle = std::make_unique<CVerifyContextHandle>();
    }
    static void TearDownTestSuite()
    {
        handle.reset();
        StopEllipticCurve();
    }

private:
    static inline std::unique_ptr<CVerifyContextHandle> handle;
};

/** The tab-separated lines of a file in the test data folder, without comment lines. */
inline std::vector<std::vector<std::string>> ReadTestDataTable(const std::string& name)
{
    std::ifstream file(std::string(VESK_TEST_DATA_DIR) + "/" + name);
    std::vector<std::vector<std::string>> rows;
    std::string line;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> fields;
        std::string field;
        std::istringstream in(line);
        while (std::getline(in, field, '\t')) fields.push_back(field);
        if (!line.empty() && line.back() == '\t') fields.emplace_back();
        rows.push_back(fields);
    }
    return rows;
}

#endif // VESK_TEST_KEY_TEST_FIXTURE_H
