/*
 * Defines the process-wide notifier and builds the one-line form of a message from its caption and
 * style.
 */
#include <util/ui_interface.h>

#include <util/translation.h>

ClientNotifier g_clientNotifier;

std::string NotifierMessageLine(const std::string& message, const std::string& caption, unsigned int style)
{
    std::string prefix = caption;
    if (prefix.empty()) {
        if (style & ClientNotifier::ICON_ERROR) {
            prefix = TranslateText("Error");
        } else if (style & ClientNotifier::ICON_WARNING) {
            prefix = TranslateText("Warning");
        } else {
            prefix = TranslateText("Information");
        }
    }
    // The separator is added before the comparison, so "Error: x" stays as it is while "Errors
    // found" becomes "Error: Errors found".
    prefix += ": ";
    // Some messages carry their caption already ("Error: A fatal internal error ...").
    return message.compare(0, prefix.size(), prefix) == 0 ? message : prefix + message;
}
