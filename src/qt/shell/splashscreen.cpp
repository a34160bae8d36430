/*
 * Shows the start-up window and feeds it with the node's messages and progress. The constructor
 * paints the fixed texts into the pixmap and then subscribes to the core notifier. Init messages
 * and progress reports may come from other threads, so free functions post them to the window
 * thread, where showMessage stores the text and paintEvent draws it over the pixmap. Wallet
 * connections are instead added directly on the notifying thread, which is why the connection list
 * has a mutex.
 */
#include <qt/shell/splashscreen.h>

#include <qt/base/guithemes.h>
#include <qt/shell/networkstyle.h>
#include <util/args.h>
#include <util/clientversion.h>
#include <util/shutdown.h>
#include <util/ui_interface.h>
#include <wallet/wallet.h>

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QScreen>

SplashScreen::SplashScreen(Qt::WindowFlags f, const NetworkStyle* networkStyle) : QWidget(nullptr, f)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setStyleSheet("background:transparent;");
    // Replaces all window flags, including those passed in as f.
    setWindowFlags(Qt::FramelessWindowHint);

    const QString titleText = tr("Vesk Core");
    const QString versionText = tr("Version %1").arg(QString::fromStdString(GetFullVersionString()));
    const QString noticeLine1 = tr("Copyright (C) 2017-2025 The Vesk Core developers");
    const QString noticeLine2 = tr("Distributed under the MIT software license");
    const QString networkText = networkStyle ? networkStyle->getTitleAddText() : QString();

    // The test image reads TESTNET: regtest is told by its own suffix on the plain image.
    const bool fTestImage = GetBoolOption("-testnet", false);
    const QString imagePath = GUIUtil::themedResource("images", fTestImage ? "splash_testnet" : "splash");
    const QString fontFamily = QApplication::font().toString();

    pixmap = QPixmap(imagePath);
    QPainter painter(&pixmap);
    painter.setPen(QColor(100, 100, 100));

    QFont font(fontFamily, 28);
    painter.setFont(font);
    // A title wider than 160 pixels at size 28 scales all the texts by 0.75, cut to whole sizes:
    // 28 becomes 21, 15 becomes 11 and 10 becomes 7.
    const float fontFactor = QFontMetrics(font).horizontalAdvance(titleText) > 160 ? 0.75f : 1.0f;
    const int noticeSize = static_cast<int>(10 * fontFactor);

    painter.setFont(QFont(fontFamily, static_cast<int>(28 * fontFactor)));
    // These baselines count from the top of the image, so a theme's picture has to be taller than
    // 514 pixels to show them all.
    painter.drawText(14, 470, titleText);
    painter.setFont(QFont(fontFamily, static_cast<int>(15 * fontFactor)));
    painter.drawText(14, 487, versionText);
    painter.setFont(QFont(fontFamily, noticeSize));
    painter.drawText(14, 502, noticeLine1);
    painter.drawText(14, 514, noticeLine2);
    if (!networkText.isEmpty()) {
        QFont boldFont(fontFamily, noticeSize);
        boldFont.setWeight(QFont::Bold);
        painter.setFont(boldFont);
        const int width = QFontMetrics(boldFont).horizontalAdvance(networkText);
        // Right-aligned, ending 10 pixels from the edge: a 100-pixel text on a 480-pixel image
        // starts at 370.
        painter.drawText(pixmap.width() - width - 10, pixmap.height() - 25, networkText);
    }
    painter.end();

    resize(pixmap.size());
    setFixedSize(pixmap.size());
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // Centre minus centre gives the top left corner. On a 1920x1080 screen at the origin, a
        // 480x550 splash goes to 959-239, 539-274, which is (720, 265).
        move(screen->geometry().center() - QRect(0, 0, width(), height()).center());
    }

    // Comes last, since a notifier on another thread may call in as soon as it is connected.
    subscribeToCoreSignals();
}

SplashScreen::~SplashScreen()
{
    // The connected lambdas hold a bare this, so they must be cut off before the object goes.
    unsubscribeFromCoreSignals();
}

// Deletion waits for the event loop, so the splash must have been created with new and nobody else
// may delete it.
void SplashScreen::slotFinish(QWidget* mainWin)
{
    Q_UNUSED(mainWin);
    if (isMinimized()) showNormal();
    hide();
    deleteLater();
}

void SplashScreen::showMessage(const QString& message, int alignment, const QColor& color)
{
    curMessage = message;
    curAlignment = alignment;
    curColor = color;
    // Only schedules a repaint: of several messages set before the next paint, the last one shows.
    update();
}

void SplashScreen::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    painter.drawPixmap(0, 0, pixmap);
    QFont messageFont;
    messageFont.setPixelSize(12);
    painter.setFont(messageFont);
    painter.setPen(curColor);
    // Kept from the sides: a line never runs to the splash's edges.
    const QRect area = rect().adjusted(15, 5, -15, -5);
    // A message wider than the splash wraps at its spaces; a word wider alone (a long path) gives
    // way in its middle, so both ends stay in sight.
    const QFontMetrics metrics(messageFont);
    QStringList words = curMessage.split(' ');
    for (QString& word : words) {
        // With a 480-pixel splash the area is 450 wide, so only words beyond 450 pixels are
        // shortened.
        if (metrics.horizontalAdvance(word) > area.width()) word = metrics.elidedText(word, Qt::ElideMiddle, area.width());
    }
    const QString text = words.join(' ');
    const int flags = curAlignment | Qt::TextWordWrap;
    // Measured with the same flags as the drawing below, so the band fits the wrapped text
    // exactly.
    const QRect bounds = painter.boundingRect(area, flags, text);
    // Lines above the last lie over the notices: across the splash they read on the band's own colour.
    if (bounds.height() > metrics.lineSpacing()) {
        // The colour is sampled from the bottom centre of the image, so it follows the theme. A
        // single line gets no band.
        const QColor band = pixmap.toImage().pixelColor(pixmap.width() / 2, pixmap.height() - 1);
        painter.fillRect(QRect(0, bounds.top() - 2, width(), bounds.height() + 2) & rect(), band);
    }
    painter.drawText(area, flags, text);
}

void SplashScreen::closeEvent(QCloseEvent* event)
{
    RequestShutdown();
    // The window stays open while the node stops; slotFinish is what takes it down.
    event->ignore();
}

void SplashScreen::connectWalletProgress(CWallet* wallet)
{
    if (!wallet) return;
    std::lock_guard<std::mutex> lock(connectionsMutex);
    connections.push_back(wallet->ProgressChanged.connect(
        [this](const std::string& title, int percent) { splashShowProgress(this, title, percent); }));
}

void SplashScreen::subscribeToCoreSignals()
{
    std::lock_guard<std::mutex> lock(connectionsMutex);
    connections.push_back(g_clientNotifier.ShowInitMessage.connect(
        [this](const std::string& message) { splashInitMessage(this, message); }));
    connections.push_back(g_clientNotifier.ProgressChanged.connect(
        [this](const std::string& title, int percent) { splashShowProgress(this, title, percent); }));
    connections.push_back(
        g_clientNotifier.WalletLoaded.connect([this](CWallet* wallet) { splashConnectWallet(this, wallet); }));
}

void SplashScreen::unsubscribeFromCoreSignals()
{
    // A connection outlives its signal safely, so a wallet freed before the splash is no harm.
    std::lock_guard<std::mutex> lock(connectionsMutex);
    // Clearing the list afterwards makes a repeated call do nothing.
    for (boost::signals2::connection& c : connections) c.disconnect();
    connections.clear();
}

void splashInitMessage(SplashScreen* splash, const std::string& message)
{
    // The slot is looked up by name at run time: a change to showMessage's name or parameter types
    // still compiles, but the message is no longer delivered. The text is converted before
    // posting, so the caller's string need not outlive this call.
    QMetaObject::invokeMethod(splash, "showMessage", Qt::QueuedConnection,
                              Q_ARG(QString, QString::fromStdString(message)),
                              Q_ARG(int, Qt::AlignBottom | Qt::AlignHCenter), Q_ARG(QColor, QColor(55, 55, 55)));
}

// Runs on the window thread. "Rescanning..." with 40 shows "Rescanning...40%"; an empty title with
// 41 then shows "Rescanning...41%".
void SplashScreen::showProgress(const QString& title, int percent)
{
    // The node's updates and its end carry no title of their own.
    if (!title.isEmpty()) progressTitle = title;
    if (progressTitle.isEmpty()) return;
    // A title such as the key pool's "Loading wallet... (17.00 %)" states its percent already.
    const QString text = progressTitle.contains('%') ? progressTitle : progressTitle + QString::number(percent) + "%";
    showMessage(text, Qt::AlignBottom | Qt::AlignHCenter, QColor(55, 55, 55));
}

void splashShowProgress(SplashScreen* splash, const std::string& title, int percent)
{
    QMetaObject::invokeMethod(splash, "showProgress", Qt::QueuedConnection,
                              Q_ARG(QString, QString::fromStdString(title)), Q_ARG(int, percent));
}

// Connects at once on the calling thread rather than posting, so progress the wallet reports right
// after this call is not missed.
void splashConnectWallet(SplashScreen* splash, CWallet* wallet)
{
    splash->connectWalletProgress(wallet);
}
