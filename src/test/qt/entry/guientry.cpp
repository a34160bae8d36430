// vesk-qt's entry with a watcher: each box, dialog and window that comes up is written to
// standard output as one line and answered, so a test in another process can read the run.
// With VESK_TEST_ENTRY_ACTION=print-help the output is the help window's text alone.
#include <qt/fork/candypage.h>
#include <qt/fork/getcandyworker.h>
#include <qt/models/forkrecordmodels.h>
#include <qt/fork/forkrecordviews.h>
#include <qt/shell/intro.h>
#include <qt/shell/modaloverlay.h>
#include <qt/base/optionsmodel.h>
#include <qt/payment/paymentserver.h>
#include <qt/base/pelorinamountfield.h>
#include <qt/shell/pelorinapplication.h>
#include <qt/base/pelorinunits.h>
#include <qt/shell/pelorinwindow.h>
#include <qt/payment/recentrequeststablemodel.h>
#include <qt/wallet/sendcoinsdialog.h>
#include <qt/wallet/sendcoinsentry.h>
#include <qt/shell/splashscreen.h>
#include <qt/shell/titlebar.h>
#include <qt/base/utilitydialog.h>
#include <qt/models/walletmodel.h>
#include <qt/wallet/overviewpage.h>
#include <qt/wallet/coincontroldialog.h>
#include <qt/base/optionsmodel.h>
#include <masternode/sync.h>
#include <primitives/transaction.h>
#include <wallet/coincontrol.h>
#include <rpc/server.h>
#include <util/shutdown.h>
#include <wallet/quelmixclient.h>

#include <univalue.h>

#include <QAbstractAnimation>
#include <QAction>
#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QPushButton>
#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QImage>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QRadioButton>
#include <QScreen>
#include <QTableView>
#include <QThread>
#include <QVariant>
#ifndef QT_NO_SSL
#include <QSslConfiguration>
#endif
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#ifdef VESK_TEST_ENTRY_XCB
#include <xcb/xcb.h>
#endif

namespace {

QString g_action;
QString g_screenDir;
// Set for the pictures of another language, so they sit beside the English ones.
QString g_screenSuffix;

void Report(const QString& kind, const QString& a = QString(), const QString& b = QString())
{
    QString line = kind;
    if (!a.isNull()) line += "\t" + QString(a).replace('\n', "\\n");
    if (!b.isNull()) line += "\t" + QString(b).replace('\n', "\\n");
    std::fprintf(stdout, "%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

PelorinApplication* App() { return qobject_cast<PelorinApplication*>(QCoreApplication::instance()); }

void Grab(QWidget* widget, const QString& name)
{
    if (g_screenDir.isEmpty()) return;
    QDir().mkpath(g_screenDir);
    const QString path = g_screenDir + "/" + name + ".png";
    Report(widget->grab().save(path) ? "SCREEN" : "SCREEN-FAILED", path);
}

void GenerateBlocks(int count)
{
    UniValue params(UniValue::VARR);
    params.push_back(count);
    try {
        rpcCommandTable.Execute("generate", params);
    } catch (const UniValue& error) {
        Report("RPC-ERROR", QString::fromStdString(error.write()));
    }
}

void WaitForAnimations(QWidget* window)
{
    const bool still = QTest::qWaitFor([window] {
        for (QAbstractAnimation* animation : window->findChildren<QAbstractAnimation*>()) {
            if (animation->state() == QAbstractAnimation::Running) return false;
        }
        return true;
    });
    if (!still) Report("WAITING", "an animation still runs");
}

/** Grabs the splash once with the first start message it paints, in the run's language. */
class SplashMessageGrabber : public QObject
{
public:
    explicit SplashMessageGrabber(SplashScreen* splash) : QObject(splash), splash(splash) {}
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::Paint || done || splash->message().isEmpty()) return false;
        done = true;
        QTimer::singleShot(0, this, [this] {
            Report("SPLASH-MESSAGE", splash->message());
            Grab(splash, "splash-message" + g_screenSuffix);
        });
        return false;
    }

private:
    SplashScreen* splash;
    bool done = false;
};

void Settle()
{
    QCoreApplication::sendPostedEvents();
    QTest::qWait(50);
}

// The send page (coin with its fee section open and closed, then an asset), the locked page and
// the transactions page, at the window's smallest size and on a large screen.
void GrabPagesAtEdges(PelorinGUI* window)
{
    const struct {
        const char* suffix;
        QSize size;
    } sizes[] = {{"-min", window->minimumSize()}, {"-1920", QSize(1920, 1080)}};
    for (const auto& edge : sizes) {
        window->resize(edge.size);
        QMetaObject::invokeMethod(window, "gotoSendCoinsPage", Q_ARG(QString, QString()));
        auto* send = window->findChild<SendCoinsDialog*>();
        if (!send) return Report("SCREEN-FAILED", "no send page");
        auto* assets = send->findChild<QComboBox*>("assetsComboBox");
        assets->setCurrentIndex(assets->findText(PelorinUnits::name(PelorinUnits::VESK)));
        QMetaObject::invokeMethod(send, "on_buttonChooseFee_clicked");
        Settle();
        // A second row shows how the page shares the height between the rows and the fee section.
        send->addEntry();
        Settle();
        Report("SIZE", QString("send%1").arg(edge.suffix),
               QString("%1x%2").arg(window->width()).arg(window->height()));
        Grab(window, QString("send-coin-fee-open%1").arg(edge.suffix) + g_screenSuffix);
        QMetaObject::invokeMethod(send, "on_buttonMinimizeFee_clicked");
        Settle();
        Grab(window, QString("send-coin-fee-closed%1").arg(edge.suffix) + g_screenSuffix);
        // A fresh node holds no asset: a name typed into the box before the list the wallet fills
        // holds it shows the page's asset form once it does.
        assets->setCurrentText("ASSET");
        AssetsDisplayInfo shown;
        shown.strAssetName = "ASSET";
        shown.strAssetUnit = "at";
        shown.bInMainChain = true;
        send->updateAssetDisplayInfo_slot({shown});
        Settle();
        Report("MODE", QString("send-asset%1").arg(edge.suffix),
               send->findChild<QWidget*>("frameFee")->isVisible() ? "coin" : "asset");
        Grab(window, QString("send-asset%1").arg(edge.suffix) + g_screenSuffix);
        assets->setCurrentIndex(assets->findText(PelorinUnits::name(PelorinUnits::VESK)));
        send->clear();
        QMetaObject::invokeMethod(window, "gotoLockedHistoryPage");
        Settle();
        Grab(window, QString("locked%1").arg(edge.suffix) + g_screenSuffix);
        QMetaObject::invokeMethod(window, "gotoHistoryPage");
        Settle();
        Grab(window, QString("transactions%1").arg(edge.suffix) + g_screenSuffix);
    }
}

// The sync overlay on a lone node whose tip is old: nothing to fetch, so it does not slide in by
// itself; the user's click on the sync bar opens it, and it says what the node waits for.
void GrabSyncOverlay(PelorinGUI* window)
{
    WaitForAnimations(window);
    ModalOverlay* overlay = window->findChild<ModalOverlay*>();
    if (!overlay) return Report("SCREEN-FAILED", "no sync overlay");
    Report("OVERLAY", overlay->isLayerVisible() ? "open" : "closed");
    auto* bar = window->findChild<QProgressBar*>("syncProgressBar");
    if (bar && bar->isVisible()) QTest::mouseClick(bar, Qt::LeftButton);
    WaitForAnimations(window);
    if (!overlay->isLayerVisible()) return Report("OVERLAY-CLICKED", "still closed");
    Report("OVERLAY-TEXT", overlay->findChild<QLabel*>("numberOfBlocksLeft")->text(),
           overlay->findChild<QLabel*>("expectedTimeLeft")->text());
    Grab(window, "main-syncoverlay" + g_screenSuffix);
    overlay->closeClicked();
    WaitForAnimations(window);
}

// The coin-control summary of a payment with a memo, and the confirmation of that same send.
QImage g_summaryShot;
QString g_summaryFee;

void SendWithCoinControl(PelorinGUI* window)
{
    // Coins of its own, and a recent tip, which ends the sync's chain stage that sends wait for.
    GenerateBlocks(101);
    if (!QTest::qWaitFor([] { return g_masternodeSync.GetAssetID() >= MASTERNODE_SYNC_LIST; }, 60000))
        return Report("SUMMARY", "the sync did not reach the masternode list");
    OptionsModel* options = App()->getOptionsModel();
    options->setData(options->index(OptionsModel::OptCoinControl), true);
    window->resize(1280, 760);
    QMetaObject::invokeMethod(window, "gotoSendCoinsPage", Q_ARG(QString, QString()));
    auto* send = window->findChild<SendCoinsDialog*>();
    if (!send) return Report("SUMMARY", "no send page");
    send->clear();
    QString payee;
    try {
        // Held: the loop reads into the result.
        const UniValue unspent = rpcCommandTable.Execute("listunspent", UniValue(UniValue::VARR));
        for (const UniValue& out : unspent.getValues())
            CoinControlDialog::selection->Select(COutPoint(uint256S(out["txid"].get_str()), out["vout"].get_int()));
        payee = QString::fromStdString(rpcCommandTable.Execute("getnewaddress", UniValue(UniValue::VARR)).get_str());
    } catch (const UniValue& error) {
        return Report("RPC-ERROR", QString::fromStdString(error.write()));
    } catch (const std::exception& error) {
        return Report("RPC-ERROR", error.what());
    }
    SendCoinsEntry* entry = send->findChild<SendCoinsEntry*>();
    QTest::keyClicks(entry->findChild<QLineEdit*>("payTo"), payee);
    QTest::keyClicks(entry->findChild<PelorinAmountField*>("payAmount")->findChild<QAbstractSpinBox*>(), "30");
    QTest::keyClicks(entry->findChild<QLineEdit*>("memoLineEdit"), "rent for March, flat 4");
    QMetaObject::invokeMethod(send, "on_buttonChooseFee_clicked");
    send->findChild<QRadioButton*>("radioCustomFee")->click();
    send->findChild<QRadioButton*>("radioCustomAtLeast")->click();
    send->findChild<PelorinAmountField*>("customFee")->setValue(1000000);
    Settle();
    // The page's balance follows the wallet's once-a-second poll: the picture waits for the mined coins.
    auto* balance = send->findChild<QLabel*>("labelBalance");
    if (balance && !QTest::qWaitFor([balance] { return !balance->text().startsWith("0.00000000"); }, 10000))
        Report("SEND-BALANCE", balance->text());
    QStringList figures;
    for (const char* name : {"labelCoinControlBytes", "labelCoinControlFee", "labelCoinControlChange"})
        figures << send->findChild<QLabel*>(name)->text();
    Report("SUMMARY", figures.join(" | "));
    g_summaryFee = send->findChild<QLabel*>("labelCoinControlFee")->text();
    g_summaryShot = window->grab().toImage();
    // The watcher pictures the confirmation beside the page, then answers it.
    QTest::mouseClick(send->findChild<QPushButton*>("sendButton"), Qt::LeftButton);
}

/** The page's summary on the left, the send's confirmation on the right, in one picture. */
void GrabSummaryBesideConfirmation(QMessageBox* box)
{
    if (g_summaryShot.isNull()) return;
    const QImage confirmation = box->grab().toImage();
    QImage both(g_summaryShot.width() + confirmation.width() + 16,
                std::max(g_summaryShot.height(), confirmation.height()), QImage::Format_RGB32);
    both.fill(Qt::white);
    QPainter painter(&both);
    painter.drawImage(0, 0, g_summaryShot);
    painter.drawImage(g_summaryShot.width() + 16, 0, confirmation);
    painter.end();
    const QString path = g_screenDir + "/send-coincontrol-confirm" + g_screenSuffix + ".png";
    Report(both.save(path) ? "SCREEN" : "SCREEN-FAILED", path);
    // The fee the confirmation states, in the summary's form.
    QString text = box->text();
    text.replace("&nbsp;", " ").replace(QChar(0x2009), "");
    Report("CONFIRM-FEE", text.contains(QString(g_summaryFee).remove(QChar(0x2009))) ? "as the summary" : "other",
           box->text().section("<hr />", 1, 1));
    g_summaryShot = QImage();
}

std::atomic<bool> g_mainLoopLeft{false};

/**
 * Under an X server: once the node has been told to stop, which blocks the window's thread, whether
 * the screen shows the notice in its area, read by a connection of this thread's own and held
 * against the notice as drawn: "notice" when nearly every pixel matches, "other" when not (an
 * empty window, or what lay under it). A picture the window's thread has drawn but not yet sent
 * does not reach the screen before that thread runs again.
 */
void ReportScreenAfterTheStop(const QRect& area, const QImage& drawn)
{
#ifdef VESK_TEST_ENTRY_XCB
    if (QGuiApplication::platformName() != "xcb") return;
    std::thread([area, drawn] {
        while (!IsShutdownRequested()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        int screenNumber = 0;
        xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
        if (xcb_connection_has_error(connection)) {
            xcb_disconnect(connection);
            return Report("SHUTDOWN-WINDOW-ON-SCREEN", "no connection");
        }
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
        for (int i = 0; i < screenNumber; ++i) xcb_screen_next(&it);
        xcb_get_image_reply_t* image = xcb_get_image_reply(
            connection,
            xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, it.data->root, area.x(), area.y(), area.width(),
                          area.height(), ~0U),
            nullptr);
        int matching = 0;
        const int total = area.width() * area.height();
        if (image && image->depth == 24 && xcb_get_image_data_length(image) >= total * 4) {
            // Four bytes a pixel, blue first.
            const uint8_t* pixels = xcb_get_image_data(image);
            for (int y = 0; y < area.height() && y < drawn.height(); ++y) {
                for (int x = 0; x < area.width() && x < drawn.width(); ++x) {
                    const uint8_t* p = pixels + 4 * (y * area.width() + x);
                    const QRgb want = drawn.pixel(x, y);
                    if (std::abs(p[2] - qRed(want)) + std::abs(p[1] - qGreen(want)) + std::abs(p[0] - qBlue(want)) < 30) ++matching;
                }
            }
        }
        // What the user sees then, for the screenshot run.
        if (image && g_action == "screens" && !g_screenDir.isEmpty()) {
            const QString path = g_screenDir + "/shutdown-screen" + g_screenSuffix + ".png";
            const bool saved = QImage(xcb_get_image_data(image), area.width(), area.height(), QImage::Format_RGB32).save(path);
            Report(saved ? "SCREEN" : "SCREEN-FAILED", path);
        }
        free(image);
        xcb_disconnect(connection);
        Report("SHUTDOWN-WINDOW-ON-SCREEN", total > 0 && matching * 10 >= total * 9 ? "notice" : "other");
    }).detach();
#else
    (void)area;
    (void)drawn;
#endif
}

#ifdef VESK_TEST_ENTRY_XCB
/** The window the window manager put a client window in: its child of the root window. */
xcb_window_t TopFrame(xcb_connection_t* connection, xcb_window_t window)
{
    for (;;) {
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr);
        if (!tree) return window;
        const xcb_window_t parent = tree->parent, root = tree->root;
        free(tree);
        if (parent == root || parent == XCB_NONE) return window;
        window = parent;
    }
}
#endif

/**
 * Under an X server, where the window manager has put each window in the stack of the screen:
 * the place of its frame among the root window's children, bottom first (-1 where unknown), and
 * the window it marks active.
 */
struct ScreenStack {
    std::vector<int> places;
    WId active = 0;
};

ScreenStack ReadScreenStack(const std::vector<const QWidget*>& windows)
{
    ScreenStack stack;
    stack.places.assign(windows.size(), -1);
#ifdef VESK_TEST_ENTRY_XCB
    if (QGuiApplication::platformName() != "xcb") return stack;
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return stack;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber; ++i) xcb_screen_next(&it);
    const xcb_window_t root = it.data->root;
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr);
    if (tree) {
        const xcb_window_t* children = xcb_query_tree_children(tree);
        const int count = xcb_query_tree_children_length(tree);
        for (size_t w = 0; w < windows.size(); ++w) {
            const xcb_window_t frame = TopFrame(connection, xcb_window_t(windows[w]->winId()));
            for (int i = 0; i < count; ++i) {
                if (children[i] == frame) stack.places[w] = i;
            }
        }
        free(tree);
    }
    const char name[] = "_NET_ACTIVE_WINDOW";
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, sizeof(name) - 1, name), nullptr);
    if (atom) {
        xcb_get_property_reply_t* prop = xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, root, atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
        if (prop && xcb_get_property_value_length(prop) >= 4) stack.active = *static_cast<xcb_window_t*>(xcb_get_property_value(prop));
        free(prop);
        free(atom);
    }
    xcb_disconnect(connection);
#else
    (void)windows;
#endif
    return stack;
}

/** The whole screen as the user sees it, for the screenshot run. */
void GrabScreen(const QString& name)
{
#ifdef VESK_TEST_ENTRY_XCB
    if (QGuiApplication::platformName() != "xcb" || g_screenDir.isEmpty()) return;
    const QRect area = QGuiApplication::primaryScreen()->geometry();
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return Report("SCREEN-FAILED", name);
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber; ++i) xcb_screen_next(&it);
    xcb_get_image_reply_t* image = xcb_get_image_reply(
        connection,
        xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, it.data->root, 0, 0, area.width(), area.height(), ~0U),
        nullptr);
    QDir().mkpath(g_screenDir);
    const QString path = g_screenDir + "/" + name + ".png";
    const bool saved = image && QImage(xcb_get_image_data(image), area.width(), area.height(), QImage::Format_RGB32).save(path);
    Report(saved ? "SCREEN" : "SCREEN-FAILED", path);
    free(image);
    xcb_disconnect(connection);
#else
    (void)name;
#endif
}

/** The warning boxes standing once the main window is up: their texts, where the window manager
 * stacked them against the main window, and which window it made active; then they are answered. */
void ReportStartWarnings(PelorinGUI* window)
{
    auto warningBoxes = [] {
        std::vector<QMessageBox*> boxes;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (box && box->isVisible() && box->icon() == QMessageBox::Warning) boxes.push_back(box);
        }
        return boxes;
    };
    // The window manager has mapped and focused what it will: the boxes are on the screen, and
    // on a desktop the manager marks one of them active, as the program asked, and the program
    // holds the same window active. The manager answers the box's request in its time, after the
    // box first shows, and the program learns of each focus change as the manager does, before
    // the manager marks it: a read at the first show can find the mark before. Where the box is
    // never marked, the read shows what is.
    const auto settled = [&] {
        const QWidget* active = QApplication::activeWindow();
        if (!window->windowHandle() || !window->windowHandle()->isExposed() || !active) return false;
        const std::vector<QMessageBox*> boxes = warningBoxes();
        if (boxes.empty()) return false;
        for (QMessageBox* box : boxes) {
            if (!box->windowHandle() || !box->windowHandle()->isExposed()) return false;
        }
        if (QGuiApplication::platformName() != "xcb") return true;
        const WId marked = ReadScreenStack({}).active;
        return marked == active->winId() &&
               std::any_of(boxes.begin(), boxes.end(), [marked](const QMessageBox* box) { return box->winId() == marked; });
    };
    if (!QTest::qWaitFor(settled, 60000)) Report("WAITING", "no box active");
    const std::vector<QMessageBox*> boxes = warningBoxes();
    std::vector<const QWidget*> windows{window};
    for (QMessageBox* box : boxes) windows.push_back(box);
    const ScreenStack stack = ReadScreenStack(windows);
    for (size_t i = 0; i < boxes.size(); ++i) {
        const int place = stack.places[i + 1], main = stack.places[0];
        Report("WARNINGS-BOX", boxes[i]->text(),
               place < 0 || main < 0 ? "unknown" : place > main ? "above" : "below");
    }
    QString active = "other";
    if (stack.active && stack.active == window->winId()) active = "main";
    for (QMessageBox* box : boxes) {
        if (stack.active && stack.active == box->winId()) active = "box";
    }
    Report("WARNINGS-ACTIVE", active, QString::number(boxes.size()));
    GrabScreen(g_action + g_screenSuffix);
    for (QMessageBox* box : boxes) {
        if (QAbstractButton* button = box->defaultButton() ? box->defaultButton() : box->buttons().value(0)) button->click();
    }
}

/**
 * What stands beside the shutdown window when it shows (other windows of the program), and
 * whether it is first painted on the screen before the node is told to stop, or only after the
 * shutdown that blocks this thread has begun.
 */
class ShutdownWindowWatcher : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if ((event->type() != QEvent::Show && event->type() != QEvent::Paint) || !qobject_cast<ShutdownWindow*>(object)) {
            return false;
        }
        if (event->type() == QEvent::Show && !shown) {
            shown = true;
            drawn = static_cast<QWidget*>(object)->grab().toImage().convertToFormat(QImage::Format_RGB32);
            QStringList others;
            for (const QWidget* w : QApplication::topLevelWidgets()) {
                if (w != object && w->isVisible() && !qobject_cast<const PelorinGUI*>(w)) others << w->windowTitle();
            }
            Report("BESIDE-SHUTDOWN-WINDOW", others.join(", "));
        } else if (event->type() == QEvent::Paint && !painted) {
            // Only a paint of a window on the screen reaches the user.
            const QWindow* handle = static_cast<QWidget*>(object)->windowHandle();
            if (IsShutdownRequested()) {
                painted = true;
                Report("SHUTDOWN-WINDOW-PAINT", "after-stop");
            } else if (handle && handle->isExposed()) {
                painted = true;
                Report("SHUTDOWN-WINDOW-PAINT", "before-stop");
                const auto* widget = static_cast<QWidget*>(object);
                ReportScreenAfterTheStop(QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size()), drawn);
            }
        }
        return false;
    }

private:
    bool shown = false;
    bool painted = false;
    QImage drawn;
};



/**
 * A claim on the candy page whose worker is held until `released` says so. The gate returned lives
 * on the worker's thread, where what is queued to it runs after the claim; null where none started.
 */
QObject* StartHeldClaim(PelorinGUI* window, bool (*released)())
{
    QMetaObject::invokeMethod(window, "gotoCandyPage");
    auto* page = window->findChild<CandyPage*>();
    QThread* workerThread = page ? page->findChild<QThread*>() : nullptr;
    if (!workerThread) {
        Report("CLAIM", "no candy page");
        return nullptr;
    }
    auto* gate = new QObject;
    gate->moveToThread(workerThread);
    QObject::connect(workerThread, &QThread::finished, gate, &QObject::deleteLater);
    QMetaObject::invokeMethod(gate, [released] {
        while (!released()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }, Qt::QueuedConnection);
    CandyClaim claim;
    claim.candy.nCandyAmount = 1000;
    claim.nTotal = 1000;
    if (!page->startClaim(claim)) {
        Report("CLAIM", "not started");
        return nullptr;
    }
    return gate;
}

/** Ctrl+Q as the user presses it in a box over the main window: whether it reached the quit. */
void PressQuitIn(QMessageBox* box)
{
    PelorinGUI* window = App()->getMainWindow();
    bool quitAsked = false;
    for (QAction* a : window->findChildren<QAction*>()) {
        if (a->menuRole() == QAction::QuitRole) QObject::connect(a, &QAction::triggered, box, [&quitAsked] { quitAsked = true; });
    }
    QApplication::setActiveWindow(box);
    if (!QTest::qWaitFor([box] { return QApplication::activeWindow() == box; })) Report("WAITING", "result box not active");
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus && box->isAncestorOf(focus) ? focus : box, Qt::Key_Q, Qt::ControlModifier);
    Report("QUIT-KEY", quitAsked ? "quit" : "ignored");
    if (!quitAsked) {
        if (QAbstractButton* button = box->buttons().value(0)) button->click();
        QTimer::singleShot(0, App(), &QCoreApplication::quit);
    }
}

// What the test asked for, once the main window is up.
/**
 * "start-warnings-hidden": the main window hidden as soon as the window system first puts it on
 * the screen, before the window's own steps of that run from the event loop, and shown again once
 * it is off the screen: a start whose window reaches the screen only later. (Hidden before it is
 * first mapped, the window manager could still map it: that would test the manager.)
 */
class HideAtFirstExpose : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (done || event->type() != QEvent::Expose) return false;
        PelorinGUI* window = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* main = qobject_cast<PelorinGUI*>(w); main && main->windowHandle() == object) window = main;
        }
        if (!window || !window->windowHandle()->isExposed()) return false;
        done = true;
        // Queued before the window's own: both wait for no time, and such waits end in order.
        QTimer::singleShot(0, window, [window] {
            window->hide();
            Report("FIRST-SHOW", "hidden");
            while (!QTest::qWaitFor([window] { return !window->windowHandle()->isExposed(); })) {
                Report("WAITING", "main window still on the screen");
            }
            window->setProperty("veskTestShownAgain", true);
            window->show();
        });
        return false;
    }

private:
    bool done = false;
};

bool StartWarningsAction() { return g_action == "start-warnings" || g_action == "start-warnings-hidden"; }

void ActOnWindow(PelorinGUI* window)
{
    PelorinApplication* app = App();
    if (g_action == "quit-key") {
        // A window shortcut only fires in the active window, which a busy machine makes later
        // than it shows it.
        window->activateWindow();
        while (!QTest::qWaitForWindowActive(window)) {
            Report("WAITING", "main window not active yet");
        }
        QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier);
    } else if (g_action == "quit") {
        QTimer::singleShot(0, app, &QCoreApplication::quit);
    } else if (g_action == "candy-wait-quit-key") {
        // A claim stands behind its wait box; its worker is held until the first loop has been
        // left, so the claim still runs when the shutdown begins.
        QObject::connect(app, &QCoreApplication::aboutToQuit, [] { g_mainLoopLeft = true; });
        if (!StartHeldClaim(window, [] { return g_mainLoopLeft.load(); })) return;
        auto* page = window->findChild<CandyPage*>();
        QWidget* box = QApplication::activeModalWidget();
        if (!box) return Report("CLAIM", "no wait box");
        // Not a box to answer: it stands while the claim runs.
        box->setProperty("veskTestSeen", true);
        // The key goes where the user's would: into the box, the active window.
        QApplication::setActiveWindow(box);
        while (!QTest::qWaitFor([box] { return QApplication::activeWindow() == box; })) {
            Report("WAITING", "wait box not active yet");
            QApplication::setActiveWindow(box);
        }
        bool quitAsked = false;
        for (QAction* a : window->findChildren<QAction*>()) {
            if (a->menuRole() == QAction::QuitRole) QObject::connect(a, &QAction::triggered, [&quitAsked] { quitAsked = true; });
        }
        QTest::keyClick(box, Qt::Key_Q, Qt::ControlModifier);
        Report("QUIT-KEY", quitAsked ? "quit" : "ignored", page->claimRunning() ? "claim running" : "claim ended");
        // A swallowed key would leave the run standing.
        if (!quitAsked) QTimer::singleShot(0, app, &QCoreApplication::quit);
    } else if (g_action == "candy-result-first-quit-key") {
        // The claim's result comes while the quit is on its way: its worker is held until the
        // quit action fires, which then waits until the result has been handed to this thread.
        static std::atomic<bool> released{false}, posted{false};
        QObject* gate = StartHeldClaim(window, [] { return released.load(); });
        if (!gate) return;
        // Runs on the worker's thread after the claim, which has posted its result by then.
        QMetaObject::invokeMethod(gate, [] { posted = true; }, Qt::QueuedConnection);
        QWidget* box = QApplication::activeModalWidget();
        if (!box) return Report("CLAIM", "no wait box");
        box->setProperty("veskTestSeen", true);
        for (QAction* a : window->findChildren<QAction*>()) {
            if (a->menuRole() != QAction::QuitRole) continue;
            QObject::connect(a, &QAction::triggered, [] {
                released = true;
                while (!posted) std::this_thread::sleep_for(std::chrono::milliseconds(10));
                Report("QUIT-KEY", "quit", "result posted");
            });
        }
        QApplication::setActiveWindow(box);
        while (!QTest::qWaitFor([box] { return QApplication::activeWindow() == box; })) {
            Report("WAITING", "wait box not active yet");
            QApplication::setActiveWindow(box);
        }
        QTest::keyClick(box, Qt::Key_Q, Qt::ControlModifier);
        if (!released) {
            Report("QUIT-KEY", "ignored");
            QTimer::singleShot(0, app, &QCoreApplication::quit);
        }
    } else if (g_action == "candy-result-box-quit-key") {
        // A claim that ends at once: the watcher presses Ctrl+Q in its result box.
        QMetaObject::invokeMethod(window, "gotoCandyPage");
        auto* page = window->findChild<CandyPage*>();
        if (!page) return Report("CLAIM", "no candy page");
        CandyClaim claim;
        claim.candy.nCandyAmount = 1000;
        claim.nTotal = 1000;
        if (!page->startClaim(claim)) return Report("CLAIM", "not started");
        if (QWidget* wait = QApplication::activeModalWidget()) wait->setProperty("veskTestSeen", true);
    } else if (StartWarningsAction()) {
        // Started with -min: the user opens the window.
        if (window->isMinimized()) window->showNormal();
        ReportStartWarnings(window);
        QTimer::singleShot(0, app, &QCoreApplication::quit);
    } else if (g_action == "restore-small") {
        // The start on a small screen, then the title bar's Restore as a user clicks it; the
        // sync overlay hidden, as the user does, so the picture shows the window's edges.
        WaitForAnimations(window);
        if (auto* overlay = window->findChild<ModalOverlay*>(); overlay && overlay->isVisible()) {
            overlay->closeClicked();
            WaitForAnimations(window);
        }
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        auto geometry = [window] {
            const QRect g = window->geometry();
            return QString("%1,%2 %3x%4").arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height());
        };
        Report("START", window->titleBar()->windowMaximized() ? "maximised" : "normal", geometry());
        if (auto* restore = window->titleBar()->findChild<QPushButton*>("RestoreButton"); restore && restore->isVisible()) {
            QTest::mouseClick(restore, Qt::LeftButton);
        }
        const QRect asked = window->geometry();
        // The window manager answers the resize in its time.
        if (!QTest::qWaitFor([window, asked] { return window->frameGeometry().size() == asked.size() && window->windowHandle()->isExposed(); }, 10000)) {
            Report("WAITING", "restore not answered");
        }
        QTest::qWait(200);
        Report("RESTORED", area.contains(window->frameGeometry()) ? "inside" : "outside", geometry());
        GrabScreen("restored-1366" + g_screenSuffix);
        // Coin control on and the fee section open on the send page: the window keeps its size.
        const QSize before = window->size();
        OptionsModel* options = app->getOptionsModel();
        options->setData(options->index(OptionsModel::OptCoinControl), true);
        QMetaObject::invokeMethod(window, "gotoSendCoinsPage", Q_ARG(QString, QString()));
        if (auto* send = window->findChild<SendCoinsDialog*>()) QMetaObject::invokeMethod(send, "on_buttonChooseFee_clicked");
        Settle();
        QTest::qWait(200);
        Report("COIN-CONTROL-WINDOW", window->size() == before ? "kept" : "grew", geometry());
        GrabScreen("send-coincontrol-1366" + g_screenSuffix);
        options->setData(options->index(OptionsModel::OptCoinControl), false);
        QTimer::singleShot(0, app, &QCoreApplication::quit);
    } else if (g_action == "restart") {
        // Blocks for the new process's wallet to rescan.
        GenerateBlocks(3);
        const QStringList args = QString::fromLocal8Bit(qgetenv("VESK_TEST_ENTRY_RESTART_ARGS")).split('\x1f');
        QMetaObject::invokeMethod(window, "handleRestart", Q_ARG(QStringList, args));
        QMetaObject::invokeMethod(window, "handleRestart", Q_ARG(QStringList, args));
    } else if (g_action == "restart-after-poll") {
        // The shutdown poll ends the first loop before the accepted restart reaches the window:
        // the core thread has set the flag and posted its answer while this thread was busy.
        const QStringList args = QString::fromLocal8Bit(qgetenv("VESK_TEST_ENTRY_RESTART_ARGS")).split('\x1f');
        QMetaObject::invokeMethod(window, "handleRestart", Q_ARG(QStringList, args));
        while (!IsShutdownRequested()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        QMetaObject::invokeMethod(window, "detectShutdown");
    } else if (g_action == "mixing-panel") {
        // What a fresh start shows before the chain's sync: one status pass has run.
        QTest::qWait(1500);
        if (auto* overview = window->findChild<OverviewPage*>()) {
            Grab(overview, "overview-mixing-start");
            for (const char* name : {"labelQuelmixEnabled", "labelAmountRounds"}) {
                const QLabel* label = overview->findChild<QLabel*>(name);
                Report("LABEL", name, label ? label->text() : "missing");
            }
        }
        Report("SYNCED", g_masternodeSync.IsBlockchainSynced() ? "yes" : "no");
        QTimer::singleShot(0, app, &QCoreApplication::quit);
    } else if (g_action == "quit-mixing") {
        g_quelmixClient.fEnableQuelmix = true;
        // Asked as the shutdown goes to the node, which deletes the wallet next; the shutdown
        // window shows earlier, while the page may still read the wallet.
        QObject::connect(app, &PelorinApplication::requestedShutdown, window, [window] {
            const auto* overview = window->findChild<OverviewPage*>();
            const QTimer* mixing = overview ? overview->quelmixTimer() : nullptr;
            Report("MIXING-TIMER", !mixing ? "none" : mixing->isActive() ? "active" : "stopped");
        }, Qt::DirectConnection);
        QTimer::singleShot(0, app, &QCoreApplication::quit);
    } else if (g_action == "set-options") {
        OptionsModel* model = app->getOptionsModel();
        model->setData(model->index(OptionsModel::OptDisplayUnit), int(PelorinUnits::mVESK));
        model->setData(model->index(OptionsModel::OptMinimizeToTray), true);
        // Whole on the 1280x800 screen of the run: a start fits a kept place into it.
        window->setGeometry(60, 90, 1200, 610);
        QTimer::singleShot(0, app, &QCoreApplication::quit);
    } else if (g_action == "report-options") {
        const OptionsModel* model = app->getOptionsModel();
        const QRect geometry = window->geometry();
        Report("OPTIONS", QString("unit=%1 tray=%2").arg(model->displayUnit()).arg(model->minimizesToTray()),
               QString("%1,%2 %3x%4").arg(geometry.x()).arg(geometry.y()).arg(geometry.width()).arg(geometry.height()));
        QTimer::singleShot(0, app, &QCoreApplication::quit);
    } else if (g_action == "store-request" || g_action == "report-requests") {
        // A payment request made through the receive page's model, and what the next start reads back.
        WalletModel* model = window->findChild<WalletModel*>();
        RecentRequestsTableModel* requests = model ? model->getRecentRequestsTableModel() : nullptr;
        if (!requests) {
            Report("REQUEST", "no wallet");
        } else {
            if (g_action == "store-request") {
                SendCoinsRecipient recipient;
                try {
                    recipient.address = QString::fromStdString(rpcCommandTable.Execute("getnewaddress", UniValue(UniValue::VARR)).get_str());
                } catch (const UniValue& error) {
                    Report("RPC-FAILED", "getnewaddress", QString::fromStdString(error.write()));
                }
                recipient.label = "Rent";
                recipient.message = "March, flat 4";
                recipient.amount = 150000000;
                requests->addRequest(recipient);
            }
            for (int row = 0; row < requests->rowCount(); ++row) {
                const ReceiveRequestRecord& record = requests->requestAt(row);
                Report("REQUEST", QString::number(record.id) + " " + record.recipient.address,
                       record.recipient.label + "|" + record.recipient.message + "|" + QString::number(record.recipient.amount));
            }
        }
        QTimer::singleShot(0, app, &QCoreApplication::quit);
    } else if (g_action == "screens") {
        GrabSyncOverlay(window);
        Grab(window, "main" + g_screenSuffix);
        // Widened, then narrowed again to its least size, as a user drags it on the desktop; the
        // window manager answers each resize in its time.
        if (window->titleBar()->windowMaximized()) window->titleBar()->onRestoreButtonClicked();
        const QSize least = window->minimumSize();
        for (const QSize& size : {QSize(least.width() + 400, least.height() + 100), least}) {
            window->resize(size);
            if (!QTest::qWaitFor([window, size] { return window->size() == size; }, 10000)) break;
        }
        Report("NARROWED", window->size() == least ? "least" : QString("%1x%2 of %3x%4").arg(window->width()).arg(window->height()).arg(least.width()).arg(least.height()));
        Grab(window, "main-narrowed" + g_screenSuffix);
        // The locked page's asset-name column is the wide one on a screen of more than 1279 pixels.
        QMetaObject::invokeMethod(window, "gotoLockedHistoryPage");
        if (auto* locked = window->findChild<LockedTransactionView*>()) {
            QTest::qWait(0);
            Report("COLUMN", "locked assets name",
                   QString::number(locked->table()->columnWidth(LockedTransactionTableModel::AssetsNameColumn)));
        }
        // From the event loop: its waits open and close windows that the watcher's list still holds.
        QTimer::singleShot(0, window, [window, app] {
            GrabPagesAtEdges(window);
            SendWithCoinControl(window);
            QTimer::singleShot(0, app, &QCoreApplication::quit);
        });
    }
}

void Watch()
{
    // Not in InstallWatcher: the application object is still being built when that runs.
    static bool urisConnected = false;
    if (!urisConnected && App() && App()->getPaymentServer()) {
        urisConnected = true;
        // What the send page holds once the window has taken the payment in.
        QObject::connect(App()->getPaymentServer(), &PaymentServer::receivedPaymentRequest, App(), [](const SendCoinsRecipient&) {
            QTimer::singleShot(0, [] {
                PelorinGUI* window = App()->getMainWindow();
                SendCoinsEntry* entry = window ? window->findChild<SendCoinsEntry*>() : nullptr;
                if (!entry) return Report("URIS", "no send page");
                const auto* payTo = entry->findChild<QLineEdit*>("payTo");
                const auto* label = entry->findChild<QLineEdit*>("addAsLabel");
                const auto* amount = entry->findChild<PelorinAmountField*>("payAmount");
                Report("URIS", payTo->text() + " " + PelorinUnits::format(PelorinUnits::VESK, amount->value()),
                       label->text());
            });
        });
    }
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        // Marked on the widget, not by its address: a new box may take the place of a freed one.
        if (!widget->isVisible()) {
            widget->setProperty("veskTestSeen", QVariant());
            continue;
        }
        if (widget->property("veskTestSeen").toBool()) continue;
        // Seen only once it is shown for good.
        if (g_action == "start-warnings-hidden" && qobject_cast<PelorinGUI*>(widget) &&
            !widget->property("veskTestShownAgain").toBool()) {
            continue;
        }
        widget->setProperty("veskTestSeen", true);
        if (auto* box = qobject_cast<QMessageBox*>(widget)) {
            Report("BOX", box->windowTitle(), box->text());
            if (g_action == "screens" && box->objectName() == "confirmSendBox") GrabSummaryBesideConfirmation(box);
            // Left standing: the action reads where they lie once the main window is up.
            if (StartWarningsAction() && box->icon() == QMessageBox::Warning) continue;
            if (g_action == "candy-result-box-quit-key" && qobject_cast<CandyPage*>(box->parentWidget())) {
                QTimer::singleShot(0, box, [box] { PressQuitIn(box); });
                continue;
            }
            QAbstractButton* button = box->defaultButton();
            if (!button) button = box->buttons().value(0);
            if (button) QTimer::singleShot(0, button, &QAbstractButton::click);
        } else if (auto* help = qobject_cast<HelpMessageDialog*>(widget)) {
            if (g_action == "print-help") {
                // vesk-qt's -help is this window; its text as it stands is what the manual page
                // lists, and nothing else goes to the output.
                std::fprintf(stdout, "%s\n", help->plainText().toUtf8().constData());
                std::fflush(stdout);
            } else {
                Report("HELP", help->windowTitle(), help->plainText().section('\n', 0, 0));
            }
            QTimer::singleShot(0, help, &QDialog::accept);
        } else if (auto* intro = qobject_cast<Intro*>(widget)) {
            Report("INTRO", intro->windowTitle());
            QTimer::singleShot(0, intro, &QDialog::reject);
        } else if (auto* splash = qobject_cast<SplashScreen*>(widget)) {
            Report("SPLASH");
            if (g_action == "screens") {
                Grab(widget, "splash" + g_screenSuffix);
                splash->installEventFilter(new SplashMessageGrabber(splash));
            }
        } else if (auto* window = qobject_cast<PelorinGUI*>(widget)) {
            // Shown by the application object only after a successful start.
            Report("WINDOW", window->windowTitle(), window->isMinimized() ? "minimized" : "normal");
#ifndef QT_NO_SSL
            Report("TLS", QString::number(int(QSslConfiguration::defaultConfiguration().protocol())));
#endif
            ActOnWindow(window);
        } else if (qobject_cast<ShutdownWindow*>(widget)) {
            QString text;
            for (QLabel* label : widget->findChildren<QLabel*>()) text += label->text();
            Report("SHUTDOWN-WINDOW", text);
            if (g_action == "screens") Grab(widget, "shutdown" + g_screenSuffix);
        }
    }
}

void InstallWatcher()
{
    QCoreApplication::instance()->installEventFilter(new ShutdownWindowWatcher(QCoreApplication::instance()));
    if (g_action == "start-warnings-hidden") {
        QCoreApplication::instance()->installEventFilter(new HideAtFirstExpose(QCoreApplication::instance()));
    }
    auto* timer = new QTimer(QCoreApplication::instance());
    QObject::connect(timer, &QTimer::timeout, &Watch);
    timer->start(20);
}

} // namespace

int main(int argc, char* argv[])
{
    g_action = QString::fromLocal8Bit(qgetenv("VESK_TEST_ENTRY_ACTION"));
    g_screenDir = QString::fromLocal8Bit(qgetenv("VESK_TEST_ENTRY_SCREEN_DIR"));
    g_screenSuffix = QString::fromLocal8Bit(qgetenv("VESK_TEST_ENTRY_SCREEN_SUFFIX"));
    g_guiRestartProgram = QString::fromLocal8Bit(qgetenv("VESK_TEST_ENTRY_RESTART_PROGRAM"));
    qAddPreRoutine(&InstallWatcher);
    const int code = GuiMain(argc, argv);
    if (g_action != "print-help") Report("EXIT", QString::number(code));
    return code;
}
