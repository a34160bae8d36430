/*
 * Builds the texts and windows for help, licence, mixing information and shutdown. The help dialog
 * fills its widgets once, in the constructor, by mode: the licence becomes escaped HTML, the plain
 * option text is parsed back into tables, and the mixing text is shown as it stands. The first two
 * modes also keep a plain copy for the console. The shutdown notice works apart from the dialog:
 * it is centred on the main window and painted before the call returns, since the caller blocks
 * the thread next.
 */
#include <qt/base/utilitydialog.h>

#include <init/init.h>
#include <qt/base/guithemes.h>
#include <qt/base/guiutil.h>
#include <util/args.h>
#include <util/clientversion.h>

#include <ui_helpmessagedialog.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QRegularExpression>
#include <QTextCursor>
#include <QTextTable>
#include <QThread>
#include <QVBoxLayout>
#include <QWindow>

#include <cstdio>
#include <string>

namespace {

// Beyond this the shutdown goes on with the notice unpainted rather than wait for a window
// system that never maps it.
constexpr qint64 SHUTDOWN_WINDOW_MAP_WAIT_MS = 3000;

// The dialog's command-line mode parses these lines again by their leading blanks, so a change of
// layout in FormatHelpOption has to be matched there.
QString formatOption(const QString& option, const QString& description)
{
    return QString::fromStdString(FormatHelpOption(option.toStdString(), description.toStdString()));
}

// The whole text is one translation key, markup included: changing a single word here detaches the
// existing translations.
QString mixingInformationText()
{
    return QObject::tr(
        "<h3>Quelmix Basics</h3> "
        "Quelmix gives you true financial privacy by obscuring the origins of your funds. "
        "All the Vesk in your wallet is made up of different \"inputs\" which you can think of as separate, discrete coins.<br> "
        "Quelmix uses an innovative process to mix your inputs with the inputs of two other people, without having your coins ever leave your wallet. "
        "You retain control of your money at all times.<hr> "
        "<b>The Quelmix process works like this:</b>"
        "<ol type=\"1\"> "
        "<li>Quelmix begins by breaking your transaction inputs down into standard denominations. "
        "These denominations are 0.01 VESK, 0.1 VESK, 1 VESK and 10 VESK -- sort of like the paper money you use every day.</li> "
        "<li>Your wallet then sends requests to specially configured software nodes on the network, called \"masternodes.\" "
        "These masternodes are informed then that you are interested in mixing a certain denomination. "
        "No identifiable information is sent to the masternodes, so they never know \"who\" you are.</li> "
        "<li>When two other people send similar messages, indicating that they wish to mix the same denomination, a mixing session begins. "
        "The masternode mixes up the inputs and instructs all three users' wallets to pay the now-transformed input back to themselves. "
        "Your wallet pays that denomination directly to itself, but in a different address (called a \"change address\").</li> "
        "<li>In order to fully obscure your funds, your wallet must repeat this process a number of times with each denomination. "
        "Each time the process is completed, it's called a \"round.\" Each round of Quelmix makes it exponentially more difficult to determine where your funds originated.</li> "
        "<li>This mixing process happens in the background without any intervention on your part. When you wish to make a transaction, "
        "your funds will already be mixed.</li> "
        "</ol> <hr>"
        "<b>IMPORTANT:</b> Your wallet only contains 1000 of these \"change addresses.\" Every time a mixing event happens, up to 9 of your addresses are used up. "
        "This means those 1000 addresses last for about 100 mixing events. When 900 of them are used, your wallet must create more addresses. "
        "It can only do this, however, if you have automatic backups enabled.<br> "
        "Consequently, users who have backups disabled will also have Quelmix disabled. <hr>");
}

} // namespace

QString HelpVersionLine()
{
    // The pointer size in bytes times eight gives the word size: 8 bytes read "64-bit", 4 bytes
    // "32-bit".
    return QObject::tr("Vesk Core") + " " + QObject::tr("version") + " " +
           QString::fromStdString(GetFullVersionString()) + " | build info: " + QString::fromStdString(GetBuildInfo()) +
           " " + QObject::tr("(%1-bit)").arg(static_cast<int>(sizeof(void*) * 8));
}

QString GuiOptionsHelpText()
{
    const bool debugHelp = GetBoolOption("-help-debug", false);
    QString text = QString::fromStdString(BuildOptionsHelpText(HelpMessageMode::GUI));
    // The heading has to come before the GUI options, because the dialog opens a new table at each
    // heading and puts the option rows that follow into it.
    text += QString::fromStdString(FormatHelpGroup(QObject::tr("UI Options:").toStdString()));
    if (debugHelp) {
        // The options shown only with "-help-debug" do not pass through tr, so their descriptions
        // stay in English in every language.
        text += formatOption("-allowselfsignedrootcertificates",
                             QString("Allow self signed root certificates (default: %1)").arg(0));
    }
    text += formatOption("-choosedatadir", QObject::tr("Choose data directory on startup (default: %1)").arg(0));
    text += formatOption("-lang=<lang>", QObject::tr("Set language, for example \"de_DE\" (default: system locale)"));
    text += formatOption("-min", QObject::tr("Start minimized"));
    text += formatOption("-rootcertificates=<file>",
                         QObject::tr("Set SSL root certificates for payment request (default: -system-)"));
    text += formatOption("-splash", QObject::tr("Show splash screen on startup (default: %1)").arg(1));
    text += formatOption("-resetguisettings", QObject::tr("Reset all settings changed in the GUI"));
    if (debugHelp) {
        text += formatOption("-uiplatform",
                             QString("Select platform to customize UI for (one of windows, macosx, other; default: %1)")
                                 .arg("windows"));
    }
    return text;
}

QString LicenseTextToHtml(const QString& licence)
{
    // Only the web addresses the licence names in angle brackets become links; everything else
    // is shown as text, whatever a translation puts there.
    static const QRegularExpression address("<(https?://[^<>\\s\"']+)>");
    // For "see <address> now" the loop adds "see " and the link, then moves from past the closing
    // bracket; " now" is added after the loop. The match includes the angle brackets, so they do
    // not appear in the result.
    QString html;
    int from = 0;
    for (auto it = address.globalMatch(licence); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        html += licence.mid(from, m.capturedStart() - from).toHtmlEscaped();
        // The pattern already keeps quotes and angle brackets out, but an ampersand in the address
        // still has to become an entity.
        const QString url = m.captured(1).toHtmlEscaped();
        html += "<a href=\"" + url + "\">" + url + "</a>";
        from = m.capturedEnd();
    }
    html += licence.mid(from).toHtmlEscaped();
    // This has to run after the escaping, which would otherwise turn the break tags into visible
    // text. Single newlines stay, and HTML shows them as blanks.
    return html.replace("\n\n", "<br><br>");
}

// Each mode hides the widgets it does not use: about and mixing hide the help text, the
// command-line mode hides the scroll area. The mixing mode leaves the plain text empty.
HelpMessageDialog::HelpMessageDialog(QWidget* parent, int helpMode) : QDialog(parent), ui(new Ui::HelpMessageDialog)
{
    ui->setupUi(this);
    GUIUtil::captionStandardButtons(*ui->okButton);
    const QString version = HelpVersionLine();

    if (helpMode == about) {
        setWindowTitle(tr("About Vesk Core"));
        const QString licence = QString::fromStdString(BuildLicenseText());
        ui->aboutMessage->setTextFormat(Qt::RichText);
        ui->scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        // The plain copy keeps the licence as it came, with its newlines and angle brackets; only
        // the label receives HTML.
        text = version + "\n" + licence;
        ui->aboutMessage->setText(version + "<br><br>" + LicenseTextToHtml(licence));
        ui->aboutMessage->setWordWrap(true);
        ui->helpMessage->setVisible(false);
    } else if (helpMode == cmdline) {
        setWindowTitle(tr("Command-line options"));
        const QString header = tr("Usage:") + "\n" + "  vesk-qt [" + tr("command-line options") + "]                     " + "\n";
        QTextCursor cursor(ui->helpMessage->document());
        cursor.insertText(version);
        cursor.insertBlock();
        cursor.insertText(header);
        cursor.insertBlock();

        const QString options = GuiOptionsHelpText();
        text = version + "\n" + header + "\n" + options;

        QTextTableFormat tf;
        tf.setBorderStyle(QTextFrameFormat::BorderStyle_None);
        tf.setCellPadding(2);
        tf.setColumnWidthConstraints({QTextLength(QTextLength::PercentageLength, 35),
                                      QTextLength(QTextLength::PercentageLength, 65)});
        QTextCharFormat bold;
        bold.setFontWeight(QFont::Bold);

        QTextTable* table = nullptr;
        // Lines are told apart by their start: two blanks and a dash open an option, three blanks
        // continue a description, and any other line that is not empty is a heading.
        for (const QString& line : options.split("\n")) {
            if (line.startsWith("  -")) {
                if (!table) continue; // the text always opens with a heading; a stray row has no table
                // The row is appended before the cursor moves, since NextRow needs a row to go to.
                // The option goes into the first cell, and NextCell leaves the cursor in the
                // second, ready for the description lines.
                table->appendRows(1);
                cursor.movePosition(QTextCursor::PreviousCell);
                cursor.movePosition(QTextCursor::NextRow);
                cursor.insertText(line.trimmed());
                cursor.movePosition(QTextCursor::NextCell);
            } else if (line.startsWith("   ")) {
                // A description wrapped over several lines is joined again: each line loses its
                // indentation and gains one blank, so the cell wraps it to its own width.
                cursor.insertText(line.trimmed() + ' ');
            } else if (!line.isEmpty()) {
                if (cursor.currentTable()) cursor.currentTable()->appendRows(1);
                cursor.movePosition(QTextCursor::Down);
                cursor.insertText(line.trimmed(), bold);
                // Options up to the next heading are appended to this table.
                table = cursor.insertTable(1, 2, tf);
            }
        }
        // The widget has a text cursor of its own, apart from the one used for writing; putting it
        // at the start makes the dialog open on the version line.
        ui->helpMessage->moveCursor(QTextCursor::Start);
        ui->helpMessage->setStyleSheet("QTextEdit {font-size:12px;}");
        ui->scrollArea->setVisible(false);
        ui->aboutLogo->setVisible(false);
    } else if (helpMode == mixingInfo) {
        setWindowTitle(tr("Quelmix information"));
        ui->aboutMessage->setTextFormat(Qt::RichText);
        ui->scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        ui->aboutMessage->setText(mixingInformationText());
        ui->aboutMessage->setWordWrap(true);
        ui->helpMessage->setVisible(false);
        ui->aboutLogo->setVisible(false);
    }
    // Only the about mode still shows the logo; the other two have hidden it by now.
    ui->aboutLogo->setPixmap(QPixmap(GUIUtil::themedResource("images", "about")));
}

HelpMessageDialog::~HelpMessageDialog()
{
    delete ui;
}

// Prints an empty line in the mixing mode, where no plain text is kept. qPrintable converts to the
// local 8-bit encoding.
void HelpMessageDialog::printToConsole()
{
    std::fprintf(stdout, "%s\n", qPrintable(text));
}

// Shows the dialog in every mode and returns once it is closed; console output takes a call of
// printToConsole.
void HelpMessageDialog::showOrPrint()
{
    exec();
}

// Qt connects this slot by its name when setupUi runs, so the button and the slot must be renamed
// together; a mismatch still compiles.
void HelpMessageDialog::on_okButton_accepted()
{
    close();
}

ShutdownWindow::ShutdownWindow(QWidget* parent, Qt::WindowFlags f) : QWidget(parent, f)
{
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("<font size='12px'>" + tr("Vesk Core is shutting down...") + "<br /><br />" +
                                 tr("Do not shut down the computer until this window disappears.") + "</font>"));
    setLayout(layout);
}

// The notice gets no parent, so destroying the main window does not take it away.
QWidget* ShutdownWindow::showShutdownWindow(QWidget* mainWindow)
{
    if (!mainWindow) return nullptr;
    auto* shutdownWindow = new ShutdownWindow();
    shutdownWindow->setWindowTitle(mainWindow->windowTitle());
    // Its size comes from the layout; without this the centring would use the unlaid-out size.
    shutdownWindow->adjustSize();
    // A window without a parent is placed in screen coordinates. A centre at (800, 500) and a
    // notice of 400 by 100 give a top left corner of (600, 450).
    const QPoint global = mainWindow->mapToGlobal(mainWindow->rect().center());
    shutdownWindow->move(global.x() - shutdownWindow->width() / 2, global.y() - shutdownWindow->height() / 2);
    shutdownWindow->show();
    // The shutdown blocks this thread right after: the notice is drawn now, or the screen shows
    // an empty window until then. A window manager maps it some time after the show, and the
    // window system tells when it is on the screen; no pending event does not mean it is there.
    QElapsedTimer waited;
    waited.start();
    while (shutdownWindow->windowHandle() && !shutdownWindow->windowHandle()->isExposed() &&
           waited.elapsed() < SHUTDOWN_WINDOW_MAP_WAIT_MS) {
        // User input is left out, so no click or key acts on the application while it waits. The
        // sleep below keeps the loop from spinning when no event is pending.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
        QThread::msleep(5);
    }
    // repaint draws at once, where update would only queue a paint event for an event loop that is
    // about to stop.
    shutdownWindow->repaint();
    // The drawn picture goes out to the window system before the thread blocks.
    QGuiApplication::sync();
    return shutdownWindow;
}

// An ignored close event keeps the window open even when code calls close(), so the notice has to
// be hidden or deleted to go away.
void ShutdownWindow::closeEvent(QCloseEvent* event)
{
    event->ignore();
}
