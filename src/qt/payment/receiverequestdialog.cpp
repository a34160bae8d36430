/*
 * Shows a payment request as text and as a QR code that can be saved, copied or dragged out.
 * setModel and setInfo both end in update(), which rebuilds the URI, the details and the picture
 * from the stored recipient. The label holds either a picture or a message, and its export actions
 * do nothing unless a picture is there.
 */
#include <qt/payment/receiverequestdialog.h>

#include <qt/base/guiutil.h>
#include <qt/base/optionsmodel.h>
#include <qt/base/pelorinunits.h>

#include <ui_receiverequestdialog.h>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDrag>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>

#include <qrencode.h>

// Draws one pixel per module, row by row, inside a white margin of four modules on each side that
// scanners need to find the code: a width of 21 gives a 29 by 29 image. Only the lowest bit of
// each byte is the colour; the encoder uses the others for its own marks.
QImage QrModulesImage(int width, const unsigned char* modules)
{
    QImage image(width + 8, width + 8, QImage::Format_RGB32);
    image.fill(0xffffff);
    for (int y = 0; y < width; ++y) {
        for (int x = 0; x < width; ++x) {
            image.setPixel(x + 4, y + 4, (modules[y * width + x] & 1) ? 0x000000 : 0xffffff);
        }
    }
    return image;
}

QImage QrCodeImage(const QString& uri)
{
    // Version 0 lets the library pick the smallest size that fits, and the final 1 keeps upper and
    // lower case apart. The result is null when encoding fails, for instance on too much text, and
    // the caller then gets a null image.
    QRcode* code = QRcode_encodeString(uri.toUtf8().constData(), 0, QR_ECLEVEL_L, QR_MODE_8, 1);
    if (!code) return QImage();
    QImage image = QrModulesImage(code->width, code->data);
    // The image has its own copy of the pixels, so the code can be freed here.
    QRcode_free(code);
    return image;
}

QRImageWidget::QRImageWidget(QWidget* parent) : QLabel(parent), contextMenu(new QMenu(this))
{
    QAction* saveImageAction = new QAction(tr("&Save Image..."), this);
    connect(saveImageAction, &QAction::triggered, this, &QRImageWidget::saveImage);
    contextMenu->addAction(saveImageAction);
    QAction* copyImageAction = new QAction(tr("&Copy Image"), this);
    connect(copyImageAction, &QAction::triggered, this, &QRImageWidget::copyImage);
    contextMenu->addAction(copyImageAction);
}

// QLabel drops its pixmap when text is set, so this is false while an error message is shown.
bool QRImageWidget::hasPicture() const
{
    return !pixmap(Qt::ReturnByValue).isNull();
}

QImage QRImageWidget::exportImage()
{
    if (!hasPicture()) return QImage();
    // The default scaling does no smoothing, so module edges stay sharp.
    return pixmap(Qt::ReturnByValue).toImage().scaled(QR_EXPORT_SIZE, QR_EXPORT_SIZE);
}

void QRImageWidget::saveImage()
{
    if (!hasPicture()) return;
    const QString caption = tr("Save QR Code");
    const QString filter = tr("PNG Image (*.png)");
    // A set askFileName replaces the file dialog; an empty name from either means that nothing is
    // saved.
    const QString fn = askFileName ? askFileName(this)
                                   : GUIUtil::askSaveFileName(this, caption, QString(), filter, nullptr);
    if (!fn.isEmpty()) exportImage().save(fn);
}

void QRImageWidget::copyImage()
{
    if (!hasPicture()) return;
    QApplication::clipboard()->setImage(exportImage());
}

void QRImageWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && hasPicture()) {
        event->accept();
        auto* mimeData = new QMimeData;
        mimeData->setImageData(exportImage());
        // The drag takes ownership of the mime data, and Qt disposes of the drag itself after
        // exec(), which returns only when the drag has ended. Neither may be deleted here.
        auto* drag = new QDrag(this);
        drag->setMimeData(mimeData);
        drag->exec();
    } else {
        QLabel::mousePressEvent(event);
    }
}

void QRImageWidget::contextMenuEvent(QContextMenuEvent* event)
{
    if (!hasPicture()) return;
    contextMenu->exec(event->globalPos());
}

ReceiveRequestDialog::ReceiveRequestDialog(QWidget* parent) : QDialog(parent), ui(new Ui::ReceiveRequestDialog)
{
    // Creates the child widgets, so it must run before anything reaches through ui.
    ui->setupUi(this);
    connect(ui->btnSaveAs, &QPushButton::clicked, ui->lblQRCode, &QRImageWidget::saveImage);
    QPushButton* close = ui->buttonBox->button(QDialogButtonBox::Close);
    close->setText(tr("Close"));
    close->setFixedWidth(110);
    ui->outUri->setStyleSheet("QTextEdit{font-size:12px;}");
}

ReceiveRequestDialog::~ReceiveRequestDialog() { delete ui; }

void ReceiveRequestDialog::setModel(OptionsModel* optionsModel)
{
    model = optionsModel;
    // The amount row is written in the display unit, so a change of unit has to rebuild the text.
    // The URI does not depend on that unit.
    if (model) connect(model, &OptionsModel::displayUnitChanged, this, &ReceiveRequestDialog::update);
    update();
}

void ReceiveRequestDialog::setInfo(const SendCoinsRecipient& recipient)
{
    info = recipient;
    update();
}

// Hides QWidget::update(): a call on this class refills the dialog instead of scheduling a
// repaint. Without a model it does nothing, so setInfo may come before setModel.
void ReceiveRequestDialog::update()
{
    if (!model) return;
    const QString target = info.label.isEmpty() ? info.address : info.label;
    setWindowTitle(tr("Request payment to %1").arg(target));

    const QString uri = GUIUtil::buildPaymentUri(info);
    // Disabled up front so that each early return below leaves it off; only a finished picture
    // turns it on again.
    ui->btnSaveAs->setEnabled(false);
    // Inserts the value as HTML without escaping it, so user text must go through escapeHtml
    // first.
    const auto row = [](const QString& name, const QString& value) {
        return "<b>" + name + "</b>: " + value + "<br>";
    };
    QString html;
    html += "<html><font face='verdana, arial, helvetica, sans-serif'>";
    html += "<b>" + tr("Payment information") + "</b><br>";
    html += row(tr("URI"), "<a href=\"" + uri + "\">" + GUIUtil::escapeHtml(uri) + "</a>");
    html += row(tr("Address"), GUIUtil::escapeHtml(info.address));
    if (info.amount != 0) {
        const QString amount =
            info.isAsset ? PelorinUnits::formatHtmlWithUnit(info.assetDecimals, info.amount, false,
                                                            PelorinUnits::separatorNever, true, info.assetUnit)
                         : PelorinUnits::formatHtmlWithUnit(model->displayUnit(), info.amount);
        html += row(tr("Amount"), amount);
    }
    if (!info.label.isEmpty()) html += row(tr("Label"), GUIUtil::escapeHtml(info.label));
    if (!info.message.isEmpty()) html += row(tr("Message"), GUIUtil::escapeHtml(info.message));
    if (!info.isAsset) html += row(tr("Zaplock"), info.fUseZaplock ? tr("Yes") : tr("No"));
    ui->outUri->setText(html);

    // Also removes the picture of the previous request, which could otherwise still be exported if
    // encoding now fails.
    ui->lblQRCode->setText("");
    if (uri.isEmpty()) return;
    if (uri.length() > MAX_URI_LENGTH) {
        ui->lblQRCode->setText(tr("Resulting URI too long, try to reduce the text for label / message."));
        return;
    }
    const QImage code = QrCodeImage(uri);
    if (code.isNull()) {
        ui->lblQRCode->setText(tr("Error encoding URI into QR Code."));
        return;
    }
    ui->lblQRCode->setPixmap(QPixmap::fromImage(code).scaled(QR_IMAGE_SIZE, QR_IMAGE_SIZE));
    ui->btnSaveAs->setEnabled(true);
}

// Builds the URI afresh from info, so copying works even when it is too long for a QR code.
void ReceiveRequestDialog::on_btnCopyURI_clicked() { GUIUtil::putOnClipboard(GUIUtil::buildPaymentUri(info)); }

void ReceiveRequestDialog::on_btnCopyAddress_clicked() { GUIUtil::putOnClipboard(info.address); }
