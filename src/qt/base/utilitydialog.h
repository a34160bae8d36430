#ifndef VESK_QT_UTILITYDIALOG_H
#define VESK_QT_UTILITYDIALOG_H

#include <QDialog>
#include <QString>
#include <QWidget>

namespace Ui {
class HelpMessageDialog;
}

/** The about box, the command-line help and the mixing information, one dialog in three modes. */
class HelpMessageDialog : public QDialog
{
    Q_OBJECT

public:
    enum HelpMode {
        about = 0,
        cmdline = 1,
        mixingInfo = 2,
    };

    HelpMessageDialog(QWidget* parent, int helpMode);
    ~HelpMessageDialog() override;

    void printToConsole();
    void showOrPrint();

    /** Plain text of the about and command-line modes; empty in the others. */
    const QString& plainText() const { return text; }

private Q_SLOTS:
    void on_okButton_accepted();

private:
    Ui::HelpMessageDialog* ui;
    QString text;
};

/** "Vesk Core version <full> | build info: <id> (64-bit)" with the translated words. */
QString HelpVersionLine();
/** The help's option text: the node's options, then the GUI's group ("-help-debug" adds two). */
QString GuiOptionsHelpText();
/**
 * The licence as HTML: the text escaped, each "<https://...>" address turned into a link to
 * itself, paragraph breaks as "<br><br>". A translated licence cannot inject markup.
 */
QString LicenseTextToHtml(const QString& licence);

/** The notice shown while the node shuts down; it cannot be closed by the user. */
class ShutdownWindow : public QWidget
{
    Q_OBJECT

public:
    explicit ShutdownWindow(QWidget* parent = nullptr, Qt::WindowFlags f = Qt::WindowFlags());
    /** Null when there is no main window; the caller owns the notice. */
    static QWidget* showShutdownWindow(QWidget* mainWindow);

protected:
    void closeEvent(QCloseEvent* event) override;
};

#endif // VESK_QT_UTILITYDIALOG_H
