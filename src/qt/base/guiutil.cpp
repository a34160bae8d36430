#include <qt/base/guiutil.h>

#include <qt/base/pelorinaddressvalidator.h>
#include <qt/base/qvalidatedlineedit.h>

#include <consensus/chainparams.h>
#include <consensus/forkconsensus.h>
#include <key/base58.h>
#include <net/net.h>
#include <policy/policy.h>
#include <primitives/transaction.h>
#include <script/standard.h>
#include <util/args.h>
#include <util/backups.h>
#include <util/chainparamsbase.h>
#include <util/datadir.h>

#include <boost/filesystem/operations.hpp>

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCompleter>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSaveFile>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QStringListModel>
#include <QTextDocument>
#include <QThread>

#include <algorithm>
#include <limits>
#include <vector>

namespace GUIUtil {

const char* const INVALID_FIELD_STYLE = "background:#FF8080";

namespace {

const char* const DATE_TIME_FORMAT = "yyyy/MM/dd hh:mm:ss";
const char* const EXAMPLE_MAIN_ADDRESS = "XwnLY9Tf7Zsef8gMGL2fhWA9ZmMjt4KPwg";
constexpr qint64 SECONDS_PER_YEAR = 31556952;
constexpr qint64 SECONDS_PER_WEEK = 604800;
constexpr qint64 SECONDS_PER_DAY = 86400;
constexpr qint64 SECONDS_PER_HOUR = 3600;

/** A "%n thing(s)" text; without a translation the English forms stand in for the source's "(s)". */
QString pluralText(const char* source, qint64 n)
{
    QString text = QCoreApplication::translate("QObject", source, nullptr, static_cast<int>(n));
    text.replace("(s)", n == 1 ? "" : "s");
    return text;
}

QString trText(const char* source)
{
    return QCoreApplication::translate("QObject", source);
}

/** Opens the file or folder with the desktop's program for it. Where there is none, or nothing to
 *  open, a box says so and names the path, so the user can open it by hand. */
void openLocalFile(const boost::filesystem::path& path, bool folder, QWidget* parent)
{
    const QString text = fsPathToText(path);
    boost::system::error_code ec;
    QString problem;
    if (!boost::filesystem::exists(path, ec)) {
        problem = folder ? QCoreApplication::translate("GUIUtil", "The folder does not exist:")
                         : QCoreApplication::translate("GUIUtil", "The file does not exist:");
    } else if (!QDesktopServices::openUrl(QUrl::fromLocalFile(text))) {
        problem = QCoreApplication::translate("GUIUtil", "No program on this desktop opens it.") + "\n" +
                  QCoreApplication::translate("GUIUtil", "You can open it by hand from its path:");
    } else {
        return;
    }
    const QString shown = QDir::toNativeSeparators(text);
    QMessageBox box(QMessageBox::Warning,
                    folder ? QCoreApplication::translate("GUIUtil", "Cannot open the folder")
                           : QCoreApplication::translate("GUIUtil", "Cannot open the file"),
                    problem + "\n" + shown, QMessageBox::Ok, parent);
    captionStandardButtons(box);
    // A path is no markup, and the user may want to copy it. The box wraps text wider than half
    // a screen: the path keeps a line of its own while the screen has room for it.
    box.setTextFormat(Qt::PlainText);
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    const int room = screen ? screen->availableGeometry().width() * 3 / 4 : 800;
    const int pathWidth = QFontMetrics(box.font()).horizontalAdvance(shown) + 10;
    box.setStyleSheet(QString("QLabel#qt_msgbox_label { min-width: %1px; }").arg(std::min(pathWidth, room)));
    box.exec();
}

} // namespace

bool flagEmptyField(QLineEdit* edit)
{
    const bool empty = edit->text().trimmed().isEmpty();
    setFieldValidStyle(edit, !empty);
    return empty;
}

QString chainLimitRefusalText(const QString& assetWaiting, const QString& coinsWaiting)
{
    if (assetWaiting.isEmpty() && coinsWaiting.isEmpty()) return QString();
    QStringList parts{QCoreApplication::translate("GUIUtil", "The transaction cannot be made yet.")};
    if (!assetWaiting.isEmpty())
        parts << QCoreApplication::translate("GUIUtil",
                                             "%1 of the asset's balance waits for a block: the unconfirmed transactions "
                                             "paying it are at the pool's chain limit.")
                     .arg(assetWaiting);
    if (!coinsWaiting.isEmpty())
        parts << QCoreApplication::translate("GUIUtil",
                                             "%1 of the balance waits for a block: the unconfirmed transactions paying "
                                             "it are at the pool's chain limit.")
                     .arg(coinsWaiting);
    parts << QCoreApplication::translate("GUIUtil", "Try again once the next block has taken them in.");
    return parts.join(' ');
}

QString syncRefusalText()
{
    QString text = QCoreApplication::translate("GUIUtil", "Synchronizing block data") + "\n\n" +
                   QCoreApplication::translate("GUIUtil",
                                               "The node has not yet received the masternode list from its peers; "
                                               "payments wait until it has.");
    // A test chain's node often has no masternode peers at all: the wait would never end by itself.
    if (Params().MineOnDemand())
        text += " " + QCoreApplication::translate("GUIUtil",
                                                  "A regtest node without masternode peers moves on with the console "
                                                  "command \"mnsync next\" (once per stage).");
    return text;
}

QString forkHeightRefusal(int nextHeight)
{
    if (nextHeight >= g_nForbidStartHeight) return QString();
    return QCoreApplication::translate("GUIUtil", "The chain is at block %1: assets and applications can be registered "
                                                  "from block %2 on, once the node has synced that far.")
        .arg(nextHeight - 1)
        .arg(g_nForbidStartHeight);
}

void setFieldValidStyle(QWidget* widget, bool valid)
{
    widget->setStyleSheet(valid ? QString() : QString(INVALID_FIELD_STYLE));
}

QFont addressDisplayFont()
{
    return QFont("Microsoft YaHei");
}

namespace {

/** The example's key hash in the selected network's form, so it never shows another network's prefix. */
QString exampleAddress()
{
    std::vector<unsigned char> payload;
    if (!DecodeBase58Check(EXAMPLE_MAIN_ADDRESS, payload) || payload.size() != 21) return QString();
    blob160 hash;
    std::copy(payload.begin() + 1, payload.end(), hash.begin());
    CBase58Address address;
    address.SetKeyId(CKeyID(hash));
    return QString::fromStdString(address.ToString());
}

} // namespace

void prepareAddressEdit(QValidatedLineEdit* edit, QWidget* parent)
{
    parent->setFocusProxy(edit);
    edit->setFont(addressDisplayFont());
    edit->setPlaceholderText(QCoreApplication::translate("QObject", "Enter a Vesk address (e.g. %1)").arg(exampleAddress()));
    edit->setValidator(new PelorinAddressEntryValidator(parent));
    edit->setCheckingValidator(new PelorinAddressCheckValidator(parent));
}

QString limitLabelBytes(const QString& label, int maxBytes)
{
    int bytes = 0;
    int i = 0;
    while (i < label.size()) {
        // A pair of surrogates is one character of four bytes; it is kept or dropped whole.
        const bool pair = label.at(i).isHighSurrogate() && i + 1 < label.size() && label.at(i + 1).isLowSurrogate();
        const uint code = pair ? QChar::surrogateToUcs4(label.at(i), label.at(i + 1)) : label.at(i).unicode();
        const int width = code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
        if (bytes + width > maxBytes) break;
        bytes += width;
        i += pair ? 2 : 1;
    }
    return label.left(i);
}

QString dateTimeText(const QDateTime& when)
{
    return when.toString(DATE_TIME_FORMAT);
}

QString dateTimeTextFromTime(qint64 seconds)
{
    return dateTimeText(QDateTime::fromSecsSinceEpoch(seconds));
}

QString escapeHtml(const QString& text, bool multiLine)
{
    QString escaped = text.toHtmlEscaped();
    escaped.replace(" ", "&nbsp;");
    if (multiLine) escaped.replace("\n", "<br>\n");
    return escaped;
}

QString escapeHtmlStdString(const std::string& text, bool multiLine)
{
    return escapeHtml(QString::fromStdString(text), multiLine);
}

void setOutsideText(QLabel* label, const QString& text)
{
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
}

namespace {

/** The program's own captions for the toolkit's buttons: the toolkit's translations may be missing. */
const std::pair<int, const char*> STANDARD_CAPTIONS[] = {
    {QMessageBox::Ok, QT_TRANSLATE_NOOP("QObject", "Ok")},     {QMessageBox::Cancel, QT_TRANSLATE_NOOP("QObject", "Cancel")},
    {QMessageBox::Yes, QT_TRANSLATE_NOOP("QObject", "Yes")},   {QMessageBox::No, QT_TRANSLATE_NOOP("QObject", "No")},
    {QMessageBox::Close, QT_TRANSLATE_NOOP("QObject", "Close")}, {QMessageBox::Abort, QT_TRANSLATE_NOOP("QObject", "Abort")},
};

} // namespace

void captionStandardButtons(QMessageBox& box)
{
    for (const auto& [which, caption] : STANDARD_CAPTIONS) {
        if (QAbstractButton* button = box.button(QMessageBox::StandardButton(which))) button->setText(trText(caption));
    }
}

void captionStandardButtons(QDialogButtonBox& buttons)
{
    // The two enums share their values.
    for (const auto& [which, caption] : STANDARD_CAPTIONS) {
        if (QPushButton* button = buttons.button(QDialogButtonBox::StandardButton(which))) button->setText(trText(caption));
    }
}

void showBox(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text, Qt::TextFormat format)
{
    QMessageBox box(icon, title, text, QMessageBox::NoButton, parent);
    box.setTextFormat(format);
    // A button of the box's own: a change of language while the box is open gives a standard
    // button the toolkit's caption again.
    box.addButton(trText(QT_TRANSLATE_NOOP("QObject", "Ok")), QMessageBox::AcceptRole);
    box.exec();
}

void showPlainBox(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text)
{
    showBox(parent, icon, title, text, Qt::PlainText);
}

QStringListModel* makeNameChoice(QComboBox* box)
{
    auto* completer = new QCompleter(box);
    auto* names = new QStringListModel(completer);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setCompletionMode(QCompleter::PopupCompletion);
    completer->setModel(names);
    completer->popup()->setStyleSheet("font: 12px;");
    box->setEditable(true);
    box->setCompleter(completer);
    box->setStyleSheet("QComboBox{background-color:#FFFFFF;border:1px solid #82C3E6;font-size:12px;}");
    return names;
}

QStringList addMissingItems(QComboBox* box, const QStringList& names)
{
    QStringList added;
    for (const QString& name : names) {
        if (box->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0) added << name;
    }
    box->addItems(added);
    QStringList all;
    for (int i = 0; i < box->count(); ++i) all << box->itemText(i);
    return all;
}

bool askPlainYesCancel(QWidget* parent, const QString& title, const QString& text)
{
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::NoButton, parent);
    box.setTextFormat(Qt::PlainText);
    QPushButton* yes = box.addButton(trText(QT_TRANSLATE_NOOP("QObject", "Yes")), QMessageBox::YesRole);
    QPushButton* cancel = box.addButton(trText(QT_TRANSLATE_NOOP("QObject", "Cancel")), QMessageBox::NoRole);
    // Every such question spends or burns coins: a Return meant to close the box must not.
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    box.exec();
    return box.clickedButton() == yes;
}

void putOnClipboard(const QString& text)
{
    QClipboard* clipboard = QApplication::clipboard();
    clipboard->setText(text, QClipboard::Clipboard);
    if (clipboard->supportsSelection()) clipboard->setText(text, QClipboard::Selection);
}

QModelIndexList selectedRowsOf(const QAbstractItemView* view, int column)
{
    if (!view || !view->selectionModel()) return QModelIndexList();
    return view->selectionModel()->selectedRows(column);
}

void copySelectionToClipboard(const QAbstractItemView* view, int column, int role)
{
    const QModelIndexList selection = selectedRowsOf(view, column);
    if (!selection.isEmpty()) putOnClipboard(selection.at(0).data(role).toString());
}

QString filterSuffix(const QString& filter)
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(".* \\(\\*\\.(.*)[ \\)]"));
    const QRegularExpressionMatch match = pattern.match(filter);
    return match.hasMatch() ? match.captured(1) : QString();
}

QString withFilterSuffix(const QString& name, const QString& suffix)
{
    if (name.isEmpty() || suffix.isEmpty() || !QFileInfo(name).suffix().isEmpty()) return name;
    return name + (name.endsWith('.') ? "" : ".") + suffix;
}

namespace {

QString askFileName(bool save, QWidget* parent, const QString& caption, const QString& dir, const QString& filter,
                    QString* selectedSuffixOut)
{
    const QString start = dir.isEmpty() ? defaultFileFolder() : dir;
    QString selectedFilter;
    const QString chosen = save ? QFileDialog::getSaveFileName(parent, caption, start, filter, &selectedFilter)
                                : QFileDialog::getOpenFileName(parent, caption, start, filter, &selectedFilter);
    QString name = QDir::toNativeSeparators(chosen);
    const QString suffix = filterSuffix(selectedFilter);
    if (save) name = withFilterSuffix(name, suffix);
    if (selectedSuffixOut) *selectedSuffixOut = suffix;
    return name;
}

} // namespace

QString missingFolderText(const QString& filename)
{
    const QFileInfo target(filename);
    const QDir folder = target.isDir() ? QDir(target.absoluteFilePath()) : target.absoluteDir();
    return folder.exists() ? QString() : QCoreApplication::translate("GUIUtil", "the folder %1 does not exist").arg(folder.path());
}

bool assetNameLess(const QString& a, const QString& b)
{
    const int folded = QString::compare(a, b, Qt::CaseInsensitive);
    return folded != 0 ? folded < 0 : a < b;
}

QString defaultFileFolder()
{
    // The desktop names a Documents folder also where none was made: a dialog shown a missing one
    // falls back to its working folder, which the user never chose.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return !documents.isEmpty() && QDir(documents).exists() ? documents : QDir::homePath();
}

QString askSaveFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter,
                        QString* selectedSuffixOut)
{
    return askFileName(true, parent, caption, dir, filter, selectedSuffixOut);
}

QString askOpenFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter,
                        QString* selectedSuffixOut)
{
    return askFileName(false, parent, caption, dir, filter, selectedSuffixOut);
}

boost::filesystem::path textToFsPath(const QString& text)
{
    // Paths on this system are UTF-8 bytes.
    return boost::filesystem::path(text.toStdString());
}

QString fsPathToText(const boost::filesystem::path& path)
{
    return QString::fromStdString(path.string());
}

void openConfigFileExternally(QWidget* parent) { openLocalFile(GetConfigFilePath(), false, parent); }
void openMasternodeConfigExternally(QWidget* parent) { openLocalFile(GetMasternodeConfigFilePath(), false, parent); }
void openBackupsFolder(QWidget* parent) { openLocalFile(GetBackupsDir(), true, parent); }
void openDebugLogExternally(QWidget* parent) { openLocalFile(GetDataDirectory(true) / "debug.log", false, parent); }

QString durationText(int seconds)
{
    const int days = seconds / 86400;
    const int hours = (seconds % 86400) / 3600;
    const int minutes = (seconds % 3600) / 60;
    const int secs = seconds % 60;
    QStringList parts;
    if (days) parts << trText(QT_TRANSLATE_NOOP("QObject", "%1 d")).arg(days);
    if (hours) parts << trText(QT_TRANSLATE_NOOP("QObject", "%1 h")).arg(hours);
    if (minutes) parts << trText(QT_TRANSLATE_NOOP("QObject", "%1 m")).arg(minutes);
    if (secs || (!days && !hours && !minutes)) parts << trText(QT_TRANSLATE_NOOP("QObject", "%1 s")).arg(secs);
    return parts.join(" ");
}

QString niceTimeOffsetText(qint64 seconds)
{
    if (seconds < 60) return pluralText(QT_TRANSLATE_N_NOOP("QObject", "%n second(s)"), seconds < 0 ? -seconds : seconds);
    if (seconds < 2 * SECONDS_PER_HOUR) return pluralText(QT_TRANSLATE_N_NOOP("QObject", "%n minute(s)"), seconds / 60);
    if (seconds < 2 * SECONDS_PER_DAY) return pluralText(QT_TRANSLATE_N_NOOP("QObject", "%n hour(s)"), seconds / SECONDS_PER_HOUR);
    if (seconds < 2 * SECONDS_PER_WEEK) return pluralText(QT_TRANSLATE_N_NOOP("QObject", "%n day(s)"), seconds / SECONDS_PER_DAY);
    if (seconds < SECONDS_PER_YEAR) return pluralText(QT_TRANSLATE_N_NOOP("QObject", "%n week(s)"), seconds / SECONDS_PER_WEEK);
    return trText(QT_TRANSLATE_NOOP("QObject", "%1 and %2"))
        .arg(pluralText(QT_TRANSLATE_N_NOOP("QObject", "%n year(s)"), seconds / SECONDS_PER_YEAR))
        .arg(pluralText(QT_TRANSLATE_N_NOOP("QObject", "%n week(s)"), (seconds % SECONDS_PER_YEAR) / SECONDS_PER_WEEK));
}

QString pingTimeText(double seconds)
{
    // A peer never pinged carries the largest microsecond count, in seconds.
    static const double noPing = static_cast<double>(std::numeric_limits<int64_t>::max()) / 1e6;
    if (seconds == 0 || seconds == noPing) return trText(QT_TRANSLATE_NOOP("QObject", "N/A"));
    return trText(QT_TRANSLATE_NOOP("QObject", "%1 ms")).arg(static_cast<int>(seconds * 1000));
}

QString timeOffsetText(qint64 seconds)
{
    return trText(QT_TRANSLATE_NOOP("QObject", "%1 s")).arg(static_cast<int>(seconds));
}

QString servicesText(quint64 serviceBits)
{
    QStringList parts;
    for (int i = 0; i < 8; ++i) {
        const quint64 bit = quint64{1} << i;
        if (!(serviceBits & bit)) continue;
        switch (bit) {
        case NODE_NETWORK: parts << "NETWORK"; break;
        case 2: parts << "GETUTXO"; break;
        case 4: parts << "BLOOM"; break;
        default: parts << QString("%1[%2]").arg("UNKNOWN").arg(bit);
        }
    }
    return parts.isEmpty() ? trText(QT_TRANSLATE_NOOP("QObject", "None")) : parts.join(" & ");
}

QString desktopExecWord(const QString& word)
{
    QString escaped = word;
    escaped.replace("%", "%%");
    static const QRegularExpression needsQuotes("[\\s\"'\\\\><~|&;$*?#()`]");
    if (!escaped.contains(needsQuotes)) return escaped;
    QString quoted;
    for (const QChar c : escaped) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        quoted += c;
    }
    // The entry's string escapes come on top of the command line's.
    quoted.replace("\\", "\\\\");
    return "\"" + quoted + "\"";
}

boost::filesystem::path loginShortcutPath()
{
    const std::string chain = ChainNameFromOptions();
    const QString name = chain == g_chainNameMain ? QString("vesk-qt.desktop")
                         : chain == g_chainNameTest ? QString("vesk-qt-testnet.desktop")
                                                    : QString("vesk-qt-%1.desktop").arg(QString::fromStdString(chain));
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return textToFsPath(config) / "autostart" / textToFsPath(name);
}

bool isStartOnLoginEnabled()
{
    boost::system::error_code ec;
    return boost::filesystem::exists(loginShortcutPath(), ec);
}

bool setStartOnLogin(bool enable)
{
    const boost::filesystem::path path = loginShortcutPath();
    boost::system::error_code ec;
    boost::filesystem::remove(path, ec);
    if (ec) return false;
    if (!enable) return true;

    boost::filesystem::create_directories(path.parent_path(), ec);
    if (ec) return false;
    const std::string chain = ChainNameFromOptions();
    const QString title = chain == g_chainNameMain ? QString("Vesk Core")
                          : chain == g_chainNameTest ? QString("Vesk Core (testnet)")
                                                     : QString("Vesk Core (%1)").arg(QString::fromStdString(chain));
    QSaveFile file(fsPathToText(path));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) return false;
    const QString entry = QString("[Desktop Entry]\n"
                                  "Type=Application\n"
                                  "Name=%1\n"
                                  "Exec=%2 -min -testnet=%3 -regtest=%4\n"
                                  "Terminal=false\n"
                                  "Hidden=false\n"
                                  "X-GNOME-Autostart-enabled=true\n")
                              .arg(title, desktopExecWord(QCoreApplication::applicationFilePath()))
                              .arg(GetBoolOption("-testnet", false) ? 1 : 0)
                              .arg(GetBoolOption("-regtest", false) ? 1 : 0);
    const QByteArray bytes = entry.toUtf8();
    if (file.write(bytes) != bytes.size()) return false;
    return file.commit();
}

bool isDustAmount(const QString& address, const CAmount& amount)
{
    const CTxDestination dest = CBase58Address(address.toStdString()).GetDestination();
    const CTxOut txout(amount, BuildScriptForDestination(dest), 0);
    return txout.nValue < GetDustThreshold(txout);
}

bool isWindowObscured(QWidget* window)
{
    const int w = window->width(), h = window->height();
    const QPoint points[] = {{0, 0}, {w - 1, 0}, {0, h - 1}, {w - 1, h - 1}, {w / 2, h / 2}};
    for (const QPoint& p : points) {
        const QWidget* atPoint = QApplication::widgetAt(window->mapToGlobal(p));
        if (!atPoint || atPoint->window() != window) return true;
    }
    return false;
}

Qt::ConnectionType blockingGuiConnectionType()
{
    return QThread::currentThread() == QCoreApplication::instance()->thread() ? Qt::DirectConnection
                                                                               : Qt::BlockingQueuedConnection;
}

void storeWindowGeometry(const QString& prefix, const QWidget* window)
{
    QSettings settings;
    settings.setValue(prefix + "Pos", window->pos());
    settings.setValue(prefix + "Size", window->size());
}

QRect fitIntoArea(const QRect& geometry, const QRect& area)
{
    const QSize size = geometry.size().boundedTo(area.size());
    const int x = std::max(area.left(), std::min(geometry.left(), area.left() + area.width() - size.width()));
    const int y = std::max(area.top(), std::min(geometry.top(), area.top() + area.height() - size.height()));
    return QRect(QPoint(x, y), size);
}

QRect availableAreaAt(const QPoint& point)
{
    const QScreen* screen = QGuiApplication::screenAt(point);
    if (!screen) screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

void applyStoredWindowGeometry(const QString& prefix, const QSize& defaultSize, QWidget* window)
{
    QSettings settings;
    QRect placed(settings.value(prefix + "Pos").toPoint(), settings.value(prefix + "Size", defaultSize).toSize());
    if (placed.topLeft().isNull() || !QGuiApplication::screenAt(placed.center())) {
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        // Fixed offsets, not half the default size: where the window has always opened.
        placed = QRect(QPoint((screen.left() + screen.right()) / 2 - 574, (screen.top() + screen.bottom()) / 2 - 392),
                       defaultSize);
    }
    // Kept on a larger screen, or the offsets on a small one: the whole window is put on this one.
    const QRect area = availableAreaAt(placed.center());
    if (!area.isEmpty()) placed = fitIntoArea(placed, area);
    window->resize(placed.size());
    window->move(placed.topLeft());
}

void migrateGuiSettings()
{
    QSettings settings;
    if (settings.value("fMigrationDone121", false).toBool()) return;
    settings.remove("theme");
    settings.remove("nWindowPos");
    settings.remove("nWindowSize");
    settings.setValue("fMigrationDone121", true);
}

void substituteFontsForLanguage(const QString&)
{
    QFont::insertSubstitution("Microsoft YaHei", "WenQuanYi Micro Hei");
}

} // namespace GUIUtil
