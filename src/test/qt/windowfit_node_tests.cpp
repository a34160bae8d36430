#include <qt/models/clientmodel.h>
#include <qt/shell/guiresources.h>
#include <qt/shell/modaloverlay.h>
#include <qt/shell/networkstyle.h>
#include <qt/shell/optionsdialog.h>
#include <qt/wallet/overviewpage.h>
#include <qt/base/optionsmodel.h>
#include <qt/shell/pelorinwindow.h>
#include <qt/base/platformstyle.h>
#include <qt/shell/translations.h>
#include <qt/models/walletmodel.h>

#include <util/args.h>
#include <wallet/wallet.h>

#include <test/qt/guitestnode.h>
#include <test/qt/qttest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFont>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QRegularExpression>
#include <QRadioButton>
#include <QSettings>
#include <QStyleOptionButton>
#include <QStyleOptionHeader>
#include <QTabWidget>
#include <QTextDocument>
#include <QToolBar>
#include <QToolButton>
#include <QTranslator>
#include <QtTest>

#include <memory>

namespace {

// The window's smallest size in the program, and a large screen's.
const QSize LARGE_SIZE(1920, 1080);

const char* const LANGUAGES[] = {"en", "zh_CN", "zh_TW"};

QString Plain(QString text)
{
    text.replace("&&", "\x01");
    text.remove('&');
    text.replace("\x01", "&");
    return text;
}

int WidestLine(const QFontMetrics& fm, const QString& text)
{
    int widest = 0;
    for (const QString& line : text.split('\n')) widest = std::max(widest, fm.horizontalAdvance(line));
    return widest;
}

/** Whether any ancestor up to the window is hidden: only what a user can see is checked. */
bool Shown(const QWidget* w)
{
    return w->isVisibleTo(w->window()) && w->isVisible() && w->width() > 0 && w->height() > 0;
}

QString Describe(const QWidget* w, const QString& text, int need, int room)
{
    return QString("%1 \"%2\" (%3) needs %4 px, has %5").arg(w->metaObject()->className(), text, w->objectName()).arg(need).arg(room);
}

/** The texts a user sees cut off: labels, buttons and column headers narrower than their text. */
QStringList CutTexts(const QWidget* root)
{
    QStringList cut;
    for (const QLabel* label : root->findChildren<QLabel*>()) {
        if (!Shown(label) || label->wordWrap() || label->text().isEmpty()) continue;
        QString text = label->text();
        if (Qt::mightBeRichText(text)) {
            QTextDocument doc;
            doc.setDefaultFont(label->font());
            doc.setHtml(text);
            text = doc.toPlainText();
        }
        const int room = label->contentsRect().width() - 2 * std::max(label->margin(), 0) - std::max(label->indent(), 0);
        const int need = WidestLine(label->fontMetrics(), Plain(text));
        if (need > room) cut << Describe(label, text, need, room);
    }
    for (const QAbstractButton* button : root->findChildren<QAbstractButton*>()) {
        if (!Shown(button) || button->text().isEmpty()) continue;
        const QString text = Plain(button->text());
        const int need = WidestLine(button->fontMetrics(), text);
        QStyleOptionButton opt;
        opt.initFrom(button);
        opt.text = text;
        opt.icon = button->icon();
        opt.iconSize = button->iconSize();
        int room = 0;
        if (qobject_cast<const QCheckBox*>(button)) {
            room = button->style()->subElementRect(QStyle::SE_CheckBoxContents, &opt, button).width();
        } else if (qobject_cast<const QRadioButton*>(button)) {
            room = button->style()->subElementRect(QStyle::SE_RadioButtonContents, &opt, button).width();
        } else if (const auto* tool = qobject_cast<const QToolButton*>(button)) {
            if (tool->toolButtonStyle() == Qt::ToolButtonIconOnly) continue;
            room = tool->contentsRect().width();
            if (tool->toolButtonStyle() == Qt::ToolButtonTextBesideIcon && !tool->icon().isNull()) {
                room -= tool->iconSize().width();
            }
        } else {
            room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, button).width();
            if (!button->icon().isNull()) room -= button->iconSize().width() + 4;
        }
        if (need > room) cut << Describe(button, text, need, room);
    }
    for (const QHeaderView* header : root->findChildren<QHeaderView*>()) {
        if (!Shown(header) || !header->model() || header->orientation() != Qt::Horizontal) continue;
        const int margin = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
        // The themes draw the section titles bold, which the header's own font does not say.
        QFont bold = header->font();
        bold.setBold(true);
        const QFontMetrics sectionFont(bold);
        for (int i = 0; i < header->count(); ++i) {
            if (header->isSectionHidden(i) || header->sectionSize(i) == 0) continue;
            const QString text = header->model()->headerData(i, Qt::Horizontal).toString();
            if (text.isEmpty()) continue;
            const int need = WidestLine(sectionFont, text) + margin;
            const int room = header->sectionSize(i);
            if (need > room) cut << Describe(header, text, need, room);
        }
    }
    return cut;
}

/** The darkest grey a line edit draws, over its text's area. */
int Darkest(QLineEdit* edit)
{
    const QImage image = edit->grab().toImage();
    int darkest = 255;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) darkest = std::min(darkest, qGray(image.pixel(x, y)));
    }
    return darkest;
}

} // namespace

/** The main window at its smallest and a large size, in each shipped language: what a user can reach and read. */
class WindowFitNodeTests : public QObject
{
    Q_OBJECT

    GuiTestNode node;
    std::unique_ptr<PlatformStyle> platformStyle;
    std::unique_ptr<NetworkStyle> networkStyle;
    QTranslator qtBase, qt, base, locale;

    void setLanguage(const QString& lang)
    {
        for (QTranslator* t : {&qtBase, &qt, &base, &locale}) QApplication::removeTranslator(t);
        QSettings().setValue("language", lang);
        // The options model hands the stored language on as -lang, which would outrank the next one.
        {
            LockGuard<Mutex> lock(g_optionsMutex);
            g_options.erase("-lang");
            g_multiOptions.erase("-lang");
        }
        loadTranslations(qtBase, qt, base, locale);
        QCOMPARE(languageTerritory(), lang);
    }

    /** The window with the wallet's pages, as the program builds it once the node is up. */
    struct Window {
        OptionsModel* options = nullptr;
        ClientModel* clientModel = nullptr;
        std::unique_ptr<PelorinGUI> gui;

        Window(const PlatformStyle* platformStyle, const NetworkStyle* networkStyle)
        {
            options = new OptionsModel;
            // After the options model, which writes its default. The Masternodes entry is the sidebar's last.
            QSettings().setValue("fShowMasternodesTab", true);
            clientModel = new ClientModel(options);
            gui = std::make_unique<PelorinGUI>(platformStyle, networkStyle);
            gui->attachClientModel(clientModel);
            auto* walletModel = new WalletModel(platformStyle, pwalletMain, options, gui.get());
            gui->addWalletView(PelorinGUI::DEFAULT_WALLET, walletModel);
            gui->showWalletView(PelorinGUI::DEFAULT_WALLET);
            gui->show();
        }
        ~Window()
        {
            gui->attachClientModel(nullptr);
            gui->detachUpdater(PelorinGUI::DEFAULT_WALLET);
            gui->removeAllWalletViews();
            delete clientModel;
            gui.reset();
            delete options;
        }
    };

    static void settle()
    {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

private Q_SLOTS:
    void initTestCase()
    {
        RegisterGuiResources();
        QSettings().remove("theme");
        QSettings().remove("nWindowSize");
        QSettings().remove("nWindowPos");
        qRegisterMetaType<CAmount>("CAmount");
        QVERIFY2(node.start(), node.error().c_str());
        QVERIFY(pwalletMain);
        platformStyle.reset(PlatformStyle::forPlatform("other"));
        networkStyle.reset(NetworkStyle::forNetwork("regtest"));
    }

    void cleanupTestCase()
    {
        for (QTranslator* t : {&qtBase, &qt, &base, &locale}) QApplication::removeTranslator(t);
        QSettings().remove("language");
        QSettings().remove("fShowMasternodesTab");
        node.stop();
    }

    // Every entry of the sidebar lies inside the window and takes a click at the smallest size.
    void sidebarReachableAtMinimumSize()
    {
        Window w(platformStyle.get(), networkStyle.get());
        w.gui->resize(w.gui->minimumSize());
        settle();
        auto* bar = w.gui->findChild<QToolBar*>("PelorinGUIToolBar");
        QVERIFY(bar);
        auto* title = Find<QLabel>(*w.gui, "pageTitle");
        int tabs = 0;
        QWidget* first = nullptr;
        for (QAction* a : bar->actions()) {
            if (!a->isCheckable()) continue;
            ++tabs;
            QWidget* button = bar->widgetForAction(a);
            QVERIFY(button);
            if (!first) first = button;
            const QString name = Plain(a->text()).trimmed();
            QVERIFY2(button->isVisible(), qPrintable(name));
            const QRect inWindow(button->mapTo(w.gui.get(), QPoint(0, 0)), button->size());
            QVERIFY2(w.gui->rect().contains(inWindow), qPrintable(name + " lies outside the window"));
            QVERIFY2(bar->rect().contains(QRect(button->mapTo(bar, QPoint(0, 0)), button->size())),
                     qPrintable(name + " lies outside the sidebar"));
            a->setEnabled(true);
            QTest::mouseClick(button, Qt::LeftButton);
            QVERIFY2(a->isChecked(), qPrintable(name));
            QCOMPARE(title->text(), name);
        }
        QCOMPARE(tabs, 9);
        // With room again the tabs take their full height back.
        w.gui->resize(LARGE_SIZE);
        settle();
        QCOMPARE(first->height(), 60);
    }

    // A placeholder reads as a hint, not as a stored setting: drawn clearly lighter than typed text.
    void placeholderLighterThanText()
    {
        Window w(platformStyle.get(), networkStyle.get());
        OptionsDialog dialog(w.gui.get(), true);
        dialog.attachModel(w.options);
        dialog.show();
        auto* urls = Find<QLineEdit>(dialog, "thirdPartyTxUrls");
        Find<QTabWidget>(dialog, "tabWidget")->setCurrentWidget(urls->parentWidget());
        QVERIFY(!urls->placeholderText().isEmpty());
        urls->clear();
        settle();
        const int hint = Darkest(urls);
        QTest::keyClicks(urls, urls->placeholderText());
        settle();
        const int typed = Darkest(urls);
        QVERIFY2(hint - typed >= 60, qPrintable(QString("placeholder grey %1, typed text grey %2").arg(hint).arg(typed)));
    }

    // What a user meets first speaks each shipped language: the sync overlay, and the overview's
    // balance boxes and list title; no text there stays the English one.
    void firstTextsTranslated()
    {
        const auto texts = [this](const char* lang) {
            setLanguage(lang);
            Window w(platformStyle.get(), networkStyle.get());
            QMap<QString, QString> byName;
            for (const QWidget* child : w.gui->findChild<ModalOverlay*>()->findChildren<QWidget*>()) {
                if (const auto* label = qobject_cast<const QLabel*>(child)) byName[child->objectName()] = label->text();
                if (const auto* button = qobject_cast<const QAbstractButton*>(child)) {
                    byName[child->objectName()] = button->text();
                }
            }
            auto* overview = w.gui->findChild<OverviewPage*>();
            for (const char* name : {"labelAvailable", "labelPending", "labelLocked", "labelTotal"}) {
                byName[name] = Find<QToolButton>(*overview, name)->text();
            }
            byName["labelTransactionsText"] = Find<QLabel>(*overview, "labelTransactionsText")->text();
            return byName;
        };
        const QMap<QString, QString> english = texts("en");
        for (const char* lang : {"zh_CN", "zh_TW"}) {
            const QMap<QString, QString> shown = texts(lang);
            QStringList untranslated;
            for (auto it = english.begin(); it != english.end(); ++it) {
                // Figures, dates and signs are the same in every language.
                if (!it.value().contains(QRegularExpression("[A-Za-z]{2}"))) continue;
                if (shown.value(it.key()) == it.value()) untranslated << it.key() + ": " + it.value();
            }
            QVERIFY2(untranslated.isEmpty(), qPrintable(QString(lang) + "\n" + untranslated.join('\n')));
        }
    }

    // No label, button or column header of a page is narrower than its text, at either size, in any language.
    void textsFitOnEveryPage()
    {
        QStringList cut;
        for (const char* lang : LANGUAGES) {
            setLanguage(lang);
            Window w(platformStyle.get(), networkStyle.get());
            auto* bar = w.gui->findChild<QToolBar*>("PelorinGUIToolBar");
            QVERIFY(bar);
            for (const QSize size : {w.gui->minimumSize(), LARGE_SIZE}) {
                w.gui->resize(size);
                settle();
                for (QAction* a : bar->actions()) {
                    if (!a->isCheckable()) continue;
                    a->setEnabled(true);
                    a->trigger();
                    settle();
                    for (const QString& c : CutTexts(w.gui.get())) {
                        cut << QString("%1 %2x%3 %4: %5")
                                   .arg(lang)
                                   .arg(w.gui->width())
                                   .arg(w.gui->height())
                                   .arg(Plain(a->text()).trimmed(), c);
                    }
                }
            }
            // The options dialog the Settings menu opens, each of its tabs at the size it opens with.
            OptionsDialog dialog(w.gui.get(), true);
            dialog.attachModel(w.options);
            dialog.show();
            auto* tabs = Find<QTabWidget>(dialog, "tabWidget");
            for (int i = 0; i < tabs->count(); ++i) {
                tabs->setCurrentIndex(i);
                settle();
                for (const QString& c : CutTexts(&dialog)) cut << QString("%1 options %2: %3").arg(lang, Plain(tabs->tabText(i)), c);
            }
        }
        cut.removeDuplicates();
        QVERIFY2(cut.isEmpty(), qPrintable("\n" + cut.join('\n')));
    }
};

VESK_QT_TEST(WindowFitNodeTests)

#include "windowfit_node_tests.moc"
