#ifndef VESK_QT_GUIUTIL_H
#define VESK_QT_GUIUTIL_H

#include <primitives/amount.h>

#include <boost/filesystem/path.hpp>

#include <QDateTime>
#include <QFont>
#include <QMessageBox>
#include <QModelIndex>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <string>

class QAbstractItemView;
class QComboBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QStringListModel;
class QValidatedLineEdit;
class QWidget;
class SendCoinsRecipient;

/** The small functions every window shares. */
namespace GUIUtil {

/** The style of the pages' smaller drop-down lists. */
inline constexpr char SMALL_COMBO_STYLE[] = "QComboBox{font-size:12px;}";

extern const char* const INVALID_FIELD_STYLE;

/** Colours an edit holding nothing but white space; true when it did. */
bool flagEmptyField(QLineEdit* edit);
/** "Synchronizing block data", with what the node waits for and what ends the wait. */
QString syncRefusalText();
/**
 * A build refused only because the unconfirmed transactions paying part of the balance are at the
 * pool's chain limit: what waits for a block (the asset's units and the coins as texts with their
 * units, each empty when none waits) and that the next block ends the wait; empty when nothing waits.
 */
QString chainLimitRefusalText(const QString& assetWaiting, const QString& coinsWaiting);
/** Why an asset or application transaction cannot go into the block at that height; empty when it can. */
QString forkHeightRefusal(int nextHeight);
void setFieldValidStyle(QWidget* widget, bool valid);
QFont addressDisplayFont();
/** An address entry: the parent's focus goes to it, and it takes only what an address can hold. */
void prepareAddressEdit(QValidatedLineEdit* edit, QWidget* parent);
/** The longest label the address book takes, in bytes of UTF-8. */
constexpr int MAX_LABEL_BYTES = 60;
/** The text cut to at most maxBytes of UTF-8 (a label's MAX_LABEL_BYTES by default), at a whole character. */
QString limitLabelBytes(const QString& label, int maxBytes = MAX_LABEL_BYTES);

QString dateTimeText(const QDateTime& when);
/** The local time of that many seconds since 1970; the whole 64 bits count. */
QString dateTimeTextFromTime(qint64 seconds);

QString escapeHtml(const QString& text, bool multiLine = false);
QString escapeHtmlStdString(const std::string& text, bool multiLine = false);
/** Text from outside (a URI, a peer, a chain name) shown as it is: never read as markup. */
void setOutsideText(QLabel* label, const QString& text);
/** Gives the box's standard buttons the program's own captions, in the window's language. */
void captionStandardButtons(QMessageBox& box);
void captionStandardButtons(QDialogButtonBox& buttons);
/** A modal box with one "Ok" button, captioned in the window's language. */
void showBox(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text,
             Qt::TextFormat format = Qt::AutoText);
/** A box with one "Ok" button whose text, often from the chain, is shown as typed, never as markup. */
void showPlainBox(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text);
/**
 * Makes the box an editable asset-name choice with a popup completer over its own list (matched
 * without regard to case); answers that list, which the box's owner fills.
 */
QStringListModel* makeNameChoice(QComboBox* box);
/**
 * Appends the names the box does not hold yet (case-sensitive), in order; answers all the box's
 * names after, in its order: the list its completer suggests from.
 */
QStringList addMissingItems(QComboBox* box, const QStringList& names);
/** The same as a question with "Yes" and "Cancel", Cancel the default; true for "Yes". */
bool askPlainYesCancel(QWidget* parent, const QString& title, const QString& text);

void putOnClipboard(const QString& text);
QModelIndexList selectedRowsOf(const QAbstractItemView* view, int column);
void copySelectionToClipboard(const QAbstractItemView* view, int column, int role);

/** The suffix a file-dialog filter such as "Comma separated file (*.csv)" names; empty for none. */
QString filterSuffix(const QString& filter);
/** The name with the suffix added when the name has none of its own. */
QString withFilterSuffix(const QString& name, const QString& suffix);
/** Where a file dialog opens when the caller names no folder: the Documents folder, else home. */
QString defaultFileFolder();
/** Why nothing can be written as filename when its folder is missing (a folder named is the place
 *  itself); empty while the folder is there. */
QString missingFolderText(const QString& filename);
/** Asset names as a reader sorts them, the same on every page; names that differ only in case in
 *  one fixed order. */
bool assetNameLess(const QString& a, const QString& b);
QString askSaveFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter,
                        QString* selectedSuffixOut);
QString askOpenFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter,
                        QString* selectedSuffixOut);
boost::filesystem::path textToFsPath(const QString& text);
QString fsPathToText(const boost::filesystem::path& path);

/** Each opens its file or folder with the desktop's program; where it cannot, a box over parent
 *  says why and names the path. */
void openConfigFileExternally(QWidget* parent);
void openMasternodeConfigExternally(QWidget* parent);
void openBackupsFolder(QWidget* parent);
void openDebugLogExternally(QWidget* parent);

QString durationText(int seconds);
QString niceTimeOffsetText(qint64 seconds);
QString pingTimeText(double seconds);
QString timeOffsetText(qint64 seconds);
QString servicesText(quint64 serviceBits);

/** One word of a desktop entry's Exec line, quoted and escaped where the entry format asks for it. */
QString desktopExecWord(const QString& word);
/** The desktop's autostart entry of this chain. */
boost::filesystem::path loginShortcutPath();
bool isStartOnLoginEnabled();
/** False when the entry could not be written or removed. */
bool setStartOnLogin(bool enable);

/** Whether the node would refuse to relay an output of that amount to that address. */
bool isDustAmount(const QString& address, const CAmount& amount);

bool isWindowObscured(QWidget* window);
/** Direct on the window thread, blocking queued from any other. */
Qt::ConnectionType blockingGuiConnectionType();
void storeWindowGeometry(const QString& prefix, const QWidget* window);
/** Within the screen's free area, no larger and moved no further than it takes. */
QRect fitIntoArea(const QRect& geometry, const QRect& area);
/** The free area (without panels) of the screen at the point, else of the first screen. */
QRect availableAreaAt(const QPoint& point);
/** The kept size and place, or the first start's, fitted into the free area of their screen. */
void applyStoredWindowGeometry(const QString& prefix, const QSize& defaultSize, QWidget* window);
void migrateGuiSettings();
/** The program names a font of another system; this maps it to one the desktop has. */
void substituteFontsForLanguage(const QString& language);

QString buildPaymentUri(const SendCoinsRecipient& recipient);
/** On success, and only then, out (when given) is replaced by the recipient read. */
bool readPaymentUri(const QUrl& uri, SendCoinsRecipient* out);
bool readPaymentUriText(QString text, SendCoinsRecipient* out);

} // namespace GUIUtil

#endif // VESK_QT_GUIUTIL_H
