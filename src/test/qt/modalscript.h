#ifndef VESK_TEST_QT_MODALSCRIPT_H
#define VESK_TEST_QT_MODALSCRIPT_H

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <deque>
#include <functional>

/**
 * Answers the modal windows a blocking call opens, one step per window, in order. A step gets the
 * active modal window and returns false when it is not the one it waits for (yet). Buttons are
 * clicked through the event queue, so the window a click opens is answered by the next step.
 * A modal window that comes when no step is left is noted and rejected, so a fault ends the wait.
 */
class ModalScript
{
public:
    using Step = std::function<bool(QWidget* modal)>;

    ModalScript()
    {
        QObject::connect(&timer, &QTimer::timeout, [this] { tick(); });
        timer.start(20);
    }

    void then(Step step) { steps.push_back(std::move(step)); }
    bool finished() const { return steps.empty(); }
    /** "title: text" of each window that no step was left for. */
    QStringList unexpected;

    static void click(QAbstractButton* button)
    {
        QMetaObject::invokeMethod(button, "click", Qt::QueuedConnection);
    }
    /** The box's button with that caption; null when it has none. */
    static QAbstractButton* button(QMessageBox* box, const QString& caption)
    {
        for (QAbstractButton* b : box->buttons())
            if (b->text() == caption) return b;
        return nullptr;
    }
    /** A step that reads a message box with that title, keeps its text and presses its button. */
    static Step answerBox(const QString& title, QString* text, const QString& caption = QString())
    {
        return [=](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (!box || box->windowTitle() != title) return false;
            if (text) *text = box->text();
            QAbstractButton* pressed = caption.isEmpty() ? box->buttons().value(0) : button(box, caption);
            if (!pressed) return false;
            click(pressed);
            return true;
        };
    }

private:
    std::deque<Step> steps;
    QTimer timer;

    void tick()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) return;
        if (steps.empty()) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            unexpected << modal->windowTitle() + ": " + (box ? box->text() : QString());
            QMetaObject::invokeMethod(modal, "reject", Qt::QueuedConnection);
            return;
        }
        if (steps.front()(modal)) steps.pop_front();
    }
};

#endif // VESK_TEST_QT_MODALSCRIPT_H
