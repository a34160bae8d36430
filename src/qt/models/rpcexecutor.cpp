/*
 * Turns a typed console line into a call on rpcCommandTable and sends the outcome back as a reply
 * signal with a category. One tokenizer serves both the run path and the echo path, so the name
 * checked against the secret list is the name that would be executed. Errors thrown as UniValue
 * objects or as standard exceptions become CategoryError replies instead of leaving the slot. The
 * timer classes offer the RPC layer delayed calls built on single-shot QTimers.
 */
#include <qt/models/rpcexecutor.h>

#include <rpc/client.h>
#include <rpc/protocol.h>
#include <univalue.h>

#include <QStringList>

#include <climits>
#include <stdexcept>

QString categoryStyleClass(int category)
{
    switch (category) {
    case CategoryRequest: return "cmd-request";
    case CategoryReply: return "cmd-reply";
    case CategoryError: return "cmd-error";
    default: return "misc";
    }
}

bool tokenizeConsoleLine(std::vector<std::string>& words, const std::string& line)
{
    enum State { Spaces, Word, SingleQuoted, DoubleQuoted, Escape, EscapeInDoubleQuotes };
    State state = Spaces;
    std::string word;
    for (char ch : line) {
        switch (state) {
        case Spaces:
        case Word:
            if (ch == '"') {
                state = DoubleQuoted;
            } else if (ch == '\'') {
                state = SingleQuoted;
            } else if (ch == '\\') {
                state = Escape;
            } else if (ch == ' ' || ch == '\t' || ch == '\n') {
                if (state == Word) {
                    words.push_back(word);
                    word.clear();
                }
                state = Spaces;
            } else {
                word += ch;
                state = Word;
            }
            break;
        case SingleQuoted:
            // Closing a quote leads to Word, not Spaces, so '' yields an empty argument and a'b
            // c'd yields the single word ab cd.
            if (ch == '\'') state = Word;
            else word += ch;
            break;
        case DoubleQuoted:
            if (ch == '"') state = Word;
            else if (ch == '\\') state = EscapeInDoubleQuotes;
            else word += ch;
            break;
        case Escape:
            word += ch;
            state = Word;
            break;
        case EscapeInDoubleQuotes:
            // Inside double quotes a backslash escapes only a quote or another backslash: "a\nb"
            // keeps both the backslash and the n.
            if (ch != '"' && ch != '\\') word += '\\';
            word += ch;
            state = DoubleQuoted;
            break;
        }
    }
    if (state == Word) words.push_back(word);
    return state == Spaces || state == Word;
}

static std::string FirstWord(const QString& line)
{
    std::vector<std::string> words;
    // The balance result is not needed: dumpprivkey 'abc does not parse, yet its first word is
    // already in the list, so the key stays out of the echo.
    tokenizeConsoleLine(words, line.toStdString());
    return words.empty() ? std::string() : words.front();
}

bool IsSecretConsoleCommand(const QString& line)
{
    static const char* const secret[] = {"walletpassphrase", "walletpassphrasechange", "encryptwallet",
                                         "importprivkey", "dumpprivkey", "dumphdinfo", "keepass"};
    const std::string name = FirstWord(line);
    for (const char* s : secret)
        if (name == s) return true;
    return false;
}

QString ConsoleEchoText(const QString& line)
{
    if (!IsSecretConsoleCommand(line)) return line;
    return QString::fromStdString(FirstWord(line)) + QString::fromUtf8("(\u2026)");
}

void RPCExecutor::request(const QString& command)
{
    std::vector<std::string> words;
    if (!tokenizeConsoleLine(words, command.toStdString())) {
        Q_EMIT reply(CategoryError, QString("Parse error: unbalanced ' or \""));
        return;
    }
    if (words.empty()) return;
    try {
        const std::string method = words.front();
        const std::vector<std::string> args(words.begin() + 1, words.end());
        const UniValue result = rpcCommandTable.Execute(method, ConvertRPCParams(method, args));
        std::string text;
        // A null result still sends a reply, with empty text; strings go out bare, without JSON
        // quotes.
        if (result.isNull()) text = "";
        else if (result.isStr()) text = result.get_str();
        else text = result.write(2);
        Q_EMIT reply(CategoryReply, QString::fromStdString(text));
    } catch (const UniValue& error) {
        // find_value gives a null value for an absent key, so an error object without these
        // members fails the type checks and is shown as raw JSON.
        const UniValue& code = find_value(error, "code");
        const UniValue& message = find_value(error, "message");
        if (code.isNum() && message.isStr()) {
            Q_EMIT reply(CategoryError, QString::fromStdString(message.get_str()) + " (code " +
                                            QString::number(code.get_int()) + ")");
        } else {
            Q_EMIT reply(CategoryError, QString::fromStdString(error.write()));
        }
    } catch (const std::exception& e) {
        Q_EMIT reply(CategoryError, QString("Error: ") + QString::fromStdString(e.what()));
    }
}

QtRPCTimerBase::QtRPCTimerBase(const std::function<void()>& f, int64_t millis) : func(f)
{
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, this, &QtRPCTimerBase::timeout);
    // The cast loses nothing because CreateTimer has already limited millis to the range of int.
    timer.start(static_cast<int>(millis));
}

void QtRPCTimerBase::timeout() { func(); }

RPCTimerBase* QtRPCTimerInterface::CreateTimer(const std::function<void()>& func, int64_t millis)
{
    if (millis < 0 || millis > INT_MAX)
        throw BuildJSONRPCError(RPCERR_INVALID_PARAMETER, "Timer delay out of range (0 to 2147483647 ms)");
    // The timer has no Qt parent, so whoever receives the pointer must delete it; deleting it
    // before it fires cancels the call.
    return new QtRPCTimerBase(func, millis);
}
