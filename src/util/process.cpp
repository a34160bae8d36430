#include <util/process.h>

#include <util/logging.h>
#include <util/random.h>
#include <util/sync.h>

#include <climits>
#include <cstdlib>
#include <locale>
#include <memory>
#include <mutex>
#include <typeinfo>
#include <vector>

#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/split.hpp>
#include <boost/filesystem/path.hpp>
#include <boost/lexical_cast.hpp>
#include <boost/thread/thread.hpp>

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>

namespace {

// One recursive lock per slot OpenSSL asks for. OpenSSL 3 does its own locking and no longer
// calls a locking callback, so the table only serves callers that still use the interface.
std::vector<std::unique_ptr<RecursiveMutex>>* g_cryptoLocks = nullptr;
std::once_flag g_processUtilitiesOnce;

} // namespace

// OpenSSL takes and releases a slot in separate calls, which the analysis cannot follow.
void CryptoLockCallback(int mode, int index, const char* /*file*/, int /*line*/) NO_THREAD_SAFETY_ANALYSIS
{
    RecursiveMutex& lock = *(*g_cryptoLocks)[index];
    if (mode & CRYPTO_LOCK)
        lock.lock();
    else
        lock.unlock();
}

int GetCryptoLockCount()
{
    return g_cryptoLocks ? static_cast<int>(g_cryptoLocks->size()) : 0;
}

void InitProcessUtilities()
{
    std::call_once(g_processUtilitiesOnce, [] {
        // Must come before any other OpenSSL call, which would load the configuration.
        OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr);
        g_cryptoLocks = new std::vector<std::unique_ptr<RecursiveMutex>>();
        for (int i = 0; i < CRYPTO_num_locks(); ++i) {
            g_cryptoLocks->push_back(std::make_unique<RecursiveMutex>());
        }
        CRYPTO_set_locking_callback(CryptoLockCallback);
        RAND_poll();
        AddPerformanceCounterSeed();
        std::atexit(ReleaseProcessUtilities);
    });
}

void ReleaseProcessUtilities()
{
    CRYPTO_set_locking_callback(nullptr);
    delete g_cryptoLocks;
    g_cryptoLocks = nullptr;
}

void PrepareRuntimeEnvironment()
{
    // Settling the converter here, on the main thread, keeps threads from racing to set it
    // up on their first path conversion; the converter itself stays the one in force.
    const std::locale previous = boost::filesystem::path::imbue(std::locale::classic());
    boost::filesystem::path::imbue(previous);
}

bool InitSocketLibrary()
{
    std::signal(SIGPIPE, SIG_IGN);
    return true;
}

int GetProcessorCoreCount()
{
    return static_cast<int>(boost::thread::physical_concurrency());
}

int RaiseOpenFileLimit(int wanted)
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return wanted;
    if (wanted > 0 && limit.rlim_cur < static_cast<rlim_t>(wanted)) {
        limit.rlim_cur = static_cast<rlim_t>(wanted);
        if (limit.rlim_max != RLIM_INFINITY && limit.rlim_cur > limit.rlim_max) limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
        getrlimit(RLIMIT_NOFILE, &limit);
    }
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > static_cast<rlim_t>(INT_MAX)) return INT_MAX;
    return static_cast<int>(limit.rlim_cur);
}

// ---- Shell commands --------------------------------------------------------------------

namespace {

int ExitStatusOf(int status)
{
    if (status == -1) return -1;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status); // as the shell reports a killed child
    return status;
}

bool IsLiteralSafe(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
           c == ',' || c == ':' || c == '/' || c == '@' || c == '+' || c == '-';
}

bool EndsShellWord(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == ';' || c == '&' || c == '|' || c == '(' || c == ')' ||
           c == '<' || c == '>';
}

/**
 * Walks a command line with the quoting rules of the POSIX shell and replaces the placeholder
 * with the value in the form its context needs. Constructs it does not follow clear `understood`.
 */
class CShellSubstituter
{
public:
    CShellSubstituter(const std::string& placeholder, const std::string& value, bool literalOnly)
        : m_placeholder(placeholder), m_value(value), m_literalOnly(literalOnly) {}

    bool understood = true;

    std::string Process(const std::string& text)
    {
        enum class Ctx { Bare, Paren, Single, Double };
        std::vector<Ctx> stack{Ctx::Bare};
        std::string out;
        bool atWordStart = true;
        const size_t n = text.size();
        size_t i = 0;
        while (i < n) {
            const Ctx ctx = stack.back();
            if (!m_placeholder.empty() && text.compare(i, m_placeholder.size(), m_placeholder) == 0) {
                out += ctx == Ctx::Single ? ForSingleQuotes() : ctx == Ctx::Double ? ForDoubleQuotes() : ForBare();
                i += m_placeholder.size();
                atWordStart = false;
                continue;
            }
            const char c = text[i];
            if (ctx == Ctx::Single) {
                out += c;
                if (c == '\'') stack.pop_back();
                ++i;
                continue;
            }
            if (c == '\\') {
                // The escaped character is taken as it is, so nothing inserted can pair with the backslash.
                out += text.substr(i, 2);
                i += 2;
                atWordStart = false;
                continue;
            }
            if (c == '`') {
                i = Backquote(text, i, ctx == Ctx::Double, out);
                atWordStart = false;
                continue;
            }
            if (c == '$' && i + 1 < n && text[i + 1] == '(') {
                stack.push_back(Ctx::Paren);
                out += "$(";
                i += 2;
                atWordStart = true;
                continue;
            }
            if (ctx == Ctx::Double) {
                if (c == '"') stack.pop_back();
                out += c;
                ++i;
                continue;
            }
            // Bare text, at the top or inside parentheses.
            if (c == '#' && atWordStart) {
                const size_t end = std::min(text.find('\n', i), n);
                out.append(text, i, end - i);
                i = end;
                continue;
            }
            if (c == '\'') stack.push_back(Ctx::Single);
            else if (c == '"') stack.push_back(Ctx::Double);
            else if (c == '(') stack.push_back(Ctx::Paren);
            else if (c == ')' && ctx == Ctx::Paren) stack.pop_back();
            else if (c == '<' && i + 1 < n && text[i + 1] == '<') understood = false; // here-document
            else if (atWordStart && text.compare(i, 4, "case") == 0 && (i + 4 == n || EndsShellWord(text[i + 4])))
                understood = false; // its patterns end in an unmatched ')'
            atWordStart = EndsShellWord(c);
            out += c;
            ++i;
        }
        if (stack.size() != 1) understood = false;
        return out;
    }

private:
    // A backquoted command is read by the shell twice: first with \\, \` and \$ (and \" inside
    // double quotes) reduced, then as a command of its own. So the inside is reduced, processed
    // as a command, and escaped again.
    size_t Backquote(const std::string& text, size_t start, bool inDouble, std::string& out)
    {
        size_t j = start + 1;
        while (j < text.size() && text[j] != '`') j += text[j] == '\\' ? 2 : 1;
        if (j >= text.size()) understood = false;
        const std::string raw = text.substr(start + 1, std::min(j, text.size()) - start - 1);
        std::string inner;
        for (size_t k = 0; k < raw.size(); ++k) {
            if (raw[k] == '\\' && k + 1 < raw.size() &&
                (raw[k + 1] == '\\' || raw[k + 1] == '`' || raw[k + 1] == '$' || (inDouble && raw[k + 1] == '"'))) {
                ++k;
            }
            inner += raw[k];
        }
        const std::string processed = Process(inner);
        out += '`';
        for (char c : processed) {
            if (c == '\\' || c == '`' || c == '$' || (inDouble && c == '"')) out += '\\';
            out += c;
        }
        out += '`';
        return j + 1;
    }

    std::string Literal() const
    {
        std::string s;
        for (char c : m_value) s += IsLiteralSafe(c) ? c : '_';
        return s;
    }
    std::string ForBare() const { return m_literalOnly ? Literal() : ShellQuote(m_value); }
    std::string ForSingleQuotes() const
    {
        if (m_literalOnly) return Literal();
        const std::string quoted = ShellQuote(m_value);
        return quoted.substr(1, quoted.size() - 2); // closes and reopens the user's quotes around any '
    }
    std::string ForDoubleQuotes() const
    {
        if (m_literalOnly) return Literal();
        std::string s;
        for (char c : m_value) {
            if (c == '\0') continue;
            if (c == '\\' || c == '$' || c == '`' || c == '"') s += '\\';
            s += c;
        }
        return s;
    }

    const std::string& m_placeholder;
    const std::string& m_value;
    const bool m_literalOnly;
};

} // namespace

void runCommand(const std::string& command)
{
    const int status = std::system(command.c_str());
    if (status != 0) {
        LogPrintCategory(nullptr, "runCommand error: system(%s) returned %d\n", command, ExitStatusOf(status));
    }
}

std::string ShellQuote(const std::string& text)
{
    std::string out = "'";
    for (char c : text) {
        if (c == '\0') continue; // would cut the command short
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    out += '\'';
    return out;
}

std::string SubstituteShellArgument(const std::string& commandLine, const std::string& placeholder,
                                    const std::string& value)
{
    CShellSubstituter quoted(placeholder, value, false);
    std::string result = quoted.Process(commandLine);
    if (quoted.understood) return result;
    CShellSubstituter literal(placeholder, value, true);
    return literal.Process(commandLine);
}

// ---- Version numbers -------------------------------------------------------------------

std::string FormatVersionNumber(uint32_t version)
{
    if (version == 0 || (version & 0xFF000000U) != 0) throw std::bad_cast();
    return std::to_string((version >> 16) & 0xFF) + "." + std::to_string((version >> 8) & 0xFF) + "." +
           std::to_string(version & 0xFF);
}

std::string FormatVersionNumberOrInvalid(uint32_t version)
{
    try {
        return FormatVersionNumber(version);
    } catch (const std::bad_cast&) {
        return "invalid_version";
    }
}

uint32_t ParseVersionNumber(const std::string& text)
{
    std::vector<std::string> parts;
    boost::split(parts, text, boost::is_any_of("."));
    if (parts.size() != 3) throw std::bad_cast();
    uint32_t result = 0;
    for (const std::string& part : parts) {
        if (part.empty()) throw std::bad_cast();
        const uint32_t value = boost::lexical_cast<uint32_t>(part);
        if (value > 255) throw std::bad_cast();
        result = (result << 8) | value;
    }
    return result;
}
