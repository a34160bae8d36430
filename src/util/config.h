#ifndef VESK_UTIL_CONFIG_H
#define VESK_UTIL_CONFIG_H

#include <string>
#include <vector>

/**
 * Adds the configuration file's options to the option maps (the first value of a name counts
 * there, and only when the command line gave none). Throws the parser's error on a bad line, and
 * a runtime error when the file -conf names cannot be read; an absent default file is no error
 * and is not created. The
 * names of the file's lines go to namesRead when it is given.
 */
void ReadConfigurationFile(std::vector<std::string>* namesRead = nullptr);

#endif // VESK_UTIL_CONFIG_H
