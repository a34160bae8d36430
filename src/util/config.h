#ifndef VESK_UTIL_CONFIG_H
#define VESK_UTIL_CONFIG_H

/**
 * Adds the configuration file's options to the option maps (the first value of a name counts
 * there, and only when the command line gave none). Throws the parser's error on a bad line.
 */
void ReadConfigurationFile();

#endif // VESK_UTIL_CONFIG_H
