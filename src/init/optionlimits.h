#ifndef VESK_INIT_OPTIONLIMITS_H
#define VESK_INIT_OPTIONLIMITS_H

#include <string>
#include <vector>

/** The -debug categories some part of the node logs under, with the group "vesk" and "1". */
const std::vector<std::string>& KnownDebugCategories();

/**
 * Start-up check of the options whose value can be out of range. A value the node cannot run
 * on gives false with one line in error; a value it takes in a bounded form runs on, with a line
 * per such option in warnings, so that nobody runs on a setting other than the one they believe.
 */
bool CheckOptionRanges(int processorCores, std::string& error, std::vector<std::string>& warnings);

/** Each of those warnings to whatever interface is attached, as a warning that does not wait: the
 *  daemon's console and log, the window's box and log. */
void ShowOptionRangeWarnings(const std::vector<std::string>& warnings);

#endif // VESK_INIT_OPTIONLIMITS_H
