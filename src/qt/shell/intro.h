#ifndef VESK_QT_INTRO_H
#define VESK_QT_INTRO_H

#include <QDialog>
#include <QObject>
#include <QString>
#include <QThread>

#include <mutex>

class FreespaceChecker;

namespace Ui {
class Intro;
}

/** The first-run dialog that picks the data directory; a worker thread checks each path typed. */
class Intro : public QDialog
{
    Q_OBJECT

public:
    explicit Intro(QWidget* parent = nullptr);
    ~Intro() override;

    QString getDataDirectory();
    void setDataDirectory(const QString& dataDir);

    /**
     * Shows the dialog when the remembered directory is gone, on request (-choosedatadir) or
     * when the default moved, and hands a non-default choice to the node as -datadir. False
     * when the user cancelled: the program then ends with status 0.
     */
    static bool pickDataDirectory();
    static QString getDefaultDataDirectory();

    /** Gigabytes the chosen directory needs, from the prune target. */
    static quint64 requiredSpace();

Q_SIGNALS:
    void requestCheck();
    void stopThread();

public Q_SLOTS:
    void setStatus(int status, const QString& message, quint64 bytesAvailable);

private Q_SLOTS:
    void on_dataDirectory_textChanged(const QString& dataDirStr);
    void on_ellipsisButton_clicked();
    void on_dataDirDefault_clicked();
    void on_dataDirCustom_clicked();

private:
    Ui::Intro* ui;
    QThread* thread = nullptr;
    FreespaceChecker* executor = nullptr;
    // A standard mutex, not QMutex: the thread sanitizer sees its locking.
    std::mutex mutex;
    bool signalled = false;
    QString pathToCheck;

    void startThread();
    void checkPath(const QString& dataDir);
    QString getPathToCheck();

    friend class FreespaceChecker;
};

/** Lives on the dialog's thread of its own: disk queries may block on a slow volume. */
class FreespaceChecker : public QObject
{
    Q_OBJECT

public:
    explicit FreespaceChecker(Intro* intro);

    enum Status { ST_OK, ST_ERROR };

public Q_SLOTS:
    void check();

Q_SIGNALS:
    void reply(int status, const QString& message, quint64 available);

private:
    Intro* intro;
};

#endif // VESK_QT_INTRO_H
