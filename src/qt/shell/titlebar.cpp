/*
 * Draws and runs a window's own title bar: a row with icon, title and window buttons above a row
 * of menu buttons. Clicks on the window buttons leave as signals for the window to act on, while
 * dragging moves the parent window directly. Whether the window counts as maximised is not stored;
 * it is read from which of the Max and Restore buttons is hidden, so the button set, the drag and
 * the double click all depend on that pair. The bar takes its width from the parent each time it
 * paints.
 */
#include <qt/shell/titlebar.h>

#include <qt/base/guithemes.h>

#include <QFont>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {

constexpr int MENU_BUTTON_WIDTH = 55;
constexpr int MENU_BUTTON_WIDTH_WIDE = 65;
constexpr int WIDE_SCREEN_MIN = 3000;
constexpr int SETTINGS_EXTRA_WIDTH = 5;
constexpr int WINDOW_BUTTON_MARGIN = 6;

const char* const MENU_ROW_STYLE =
    "QWidget{ background: #0f3258; border: 0px; padding: 0px;margin-top:0px;margin-bottom:0px;padding-top:0px;"
    "padding-bottom:0px;}QPushButton{ border: 0px;padding: 0px;margin-top:0px;margin-bottom:0px;padding-top:0px;"
    "padding-bottom:0px;text-align: center;}QPushButton:hover{ background: #1b4169; }";

} // namespace

// The parent is also the window that gets dragged and measured. The widgets must be built first,
// as the two calls after it use their pointers.
TitleBar::TitleBar(QWidget* parent) : QWidget(parent), m_parentWindow(parent)
{
    buildWidgets();
    connectButtons();
    applyStyleSheets();
    setMouseTracking(true);
}

TitleBar::~TitleBar() = default;

int TitleBar::menuButtonWidth(int screenWidth)
{
    // The limit itself is still narrow: a width of 3000 gives 55, 3001 gives 65.
    return screenWidth > WIDE_SCREEN_MIN ? MENU_BUTTON_WIDTH_WIDE : MENU_BUTTON_WIDTH;
}

void TitleBar::buildWidgets()
{
    m_iconLabel = new QLabel;
    m_titleLabel = new QLabel;
    m_titleLabel->setObjectName("TitleContent");
    m_fillerLabel = new QLabel;

    QFont titleFont = m_titleLabel->font();
    titleFont.setPixelSize(BASE_FONT_PX + 3);
    m_titleLabel->setFont(titleFont);

    m_fileButton = new QPushButton(tr("&File"));
    m_settingsButton = new QPushButton(tr("&Settings"));
    m_toolsButton = new QPushButton(tr("&Tools"));
    m_helpButton = new QPushButton(tr("&Help"));

    // Without a screen the empty rectangle has width 0, which leads to the narrow buttons.
    const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry() : QRect();
    const int width = menuButtonWidth(screen.width());
    QFont menuFont = m_fileButton->font();
    menuFont.setPixelSize(BASE_FONT_PX + 2);
    for (QPushButton* b : {m_fileButton, m_settingsButton, m_toolsButton, m_helpButton}) {
        b->setFixedSize(b == m_settingsButton ? width + SETTINGS_EXTRA_WIDTH : width, MENU_ROW_HEIGHT);
        b->setFont(menuFont);
    }

    // Holds the addresses of the member pointers, so that the loop can fill them in. The names are
    // the ones styleSheetForTheme selects by and must change together with it. The tips are only
    // marked for translation here; tr() looks them up in the loop.
    const struct {
        QPushButton** button;
        const char* name;
        const char* tip;
    } windowButtons[] = {
        {&m_minButton, "MinButton", QT_TR_NOOP("Minimize")},
        {&m_restoreButton, "RestoreButton", QT_TR_NOOP("Restore")},
        {&m_maxButton, "MaxButton", QT_TR_NOOP("Maximize")},
        {&m_closeButton, "CloseButton", QT_TR_NOOP("Close and exit")},
    };
    for (const auto& wb : windowButtons) {
        *wb.button = new QPushButton;
        (*wb.button)->setObjectName(wb.name);
        (*wb.button)->setFixedSize(WINDOW_BUTTON_WIDTH, WINDOW_BUTTON_HEIGHT);
        (*wb.button)->setToolTip(tr(wb.tip));
    }

    auto* topRow = new QHBoxLayout;
    topRow->addWidget(m_iconLabel);
    topRow->addWidget(m_titleLabel);
    topRow->addWidget(m_minButton);
    topRow->addWidget(m_restoreButton);
    topRow->addWidget(m_maxButton);
    topRow->addWidget(m_closeButton);
    // The title takes all spare width and so pushes the window buttons to the right; the filler
    // label does the same for the menu buttons.
    m_titleLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    topRow->setContentsMargins(0, 0, 0, 0);

    auto* menuLayout = new QHBoxLayout;
    for (QPushButton* b : {m_fileButton, m_settingsButton, m_toolsButton, m_helpButton}) menuLayout->addWidget(b);
    menuLayout->addWidget(m_fillerLabel);
    m_fillerLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    menuLayout->setContentsMargins(10, 0, 0, 0);
    m_menuRow = new QWidget;
    m_menuRow->setLayout(menuLayout);
    m_menuRow->setFixedHeight(MENU_ROW_HEIGHT);
    m_menuRow->setWindowFlags(Qt::FramelessWindowHint);

    // The bar's drag handling must see the mouse over its children too.
    for (QWidget* w : std::initializer_list<QWidget*>{m_iconLabel, m_titleLabel, m_fillerLabel, m_fileButton,
                                                       m_settingsButton, m_toolsButton, m_helpButton, m_minButton,
                                                       m_restoreButton, m_maxButton, m_closeButton, m_menuRow}) {
        w->setMouseTracking(true);
    }

    auto* outer = new QVBoxLayout;
    outer->addLayout(topRow);
    outer->addWidget(m_menuRow);
    outer->setContentsMargins(0, 0, 0, 0);
    setFixedHeight(BAR_HEIGHT);
    // Widgets made without a parent become children of the bar here, through the nested layouts,
    // and are deleted with it.
    setLayout(outer);
    setWindowFlags(Qt::FramelessWindowHint);
}

void TitleBar::connectButtons()
{
    connect(m_minButton, &QPushButton::clicked, this, &TitleBar::onMinButtonClicked);
    connect(m_restoreButton, &QPushButton::clicked, this, &TitleBar::onRestoreButtonClicked);
    connect(m_maxButton, &QPushButton::clicked, this, &TitleBar::onMaxButtonClicked);
    connect(m_closeButton, &QPushButton::clicked, this, &TitleBar::onCloseButtonClicked);
}

// Builds the general button rules, then one rule for each of the four window buttons in each of
// three states, twelve in all, with the icons of the given theme.
QString TitleBar::styleSheetForTheme(const QString& theme)
{
    // Buttons with a menu would otherwise show an arrow; the first line's indicator rule removes
    // it.
    QString sheet =
        "QWidget{ background: rgb(255, 255, 255); }QPushButton::menu-indicator{ image: None; }"
        "QPushButton{ border: 0px; padding: 0px; }QPushButton:hover{ background: rgb(202, 232, 255);}"
        "QPushButton:pressed{ background: rgb(145, 201, 247);}";
    // Each strip holds four 40-pixel frames: normal, under the mouse, pressed (and one unused).
    const struct {
        const char* name;
        const char* file;
        bool round;
    } buttons[] = {{"MinButton", "min", true}, {"MaxButton", "max", false}, {"RestoreButton", "restore", false},
                   {"CloseButton", "close", true}};
    // The slices cut from the top, right, bottom and left, leaving one frame of a 160-pixel strip:
    // right 120 and left 0 keep pixels 0 to 40, 80 and 40 keep 40 to 80, 40 and 80 keep 80 to 120.
    const struct {
        const char* state;
        const char* slices;
    } states[] = {{"", "0 120 0 0"}, {":hover", "0 80 0 40"}, {":pressed", "0 40 0 80"}};
    for (const auto& b : buttons) {
        for (const auto& s : states) {
            // The first arg() call fills %1 to %5 in one pass and the second fills %6. The Min
            // button's normal rule ends in "0 120 0 0 round;margin:6px;}".
            sheet += QString("QPushButton#%1%2{ border-image:url(%3) %4%5;margin:%6px;}")
                         .arg(b.name, s.state, GUIUtil::themedResource("icons", b.file, theme), s.slices,
                              b.round ? " round" : "")
                         .arg(WINDOW_BUTTON_MARGIN);
        }
    }
    return sheet;
}

void TitleBar::applyStyleSheets()
{
    m_iconLabel->setPixmap(QIcon(":/icons/pelorin").pixmap(20, 20, QIcon::Normal, QIcon::Off));
    m_iconLabel->setStyleSheet(
        "QLabel{padding-left:10px;padding-top:0px;padding-right:0px;border-top: 5px solid #fff;}");
    m_titleLabel->setStyleSheet("QLabel{padding-top:6px;padding-right:0px;border: 0px solid #fff;}");
    // The row's own sheet wins over the bar's for the menu buttons, so they keep the dark
    // background; rules it lacks, such as the menu indicator's, still come from the bar.
    m_menuRow->setStyleSheet(MENU_ROW_STYLE);
    setStyleSheet(styleSheetForTheme(GUIUtil::getThemeName()));
}

void TitleBar::setTitleText(const QString& text)
{
    m_titleLabel->setText(text);
    m_titleText = text;
}

void TitleBar::setBarWidth(int width)
{
    // A cap, not a least width: a fixed width would hold the window at the widest it has been.
    setMaximumWidth(width);
    resize(width, height());
}

// Each case only hides buttons and none shows one, so this expects a bar whose buttons have not
// been hidden yet. MinMaxAndClose starts with Max showing, which stands for a window that is not
// maximised.
void TitleBar::setButtonSet(int type)
{
    m_buttonType = type;
    switch (type) {
    case MinAndClose:
        m_restoreButton->hide();
        m_maxButton->hide();
        break;
    case MinMaxAndClose:
        m_restoreButton->hide();
        break;
    case CloseOnly:
        m_minButton->hide();
        m_restoreButton->hide();
        m_maxButton->hide();
        break;
    default:
        break;
    }
}

void TitleBar::setBorderWidth(int width)
{
    m_borderWidth = width;
}

// The bar merely keeps these values for its caller; neither this nor the load moves the window.
void TitleBar::storeRestoreGeometry(const QPoint& position, const QSize& size)
{
    m_restorePos = position;
    m_restoreSize = size;
}

void TitleBar::loadRestoreGeometry(QPoint& position, QSize& size) const
{
    position = m_restorePos;
    size = m_restoreSize;
}

// The button does not take ownership of its menu, here and in the three setters below.
void TitleBar::setFileMenu(QMenu* menu) { m_fileButton->setMenu(menu); }
void TitleBar::setSettingsMenu(QMenu* menu) { m_settingsButton->setMenu(menu); }
void TitleBar::setToolsMenu(QMenu* menu) { m_toolsButton->setMenu(menu); }
void TitleBar::setHelpMenu(QMenu* menu) { m_helpButton->setMenu(menu); }

void TitleBar::setFillColor(int red, int green, int blue)
{
    m_colorR = red;
    m_colorG = green;
    m_colorB = blue;
    update();
}

void TitleBar::onMinButtonClicked()
{
    Q_EMIT sigMinButtonClicked();
}

// Also called on a double click. The buttons are swapped before the signal goes out, so a receiver
// that asks windowMaximized() gets the new state; onMaxButtonClicked keeps the same order.
void TitleBar::onRestoreButtonClicked()
{
    m_restoreButton->hide();
    m_maxButton->show();
    Q_EMIT sigRestoreButtonClicked();
}

bool TitleBar::windowMaximized() const
{
    // isHidden() tells whether the button itself was hidden, so the answer holds even while the
    // whole window is not shown. Sets without a Max button hide both and give false.
    return m_maxButton->isHidden() && !m_restoreButton->isHidden();
}

void TitleBar::onMaxButtonClicked()
{
    m_maxButton->hide();
    m_restoreButton->show();
    Q_EMIT sigMaxButtonClicked();
}

void TitleBar::onCloseButtonClicked()
{
    Q_EMIT sigCloseButtonClicked();
}

void TitleBar::paintEvent(QPaintEvent* event)
{
    // Measured on the parent, because the bar is still capped at its former width after the window
    // grows. A window of 800 with a border of 5 gives 795.
    const int w = (m_parentWindow ? m_parentWindow->width() : width()) - m_borderWidth;
    QPainter painter(this);
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    path.addRoundedRect(QRect(0, 0, w, height()), 3.0, 3.0, Qt::AbsoluteSize);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.fillPath(path, QBrush(QColor(m_colorR, m_colorG, m_colorB)));
    painter.setPen(QColor(206, 206, 206));
    painter.drawLine(0, height() - 1, w, height() - 1);
    painter.end();
    // Resizing causes another paint, so it is done only on a difference; once width and cap both
    // equal w, this settles. The cap is checked as well because the width may match while the cap
    // is still an older one.
    if (width() != w || maximumWidth() != w) setBarWidth(w);
    QWidget::paintEvent(event);
}

void TitleBar::mousePressEvent(QMouseEvent* event)
{
    // A maximised window stays where it is; the Max button's visibility is the bar's notion of that.
    if (!(m_buttonType == MinMaxAndClose && m_maxButton->isHidden())) {
        m_pressed = true;
        m_dragStart = event->globalPos();
    }
    QWidget::mousePressEvent(event);
}

void TitleBar::mouseMoveEvent(QMouseEvent* event)
{
    if (m_pressed && m_parentWindow) {
        const QPoint p = event->globalPos();
        // Moves by the step since the last event: from (500, 300) to (510, 305) shifts the window
        // by (10, 5), and the next step counts from there. Global positions are needed, as the bar
        // travels with the window and local ones would shift under the mouse.
        m_parentWindow->move(m_parentWindow->pos() + (p - m_dragStart));
        m_dragStart = p;
    }
    QWidget::mouseMoveEvent(event);
}

void TitleBar::mouseReleaseEvent(QMouseEvent* event)
{
    // Cleared on every release, even if the press did not start a drag; otherwise the window would
    // follow the mouse, whose moves arrive without a button held.
    m_pressed = false;
    QWidget::mouseReleaseEvent(event);
}

void TitleBar::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Other button sets cannot be maximised, so a double click changes nothing there.
    if (m_buttonType == MinMaxAndClose) {
        if (!m_maxButton->isHidden()) {
            onMaxButtonClicked();
        } else {
            onRestoreButtonClicked();
        }
    }
    // Qt's default handler calls mousePressEvent, so the toggle has to come first: after
    // maximising, the hidden Max button then keeps a drag from starting.
    QWidget::mouseDoubleClickEvent(event);
}
