#ifndef VESK_TEST_ENV_LOG_CAPTURE_H
#define VESK_TEST_ENV_LOG_CAPTURE_H

#include <logging.h>
#include <test/util_test_fixture.h>
#include <util.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

/**
 * Sends the debug log to the standard output and captures it, without prefixes, with the
 * given -debug categories switched on for the calling thread (and threads started later).
 */
class CConsoleLogCapture
{
public:
    explicit CConsoleLogCapture(const std::vector<std::string>& categories = {})
    {
        // Let the calling thread drop a category set built from earlier values.
        g_debugLogging = false;
        IsLogCategoryEnabled("net");
        ReplaceMultiOptionValues("-debug", categories);
        g_debugLogging = !categories.empty();
        g_logToConsole = true;
        g_logTimestamps = false;
        g_logThreadNames = false;
        g_logAtLineStart = true;
        testing::internal::CaptureStdout();
        m_capturing = true;
    }
    ~CConsoleLogCapture() { Finish(); }
    CConsoleLogCapture(const CConsoleLogCapture&) = delete;
    CConsoleLogCapture& operator=(const CConsoleLogCapture&) = delete;

    /** Everything logged since construction; ends the capture and restores the switches. */
    std::string Finish()
    {
        if (m_capturing) {
            m_text = testing::internal::GetCapturedStdout();
            m_capturing = false;
            g_debugLogging = false;
            IsLogCategoryEnabled("net");
            ReplaceMultiOptionValues("-debug", {});
            m_saved.Restore();
        }
        return m_text;
    }

private:
    CSavedLogSwitches m_saved;
    bool m_capturing = false;
    std::string m_text;
};

inline size_t CountOccurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t pos = text.find(part); pos != std::string::npos; pos = text.find(part, pos + part.size())) ++count;
    return count;
}

#endif // VESK_TEST_ENV_LOG_CAPTURE_H
