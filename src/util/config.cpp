#include <util/config.h>

#include <util/args.h>
#include <util/datadir.h>

#include <fstream>
#include <set>
#include <utility>
#include <vector>
#include <stdexcept>

#include <boost/program_options/detail/config_file.hpp>

void ReadConfigurationFile(std::vector<std::string>* namesRead)
{
    const boost::filesystem::path path = GetConfigFilePath();
    std::ifstream stream(path.string());
    if (!stream.good()) {
        // Only the default file is optional: a file the user named and that is not there is a
        // typing error, and running on the defaults instead would hide it.
        if (HasOption("-conf")) throw std::runtime_error("cannot read the file " + path.string() + " given by -conf");
        return;
    }

    const std::set<std::string> allowed{"*"};
    std::vector<std::pair<std::string, std::string>> typedNames;
    {
        LockGuard<Mutex> lock(g_optionsMutex);
        boost::program_options::detail::config_file_iterator it(stream, allowed), end;
        for (; it != end; ++it) {
            std::string name = "-" + it->string_key;
            std::string value = it->value.empty() ? std::string() : it->value[0];
            const std::string typed = name;
            ApplyNegatedOption(name, value);
            typedNames.emplace_back(name, typed);
            if (namesRead) namesRead->push_back(name);
            g_options.emplace(name, value);
            g_multiOptions[name].push_back(value);
        }
    }
    for (const auto& entry : typedNames) NoteTypedOptionName(entry.first, entry.second);
    // The file may have set -datadir.
    ResetDataDirectoryCache();
}
