#include <qt/models/clientmodel.h>
#include <qt/shell/guiresources.h>
#include <qt/shell/modaloverlay.h>
#include <qt/shell/networkstyle.h>
#include <qt/shell/optionsdialog.h>
#include <qt/wallet/overviewpage.h>
#include <qt/base/optionsmodel.h>
#include <qt/shell/pelorinwindow.h>
#include <qt/base/platformstyle.h>
#include <qt/shell/titlebar.h>
#include <qt/shell/translations.h>
#include <qt/wallet/sendcoinsdialog.h>
#include <qt/wallet/sendcoinsentry.h>
#include <qt/models/walletmodel.h>

#include <masternode/sync.h>
#include <util/args.h>
#include <util/translation.h>
#include <wallet/wallet.h>

#include <test/qt/guitestnode.h>
#include <test/qt/qttest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QRegularExpression>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>
#include <QStyleOptionHeader>
#include <QTabWidget>
#include <QTextDocument>
#include <QToolBar>
#include <QToolButton>
#include <QTranslator>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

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
    for (const QLineEdit* edit : root->findChildren<QLineEdit*>()) {
        // A field of fixed width cannot give its hint more room, whatever the window's size.
        if (!Shown(edit) || !edit->text().isEmpty() || edit->placeholderText().isEmpty()) continue;
        if (edit->minimumWidth() != edit->maximumWidth()) continue;
        QStyleOptionFrame opt;
        opt.initFrom(edit);
        opt.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, edit) : 0;
        opt.state |= QStyle::State_Sunken;
        const QRect contents = edit->style()->subElementRect(QStyle::SE_LineEditContents, &opt, edit)
                                   .marginsRemoved(edit->textMargins())
                                   .adjusted(2, 0, -2, 0);
        const int need = edit->fontMetrics().horizontalAdvance(edit->placeholderText());
        if (need > contents.width()) cut << Describe(edit, edit->placeholderText(), need, contents.width());
    }
    for (const QHeaderView* header : root->findChildren<QHeaderView*>()) {
        if (!Shown(header) || !header->model() || header->orientation() != Qt::Horizontal) continue;
        // The themes draw the section titles bold, which the header's own font does not say.
        QFont bold = header->font();
        bold.setBold(true);
        const QFontMetrics sectionFont(bold);
        for (int i = 0; i < header->count(); ++i) {
            if (header->isSectionHidden(i) || header->sectionSize(i) == 0) continue;
            const QString text = header->model()->headerData(i, Qt::Horizontal).toString();
            if (text.isEmpty()) continue;
            // The room the header's style, style sheet included (its padding, borders and the sort
            // arrow), leaves a section's title.
            QStyleOptionHeader opt;
            opt.initFrom(header);
            opt.orientation = Qt::Horizontal;
            opt.section = i;
            opt.text = text;
            opt.textAlignment = header->defaultAlignment();
            opt.rect = QRect(header->sectionViewportPosition(i), 0, header->sectionSize(i), header->height());
            if (header->isSortIndicatorShown() && header->sortIndicatorSection() == i) {
                opt.sortIndicator = header->sortIndicatorOrder() == Qt::AscendingOrder ? QStyleOptionHeader::SortDown
                                                                                       : QStyleOptionHeader::SortUp;
            }
            const int need = WidestLine(sectionFont, text);
            const int room = header->style()->subElementRect(QStyle::SE_HeaderLabel, &opt, header).width();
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

/** Relative luminance of a colour as the web's accessibility guidelines define it. */
double Luminance(QRgb c)
{
    const auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
}

double Contrast(QRgb a, QRgb b)
{
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QImage Picture(const QIcon& icon, QSize size) { return icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32); }

/** How well a button's icon reads where the window draws it: the median contrast, against the button's
 *  own background, of the grabbed pixels that the icon covers fully. The icon is found in the grab as the
 *  place where its covered pixels differ from the background and its clear pixels do not. */
double IconContrast(QWidget* button, const QImage& icon, QString* where)
{
    const QImage shot = button->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRgb back = shot.pixel(1, 1);
    long best = -1;
    QPoint at;
    for (int oy = 0; oy + icon.height() <= shot.height(); ++oy) {
        for (int ox = 0; ox + icon.width() <= shot.width(); ++ox) {
            long score = 0;
            for (int y = 0; y < icon.height(); ++y) {
                for (int x = 0; x < icon.width(); ++x) {
                    const bool differs = shot.pixel(ox + x, oy + y) != back;
                    const int alpha = qAlpha(icon.pixel(x, y));
                    if (alpha >= 200 && differs) ++score;
                    if (alpha == 0 && differs) --score;
                }
            }
            if (score > best) best = score, at = QPoint(ox, oy);
        }
    }
    std::vector<double> ratios;
    for (int y = 0; y < icon.height(); ++y) {
        for (int x = 0; x < icon.width(); ++x) {
            if (qAlpha(icon.pixel(x, y)) >= 200) ratios.push_back(Contrast(shot.pixel(at.x() + x, at.y() + y), back));
        }
    }
    *where = QString("icon at %1,%2 on #%3").arg(at.x()).arg(at.y()).arg(back & 0xFFFFFF, 6, 16, QChar('0'));
    if (ratios.empty()) return 0;
    std::nth_element(ratios.begin(), ratios.begin() + ratios.size() / 2, ratios.end());
    return ratios[ratios.size() / 2];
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

    // The window drawn wide narrows again to its own least size, and the size it was kept at
    // raises no least size of the next start.
    void narrowsAgainAfterWidening()
    {
        QSize least;
        {
            Window w(platformStyle.get(), networkStyle.get());
            if (w.gui->titleBar()->windowMaximized()) w.gui->titleBar()->onRestoreButtonClicked();
            w.gui->resize(w.gui->minimumSize());
            settle();
            least = w.gui->minimumSize();
            const QSize wide(least.width() + 500, least.height() + 100);
            w.gui->resize(wide);
            settle();
            w.gui->grab();
            QCOMPARE(w.gui->size(), wide);
            w.gui->resize(least);
            settle();
            w.gui->grab();
            QCOMPARE(w.gui->minimumSize(), least);
            QCOMPARE(w.gui->size(), least);
            w.gui->resize(wide);
            settle();
            w.gui->grab();
        }
        QCOMPARE(QSettings().value("nWindowSize").toSize().width(), least.width() + 500);
        Window again(platformStyle.get(), networkStyle.get());
        settle();
        QCOMPARE(again.gui->minimumSize(), least);
        QSettings().remove("nWindowSize");
        QSettings().remove("nWindowPos");
        QSettings().remove("nWindowMaximized");
    }

    // Coin control on and the fee section open: the window keeps the size it has and its least
    // height stays that of the page without them; the page scrolls to what lies below.
    void coinControlAndFeeKeepTheWindow()
    {
        Window w(platformStyle.get(), networkStyle.get());
        if (w.gui->titleBar()->windowMaximized()) w.gui->titleBar()->onRestoreButtonClicked();
        QMetaObject::invokeMethod(w.gui.get(), "gotoSendCoinsPage", Q_ARG(QString, QString()));
        settle();
        auto* page = w.gui->findChild<SendCoinsDialog*>();
        QVERIFY(page);
        auto* hide = Find<QPushButton>(*page, "buttonMinimizeFee");
        if (hide->isVisible()) QTest::mouseClick(hide, Qt::LeftButton);
        w.gui->resize(w.gui->minimumSize());
        settle();
        w.gui->grab();
        const QSize least = w.gui->minimumSize();
        const QSize before = w.gui->size();
        auto sizes = [&w] {
            return QString("least %1x%2, window %3x%4")
                .arg(w.gui->minimumWidth()).arg(w.gui->minimumHeight()).arg(w.gui->width()).arg(w.gui->height());
        };
        w.options->setData(w.options->index(OptionsModel::OptCoinControl), true);
        settle();
        w.gui->grab();
        QVERIFY(Find<QWidget>(*page, "frameCoinControl")->isVisible());
        QVERIFY2(w.gui->minimumHeight() == least.height() && w.gui->size() == before, qPrintable("coin control: " + sizes()));
        QTest::mouseClick(Find<QPushButton>(*page, "buttonChooseFee"), Qt::LeftButton);
        settle();
        w.gui->grab();
        QVERIFY2(w.gui->minimumHeight() == least.height() && w.gui->size() == before, qPrintable("fee open: " + sizes()));
        // What does not fit is a scroll away, and the buttons under it stay in the window.
        auto* body = Find<QScrollArea>(*page, "pageScrollArea");
        auto* fee = Find<QWidget>(*page, "frameFeeSelection");
        body->ensureWidgetVisible(fee, 0, 0);
        settle();
        const QRect feeInView(fee->mapTo(body->viewport(), QPoint(0, 0)), fee->size());
        QVERIFY(body->viewport()->rect().intersects(feeInView));
        auto* send = Find<QPushButton>(*page, "sendButton");
        QVERIFY(w.gui->rect().contains(QRect(send->mapTo(w.gui.get(), QPoint(0, 0)), send->size())));
        w.options->setData(w.options->index(OptionsModel::OptCoinControl), false);
    }

    // A start in the kept maximised state paints the screen's width; Restore then gives the kept
    // normal size, on the screen. A size and place kept from a larger screen are fitted into this
    // one's free area, at the start and on Restore.
    void restoreAfterAMaximisedStartGivesTheKeptSize_data()
    {
        QTest::addColumn<bool>("maximised");
        // The kept place from the area's corner, the kept size beside the area's (negative: smaller).
        QTest::addColumn<QPoint>("offset");
        QTest::addColumn<QSize>("sizeBeyondArea");
        QTest::addColumn<bool>("keptFits");
        QTest::newRow("maximised, kept inside") << true << QPoint(10, 5) << QSize() << true;
        QTest::newRow("maximised, kept off the bottom right") << true << QPoint(100, 50) << QSize(-66, -8) << false;
        QTest::newRow("maximised, kept larger than the screen") << true << QPoint(1, 1) << QSize(100, 100) << false;
        QTest::newRow("normal, kept off the bottom right") << false << QPoint(100, 50) << QSize(-66, -8) << false;
    }
    void restoreAfterAMaximisedStartGivesTheKeptSize()
    {
        QFETCH(bool, maximised);
        QFETCH(QPoint, offset);
        QFETCH(QSize, sizeBeyondArea);
        QFETCH(bool, keptFits);
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        QSize least;
        {
            Window w(platformStyle.get(), networkStyle.get());
            settle();
            least = w.gui->minimumSize();
        }
        // The offscreen screen is smaller than the window: the case runs on the virtual X screen.
        if (least.width() >= area.width() || least.height() >= area.height()) QSKIP("the screen is smaller than the window");
        // None given: a little larger than the window's least size.
        const QSize kept = sizeBeyondArea == QSize()
                               ? QSize(std::min(least.width() + 50, area.width() - 20), std::min(least.height() + 20, area.height() - 10))
                               : area.size() + sizeBeyondArea;
        const QPoint keptPos = area.topLeft() + offset;
        QCOMPARE(area.contains(QRect(keptPos, kept)), keptFits);
        QSettings().setValue("nWindowPos", keptPos);
        QSettings().setValue("nWindowSize", kept);
        QSettings().setValue("nWindowMaximized", maximised);
        {
            Window w(platformStyle.get(), networkStyle.get());
            QCOMPARE(w.gui->titleBar()->windowMaximized(), maximised);
            settle();
            w.gui->grab();
            auto describe = [&w] {
                const QRect g = w.gui->geometry();
                return QString("%1,%2 %3x%4").arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height());
            };
            if (maximised) {
                QCOMPARE(w.gui->size(), area.size());
                QTest::mouseClick(Find<QPushButton>(*w.gui->titleBar(), "RestoreButton"), Qt::LeftButton);
                settle();
                w.gui->grab();
            }
            QVERIFY2(area.contains(w.gui->geometry()), qPrintable(describe()));
            QCOMPARE(w.gui->size(), kept.boundedTo(area.size()));
            if (keptFits) QCOMPARE(w.gui->pos(), keptPos);
        }
        QSettings().remove("nWindowSize");
        QSettings().remove("nWindowPos");
        QSettings().remove("nWindowMaximized");
    }

    // At the smallest size with the fee section open, one whole recipient stays in view and the
    // others scroll; with it closed, the same.
    void oneRecipientInViewAtMinimumSize()
    {
        Window w(platformStyle.get(), networkStyle.get());
        w.gui->resize(w.gui->minimumSize());
        QMetaObject::invokeMethod(w.gui.get(), "gotoSendCoinsPage", Q_ARG(QString, QString()));
        settle();
        auto* page = w.gui->findChild<SendCoinsDialog*>();
        QVERIFY(page);
        auto* choose = Find<QPushButton>(*page, "buttonChooseFee");
        if (choose->isVisible()) QTest::mouseClick(choose, Qt::LeftButton);
        QVERIFY(Find<QWidget>(*page, "frameFeeSelection")->isVisible());
        for (int i = 0; i < 2; ++i) QTest::mouseClick(Find<QPushButton>(*page, "addButton"), Qt::LeftButton);
        w.gui->resize(w.gui->minimumSize());
        settle();
        auto* area = Find<QScrollArea>(*page, "scrollArea");
        const QList<SendCoinsEntry*> rows = page->entryList();
        QCOMPARE(rows.size(), 3);
        for (const bool feeOpen : {true, false}) {
            if (!feeOpen) QTest::mouseClick(Find<QPushButton>(*page, "buttonMinimizeFee"), Qt::LeftButton);
            w.gui->resize(w.gui->minimumSize());
            settle();
            int tallest = 0;
            for (SendCoinsEntry* row : rows) tallest = std::max(tallest, row->sizeHint().height());
            QVERIFY2(area->viewport()->height() >= tallest,
                     qPrintable(QString("fee %1: %2 pixels of rows in view, a row takes %3 (window %4x%5)")
                                    .arg(feeOpen ? "open" : "closed")
                                    .arg(area->viewport()->height())
                                    .arg(tallest)
                                    .arg(w.gui->width())
                                    .arg(w.gui->height())));
            QVERIFY(area->verticalScrollBar()->maximum() > 0);
            // The page itself fits the window: the buttons under the rows are there to click.
            auto* send = Find<QPushButton>(*page, "sendButton");
            QVERIFY(w.gui->rect().contains(QRect(send->mapTo(w.gui.get(), QPoint(0, 0)), send->size())));
        }
    }

    // At the smallest size the row Add Recipient adds takes the keyboard focus in view: the rows
    // scroll to it, with the fee section open and closed.
    void addedRecipientScrollsIntoView()
    {
        Window w(platformStyle.get(), networkStyle.get());
        w.gui->resize(w.gui->minimumSize());
        QMetaObject::invokeMethod(w.gui.get(), "gotoSendCoinsPage", Q_ARG(QString, QString()));
        w.gui->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.gui.get()));
        settle();
        auto* page = w.gui->findChild<SendCoinsDialog*>();
        QVERIFY(page);
        auto* choose = Find<QPushButton>(*page, "buttonChooseFee");
        if (choose->isVisible()) QTest::mouseClick(choose, Qt::LeftButton);
        auto* area = Find<QScrollArea>(*page, "scrollArea");
        for (int i = 0; i < 4; ++i) {
            if (i == 2) QTest::mouseClick(Find<QPushButton>(*page, "buttonMinimizeFee"), Qt::LeftButton);
            QTest::mouseClick(Find<QPushButton>(*page, "addButton"), Qt::LeftButton);
            settle();
            SendCoinsEntry* row = page->entryList().last();
            QWidget* focus = QApplication::focusWidget();
            QVERIFY2(focus && row->isAncestorOf(focus), qPrintable(QString("row %1: focus on %2").arg(i + 2)
                                                                     .arg(focus ? focus->objectName() : "nothing")));
            const QRect inView(row->mapTo(area->viewport(), QPoint(0, 0)), row->size());
            QVERIFY2(area->viewport()->rect().contains(inView),
                     qPrintable(QString("row %1 at %2,%3 %4x%5, the view %6 high")
                                    .arg(i + 2)
                                    .arg(inView.x())
                                    .arg(inView.y())
                                    .arg(inView.width())
                                    .arg(inView.height())
                                    .arg(area->viewport()->height())));
        }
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

    // The masternode data sync's stages, as the status bar names them, in the window's language.
    void masternodeSyncStagesTranslated()
    {
        // As the program connects the node's texts to the window's translations.
        connectCoreTranslation();
        for (const char* lang : {"zh_CN", "zh_TW"}) {
            setLanguage(lang);
            Window w(platformStyle.get(), networkStyle.get());
            node.call("mnsync", RpcArgs({"reset"}));
            QStringList english;
            for (int stage = 0; stage < 10 && !g_masternodeSync.IsSynced(); ++stage) {
                const QString status = QString::fromStdString(g_masternodeSync.StatusText());
                if (status.contains(QRegularExpression("[A-Za-z]{2}"))) english << status;
                node.call("mnsync", RpcArgs({"next"}));
            }
            QVERIFY(g_masternodeSync.IsSynced());
            // The window's last word on it, in the blocks icon's tip.
            w.gui->setAdditionalDataSyncProgress(1);
            QTextDocument tip;
            tip.setHtml(Find<QLabel>(*w.gui, "labelBlocksIcon")->toolTip());
            const QString shown = tip.toPlainText().split(QRegularExpression("[\\n\\x{2028}]")).value(0);
            QVERIFY(!shown.isEmpty());
            if (shown.contains(QRegularExpression("[A-Za-z]{2}"))) english << shown;
            QVERIFY2(english.isEmpty(), qPrintable(QString(lang) + "\n" + english.join('\n')));
        }
        node.call("mnsync", RpcArgs({"reset"}));
        g_translationHook.disconnect(&translateCoreText);
        setLanguage("en");
    }

    // Different actions and marks show different pictures: a user tells them apart by their icons.
    void picturesTellActionsApart()
    {
        QStringList same;
        // In every theme's set, each name stands for its own action or mark; only the "vrkblue_" copies
        // of an icon name the same thing twice.
        for (const char* themeName : {"light", "trad", "divizede", "vrkblue"}) {
            const QString theme(themeName);
            QMap<QString, QString> byPicture;
            const QDir dir(":/icons/" + theme);
            QVERIFY2(dir.exists(), qPrintable(theme));
            for (const QString& name : dir.entryList(QDir::Files)) {
                const QImage image(dir.filePath(name));
                QVERIFY2(!image.isNull(), qPrintable(theme + "/" + name));
                const QString key = QString::fromLatin1(
                    QByteArray(reinterpret_cast<const char*>(image.convertToFormat(QImage::Format_ARGB32).constBits()),
                               image.width() * image.height() * 4).toBase64());
                QString action = name;
                action.remove(QRegularExpression("^vrkblue_"));
                const QString earlier = byPicture.value(key);
                QString earlierAction = earlier;
                earlierAction.remove(QRegularExpression("^vrkblue_"));
                if (!earlier.isEmpty() && earlierAction != action) same << theme + ": " + earlier + " and " + name;
                byPicture[key] = name;
            }
        }

        Window w(platformStyle.get(), networkStyle.get());
        settle();
        // The send entry's two address buttons.
        auto* entry = w.gui->findChild<SendCoinsEntry*>();
        QVERIFY(entry);
        auto* book = Find<QToolButton>(*entry, "addressBookButton");
        auto* paste = Find<QToolButton>(*entry, "pasteButton");
        if (Picture(book->icon(), book->iconSize()) == Picture(paste->icon(), paste->iconSize())) {
            same << "send entry: address book and paste";
        }
        // The status bar's HD mark beside the encryption mark, as the wallet view sets them.
        w.gui->setHDStatus(1);
        w.gui->setEncryptionStatus(1);
        settle();
        auto* hd = Find<QLabel>(*w.gui, "labelWalletHDStatusIcon");
        auto* lock = Find<QLabel>(*w.gui, "labelEncryptionIcon");
        const QImage hdMark = hd->pixmap(Qt::ReturnByValue).toImage(), lockMark = lock->pixmap(Qt::ReturnByValue).toImage();
        QVERIFY(!hdMark.isNull() && !lockMark.isNull());
        if (hdMark == lockMark) same << "status bar: HD mark and encryption mark";
        // Every pair of sidebar tabs.
        auto* bar = w.gui->findChild<QToolBar*>("PelorinGUIToolBar");
        QVERIFY(bar);
        QList<QAction*> tabs;
        for (QAction* a : bar->actions()) {
            if (a->isCheckable()) tabs << a;
        }
        QCOMPARE(tabs.size(), 9);
        for (int i = 0; i < tabs.size(); ++i) {
            for (int j = i + 1; j < tabs.size(); ++j) {
                if (Picture(tabs[i]->icon(), bar->iconSize()) == Picture(tabs[j]->icon(), bar->iconSize())) {
                    same << "sidebar: " + Plain(tabs[i]->text()).trimmed() + " and " + Plain(tabs[j]->text()).trimmed();
                }
            }
        }
        // One line each: the failure message alone is cut short.
        for (const QString& pair : same) qInfo("the same picture: %s", qPrintable(pair));
        QVERIFY2(same.isEmpty(), qPrintable(QString("%1 pairs show the same picture").arg(same.size())));
    }

    // Each sidebar tab's icon reads on the sidebar as drawn, whether the tab is the current one or not,
    // in every theme that brings its own icons: the sidebar's blue is the same in all of them.
    void sidebarIconsLegible()
    {
        QStringList faint;
        int measured = 0;
        for (const char* theme : {"light", "trad", "divizede", "vrkblue"}) {
            QSettings().setValue("theme", theme);
            Window w(platformStyle.get(), networkStyle.get());
            auto* bar = w.gui->findChild<QToolBar*>("PelorinGUIToolBar");
            QVERIFY(bar);
            for (QAction* a : bar->actions()) {
                if (!a->isCheckable()) continue;
                a->setEnabled(true);
                QWidget* button = bar->widgetForAction(a);
                QVERIFY(button);
                QAction* other = nullptr;
                for (QAction* o : bar->actions()) {
                    if (o != a && o->isCheckable()) other = o;
                }
                QVERIFY(other);
                // Another tab current first (the group takes the check off this one), then this one.
                for (const bool current : {false, true}) {
                    (current ? a : other)->setChecked(true);
                    settle();
                    QCOMPARE(a->isChecked(), current);
                    QString where;
                    const double ratio = IconContrast(button, Picture(a->icon(), bar->iconSize()), &where);
                    ++measured;
                    if (ratio < 3.0) {
                        faint << QString("%1 %2 (%3): contrast %4:1, %5")
                                     .arg(theme, Plain(a->text()).trimmed(), current ? "current" : "not current")
                                     .arg(ratio, 0, 'f', 2)
                                     .arg(where);
                    }
                }
            }
        }
        QSettings().remove("theme");
        QCOMPARE(measured, 4 * 18);
        for (const QString& f : faint) qInfo("faint: %s", qPrintable(f));
        QVERIFY2(faint.isEmpty(), qPrintable(QString("%1 sidebar icons below 3:1").arg(faint.size())));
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
        for (const QString& c : cut) qInfo("cut: %s", qPrintable(c));
        QVERIFY2(cut.isEmpty(), qPrintable(QString("%1 texts cut off").arg(cut.size())));
    }
};

VESK_QT_TEST(WindowFitNodeTests)

#include "windowfit_node_tests.moc"
