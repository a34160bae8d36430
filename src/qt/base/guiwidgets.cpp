/*
 * Helpers for widgets: rich-text wrapping of long tool tips, column and title widths in table
 * headers, labels and bars that report clicks, and a modal progress dialog driven by a percentage.
 * The column fixer listens to the header's own signals and takes them off around many of its
 * resizes, so that it does not answer itself. The title keeper measures only after the header has
 * handled a show or style event. The notice label keeps its full text apart from the shown one and
 * chooses again whenever the text or the size changes.
 */
#include <qt/base/guiwidgets.h>

#include <qt/base/guiutil.h>

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QProgressDialog>
#include <QResizeEvent>
#include <QScreen>
#include <QPointer>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QTableView>
#include <QTextDocument>
#include <QWidget>

#include <algorithm>

namespace GUIUtil {

ToolTipToRichTextFilter::ToolTipToRichTextFilter(int sizeThreshold_, QObject* parent)
    : QObject(parent), sizeThreshold(sizeThreshold_)
{
}

bool ToolTipToRichTextFilter::eventFilter(QObject* obj, QEvent* evt)
{
    if (evt->type() == QEvent::ToolTipChange && obj->isWidgetType()) {
        QWidget* widget = static_cast<QWidget*>(obj);
        QString tooltip = widget->toolTip();
        // A tip exactly as long as the threshold still passes unchanged; the length counts UTF-16
        // units, markup included.
        if (tooltip.size() > sizeThreshold && !tooltip.startsWith("<qt")) {
            // Plain text is escaped so that its "<" and "&" survive the wrapping as rich text; a
            // tip that already looks rich keeps its markup.
            if (!Qt::mightBeRichText(tooltip)) tooltip = escapeHtml(tooltip, true);
            // The wrapped tip raises a change event of its own, which passes here for its "<qt".
            widget->setToolTip("<qt style='white-space:pre'>" + tooltip + "</qt>");
            // This event announced the old tip. Setting the wrapped one has already sent its own
            // event, so the old one goes no further.
            return true;
        }
    }
    return QObject::eventFilter(obj, evt);
}

// The table needs its model before this runs, because the column count is read once: with 5
// columns the last is 4 and the stretch column 3. The header's signals are not connected here; the
// first stretchColumnToFill does that.
TableViewLastColumnResizingFixer::TableViewLastColumnResizingFixer(QTableView* table, int lastColMinimumWidth,
                                                                   int allColsMinimumWidth, QObject* parent)
    : QObject(parent), tableView(table), lastColumnMinimumWidth(lastColMinimumWidth),
      allColumnsMinimumWidth(allColsMinimumWidth)
{
    columnCount = tableView->horizontalHeader()->count();
    lastColumn = columnCount - 1;
    stretchColumn = columnCount - 2;
    tableView->horizontalHeader()->setMinimumSectionSize(allColumnsMinimumWidth);
    setHeaderResizeMode(stretchColumn, QHeaderView::Interactive);
    setHeaderResizeMode(lastColumn, QHeaderView::Interactive);
}

void TableViewLastColumnResizingFixer::connectHeaderSignals()
{
    connect(tableView->horizontalHeader(), &QHeaderView::sectionResized, this,
            &TableViewLastColumnResizingFixer::on_sectionResized);
    connect(tableView->horizontalHeader(), &QHeaderView::geometriesChanged, this,
            &TableViewLastColumnResizingFixer::on_geometriesChanged);
}

// Comes before each connectHeaderSignals in the resizing methods. Qt allows the same connection
// twice, and a second one would run the slots twice per change.
void TableViewLastColumnResizingFixer::disconnectHeaderSignals()
{
    disconnect(tableView->horizontalHeader(), &QHeaderView::sectionResized, this,
               &TableViewLastColumnResizingFixer::on_sectionResized);
    disconnect(tableView->horizontalHeader(), &QHeaderView::geometriesChanged, this,
               &TableViewLastColumnResizingFixer::on_geometriesChanged);
}

void TableViewLastColumnResizingFixer::setHeaderResizeMode(int logicalIndex, QHeaderView::ResizeMode resizeMode)
{
    tableView->horizontalHeader()->setSectionResizeMode(logicalIndex, resizeMode);
}

void TableViewLastColumnResizingFixer::resizeColumnTo(int column, int width)
{
    tableView->setColumnWidth(column, width);
    tableView->horizontalHeader()->resizeSection(column, width);
}

int TableViewLastColumnResizingFixer::totalColumnsWidth()
{
    int width = 0;
    for (int column = 0; column < columnCount; ++column) width += tableView->horizontalHeader()->sectionSize(column);
    return width;
}

// What the other columns leave of the header, but at least the last column's minimum, whichever
// column is asked about. With a header of 800, a minimum of 120 and others totalling 650 the
// answer is 150; with others at 750 it is 120. A header without a width yet also gives the
// minimum.
int TableViewLastColumnResizingFixer::availableWidthForColumn(int column)
{
    int width = lastColumnMinimumWidth;
    const int headerWidth = tableView->horizontalHeader()->width();
    if (headerWidth > 0) {
        width = std::max(width, headerWidth - (totalColumnsWidth() - tableView->horizontalHeader()->sectionSize(column)));
    }
    return width;
}

void TableViewLastColumnResizingFixer::fitColumnsToTable()
{
    disconnectHeaderSignals();
    // The signals are off here, since this resize would otherwise call on_sectionResized, which
    // calls this method again.
    resizeColumnTo(lastColumn, availableWidthForColumn(lastColumn));
    connectHeaderSignals();
    // The last column is at its minimum and the row is still too wide: the stretch column gives way.
    if (totalColumnsWidth() > tableView->horizontalHeader()->width()) {
        // The signals are connected again by now, so a real change re-enters through
        // on_sectionResized. That ends by itself: the header sends nothing when a section is set
        // to the size it already has.
        resizeColumnTo(stretchColumn, availableWidthForColumn(stretchColumn));
    }
}

// Besides resizing, this makes the column the one that later gives way in both slots, and leaves
// the signals connected whether or not they were before.
void TableViewLastColumnResizingFixer::stretchColumnToFill(int column)
{
    disconnectHeaderSignals();
    resizeColumnTo(column, availableWidthForColumn(column));
    stretchColumn = column;
    connectHeaderSignals();
}

// First lets the last and stretch columns adapt, then cuts the dragged column to what is left. If
// the header is 800 wide and the others still need 400 after the fit, a drag to 500 ends at 400.
void TableViewLastColumnResizingFixer::on_sectionResized(int logicalIndex, int, int newSize)
{
    fitColumnsToTable();
    const int remaining = availableWidthForColumn(logicalIndex);
    if (newSize > remaining) resizeColumnTo(logicalIndex, remaining);
}

// Gives the whole difference to the stretch column: when a header grows from 800 to 900 under
// columns totalling 800, that column gains 100. A matching total changes nothing.
void TableViewLastColumnResizingFixer::on_geometriesChanged()
{
    if (totalColumnsWidth() != tableView->horizontalHeader()->width()) {
        disconnectHeaderSignals();
        resizeColumnTo(stretchColumn, availableWidthForColumn(stretchColumn));
        connectHeaderSignals();
    }
}

void ClickableLabel::mouseReleaseEvent(QMouseEvent* event)
{
    // Slots run before the base handler, so a directly connected one must not delete the label;
    // deleteLater is the way.
    Q_EMIT clicked(event->localPos().toPoint());
    QLabel::mouseReleaseEvent(event);
}

NoticeLabel::NoticeLabel(QWidget* parent) : ClickableLabel(parent)
{
    setTextFormat(Qt::PlainText);
    // The room its neighbours leave, whatever the text's length: they keep theirs.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void NoticeLabel::setNotice(const QString& wholeIn, const QString& headlineIn, const QString& hintIn, const QString& tip)
{
    whole = wholeIn;
    headline = headlineIn;
    hint = hintIn;
    // Rich and of a width the screen holds, so that the tip wraps; its own line breaks are kept.
    const QFontMetrics metrics(font());
    // Seventy average letters, or two thirds of the screen where that is less: letters of 8 pixels
    // give 560 on a screen 1920 wide, but 400 on one 600 wide.
    const int tipWidth = std::min(metrics.averageCharWidth() * 70, screen()->availableGeometry().width() * 2 / 3);
    setToolTip(tip.isEmpty() ? QString()
                             : QString("<qt><table width=\"%1\"><tr><td>%2</td></tr></table></qt>")
                                   .arg(tipWidth)
                                   .arg(tip.toHtmlEscaped().replace("\n", "<br>")));
    // The hand shows only where there is both a notice and a hint; the clicked signal is sent
    // under either cursor.
    setCursor(whole.isEmpty() || hint.isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
    // Under the Ignored policy a layout disregards the hinted minimum width, so it has to be set
    // outright, anew for each hint.
    setMinimumWidth(minimumSizeHint().width());
    // New text in an unchanged size brings no resize event, so the fitting is done here too.
    fit();
    updateGeometry();
}

// Measured from the whole text, not from the possibly cut one on show, so the wish for room does
// not shrink with the cut. Line breaks count as spaces, for a height of one line.
QSize NoticeLabel::sizeHint() const
{
    const QFontMetrics metrics(font());
    QString single = whole;
    single.replace('\n', ' ');
    return QSize(metrics.horizontalAdvance(single) + 2 * margin() + 2, metrics.height());
}

QSize NoticeLabel::minimumSizeHint() const
{
    // Room for the hint and a few letters: the rest of the bar keeps its place.
    const QFontMetrics metrics(font());
    return QSize(metrics.horizontalAdvance(hint) + metrics.horizontalAdvance(QStringLiteral("MMMM")), metrics.height());
}

void NoticeLabel::resizeEvent(QResizeEvent* event)
{
    ClickableLabel::resizeEvent(event);
    fit();
}

// A text with a line break is never shown whole, however wide the label. Otherwise the hint's
// width is set aside first and the headline gets the rest: with room for 300 pixels and a tail of
// 80, the headline is cut to 220. Neither size hint depends on the text chosen here, so fitting
// does not change what the layout is told.
void NoticeLabel::fit()
{
    const QFontMetrics metrics(font());
    const int room = contentsRect().width() - 2 * margin();
    if (!whole.contains('\n') && metrics.horizontalAdvance(whole) <= room) {
        QLabel::setText(whole);
        return;
    }
    const QString tail = hint.isEmpty() ? QString() : " " + hint;
    const int headRoom = std::max(0, room - metrics.horizontalAdvance(tail));
    QLabel::setText(metrics.elidedText(headline, Qt::ElideRight, headRoom) + tail);
}

void ClickableProgressBar::mouseReleaseEvent(QMouseEvent* event)
{
    Q_EMIT clicked(event->localPos().toPoint());
    QWidget::mouseReleaseEvent(event);
}

void showProgressStep(QProgressDialog*& dialog, const QString& title, int nProgress)
{
    if (nProgress == 0) {
        // The dialog takes the keyboard while it stands; the field that had it gets it back after.
        QPointer<QWidget> focused = QApplication::focusWidget();
        dialog = new QProgressDialog(title, "", 0, 100);
        // Without a title of its own the small dialog wears the settings store's name
        // ("Vesk-Qt-testnet"), which a window manager cuts.
        dialog->setWindowTitle(QCoreApplication::translate("QObject", "Vesk Core"));
        dialog->setWindowModality(Qt::ApplicationModal);
        // Zero lets the dialog appear with the first value set; by default Qt holds it back for
        // four seconds.
        dialog->setMinimumDuration(0);
        dialog->setCancelButton(nullptr);
        // Closing belongs to the step at 100 below, which also clears the caller's pointer.
        dialog->setAutoClose(false);
        dialog->setValue(0);
        // The focus returns when the dialog is really destroyed, not when it closes. The guarded
        // pointer is empty by then if the field has gone meanwhile.
        QObject::connect(dialog, &QObject::destroyed, [focused] {
            if (!focused || !focused->isVisible()) return;
            focused->activateWindow();
            focused->setFocus(Qt::OtherFocusReason);
        });
    } else if (nProgress == 100) {
        if (dialog) {
            dialog->close();
            // Deletion waits for the event loop, as the dialog may still have events in progress.
            // The pointer is cleared at once, so a late step between 0 and 100 finds no dialog.
            dialog->deleteLater();
            dialog = nullptr;
        }
    } else if (dialog) {
        dialog->setValue(nProgress);
    }
}

// The header is the parent and frees the keeper, so a caller can create one without holding on to
// it.
HeaderTitleKeeper::HeaderTitleKeeper(QHeaderView* view) : QObject(view), header(view)
{
    header->installEventFilter(this);
}

void HeaderTitleKeeper::widenShortSections()
{
    // The titles come from the model; without one there is nothing to measure.
    if (!header->model()) return;
    // The themes draw the section titles bold, which the header's own font does not say.
    QFont bold = header->font();
    bold.setBold(true);
    const QFontMetrics titleFont(bold);
    for (int i = 0; i < header->count(); ++i) {
        if (header->isSectionHidden(i)) continue;
        // Sections that size themselves ignore a set size.
        const QHeaderView::ResizeMode mode = header->sectionResizeMode(i);
        if (mode == QHeaderView::Stretch || mode == QHeaderView::ResizeToContents) continue;
        QStyleOptionHeader opt;
        opt.initFrom(header);
        opt.orientation = header->orientation();
        opt.section = i;
        opt.text = header->model()->headerData(i, header->orientation()).toString();
        opt.textAlignment = header->defaultAlignment();
        opt.rect = QRect(0, 0, header->sectionSize(i), header->height());
        // Room for the sort arrow in every section: the user may sort by any of them.
        if (header->isSortIndicatorShown()) opt.sortIndicator = QStyleOptionHeader::SortDown;
        // The style says how much of the section remains for the title after padding, borders and
        // arrow. If a section of 80 leaves 62 and the bold title needs 75, the missing 13 make it
        // 93.
        const int room = header->style()->subElementRect(QStyle::SE_HeaderLabel, &opt, header).width();
        const int missing = titleFont.horizontalAdvance(opt.text) - room;
        if (missing > 0) header->resizeSection(i, header->sectionSize(i) + missing);
    }
}

bool HeaderTitleKeeper::eventFilter(QObject* obj, QEvent* evt)
{
    // After the header's own handling: by then a new style is in place.
    if (obj == header && (evt->type() == QEvent::Show || evt->type() == QEvent::StyleChange ||
                          evt->type() == QEvent::Polish)) {
        // Several events in a row queue several runs; a later one finds the titles already whole
        // and resizes nothing. A run still waiting is dropped when the keeper is destroyed.
        QMetaObject::invokeMethod(this, &HeaderTitleKeeper::widenShortSections, Qt::QueuedConnection);
    }
    return QObject::eventFilter(obj, evt);
}

} // namespace GUIUtil
