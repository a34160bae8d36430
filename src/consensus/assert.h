#ifndef VESK_CONSENSUS_ASSERT_H
#define VESK_CONSENSUS_ASSERT_H

#include <cstdio>
#include <cstdlib>

/** Ends the process with the failed expression. Unlike assert it stays in release builds:
 *  these invariants guard consensus data, where running on would be worse than stopping. */
[[noreturn]] inline void ConsensusAssertionFailed(const char* expression, const char* file, int line)
{
    std::fprintf(stderr, "%s:%d: Assertion `%s' failed.\n", file, line, expression);
    std::abort();
}
#define CONSENSUS_ASSERT(expression) ((expression) ? (void)0 : ConsensusAssertionFailed(#expression, __FILE__, __LINE__))

#endif // VESK_CONSENSUS_ASSERT_H
