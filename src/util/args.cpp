/*
 * Holds the program's options in two maps behind one mutex: one value per name for plain lookups
 * and the full list for options given several times. ParseCommandLineOptions empties and refills
 * both, and also remembers which names came from the command line and how each was typed. The
 * lookups lock, copy the value out and convert it after unlocking, so they hand out no reference
 * into the maps. The helpers called while the mutex is held, WipeOptionText and
 * ApplyNegatedOption, do not lock it again.
 */
#include <util/args.h>

#include <util/cleanse.h>
#include <util/strencodings.h>

#include <algorithm>
#include <cctype>
#include <set>

Mutex g_optionsMutex;
std::map<std::string, std::string> g_options;
std::map<std::string, std::vector<std::string>> g_multiOptions;

namespace {
// The names the last command line gave: a secret there is readable by every local user.
std::set<std::string> g_commandLineNames GUARDED_BY(g_optionsMutex);

void WipeOptionText(std::string& text)
{
    // Clearing alone would only reset the length and could leave the characters in the buffer, so
    // they are overwritten first.
    if (!text.empty()) WipeMemory(&text[0], text.size());
    text.clear();
}
// The spelling first given for each name, so that errors can quote what the user typed
// ("-nofoo" is stored as "-foo").
std::map<std::string, std::string> g_typedNames GUARDED_BY(g_optionsMutex);
} // namespace

void ApplyNegatedOption(std::string& name, std::string& value)
{
    if (name.size() > 3 && name.compare(0, 3, "-no") == 0) {
        name = "-" + name.substr(3);
        value = (value.empty() || StringToInt(value) != 0) ? "0" : "1";
    }
}

int ParseCommandLineOptions(int argc, const char* const argv[])
{
    LockGuard<Mutex> lock(g_optionsMutex);
    g_options.clear();
    g_multiOptions.clear();
    g_commandLineNames.clear();
    g_typedNames.clear();
    for (int i = 1; i < argc; ++i) {
        std::string name = argv[i];
        std::string value;
        const size_t eq = name.find('=');
        if (eq != std::string::npos) {
            value = name.substr(eq + 1);
            name.erase(eq);
        }
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (!name.empty() && name[0] == '/') name[0] = '-';
        // The index counts argv[0]: for {prog, -a, file} this returns 2, the position of "file".
        if (name.empty() || name[0] != '-') return i;
        if (name.size() > 1 && name[1] == '-') name.erase(0, 1);
        // Taken after case and dashes are normalised but before the negation is resolved:
        // "--NoFoo" is remembered as "-nofoo" under the key "-foo".
        const std::string typed = name;
        ApplyNegatedOption(name, value);
        g_typedNames.emplace(name, typed);
        g_options[name] = value;
        g_multiOptions[name].push_back(value);
        g_commandLineNames.insert(name);
    }
    return argc;
}

bool IsCommandLineOption(const std::string& name)
{
    LockGuard<Mutex> lock(g_optionsMutex);
    return g_commandLineNames.count(name) != 0;
}

size_t ReadSecretOption(const std::string& name, char* out, size_t capacity)
{
    LockGuard<Mutex> lock(g_optionsMutex);
    const auto it = g_options.find(name);
    if (it == g_options.end()) return 0;
    // A value that does not fit is not copied in part: 12 characters with capacity 8 return 12 and
    // leave out untouched. A caller can pass null first to learn the length. No terminator is
    // written, and an empty value returns 0 just like an unset option.
    if (out != nullptr && it->second.size() <= capacity) std::copy(it->second.begin(), it->second.end(), out);
    return it->second.size();
}

void ForgetSecretOption(const std::string& name)
{
    LockGuard<Mutex> lock(g_optionsMutex);
    const auto it = g_options.find(name);
    if (it != g_options.end()) {
        WipeOptionText(it->second);
        g_options.erase(it);
    }
    // The list holds its own copies of the text, so they are wiped as well before the entry goes.
    // The command-line record stays, so IsCommandLineOption answers for the name as before.
    const auto multi = g_multiOptions.find(name);
    if (multi != g_multiOptions.end()) {
        for (std::string& value : multi->second) WipeOptionText(value);
        g_multiOptions.erase(multi);
    }
}

std::vector<std::string> GivenOptionNames()
{
    LockGuard<Mutex> lock(g_optionsMutex);
    std::vector<std::string> names;
    // g_multiOptions is read because SetOptionIfUnset writes to g_options alone, which keeps
    // values stored that way out of this list. The map's order makes the names sorted.
    for (const auto& entry : g_multiOptions) names.push_back(entry.first);
    return names;
}

void NoteTypedOptionName(const std::string& name, const std::string& typed)
{
    LockGuard<Mutex> lock(g_optionsMutex);
    g_typedNames.emplace(name, typed);
}

std::string TypedOptionName(const std::string& name)
{
    LockGuard<Mutex> lock(g_optionsMutex);
    auto it = g_typedNames.find(name);
    return it == g_typedNames.end() ? name : it->second;
}

std::string GetStringOption(const std::string& name, const std::string& strDefault)
{
    LockGuard<Mutex> lock(g_optionsMutex);
    auto it = g_options.find(name);
    return it == g_options.end() ? strDefault : it->second;
}

int64_t GetInt64Option(const std::string& name, int64_t nDefault)
{
    std::string value;
    {
        LockGuard<Mutex> lock(g_optionsMutex);
        auto it = g_options.find(name);
        if (it == g_options.end()) return nDefault;
        value = it->second;
    }
    return StringToInt64(value);
}

bool GetBoolOption(const std::string& name, bool fDefault)
{
    std::string value;
    {
        LockGuard<Mutex> lock(g_optionsMutex);
        auto it = g_options.find(name);
        if (it == g_options.end()) return fDefault;
        value = it->second;
    }
    // A bare "-foo" is stored with an empty value and means true; "-nofoo" is stored as "0" and
    // means false.
    return value.empty() || StringToInt(value) != 0;
}

bool CheckIntegerOptions(const std::vector<std::string>& names, std::string& error)
{
    for (const std::string& name : names) {
        std::string value;
        {
            LockGuard<Mutex> lock(g_optionsMutex);
            auto it = g_options.find(name);
            if (it == g_options.end()) continue;
            value = it->second;
        }
        // With no output pointer the call only checks the text. The first bad value in the order
        // of names ends the check, and error is written only then.
        if (!ParseInt64Decimal(value, nullptr)) {
            error = "Invalid number for " + name + ": '" + value + "'";
            return false;
        }
    }
    return true;
}

bool HasOption(const std::string& name)
{
    LockGuard<Mutex> lock(g_optionsMutex);
    return g_options.count(name) != 0;
}

std::vector<std::string> GetMultiOptionValues(const std::string& name)
{
    LockGuard<Mutex> lock(g_optionsMutex);
    auto it = g_multiOptions.find(name);
    return it == g_multiOptions.end() ? std::vector<std::string>() : it->second;
}

void ReplaceMultiOptionValues(const std::string& name, const std::vector<std::string>& values)
{
    LockGuard<Mutex> lock(g_optionsMutex);
    g_multiOptions[name] = values;
}

bool SetOptionIfUnset(const std::string& name, const std::string& value)
{
    LockGuard<Mutex> lock(g_optionsMutex);
    return g_options.emplace(name, value).second;
}

bool SetBoolOptionIfUnset(const std::string& name, bool fValue)
{
    return SetOptionIfUnset(name, fValue ? "1" : "0");
}

std::string FormatHelpGroup(const std::string& heading)
{
    return heading + "\n\n";
}

std::string FormatHelpOption(const std::string& option, const std::string& description)
{
    return "  " + option + "\n" + std::string(7, ' ') + WrapParagraph(description, 72, 7) + "\n\n";
}
