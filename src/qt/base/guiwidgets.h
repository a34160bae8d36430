#ifndef VESK_QT_GUIWIDGETS_H
#define VESK_QT_GUIWIDGETS_H

#include <QHeaderView>
#include <QLabel>
#include <QObject>
#include <QPoint>
#include <QProgressBar>

class QEvent;
class QMouseEvent;
class QResizeEvent;
class QProgressDialog;
class QTableView;

namespace GUIUtil {

/** Installed on the application: long plain tool tips wrap only where their text breaks the line. */
class ToolTipToRichTextFilter : public QObject
{
    Q_OBJECT

public:
    explicit ToolTipToRichTextFilter(int sizeThreshold, QObject* parent = nullptr);

protected:
    bool eventFilter(QObject* obj, QEvent* evt) override;

private:
    int sizeThreshold;
};

/**
 * Keeps a table's columns exactly as wide as the view while the user resizes a column or the
 * window: one column (the stretch column) takes up what is spare or missing, and the last
 * column never gets narrower than its minimum.
 */
class TableViewLastColumnResizingFixer : public QObject
{
    Q_OBJECT

public:
    TableViewLastColumnResizingFixer(QTableView* table, int lastColMinimumWidth, int allColsMinimumWidth,
                                     QObject* parent);
    /** Called from the owner's resize handler with the column that should take the spare width. */
    void stretchColumnToFill(int column);

    int stretchColumnIndex() const { return stretchColumn; }
    int lastColumnIndex() const { return lastColumn; }
    int availableWidthForColumn(int column);

private:
    QTableView* tableView;
    int lastColumnMinimumWidth;
    int allColumnsMinimumWidth;
    int lastColumn;
    int columnCount;
    int stretchColumn;

    void connectHeaderSignals();
    void disconnectHeaderSignals();
    void setHeaderResizeMode(int logicalIndex, QHeaderView::ResizeMode resizeMode);
    void resizeColumnTo(int column, int width);
    int totalColumnsWidth();
    void fitColumnsToTable();

private Q_SLOTS:
    void on_sectionResized(int logicalIndex, int oldSize, int newSize);
    void on_geometriesChanged();
};

/**
 * Keeps every column title of a header whole: each time the header is shown or restyled, a
 * section narrower than its bold title needs under the header's real style (a style sheet's
 * padding and borders, a sort arrow) is widened to that. Wider sections stay.
 */
class HeaderTitleKeeper : public QObject
{
    Q_OBJECT

public:
    explicit HeaderTitleKeeper(QHeaderView* view);
    void widenShortSections();

protected:
    bool eventFilter(QObject* obj, QEvent* evt) override;

private:
    QHeaderView* header;
};

/** A label that reports a mouse click (any button), at its release, in its own coordinates. */
class ClickableLabel : public QLabel
{
    Q_OBJECT

public:
    using QLabel::QLabel;

Q_SIGNALS:
    void clicked(const QPoint& point);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

/**
 * A status bar's notice: a text whole where it fits, else its headline cut to the room there is and
 * a hint that stays in view; its tip wraps within the screen, and a click reports itself.
 */
class NoticeLabel : public ClickableLabel
{
    Q_OBJECT

public:
    explicit NoticeLabel(QWidget* parent = nullptr);
    /** hint follows the headline where the whole text does not fit. */
    void setNotice(const QString& whole, const QString& headline, const QString& hint, const QString& tip);
    const QString& wholeText() const { return whole; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fit();
    QString whole, headline, hint;
};

/** A progress bar that reports a mouse click (any button), at its release, in its own coordinates. */
class ClickableProgressBar : public QProgressBar
{
    Q_OBJECT

public:
    using QProgressBar::QProgressBar;

Q_SIGNALS:
    void clicked(const QPoint& point);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

/**
 * A node progress run as a modal dialog without cancel: 0 opens it (in dialog), 100 closes and
 * frees it, a value between moves it; without an open dialog only 0 does anything.
 */
void showProgressStep(QProgressDialog*& dialog, const QString& title, int nProgress);

} // namespace GUIUtil

#endif // VESK_QT_GUIWIDGETS_H
