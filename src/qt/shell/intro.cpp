/*
 * Settles which data directory to use and tells the user whether a typed path is usable and has
 * room. pickDataDirectory decides if the dialog is needed, then loops until the directory exists
 * or the user cancels. A text change stores the path under a mutex and posts requestCheck unless
 * one is pending; check runs on a second thread, reads the latest path and sends its reply back to
 * setStatus, so widgets are touched on the dialog's thread alone.
 */
#include <qt/shell/intro.h>

#include <ui_intro.h>
#include <qt/base/guiutil.h>
#include <util/args.h>
#include <util/datadir.h>

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>

#include <boost/filesystem.hpp>

#include <cmath>

namespace {

constexpr quint64 GB_BYTES = 1000000000;
constexpr quint64 BLOCK_CHAIN_SIZE_GB = 5;

} // namespace

// The dialog is kept as a plain pointer and not passed on as QObject parent, because moveToThread
// refuses an object that has a parent.
FreespaceChecker::FreespaceChecker(Intro* introIn) : intro(introIn) {}

void FreespaceChecker::check()
{
    namespace fs = boost::filesystem;
    const fs::path dataDir = GUIUtil::textToFsPath(intro->getPathToCheck());
    int status = ST_OK;
    QString message = tr("A new data directory will be created.");
    quint64 freeBytesAvailable = 0;

    // The free space is that of the nearest ancestor that exists.
    fs::path parentDir = dataDir;
    fs::path parentDirOld = fs::path();
    boost::system::error_code ec;
    // For /data/a/b with only /data present, the climb stops at /data. An empty path, or a
    // relative one with no existing level, leaves nothing that fs::space can query, so it throws
    // and the reply is ST_ERROR.
    while (parentDir.has_parent_path() && !fs::exists(parentDir, ec)) {
        parentDir = parentDir.parent_path();
        if (parentDirOld == parentDir) break;
        parentDirOld = parentDir;
    }

    try {
        freeBytesAvailable = fs::space(parentDir).available;
        if (fs::exists(dataDir)) {
            if (fs::is_directory(dataDir)) {
                const QString separator = "<code>" + QDir::toNativeSeparators("/") + tr("name") + "</code>";
                message = tr("Directory already exists. Add %1 if you intend to create a new directory here.")
                              .arg(separator);
            } else {
                status = ST_ERROR;
                message = tr("Path already exists, and is not a directory.");
            }
        }
    } catch (const fs::filesystem_error&) {
        status = ST_ERROR;
        message = tr("Cannot create data directory here.");
    }
    Q_EMIT reply(status, message, freeBytesAvailable);
}

Intro::Intro(QWidget* parent) : QDialog(parent), ui(new Ui::Intro)
{
    ui->setupUi(this);
    ui->sizeWarningLabel->setText(ui->sizeWarningLabel->text().arg(requiredSpace()));
    ui->buttonBox->button(QDialogButtonBox::Ok)->setText(tr("Ok"));
    ui->buttonBox->button(QDialogButtonBox::Cancel)->setText(tr("Cancel"));
    setStyleSheet("font-size: 12px;");
    // Must run before the first checkPath: a requestCheck emitted with no receiver would be lost
    // while signalled stayed true, and no later edit would post another.
    startThread();
}

Intro::~Intro()
{
    // The worker may be inside getPathToCheck until wait returns; the mutex and path are members,
    // so they outlive this body and the join. A reply queued meanwhile is not delivered, as no
    // event loop runs here, so setStatus cannot meet the deleted ui.
    delete ui;
    Q_EMIT stopThread();
    thread->wait();
    // Deleted here, after the join, rather than on its own thread as that ends: the sanitizer cannot
    // see Qt's join, and the worker's clean-up reads this dialog's connections.
    delete executor;
}

quint64 Intro::requiredSpace()
{
    // A negative target counts as 0 and gives the base 5. With -prune=550 the target is 576716800
    // bytes, 0.58 GB, rounded up to 1, so the result is 6.
    const int64_t prune = std::max<int64_t>(0, GetInt64Option("-prune", 0));
    if (prune == 0) return BLOCK_CHAIN_SIZE_GB;
    // The prune target is in MiB, the display in decimal gigabytes.
    return static_cast<quint64>(std::ceil(prune * 1024.0 * 1024.0 / GB_BYTES)) + BLOCK_CHAIN_SIZE_GB;
}

QString Intro::getDataDirectory()
{
    return ui->dataDirectory->text();
}

void Intro::setDataDirectory(const QString& dataDir)
{
    ui->dataDirectory->setText(dataDir);
    // Compared as text, so another spelling of the default path counts as custom.
    const bool isDefault = dataDir == getDefaultDataDirectory();
    (isDefault ? ui->dataDirDefault : ui->dataDirCustom)->setChecked(true);
    ui->dataDirectory->setEnabled(!isDefault);
    ui->ellipsisButton->setEnabled(!isDefault);
}

QString Intro::getDefaultDataDirectory()
{
    return GUIUtil::fsPathToText(GetDefaultDataDirectory());
}

bool Intro::pickDataDirectory()
{
    QSettings settings;
    // An explicit -datadir wins: no dialog is shown and the stored settings are neither used nor
    // changed.
    if (!GetStringOption("-datadir", "").empty()) return true;

    const QString defaultDir = getDefaultDataDirectory();
    QString dataDir = settings.value("strDataDir", defaultDir).toString();
    const QString storedDefault = settings.value("strDataDirDefault").toString();

    boost::system::error_code ec;
    const bool missing = !boost::filesystem::exists(GUIUtil::textToFsPath(dataDir), ec) || ec;
    // On a first run no default is stored, so the last test brings up the dialog even if the
    // default directory already exists.
    if (missing || GetBoolOption("-choosedatadir", false) || storedDefault != defaultDir) {
        Intro intro;
        intro.setDataDirectory(defaultDir);
        intro.setWindowIcon(QIcon(":icons/pelorin"));
        while (true) {
            if (!intro.exec()) return false;
            dataDir = intro.getDataDirectory();
            try {
                // Every missing level: a path the checker passed may be several deep.
                boost::filesystem::create_directories(GUIUtil::textToFsPath(dataDir));
                break;
            } catch (const boost::filesystem::filesystem_error&) {
                GUIUtil::showBox(nullptr, QMessageBox::Critical, tr("Vesk Core"),
                                 tr("Error: Specified data directory \"%1\" cannot be created.").arg(dataDir));
            }
        }
        // Written only once the directory exists, so cancelling or a failed creation keeps the
        // earlier choice. Storing the default too is what lets a later start notice that it moved.
        settings.setValue("strDataDir", dataDir);
        settings.setValue("strDataDirDefault", defaultDir);
    }
    if (dataDir != defaultDir) SetOptionIfUnset("-datadir", GUIUtil::textToFsPath(dataDir).string());
    return true;
}

void Intro::setStatus(int status, const QString& message, quint64 bytesAvailable)
{
    if (status == FreespaceChecker::ST_OK) {
        ui->errorMessage->setText(message);
        ui->errorMessage->setStyleSheet("");
    } else {
        ui->errorMessage->setText(tr("Error") + ": " + message);
        ui->errorMessage->setStyleSheet("QLabel { color: #800000 }");
        ui->freeSpace->clear();
    }
    if (status != FreespaceChecker::ST_ERROR) {
        QString freeString = tr("%1 GB of free space available").arg(bytesAvailable / GB_BYTES);
        // The shown figure is cut to whole gigabytes but the test uses bytes: 4900000000 free
        // shows as 4 GB and, with 5 needed, turns red. Too little space is only a warning; OK
        // stays enabled.
        if (bytesAvailable < requiredSpace() * GB_BYTES) {
            freeString += " " + tr("(of %1 GB needed)").arg(requiredSpace());
            ui->freeSpace->setStyleSheet("QLabel { color: #800000 }");
        } else {
            ui->freeSpace->setStyleSheet("");
        }
        ui->freeSpace->setText(freeString + ".");
    }
    ui->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(status != FreespaceChecker::ST_ERROR);
}

void Intro::on_dataDirectory_textChanged(const QString& dataDirStr)
{
    // OK stays off until a reply arrives, since the new path has not been checked yet.
    ui->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(false);
    checkPath(dataDirStr);
}

void Intro::on_ellipsisButton_clicked()
{
    const QString dir = QDir::toNativeSeparators(QFileDialog::getExistingDirectory(
        nullptr, "Choose data directory", ui->dataDirectory->text(), QFileDialog::ShowDirsOnly));
    // A cancelled picker returns an empty string, which must not wipe the path already entered.
    if (!dir.isEmpty()) ui->dataDirectory->setText(dir);
}

void Intro::on_dataDirDefault_clicked()
{
    setDataDirectory(getDefaultDataDirectory());
}

void Intro::on_dataDirCustom_clicked()
{
    ui->dataDirectory->setEnabled(true);
    ui->ellipsisButton->setEnabled(true);
}

void Intro::startThread()
{
    thread = new QThread(this);
    executor = new FreespaceChecker(this);
    executor->moveToThread(thread);
    // Sender and receiver live on different threads here, so reply and requestCheck are queued to
    // the receiver's event loop. The QThread object itself belongs to the dialog's thread, so
    // stopThread calls quit directly.
    connect(executor, &FreespaceChecker::reply, this, &Intro::setStatus);
    connect(this, &Intro::requestCheck, executor, &FreespaceChecker::check);
    connect(this, &Intro::stopThread, thread, &QThread::quit);
    thread->start();
}

void Intro::checkPath(const QString& dataDir)
{
    std::lock_guard<std::mutex> locker(mutex);
    pathToCheck = dataDir;
    // Edits while a check is pending only replace the path: the worker reads the latest.
    if (!signalled) {
        signalled = true;
        Q_EMIT requestCheck();
    }
}

QString Intro::getPathToCheck()
{
    std::lock_guard<std::mutex> locker(mutex);
    // Cleared under the same lock that copies the path: an earlier edit is in the returned text, a
    // later one posts a new check. Typing a, ab, abc before the worker gets here costs one check,
    // of abc.
    signalled = false;
    return pathToCheck;
}
