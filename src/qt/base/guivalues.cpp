/*
 * Defines the values the GUI shares as globals. They are set up during static initialisation,
 * before main runs; the one function here later replaces the default record limit with the
 * option's value.
 */
#include <qt/base/guivalues.h>

#include <util/args.h>
#include <util/time.h>
#include <wallet/coincontrol.h>

#include <algorithm>
#include <limits>

const QStringList walletRepairOptions{"-salvagewallet", "-rescan", "-zapwallettxes=1", "-zapwallettxes=2",
                                      "-upgradewallet", "-reindex"};
const QString paymentIpcPrefix("vesk:");
const QString coinAssetName("VESK");
const QString addressTypeSend("S");
const QString addressTypeReceive("R");
const int64_t clientStartupTime = GetTime();
const QDateTime transactionFilterMinDate = QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
// The largest unsigned 32-bit count of seconds, 4294967295, which falls on 7 February 2106 in UTC.
const QDateTime transactionFilterMaxDate =
    QDateTime::fromSecsSinceEpoch(std::numeric_limits<uint32_t>::max(), Qt::UTC);
const int trafficGraphSampleInterval = 375;
QList<CAmount> coinControlPayAmounts;
CCoinControl* const coinControlState = new CCoinControl();

int g_maxDisplayTxCount = DEFAULT_MAX_DISPLAY_TX_COUNT;

void ReadMaxDisplayTxCount()
{
    const int64_t count = GetInt64Option("-maxdisplaytxcount", DEFAULT_MAX_DISPLAY_TX_COUNT);
    // Clamped while still 64 bits wide: 3000000000 becomes 2147483647, where a bare cast would
    // give a negative number.
    g_maxDisplayTxCount = static_cast<int>(std::max<int64_t>(std::min<int64_t>(count, std::numeric_limits<int>::max()),
                                                             std::numeric_limits<int>::min()));
}
