#ifndef VESK_QT_RECEIVEREQUESTDIALOG_H
#define VESK_QT_RECEIVEREQUESTDIALOG_H

#include <qt/payment/sendcoinsrecipient.h>

#include <QDialog>
#include <QImage>
#include <QLabel>

#include <functional>

class OptionsModel;
class QMenu;

namespace Ui {
class ReceiveRequestDialog;
}

/** The longest URI that is drawn as a code, in 16-bit units of its text. */
constexpr int MAX_URI_LENGTH = 650;
constexpr int QR_IMAGE_SIZE = 300;
constexpr int QR_EXPORT_SIZE = 256;

/**
 * The code's modules as an image with a white border of four modules, one pixel each; a module
 * is dark when the lowest bit of its byte is set.
 */
QImage QrModulesImage(int width, const unsigned char* modules);
/** The URI's UTF-8 bytes as a code image; a null image when the encoder fails. */
QImage QrCodeImage(const QString& uri);

/** The label that holds a request's code: it saves, copies and drags it at the export size. */
class QRImageWidget : public QLabel
{
    Q_OBJECT

public:
    explicit QRImageWidget(QWidget* parent = nullptr);
    QImage exportImage();

    /** The save dialog; tests put their own answer here. */
    std::function<QString(QWidget* parent)> askFileName;

public Q_SLOTS:
    void saveImage();
    void copyImage();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QMenu* contextMenu;

    bool hasPicture() const;
};

/** One payment request: its URI, a summary and the code, in a window of its own. */
class ReceiveRequestDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ReceiveRequestDialog(QWidget* parent = nullptr);
    ~ReceiveRequestDialog() override;

    void setModel(OptionsModel* model);
    void setInfo(const SendCoinsRecipient& info);

private Q_SLOTS:
    void on_btnCopyURI_clicked();
    void on_btnCopyAddress_clicked();
    void update();

private:
    Ui::ReceiveRequestDialog* ui;
    OptionsModel* model = nullptr;
    SendCoinsRecipient info;
};

#endif // VESK_QT_RECEIVEREQUESTDIALOG_H
