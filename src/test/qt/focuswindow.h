#ifndef VESK_TEST_QT_FOCUSWINDOW_H
#define VESK_TEST_QT_FOCUSWINDOW_H

#include <QApplication>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>
#include <QtTest>

/** An active window with the widget under test above a line edit, so focus can come and go. */
template <typename Widget>
struct FocusWindow {
    QWidget window;
    Widget* widget;
    QLineEdit* other;

    FocusWindow() : widget(new Widget(&window)), other(new QLineEdit(&window))
    {
        QVBoxLayout* layout = new QVBoxLayout(&window);
        layout->addWidget(widget);
        layout->addWidget(other);
        window.show();
        QApplication::setActiveWindow(&window);
    }
    bool active() { return QTest::qWaitForWindowActive(&window); }
    void leave() { other->setFocus(Qt::OtherFocusReason); }
};

#endif // VESK_TEST_QT_FOCUSWINDOW_H
