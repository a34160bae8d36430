#ifndef VESK_UTIL_CONFIG_H
#define VESK_UTIL_CONFIG_H

#include <map>
#include <string>
#include <vector>

/**
 * Adds the configuration file's options to the maps (the first value of a name counts there,
 * and only when the command line gave none). Throws the parser's error on a bad line. The names
 * of the file's lines go to namesRead when it is given.
 */
void ReadConfigurationFile(std::map<std::string, std::string>& options,
                           std::map<std::string, std::vector<std::string>>& multiOptions,
                           std::vector<std::string>* namesRead = nullptr);

#endif // VESK_UTIL_CONFIG_H
