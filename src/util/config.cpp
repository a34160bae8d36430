#include <util/config.h>

#include <util/args.h>
#include <util/datadir.h>

#include <fstream>
#include <set>

#include <boost/program_options/detail/config_file.hpp>

void ReadConfigurationFile(std::vector<std::string>* namesRead)
{
    const boost::filesystem::path path = GetConfigFilePath();
    std::ifstream stream(path.string());
    if (!stream.good()) {
        // Leave an empty file for the user to fill in; failing here is harmless.
        std::ofstream create(path.string(), std::ios::app);
        return;
    }

    const std::set<std::string> allowed{"*"};
    {
        LockGuard<Mutex> lock(g_optionsMutex);
        boost::program_options::detail::config_file_iterator it(stream, allowed), end;
        for (; it != end; ++it) {
            std::string name = "-" + it->string_key;
            std::string value = it->value.empty() ? std::string() : it->value[0];
            ApplyNegatedOption(name, value);
            if (namesRead) namesRead->push_back(name);
            g_options.emplace(name, value);
            g_multiOptions[name].push_back(value);
        }
    }
    // The file may have set -datadir.
    ResetDataDirectoryCache();
}
