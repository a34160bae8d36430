/*
 * Checks the sort caches behind the peer and ban tables, and both models when they are built
 * without a node. The small helpers at the top build peers and subnets and turn a filled cache
 * into a list of ids. QtTest runs each sorting slot once for each row of its _data companion: the
 * slot sets the column and order on a new cache, reloads it and compares the resulting order. The
 * lock checks use the global chain lock, so that slot must release it before it returns.
 */
#include <qt/models/bantablemodel.h>
#include <qt/models/peertablemodel.h>

#include <net/netaddress.h>
#include <net/netbase.h>
#include <node/chainstate.h>

#include <test/qt/qttest.h>

#include <QtTest>

#include <limits>
#include <thread>

namespace {

// Sets just the four fields that the sort cases tell peers apart by. The ping is in seconds, so
// 0.010 stands for ten milliseconds.
CPeerStats Peer(int id, const std::string& address, const std::string& agent, double bestPing)
{
    CPeerStats stats;
    stats.nPeerId = id;
    stats.strConnectName = address;
    stats.strPrintableSubVer = agent;
    stats.dBestPingSeconds = bestPing;
    return stats;
}

// An unmeasured ping is the largest value, so such peers sort last.
const double NO_PING = double(std::numeric_limits<int64_t>::max()) / 1e6;

// Lists the node ids in row order, so a whole sort result can be written as one short list in the
// test table.
std::vector<int> Ids(const PeerTableCache& cache)
{
    std::vector<int> ids;
    for (const PeerTableRow& row : cache.cachedNodeStats) ids.push_back(row.nodeStats.nPeerId);
    return ids;
}

// Turns one address into a subnet of its own, which prints with /32 for the IPv4 addresses used
// here. A failed parse ends the program through qFatal, so a mistyped address can't pass as an
// empty one.
CNetworkSubnet Subnet(const char* ip)
{
    CNetworkAddress address;
    if (!ResolveHostAddress(ip, address, false)) qFatal("no address: %s", ip);
    return CNetworkSubnet(address);
}

} // namespace

// Lets a QVariant carry the list, which addColumn and QFETCH rely on. It stands at global scope
// because the macro specialises a Qt template.
Q_DECLARE_METATYPE(std::vector<int>)

class TableModelsTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Column -1 means no sorting. The order is the number of the Qt::SortOrder value, 0 for
    // ascending and 1 for descending.
    void peerSort_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("order");
        QTest::addColumn<std::vector<int>>("ids");
        QTest::newRow("unsorted keeps the manager's order") << -1 << 0 << std::vector<int>{7, 3, 9, 5};
        QTest::newRow("node id ascending") << 0 << 0 << std::vector<int>{3, 5, 7, 9};
        QTest::newRow("node id descending") << 0 << 1 << std::vector<int>{9, 7, 5, 3};
        // 3 and 9 share an address: they keep the manager's order both ways.
        QTest::newRow("address ascending, prefix first") << 1 << 0 << std::vector<int>{5, 3, 9, 7};
        QTest::newRow("address descending, ties stable") << 1 << 1 << std::vector<int>{7, 3, 9, 5};
        // The agents /a, /b, /c and /d belong to peers 9, 7, 3 and 5.
        QTest::newRow("user agent ascending") << 2 << 0 << std::vector<int>{9, 7, 3, 5};
        // Peers 3 and 5 have 10 ms and 20 ms; 7 and 9 share NO_PING and so keep the order they
        // came in.
        QTest::newRow("ping ascending, unmeasured last") << 3 << 0 << std::vector<int>{3, 5, 7, 9};
        // The table has columns 0 to 3, so 4 is the first number past them.
        QTest::newRow("unknown column keeps the order") << 4 << 0 << std::vector<int>{7, 3, 9, 5};
    }
    void peerSort()
    {
        QFETCH(int, column);
        QFETCH(int, order);
        QFETCH(std::vector<int>, ids);
        PeerTableCache cache;
        // The cache sorts while it reloads, so the column and order have to be set before
        // reloadFrom.
        cache.sortColumn = column;
        cache.sortOrder = Qt::SortOrder(order);
        // Peer 5's address has no port, which makes it a prefix of the one that 3 and 9 share, so
        // it sorts ahead of them.
        cache.reloadFrom({Peer(7, "127.0.0.9:1", "/b:1/", NO_PING), Peer(3, "127.0.0.1:8", "/c:1/", 0.010),
                          Peer(9, "127.0.0.1:8", "/a:1/", NO_PING), Peer(5, "127.0.0.1", "/d:1/", 0.020)});
        QCOMPARE(Ids(cache), ids);
        // The map from node id to row must match the sorted rows. With ids 3, 5, 7, 9 the entry
        // for 9 has to be 3.
        for (size_t row = 0; row < ids.size(); ++row) QCOMPARE(cache.mapNodeRows.at(ids[row]), int(row));
    }

    void peerRowsWithoutState()
    {
        // No protocol state exists for these ids; with the lock free or busy they stay unavailable.
        PeerTableCache cache;
        cache.reloadFrom({Peer(1, "a", "x", NO_PING)});
        QCOMPARE(cache.cachedNodeStats.size(), size_t(1));
        QVERIFY(!cache.cachedNodeStats[0].fNodeStateStatsAvailable);
        QCOMPARE(cache.cachedNodeStats[0].nodeStateStats.nSyncHeight, -1);

        std::vector<PeerStateQuery> queries(1);
        queries[0].nPeerId = 1;
        // The return value tells whether the lock was obtained, not whether a peer was found;
        // fFound answers that for each query.
        QVERIFY(TryGetPeerStateStats(queries));
        QVERIFY(!queries[0].fFound);
        {
            // The holder itself gets the lock again.
            LockGuard<RecursiveMutex> lock(g_chainLock);
            QVERIFY(TryGetPeerStateStats(queries));
        }
        // Starts as true, so the false checked at the end can only come from the call in the other
        // thread.
        bool taken = true;
        LockGuard<RecursiveMutex> lock(g_chainLock);
        // The mutex is recursive and lets its owner in again, so only a second thread can find it
        // busy. The join makes the result ready to read, and would hang if the call waited for the
        // lock.
        std::thread other([&] { taken = TryGetPeerStateStats(queries); });
        other.join();
        QVERIFY(!taken);
    }

    void peerModelWithoutNode()
    {
        PeerTableModel model(nullptr);
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(model.columnCount(), 4);
        const QStringList titles = {"NodeId", "Node/Service", "User Agent", "Ping"};
        for (int i = 0; i < 4; ++i) QCOMPARE(model.headerData(i, Qt::Horizontal, Qt::DisplayRole).toString(), titles[i]);
        QVERIFY(!model.headerData(4, Qt::Horizontal, Qt::DisplayRole).isValid());
        QVERIFY(!model.headerData(0, Qt::Vertical, Qt::DisplayRole).isValid());
        QVERIFY(!model.index(0, 0).isValid());
        QCOMPARE(model.peerAt(0), nullptr);
        // A node that is not in the table gives row -1.
        QCOMPARE(model.rowOfNode(1), -1);
        QCOMPARE(int(model.flags(QModelIndex())), 0);
        QVERIFY(!model.periodicRefreshActive());
        model.startPeriodicRefresh();
        QVERIFY(model.periodicRefreshActive());
        model.stopPeriodicRefresh();
        QVERIFY(!model.periodicRefreshActive());
    }

    void banSort_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("order");
        QTest::addColumn<QStringList>("subnets");
        // The map orders by address bytes (9.0.0.1 first), the text order puts it last.
        QTest::newRow("unsorted follows the map") << -1 << 0 << QStringList{"9.0.0.1/32", "10.0.0.2/32", "10.0.0.3/32"};
        // Text compares character by character, and "1" comes before "9".
        QTest::newRow("subnet text ascending") << 0 << 0 << QStringList{"10.0.0.2/32", "10.0.0.3/32", "9.0.0.1/32"};
        QTest::newRow("subnet text descending") << 0 << 1 << QStringList{"9.0.0.1/32", "10.0.0.3/32", "10.0.0.2/32"};
        // 200 comes first; the two bans ending at 100 then stay in map order, even though the sort
        // is descending.
        QTest::newRow("until descending, last ending first, ties stable")
            << 1 << 1 << QStringList{"10.0.0.3/32", "9.0.0.1/32", "10.0.0.2/32"};
        QTest::newRow("until ascending, ties stable") << 1 << 0 << QStringList{"9.0.0.1/32", "10.0.0.2/32", "10.0.0.3/32"};
    }
    void banSort()
    {
        QFETCH(int, column);
        QFETCH(int, order);
        QFETCH(QStringList, subnets);
        BanMap bans;
        bans[Subnet("9.0.0.1")] = CBanRecord(0, 100, BAN_REASON_MANUAL);
        bans[Subnet("10.0.0.2")] = CBanRecord(0, 100, BAN_REASON_MANUAL);
        bans[Subnet("10.0.0.3")] = CBanRecord(0, 200, BAN_REASON_MANUAL);
        BanTableCache cache;
        cache.sortColumn = column;
        cache.sortOrder = Qt::SortOrder(order);
        cache.reloadFrom(bans);
        // Compares the printed subnets, so a failure shows readable addresses.
        QStringList got;
        for (const BanTableRow& row : cache.cachedBanlist) got << QString::fromStdString(row.subnet.ToString());
        QCOMPARE(got, subnets);
    }

    void banModelWithoutNode()
    {
        BanTableModel model(nullptr);
        QCOMPARE(model.rowCount(), 0);
        QVERIFY(!model.hasEntries());
        QCOMPARE(model.columnCount(), 2);
        QCOMPARE(model.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QString("IP/Netmask"));
        QCOMPARE(model.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), QString("Banned Until"));
        QVERIFY(!model.headerData(2, Qt::Horizontal, Qt::DisplayRole).isValid());
        QVERIFY(!model.index(0, 0).isValid());
    }
};

VESK_QT_TEST(TableModelsTests)
#include "tablemodels_tests.moc"
