#ifndef VESK_TEST_QT_WALLETDIALOGS_H
#define VESK_TEST_QT_WALLETDIALOGS_H

#include <qt/base/guivalues.h>
#include <qt/base/pelorinunits.h>
#include <qt/payment/openuridialog.h>
#include <qt/shell/pelorinwindow.h>
#include <qt/base/qvalidatedlineedit.h>
#include <qt/wallet/sendcoinsdialog.h>
#include <qt/wallet/sendcoinsentry.h>
#include <qt/payment/sendcoinsrecipient.h>

#include <test/buildpaths.h>
#include <test/qt/qttest.h>
#include <test/qt/walletwindowfixture.h>
#include <test/qt/windowlanguage.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QPushButton>
#include <QRegularExpression>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <deque>
#include <functional>

/** The window's action with that caption: the tests use the actions the user has. */
inline QAction* ActionOf(const QWidget& window, const QString& text)
{
    for (QAction* action : window.findChildren<QAction*>())
        if (action->text() == text) return action;
    qFatal("no action %s", qPrintable(text));
    return nullptr;
}

class ModalScript;

/** Presses a button of the dialog's button box ("buttonBox") through the event queue. */
void PressDialogButton(QWidget* dialog, QDialogButtonBox::StandardButton which = QDialogButtonBox::Ok);

/** The fixture's window with its client model and the default wallet's view shown; false on failure. */
inline bool ShowWalletWindow(WalletWindowFixture& fixture)
{
    fixture.setUp();
    fixture.window->attachClientModel(fixture.clientModel);
    return fixture.window->addWalletView(PelorinGUI::DEFAULT_WALLET, fixture.walletModel) &&
           fixture.window->showWalletView(PelorinGUI::DEFAULT_WALLET);
}

/**
 * The wallet window shown at that size, its records loaded as the program's start-up does once the
 * node runs (the load starts the updater), and, when a page's slot is named, that page; false on failure.
 */
inline bool OpenWalletWindow(WalletWindowFixture& fixture, int width, int height, const char* gotoPage = nullptr)
{
    if (!ShowWalletWindow(fixture)) return false;
    fixture.window->resize(width, height);
    fixture.window->show();
    fixture.window->reloadWalletData(PelorinGUI::DEFAULT_WALLET);
    return !gotoPage || QMetaObject::invokeMethod(fixture.window.get(), gotoPage);
}

/**
 * Answers the modal windows a blocking call opens, one step per window, in order. A step gets the
 * active modal window and returns false when it is not the one it waits for (yet). Buttons are
 * clicked through the event queue, so the window a click opens is answered by the next step.
 * A modal window that comes when no step is left is noted and rejected, so a fault ends the wait;
 * the one that was already open when the script began is left alone.
 */
/**
 * The refusal of an asset build whose asset waits at the pool's chain limit, as a pattern, in the
 * window language lang ("en", "zh_CN", "zh_TW"); the amount is any, the unit assetUnit.
 */
inline QString AssetChainLimitRefusalPattern(const QString& lang, const QString& assetUnit)
{
    const QString unit = QRegularExpression::escape(assetUnit);
    if (lang == "zh_CN")
        return "^暂时无法创建该交易。 资产余额中有 \\S.* " + unit +
               " 正在等待区块：支付它的未确认交易已达到交易池的链长上限。 请在下一个区块收录它们之后再试。$";
    if (lang == "zh_TW")
        return "^暫時無法建立該交易。 資產餘額中有 \\S.* " + unit +
               " 正在等待區塊：支付它的未確認交易已達到交易池的鏈長上限。 請在下一個區塊收錄它們之後再試。$";
    return "^The transaction cannot be made yet\\. \\S.* " + unit + " of the asset's balance waits for a block: the "
           "unconfirmed transactions paying it are at the pool's chain limit\\. Try again once the next block has "
           "taken them in\\.$";
}

/** The captions of a question that spends or burns coins, in order, as keyOnQuestion reads them:
 *  Cancel is the default. */
inline QStringList SpendQuestionCaptions(const QString& lang)
{
    if (lang == "en") return {"Yes", "*Cancel"};
    return {QString::fromUtf8("是"), QString::fromUtf8("*取消")};
}

class ModalScript
{
public:
    using Step = std::function<bool(QWidget* modal)>;

    ModalScript() : before(QApplication::activeModalWidget())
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

    /**
     * A step that reads a message box of one button, keeps its text and caption, saves its picture
     * as name.png under the build's gui-screens (on a real screen also the whole screen, as
     * name-screen.png) and presses the button.
     */
    static Step grabOneButtonBox(QString* text, QString* caption, const QString& name)
    {
        return [=](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (!box || box->buttons().size() != 1) return false;
            // On a real screen the screen's picture shows the box only once the box is there.
            if (QGuiApplication::platformName() == "xcb" && (!box->windowHandle() || !box->windowHandle()->isExposed()))
                return false;
            if (text) *text = box->text();
            if (caption) *caption = box->buttons().first()->text();
            const QString dir = QString(TEST_BUILD_DIR) + "/gui-screens";
            QDir().mkpath(dir);
            box->grab().save(dir + "/" + name + ".png");
            if (QGuiApplication::platformName() == "xcb") box->screen()->grabWindow(0).save(dir + "/" + name + "-screen.png");
            click(box->buttons().first());
            return true;
        };
    }

    /**
     * A step for a question box: keeps its text and its buttons' captions in their order (the
     * default one marked "*"), saves its picture as name.png under the build's gui-screens (on a
     * real screen also the whole screen, as name-screen.png) and presses Return or Escape on it as
     * a keyboard does: on an X screen through the X server, to the window the window manager made
     * active (the box must be that one), elsewhere to the box's window, which hands it to its focus.
     */
    static Step keyOnQuestion(Qt::Key key, QString* text, QStringList* captions, const QString& name)
    {
        return [=](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (!box) return false;
            if (box->icon() != QMessageBox::Question) {
                // A refusal in the question's place ends the wait, and the caller sees it.
                if (text) *text = "not a question: " + box->text();
                QMetaObject::invokeMethod(box, "reject", Qt::QueuedConnection);
                return true;
            }
            if (!box->windowHandle() || !box->windowHandle()->isExposed()) return false;
            const bool x11 = QGuiApplication::platformName() == "xcb";
            if (x11 && !box->isActiveWindow()) return false;
            if (text) *text = box->text();
            if (captions) {
                captions->clear();
                for (QAbstractButton* b : box->buttons()) *captions << (b == box->defaultButton() ? "*" : "") + b->text();
            }
            const QString dir = QString(TEST_BUILD_DIR) + "/gui-screens";
            QDir().mkpath(dir);
            box->grab().save(dir + "/" + name + ".png");
            if (x11) {
                box->screen()->grabWindow(0).save(dir + "/" + name + "-screen.png");
                QProcess xdotool;
                xdotool.start(QStandardPaths::findExecutable("xdotool"), {"key", key == Qt::Key_Escape ? "Escape" : "Return"});
                if (!xdotool.waitForFinished(60000) || xdotool.exitCode() != 0) qWarning("xdotool failed");
            } else {
                QTest::keyClick(box->windowHandle(), key);
            }
            return true;
        };
    }

private:
    std::deque<Step> steps;
    QTimer timer;
    QPointer<QWidget> before;
    QList<QPointer<QWidget>> answered;
    static constexpr int LINGER_TICKS = 250;
    int lingering = 0;

    void tick()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) return;
        if (steps.empty()) {
            if (modal == before) return;
            // A window a step answered may still be ending its run; one that stays is stuck.
            if (answered.contains(modal) && ++lingering < LINGER_TICKS) return;
            auto* box = qobject_cast<QMessageBox*>(modal);
            unexpected << modal->windowTitle() + ": " + (box ? box->text() : QString());
            QMetaObject::invokeMethod(modal, "reject", Qt::QueuedConnection);
            return;
        }
        if (steps.front()(modal)) {
            steps.pop_front();
            answered << modal;
            lingering = 0;
        }
    }
};

/**
 * Clicks the button with the window in that language and presses Return on the question the click
 * opens, as ModalScript::keyOnQuestion does (its picture as picture); the question's text, or what
 * came instead of it or beside it.
 */
inline QString ReturnOnTheQuestionOf(QAbstractButton* button, const QString& lang, const QString& picture,
                                     QStringList* captions)
{
    QString question;
    const WindowLanguage language(lang);
    ModalScript script;
    script.then(ModalScript::keyOnQuestion(Qt::Key_Return, &question, captions, picture));
    QTest::mouseClick(button, Qt::LeftButton);
    if (!script.finished() || !script.unexpected.isEmpty()) return "unexpected: " + script.unexpected.join('\n');
    return question;
}

/** Answers the next modal box with its default button and remembers its title and text. */
struct BoxCatcher {
    QString title;
    QString text;
    QTimer timer;
    /** With a picture name, the box is also kept as build/gui-screens/<picture>.png. */
    explicit BoxCatcher(const QString& picture = QString())
    {
        QObject::connect(&timer, &QTimer::timeout, [this, picture] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            title = box->windowTitle();
            text = box->text();
            if (!picture.isEmpty()) {
                const QString screens = QString(TEST_BUILD_DIR) + "/gui-screens";
                QDir().mkpath(screens);
                box->grab().save(screens + "/" + picture + ".png");
            }
            box->accept();
        });
        timer.start(50);
    }
};

inline void PressDialogButton(QWidget* dialog, QDialogButtonBox::StandardButton which)
{
    ModalScript::click(Find<QDialogButtonBox>(*dialog, "buttonBox")->button(which));
}

/** The recipient of the send page's newest row, as a payment would read it. */
inline SendCoinsRecipient HeldRecipient(const SendCoinsDialog& page)
{
    SendCoinsEntry* entry = page.entryList().last();
    const QString asset = page.findChild<QComboBox*>("assetsComboBox")->currentText();
    // The coin's choice is the chain's unit.
    const bool isAsset = asset != PelorinUnits::name(PelorinUnits::VESK);
    SendCoinsRecipient r = entry->readRecipient(isAsset);
    r.isAsset = isAsset;
    r.assetName = isAsset ? asset : QString();
    r.fUseZaplock = page.findChild<QCheckBox*>("checkUseZaplock")->isChecked();
    return r;
}

/**
 * Opens the URI through the window's "Open URI" action (or as a drop hands it over); the text of
 * the message box the payment server answered with, if any.
 */
inline QString OpenPaymentUri(PelorinGUI& window, const QString& uri, bool throughDialog = true)
{
    QString boxText;
    ModalScript script;
    if (throughDialog) {
        script.then([&](QWidget* modal) {
            auto* dialog = qobject_cast<OpenURIDialog*>(modal);
            if (!dialog) return false;
            Find<QValidatedLineEdit>(*dialog, "uriEdit")->setText(uri);
            PressDialogButton(dialog);
            return true;
        });
    }
    // The server's answer comes while the action still runs: the window shows it modally.
    script.then([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (!box) return false;
        boxText = box->text();
        ModalScript::click(box->buttons().value(0));
        return true;
    });
    if (throughDialog)
        ActionOf(window, "Open &URI...")->trigger();
    else
        Q_EMIT window.receivedURI(uri);
    if (!script.unexpected.isEmpty()) qWarning("unexpected: %s", qPrintable(script.unexpected.join('|')));
    return boxText;
}

#endif // VESK_TEST_QT_WALLETDIALOGS_H
