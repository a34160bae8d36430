#ifndef VESK_QT_TITLEBAR_H
#define VESK_QT_TITLEBAR_H

#include <QPoint>
#include <QSize>
#include <QString>
#include <QWidget>

class QLabel;
class QMenu;
class QPushButton;

/**
 * The frameless main window's own top: icon, title, the window buttons and a row of menu
 * buttons. It moves its parent window when dragged; everything else it turns into signals.
 */
class TitleBar : public QWidget
{
    Q_OBJECT

public:
    enum TitleBarButtonType {
        MinAndClose = 0,
        MinMaxAndClose = 1,
        CloseOnly = 2,
    };

    static constexpr int BASE_FONT_PX = 13;
    static constexpr int BAR_HEIGHT = 57;
    static constexpr int MENU_ROW_HEIGHT = 22;
    static constexpr int WINDOW_BUTTON_WIDTH = 40;
    static constexpr int WINDOW_BUTTON_HEIGHT = 35;

    explicit TitleBar(QWidget* parent);
    ~TitleBar() override;

    void setTitleText(const QString& text);
    const QString& titleText() const { return m_titleText; }
    void setBarWidth(int width);
    void setButtonSet(int type);
    int buttonSet() const { return m_buttonType; }
    void setBorderWidth(int width);
    void storeRestoreGeometry(const QPoint& position, const QSize& size);
    void loadRestoreGeometry(QPoint& position, QSize& size) const;
    /** The window fills the screen through the Max button (the Restore button shows). */
    bool windowMaximized() const;
    void setFileMenu(QMenu* menu);
    void setSettingsMenu(QMenu* menu);
    void setToolsMenu(QMenu* menu);
    void setHelpMenu(QMenu* menu);
    void setFillColor(int red, int green, int blue);

    /** The bar's style sheet for a theme: the window buttons' image strips live under its icons. */
    static QString styleSheetForTheme(const QString& theme);
    /** Menu-button width for a screen that wide: very wide screens get wider buttons. */
    static int menuButtonWidth(int screenWidth);

Q_SIGNALS:
    void sigMinButtonClicked();
    void sigRestoreButtonClicked();
    void sigMaxButtonClicked();
    void sigCloseButtonClicked();

public Q_SLOTS:
    void onMinButtonClicked();
    void onRestoreButtonClicked();
    void onMaxButtonClicked();
    void onCloseButtonClicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void buildWidgets();
    void connectButtons();
    void applyStyleSheets();

    QWidget* m_parentWindow;
    QWidget* m_menuRow = nullptr;
    QLabel* m_iconLabel = nullptr;
    QLabel* m_titleLabel = nullptr;
    QLabel* m_fillerLabel = nullptr;
    QPushButton* m_fileButton = nullptr;
    QPushButton* m_settingsButton = nullptr;
    QPushButton* m_toolsButton = nullptr;
    QPushButton* m_helpButton = nullptr;
    QPushButton* m_minButton = nullptr;
    QPushButton* m_restoreButton = nullptr;
    QPushButton* m_maxButton = nullptr;
    QPushButton* m_closeButton = nullptr;
    int m_colorR = 255;
    int m_colorG = 255;
    int m_colorB = 255;
    QPoint m_restorePos{0, 0};
    QSize m_restoreSize{-1, -1};
    bool m_pressed = false;
    QPoint m_dragStart{0, 0};
    QString m_titleText;
    int m_buttonType = MinMaxAndClose;
    int m_borderWidth = 0;
};

#endif // VESK_QT_TITLEBAR_H
