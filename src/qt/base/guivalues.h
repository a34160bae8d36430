#ifndef VESK_QT_GUIVALUES_H
#define VESK_QT_GUIVALUES_H

#include <primitives/amount.h>

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

class CCoinControl;

// Values that exist once in the GUI. The node's thread group, which the GUI's helper threads
// join, is the node's own g_nodeThreadGroup (init/init.h).

/** The console's wallet-repair options; a restart drops them all before adding the chosen one. */
extern const QStringList walletRepairOptions;
/** What marks a payment URI among the arguments and the texts handed over. */
extern const QString paymentIpcPrefix;
/** The coin's own name among the asset names. */
extern const QString coinAssetName;
extern const QString addressTypeSend;
extern const QString addressTypeReceive;
/** Seconds since 1970 when the program's values were set up. */
extern const int64_t clientStartupTime;
extern const QDateTime transactionFilterMinDate;
extern const QDateTime transactionFilterMaxDate;
/** Milliseconds between two samples of the traffic graph. */
extern const int trafficGraphSampleInterval;
/** The pay amounts the coin-control dialog shows. */
extern QList<CAmount> coinControlPayAmounts;
/** The coin selection shared by the send page and the coin-control dialog; never freed. */
extern CCoinControl* const coinControlState;

static constexpr int DEFAULT_MAX_DISPLAY_TX_COUNT = 10000;
/** Records per transaction table that the wallet model keeps; all of them below 1. */
extern int g_maxDisplayTxCount;
/** Reads "-maxdisplaytxcount"; the application object calls it once the node has started. */
void ReadMaxDisplayTxCount();

#endif // VESK_QT_GUIVALUES_H
