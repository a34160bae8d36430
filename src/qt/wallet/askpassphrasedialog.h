#ifndef VESK_QT_ASKPASSPHRASEDIALOG_H
#define VESK_QT_ASKPASSPHRASEDIALOG_H

#include <QDialog>
#include <QThread>

#include <mutex>

class QLineEdit;
class QMessageBox;
class WalletModel;

namespace Ui {
class AskPassphraseDialog;
}

/** The encryption's thread. It deletes its worker itself once its event loop has ended, and then
 *  takes a lock that `joined` takes after `wait`: the toolkit's own end-of-thread handshake is
 *  invisible to the thread sanitizer, which would otherwise take the worker's disconnection from
 *  the dialog for a race with whatever later uses the dialog's memory. */
class EncryptThread : public QThread
{
public:
    /** Before start(): the worker, which lives on this thread and ends with its run. */
    void setWorker(QObject* worker) { pendingWorker = worker; }
    /** After wait(): what the thread did comes before what the caller does next. */
    void joined() { std::lock_guard<std::mutex> lock(doneMutex); }

protected:
    void run() override
    {
        exec();
        delete pendingWorker;
        pendingWorker = nullptr;
        std::lock_guard<std::mutex> lock(doneMutex);
    }

private:
    QObject* pendingWorker = nullptr;
    std::mutex doneMutex;
};

/** Asks for wallet passphrases and runs the operation they are for: encrypt, unlock, change, decrypt. */
class AskPassphraseDialog : public QDialog
{
    Q_OBJECT

public:
    enum Mode { EncryptMode = 0, MixingUnlockMode = 1, UnlockMode = 2, ChangeMode = 3, DecryptMode = 4 };

    static constexpr int MAX_PASSPHRASE_SIZE = 1024;

    explicit AskPassphraseDialog(Mode mode, QWidget* parent = nullptr);
    ~AskPassphraseDialog() override;

    void setModel(WalletModel* model);
    /** The box shown while the wallet is encrypted. */
    QMessageBox* progressBox() const { return encryptProgress; }
    bool encryptionRunning() const { return encryptThread.isRunning(); }

public Q_SLOTS:
    void accept() override;

Q_SIGNALS:
    void runEncrypt();

private Q_SLOTS:
    void textChanged();
    void secureClearPassFields();
    void handlerEncryptResult(bool ok, const QString& why);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    Ui::AskPassphraseDialog* ui;
    Mode mode;
    WalletModel* model = nullptr;
    bool fCapsLock = false;
    EncryptThread encryptThread;
    QMessageBox* encryptProgress;
    // Whether the wallet was encrypted when the encryption was asked for: a failure that leaves
    // it encrypted is one whose rebuild failed.
    bool encryptedBeforeRun = false;

    void stopEncryptThread();
};

#endif // VESK_QT_ASKPASSPHRASEDIALOG_H
