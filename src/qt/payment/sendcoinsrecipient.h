/*
 * Carries one payee between the GUI and its stored bytes. Serialize and Unserialize must handle
 * the same fields in the same order and width, since nothing in the bytes marks where a field
 * begins. The version goes first because it tells the reader whether the second group follows.
 * inputType, assetAmount, remarks and fSubtractFeeFromAmount are not stored, so reading leaves
 * them as they were in the object.
 */
#ifndef VESK_QT_SENDCOINSRECIPIENT_H
#define VESK_QT_SENDCOINSRECIPIENT_H

#include <primitives/amount.h>
#include <primitives/serialize.h>
#include <qt/payment/paymentrequestplus.h>

#include <QString>

#include <cstdint>
#include <string>

/**
 * One payee of the GUI, to be paid or asked for. Receive requests keep it in the wallet; the
 * version decides whether the fork's fields follow the first seven.
 */
class SendCoinsRecipient
{
public:
    static const int CURRENT_VERSION = 2;

    QString address;
    QString label;
    // Any available funds; the send page picks mixed funds (2) itself.
    int inputType = 1;
    bool fUseZaplock = false;
    CAmount amount = 0;
    QString assetAmount;
    int lockedMonth = 0;
    QString message;
    QString remarks;
    bool isAsset = false;
    int assetDecimals = 0;
    QString assetUnit;
    QString assetName;
    /** Not initialised unless the payment came from a merchant's request. */
    PaymentRequestPlus paymentRequest;
    QString authenticatedMerchant;
    bool fSubtractFeeFromAmount = false;
    int nVersion = CURRENT_VERSION;

    // Writes the version the object holds, not CURRENT_VERSION, so a payee read as version 1 goes
    // back in the short layout.
    template <typename Stream>
    void Serialize(Stream& s) const
    {
        ::Serialize(s, static_cast<int32_t>(nVersion));
        ::Serialize(s, address.toStdString());
        ::Serialize(s, label.toStdString());
        ::Serialize(s, static_cast<int64_t>(amount));
        ::Serialize(s, message.toStdString());
        // Stays empty without a merchant's request, and Unserialize then leaves paymentRequest
        // alone.
        std::string sRequest;
        if (paymentRequest.IsInitialized()) paymentRequest.SerializeToString(&sRequest);
        ::Serialize(s, sRequest);
        ::Serialize(s, authenticatedMerchant.toStdString());
        if (nVersion > 1) {
            ::Serialize(s, static_cast<int32_t>(lockedMonth));
            ::Serialize(s, std::to_string(assetDecimals));
            ::Serialize(s, assetUnit.toStdString());
            ::Serialize(s, assetName.toStdString());
            ::Serialize(s, static_cast<uint8_t>(isAsset ? 1 : 0));
            ::Serialize(s, static_cast<uint8_t>(fUseZaplock ? 1 : 0));
        }
    }

    // All reads go into locals before a member changes, so a stream that ends early throws and
    // leaves the object as it was.
    template <typename Stream>
    void Unserialize(Stream& s)
    {
        int32_t version = 0;
        std::string sAddress, sLabel, sMessage, sRequest, sMerchant;
        int64_t nAmount = 0;
        ::Unserialize(s, version);
        ::Unserialize(s, sAddress);
        ::Unserialize(s, sLabel);
        ::Unserialize(s, nAmount);
        ::Unserialize(s, sMessage);
        ::Unserialize(s, sRequest);
        ::Unserialize(s, sMerchant);
        // A version 1 payee has no more bytes of its own here; the members set below then keep
        // their values, the defaults in a new object.
        if (version > 1) {
            int32_t months = 0;
            std::string sDecimals, sUnit, sName;
            uint8_t asset = 0, zaplock = 0;
            ::Unserialize(s, months);
            ::Unserialize(s, sDecimals);
            ::Unserialize(s, sUnit);
            ::Unserialize(s, sName);
            ::Unserialize(s, asset);
            ::Unserialize(s, zaplock);
            lockedMonth = months;
            // The decimals travel as text: "8" gives 8.
            assetDecimals = ParseDecimals(sDecimals);
            assetUnit = QString::fromStdString(sUnit);
            assetName = QString::fromStdString(sName);
            isAsset = asset != 0;
            fUseZaplock = zaplock != 0;
        }
        nVersion = version;
        address = QString::fromStdString(sAddress);
        label = QString::fromStdString(sLabel);
        amount = nAmount;
        message = QString::fromStdString(sMessage);
        // The size is passed along because the serialized request is binary and may contain zero
        // bytes.
        if (!sRequest.empty()) paymentRequest.parse(QByteArray(sRequest.data(), static_cast<int>(sRequest.size())));
        authenticatedMerchant = QString::fromStdString(sMerchant);
    }

private:
    /** Text that is no number reads as 0. */
    static int ParseDecimals(const std::string& text);
};

#endif // VESK_QT_SENDCOINSRECIPIENT_H
