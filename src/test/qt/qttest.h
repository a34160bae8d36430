#ifndef VESK_TEST_QT_QTTEST_H
#define VESK_TEST_QT_QTTEST_H

#include <QObject>

/** Adds a test class to the program; the name is what the program's argument picks. */
bool RegisterQtTest(const char* name, QObject* (*make)());

// At the start of a line: the build reads these lines to give each class its own test entry.
#define VESK_QT_TEST(Class) \
    static const bool g_registered##Class = RegisterQtTest(#Class, []() -> QObject* { return new Class; });

#endif // VESK_TEST_QT_QTTEST_H
