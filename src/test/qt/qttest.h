#ifndef VESK_TEST_QT_QTTEST_H
#define VESK_TEST_QT_QTTEST_H

#include <QObject>
#include <QtGlobal>

#include <string>
#include <vector>

/** Adds a test class to the program; the name is what the program's argument picks. */
bool RegisterQtTest(const char* name, QObject* (*make)());

// At the start of a line: the build reads these lines to give each class its own test entry.
#define VESK_QT_TEST(Class) \
    static const bool g_registered##Class = RegisterQtTest(#Class, []() -> QObject* { return new Class; });

/** A child widget by its object name; ends the test program when it is missing. */
template <class T>
T* Find(const QObject& parent, const char* name)
{
    T* widget = parent.findChild<T*>(name);
    if (!widget) qFatal("no widget %s", name);
    return widget;
}

/**
 * The program's debug messages are left out of the test output (its failures would drown in them)
 * unless VESK_QT_TEST_DEBUG is set; a test that reads them turns them on while one of these lives.
 */
class DebugMessagesOn
{
public:
    DebugMessagesOn();
    ~DebugMessagesOn();
    DebugMessagesOn(const DebugMessagesOn&) = delete;
    DebugMessagesOn& operator=(const DebugMessagesOn&) = delete;
};

/** Parses the arguments as the command line of a program named "prog" (none: no options). */
void SetTestCommandLine(const std::vector<std::string>& args);

#endif // VESK_TEST_QT_QTTEST_H
