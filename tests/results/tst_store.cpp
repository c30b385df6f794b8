#include <QFile>
#include <QProcess>
#include <QSqlRecord>
#include <QTest>
#include <thread>
#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

#include "dialects.h"
#include "results/record.h"
#include "results/schema.h"
#include "results/store.h"
#include "resultstest.h"

using namespace rx;
using namespace rx::results;
using rxtest::dialects;
using rxtest::freshStore;
using rxtest::Raw;
using rxtest::sampleRun;

namespace {

// Runs a script of statements, one a line (comments left out), on a raw connection.
bool runScript(QSqlDatabase& db, const QString& path, QString* why)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *why = f.errorString();
        return false;
    }
    for (const QByteArray& line : f.readAll().split('\n')) {
        const QString sql = QString::fromUtf8(line).trimmed();
        if (sql.isEmpty() || sql.startsWith(QLatin1String("--")))
            continue;
        QSqlQuery q(db);
        if (!q.exec(sql)) {
            *why = q.lastError().text() + QStringLiteral(": ") + sql;
            return false;
        }
    }
    return true;
}

// Marks a raw store with a schema version, as the bench would have.
bool markVersion(Raw& raw, Dialect dialect, int version)
{
    QSqlQuery q(raw.db);
    if (dialect == Dialect::Sqlite)
        return q.exec(QStringLiteral("PRAGMA user_version = %1").arg(version));
    return q.exec(QStringLiteral("CREATE TABLE schema_version (version INTEGER NOT NULL)"))
           && q.exec(QStringLiteral("INSERT INTO schema_version VALUES (%1)").arg(version));
}

// The store in the file, or the test server's, opened by the bench.
std::unique_ptr<Store> open(Dialect dialect, const QString& file, QString* why)
{
    return dialect == Dialect::Sqlite ? Store::openLocal(file, why)
                                      : Store::openServer(*parseServerUri(rxtest::serverUri(), why), why);
}

} // namespace

class TestStore : public QObject {
    Q_OBJECT
private slots:
    void roundTrip_data() { dialects(); }
    // A run written as a guided run writes it (begun, point by point, calibrations, finished)
    // reads back equal at each step; every field of the record is kept exactly.
    void roundTrip()
    {
        QFETCH(Dialect, dialect);
        QTemporaryDir dir;
        QString why;
        auto store = freshStore(dialect, dir, &why);
        QVERIFY2(store, qPrintable(why));

        const calrun::Run full = sampleRun(QStringLiteral("B1-20250314-00001"));
        calrun::Run run = full;
        run.points.clear();
        run.calibrations.clear();
        run.finished = false;
        run.ended = {};
        run.overall = calrun::Verdict::NotMeasured;
        QVERIFY2(store->beginRun(run, &why), qPrintable(why));
        QVERIFY(!store->beginRun(run, &why));
        QVERIFY2(why.contains(run.certificateNumber), qPrintable(why));

        for (size_t i = 0; i < full.points.size(); ++i) {
            run.points.push_back(full.points[i]);
            QVERIFY2(store->writePoint(run, int(i), &why), qPrintable(why));
            const auto back = store->loadRun(run.certificateNumber, &why);
            QVERIFY2(back, qPrintable(why));
            QCOMPARE(back->points.size(), i + 1);
            QVERIFY(!back->finished);
            QVERIFY(*back == run);
        }
        // A point measured again is written again, not twice.
        QVERIFY(store->writePoint(run, 0, &why));
        for (size_t i = 0; i < full.calibrations.size(); ++i) {
            run.calibrations.push_back(full.calibrations[i]);
            QVERIFY2(store->writeCalibration(run, int(i), &why), qPrintable(why));
        }
        QVERIFY(*store->loadRun(run.certificateNumber) == run);
        QVERIFY2(store->putRun(full, &why), qPrintable(why));
        const auto back = store->loadRun(full.certificateNumber, &why);
        QVERIFY2(back, qPrintable(why));
        QCOMPARE(back->points.size(), full.points.size());
        QCOMPARE(back->points[0].asLeft->readings[0].value, full.points[0].asLeft->readings[0].value);
        QCOMPARE(back->points[1].asFound.readings[1].deviationPercentOfBand,
                 full.points[1].asFound.readings[1].deviationPercentOfBand);
        QCOMPARE(back->calibrations[1].frame, full.calibrations[1].frame);
        QCOMPARE(back->technician, full.technician);
        QCOMPARE(back->standard, full.standard);
        QCOMPARE(back->points[0].asFound.readings[0].budget, full.points[0].asFound.readings[0].budget);
        QCOMPARE(back->ended, full.ended);
        QVERIFY(*back == full);
        QCOMPARE(store->certificates(), QStringList{full.certificateNumber});
        QVERIFY(!store->loadRun(QStringLiteral("NONE-1"), &why));
    }

    void migratesTheFirstVersion_data() { dialects(); }
    // A store of the first schema version opens, is brought to the current one and keeps its
    // run, whose revision the server has not yet had; its numbering goes on where it stood.
    void migratesTheFirstVersion()
    {
        QFETCH(Dialect, dialect);
        QTemporaryDir dir;
        QString why;
        const QString file = dir.filePath(QStringLiteral("v1.sqlite"));
        if (dialect == Dialect::Postgres)
            QVERIFY2(rxtest::wipeServer(&why), qPrintable(why));
        {
            Raw raw(dialect, file);
            QVERIFY2(raw.db.isOpen(), qPrintable(raw.db.lastError().text()));
            QVERIFY2(runScript(raw.db, QFINDTESTDATA("fixtures/schema-v1.sql"), &why), qPrintable(why));
            QVERIFY(markVersion(raw, dialect, 1));
        }
        auto store = open(dialect, file, &why);
        QVERIFY2(store, qPrintable(why));
        QCOMPARE(schemaVersion(store->db(), dialect, &why), kSchemaVersion);

        const auto old = store->loadRun(QStringLiteral("OLD1-20240105-00007"), &why);
        QVERIFY2(old, qPrintable(why));
        QCOMPARE(old->benchName, QString("OLD1"));
        QCOMPARE(old->started, QDateTime(QDate(2024, 1, 5), QTime(8, 0, 0, 125), Qt::UTC));
        QCOMPARE(old->points.size(), size_t(2));
        QVERIFY(old->points[0].asLeft);
        QCOMPARE(old->points[0].asFound.readings[0].verdict, calrun::Verdict::Fail);
        QCOMPARE(old->points[0].asLeft->readings[0].value, 100.01);
        QVERIFY(!old->points[1].asLeft);
        QCOMPARE(old->calibrations[0].frame, QByteArray::fromHex("01d354"));
        QCOMPARE(old->overall, calrun::Verdict::Pass);
        QVERIFY(old->finished);
        // A record of before the register: its one accuracy pair stood for every function, its
        // readings keep their U and the deviation is their own.
        QCOMPARE(old->standard.identity, QString("STD #9"));
        QCOMPARE(old->standard.standard.due, QDate(2024, 6, 30));
        QCOMPARE(old->standard.standard.accuracy.size(), std::size_t(6));
        for (const calrun::Accuracy& a : old->standard.standard.accuracy)
            QVERIFY(a.ofReading == 0.05 && a.ofRange == 0.01);
        QCOMPARE(old->points[0].asFound.readings[0].uncertainty(), 0.02);
        QVERIFY(std::abs(old->points[0].asFound.readings[0].deviation - 0.4) < 1e-9);
        QCOMPARE(store->waitingCount(QStringLiteral("postgresql://server/results")), 1);
        QCOMPARE(store->benchId(), QString("6f1c1e0a-2b7d-4c55-9a0e-1d2f3a4b5c6d"));
        // And it takes new runs as a store made new does, numbered on from its count.
        calrun::Run next = sampleRun({}, QStringLiteral("OLD1"));
        QVERIFY2(store->beginNewRun(next, QDate(2025, 1, 2), &why), qPrintable(why));
        QCOMPARE(next.certificateNumber, QString("OLD1-20250102-00008"));
        QVERIFY2(store->putRun(next, &why), qPrintable(why));
        QCOMPARE(store->certificates().size(), 2);
        // Opened again, nothing is migrated twice.
        store.reset();
        store = open(dialect, file, &why);
        QVERIFY2(store, qPrintable(why));
        QCOMPARE(store->certificates().size(), 2);
    }

    void newerStoreRefused_data() { dialects(); }
    // A store made by a newer program is refused with its version and ours named, and nothing
    // in it changes: not a byte of the file, not a table on the server.
    void newerStoreRefused()
    {
        QFETCH(Dialect, dialect);
        QTemporaryDir dir;
        QString why;
        const QString file = dir.filePath(QStringLiteral("new.sqlite"));
        if (dialect == Dialect::Postgres)
            QVERIFY2(rxtest::wipeServer(&why), qPrintable(why));
        {
            Raw raw(dialect, file);
            QSqlQuery q(raw.db);
            QVERIFY(q.exec(QStringLiteral("CREATE TABLE runs (certificate TEXT PRIMARY KEY, future TEXT)")));
            QVERIFY(markVersion(raw, dialect, kSchemaVersion + 1));
        }
        QFile f(file);
        const QByteArray before = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        f.close();

        auto store = open(dialect, file, &why);
        QVERIFY(!store);
        QVERIFY2(why.contains(QStringLiteral("版本为 %1").arg(kSchemaVersion + 1)), qPrintable(why));
        QVERIFY2(why.contains(QStringLiteral("版本 %1").arg(kSchemaVersion)), qPrintable(why));
        QVERIFY2(why.contains(QStringLiteral("不向它写入")), qPrintable(why));

        if (dialect == Dialect::Sqlite) {
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), before);
            QVERIFY(!QFile::exists(file + QStringLiteral("-wal")));
        } else {
            Raw raw(dialect, file);
            QCOMPARE(raw.one(QStringLiteral("SELECT count(*) FROM schema_version")).toInt(), 1);
            QCOMPARE(raw.one(QStringLiteral("SELECT to_regclass('points') IS NULL")).toBool(), true);
        }
    }

    // The numbers a bench hands out: its name, the day, its own count, never one twice, also
    // across a reopening. A name that cannot stand in a number is refused, and takes no number.
    void certificateNumbers()
    {
        QTemporaryDir dir;
        QString why;
        const QString file = dir.filePath(QStringLiteral("n.sqlite"));
        QStringList numbers;
        for (int open = 0; open < 2; ++open) {
            auto store = Store::openLocal(file, &why);
            QVERIFY2(store, qPrintable(why));
            for (int i = 0; i < 3; ++i) {
                calrun::Run run = sampleRun({}, QStringLiteral("线-3"));
                QVERIFY2(store->beginNewRun(run, QDate(2025, 3, 14), &why), qPrintable(why));
                numbers << run.certificateNumber;
            }
            for (const QString& bad : {QStringLiteral("two words"), QString(), QString(25, QLatin1Char('x'))}) {
                calrun::Run run = sampleRun({}, bad);
                QVERIFY(!store->beginNewRun(run, QDate(2025, 3, 14), &why));
                QVERIFY(run.certificateNumber.isEmpty());
            }
        }
        QCOMPARE(numbers.first(), QString("线-3-20250314-00001"));
        QCOMPARE(numbers.last(), QString("线-3-20250314-00006"));
        QCOMPARE(QSet<QString>(numbers.begin(), numbers.end()).size(), 6);
    }

    void countKept_data()
    {
        QTest::addColumn<QString>("kept");
        QTest::addColumn<QString>("first");  // the number the next run gets; empty: refused
        QTest::addColumn<QString>("second"); // and the one after it
        QTest::newRow("last of five digits") << "99999"
                                             << "B-20250314-99999"
                                             << "B-20250314-100000";
        QTest::newRow("past 32 bits") << "2147483647"
                                      << "B-20250314-2147483647"
                                      << "B-20250314-2147483648";
        QTest::newRow("unreadable") << "12x" << QString() << QString();
        QTest::newRow("zero") << "0" << QString() << QString();
        QTest::newRow("negative") << "-5" << QString() << QString();
        QTest::newRow("past 64 bits") << "9223372036854775808" << QString() << QString();
    }
    // The count as the store keeps it: 64-bit, five digits at least and as many as it needs;
    // a count that cannot be read refuses the run instead of numbering from 1 again.
    void countKept()
    {
        QFETCH(QString, kept);
        QFETCH(QString, first);
        QFETCH(QString, second);
        QTemporaryDir dir;
        QString why;
        auto store = Store::openLocal(dir.filePath(QStringLiteral("c.sqlite")), &why);
        QVERIFY2(store, qPrintable(why));
        QVERIFY(execute(store->db(), QStringLiteral("INSERT INTO meta (key, value) VALUES ('next_number', ?)"), {kept},
                        &why));
        for (const QString& expected : {first, second}) {
            calrun::Run run = sampleRun({}, QStringLiteral("B"));
            const bool begun = store->beginNewRun(run, QDate(2025, 3, 14), &why);
            QCOMPARE(begun, !expected.isEmpty());
            QCOMPARE(run.certificateNumber, expected);
            if (!begun)
                QVERIFY2(why.contains(kept), qPrintable(why));
        }
        QCOMPARE(store->certificates().size(), first.isEmpty() ? 0 : 2);
    }

    // Two benches that would number alike: the second to claim a name on the server is told
    // so; the first keeps it, also when it asks again.
    void benchNameClaimedOnce()
    {
        QTemporaryDir dir;
        QString why;
        auto server = freshStore(Dialect::Postgres, dir, &why);
        QVERIFY2(server, qPrintable(why));
        auto a = Store::openLocal(dir.filePath(QStringLiteral("a.sqlite")), &why);
        auto b = Store::openLocal(dir.filePath(QStringLiteral("b.sqlite")), &why);
        QVERIFY(a && b);
        QVERIFY(a->benchId() != b->benchId());
        QCOMPARE(a->benchId(), a->benchId());
        QCOMPARE(server->claimBench(QStringLiteral("B1"), a->benchId(), &why), Store::Claim::Ours);
        QCOMPARE(server->claimBench(QStringLiteral("B1"), b->benchId(), &why), Store::Claim::Held);
        QVERIFY2(why.contains(QStringLiteral("B1")), qPrintable(why));
        QCOMPARE(server->claimBench(QStringLiteral("B1"), a->benchId(), &why), Store::Claim::Ours);
        QCOMPARE(server->claimBench(QStringLiteral("B2"), b->benchId(), &why), Store::Claim::Ours);

        // Benches racing for one name, each with its own connection: one gets it, every
        // other is told it is held.
        const ServerTarget target = *parseServerUri(rxtest::serverUri(), &why);
        for (int round = 0; round < 3; ++round) {
            constexpr int kBenches = 4;
            Store::Claim claims[kBenches] = {};
            std::vector<std::thread> benches;
            for (int i = 0; i < kBenches; ++i)
                benches.emplace_back([&, i] {
                    QString said;
                    auto own = Store::openServer(target, &said);
                    claims[i] = own ? own->claimBench(QStringLiteral("RACE%1").arg(round),
                                                      QStringLiteral("bench %1").arg(i), &said)
                                    : Store::Claim::Failed;
                });
            for (std::thread& t : benches)
                t.join();
            QCOMPARE(std::count(std::begin(claims), std::end(claims), Store::Claim::Ours), 1);
            QCOMPARE(std::count(std::begin(claims), std::end(claims), Store::Claim::Held), kBenches - 1);
        }
    }

    // A store of before the server of each run was kept: what it had sent is the first
    // server's it sends to, with the names it sent under; another server still waits for all.
    void sentBeforeTheServerWasNamed()
    {
        QTemporaryDir dir;
        QString why;
        const QString file = dir.filePath(QStringLiteral("v6.sqlite"));
        {
            auto store = Store::openLocal(file, &why);
            QVERIFY2(store, qPrintable(why));
            QVERIFY2(store->putRun(sampleRun(QStringLiteral("OLD-20250101-00001"), QStringLiteral("OLD")), &why)
                         && store->putRun(sampleRun(QStringLiteral("OLD-20250101-00002"), QStringLiteral("OLD")), &why),
                     qPrintable(why));
            for (const QString& sql :
                 {QStringLiteral("DROP TABLE deliveries"), QStringLiteral("DROP TABLE claims"),
                  QStringLiteral("UPDATE runs SET sent_revision = revision WHERE certificate = 'OLD-20250101-00001'"),
                  QStringLiteral("PRAGMA user_version = 6")})
                QVERIFY2(execute(store->db(), sql, {}, &why), qPrintable(why));
        }
        auto store = Store::openLocal(file, &why);
        QVERIFY2(store, qPrintable(why));
        const QString first = QStringLiteral("postgresql://first/results");
        const QString second = QStringLiteral("postgresql://second/results");
        QVERIFY2(store->adoptUnnamedDeliveries(first, &why), qPrintable(why));
        QVERIFY2(store->adoptUnnamedDeliveries(second, &why), qPrintable(why));
        QCOMPARE(store->waitingCount(first), 1);
        QCOMPARE(store->waiting(first).front().certificate, QString("OLD-20250101-00002"));
        QCOMPARE(store->waitingCount(second), 2);
        QVERIFY(store->holdsName(first, QStringLiteral("OLD")));
        QVERIFY(!store->holdsName(second, QStringLiteral("OLD")));
    }

    // Benches that start at once on a server nobody has used yet: one makes the tables, the
    // others wait for it and find them made; every one opens the store.
    void firstMigrationSerialised()
    {
        QString why;
        QVERIFY2(rxtest::wipeServer(&why), qPrintable(why));
        const ServerTarget target = *parseServerUri(rxtest::serverUri(), &why);
        constexpr int kBenches = 6;
        QString whys[kBenches];
        bool opened[kBenches] = {};
        std::vector<std::thread> benches;
        for (int i = 0; i < kBenches; ++i)
            benches.emplace_back([&, i] { opened[i] = bool(Store::openServer(target, &whys[i])); });
        for (std::thread& t : benches)
            t.join();
        for (int i = 0; i < kBenches; ++i)
            QVERIFY2(opened[i], qPrintable(whys[i]));
        auto store = Store::openServer(target, &why);
        QVERIFY2(store, qPrintable(why));
        QCOMPARE(schemaVersion(store->db(), Dialect::Postgres, &why), kSchemaVersion);
    }

    // The bench's own file is its user's alone, whatever the umask: a new one, and one that was
    // left readable by others, with its journal.
    void storeFileOwnerOnly()
    {
#ifndef Q_OS_UNIX
        QSKIP("a file's mode bits are POSIX's");
#else
        QTemporaryDir dir;
        QString why;
        const QString fresh = dir.filePath(QStringLiteral("fresh.sqlite"));
        const QString loose = dir.filePath(QStringLiteral("loose.sqlite"));
        const mode_t was = ::umask(0);
        {
            QFile f(loose);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        QVERIFY(QFile::setPermissions(loose, QFileDevice::Permissions(0x6666)));
        auto a = Store::openLocal(fresh, &why);
        auto b = Store::openLocal(loose, &why);
        ::umask(was);
        QVERIFY2(a && b, qPrintable(why));
        QVERIFY2(a->putRun(sampleRun(QStringLiteral("P-1")), &why), qPrintable(why));
        QVERIFY2(b->putRun(sampleRun(QStringLiteral("P-1")), &why), qPrintable(why));
        for (const QString& file : {fresh, fresh + QStringLiteral("-wal"), loose, loose + QStringLiteral("-wal")}) {
            struct stat st {};
            QVERIFY2(::stat(QFile::encodeName(file).constData(), &st) == 0, qPrintable(file));
            QCOMPARE(st.st_mode & 0777, mode_t(0600));
        }
#endif
    }

    void killedWhileNumbering_data()
    {
        QTest::addColumn<QString>("point");
        QTest::newRow("the count taken") << "numbered";
        QTest::newRow("the header written") << "begin-written";
    }
    // The bench killed between taking a number and keeping its run: neither is kept, and the
    // next run gets the number that one did not, so no number is skipped.
    void killedWhileNumbering()
    {
        QFETCH(QString, point);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("k.sqlite"));
        QProcess writer;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("RX_STORE_FAULT"), point);
        writer.setProcessEnvironment(env);
        writer.start(QStringLiteral(RX_WRITER), {file, QStringLiteral("2"), QStringLiteral("1")});
        QVERIFY(writer.waitForFinished(20000));
        QCOMPARE(writer.exitCode(), 86);
        QString why;
        auto store = Store::openLocal(file, &why);
        QVERIFY2(store, qPrintable(why));
        QVERIFY(store->certificates().isEmpty());
        calrun::Run run = sampleRun({}, QStringLiteral("W1"));
        QVERIFY2(store->beginNewRun(run, QDate(2025, 3, 14), &why), qPrintable(why));
        QCOMPARE(run.certificateNumber, QString("W1-20250314-00001"));
    }

    void namesBounded_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("limit");
        QTest::newRow("technician") << "技术员" << kNameMaxChars;
        QTest::newRow("serial") << "序列号" << kNameMaxChars;
        QTest::newRow("customer") << "客户" << kTextMaxChars;
        QTest::newRow("approver") << "批准人" << kNameMaxChars;
    }
    // A name as long as its field allows is kept, counted in characters, not bytes; one longer
    // is refused with its field and its limit named, on beginning, finishing and approving.
    void namesBounded()
    {
        QFETCH(QString, field);
        QFETCH(int, limit);
        QTemporaryDir dir;
        QString why;
        auto store = Store::openLocal(dir.filePath(QStringLiteral("l.sqlite")), &why);
        QVERIFY2(store, qPrintable(why));
        const auto withName = [&](calrun::Run r, const QString& name) {
            if (field == QStringLiteral("技术员"))
                r.technician = name;
            else if (field == QStringLiteral("序列号"))
                r.serial = name;
            else if (field == QStringLiteral("客户"))
                r.customer = name;
            return r;
        };
        // Characters beyond the basic plane count one each, as a reader counts them.
        const QString longest = QString(limit - 1, QChar(0x738b)) + QString::fromUcs4(U"\U00020BB7");
        const QString tooLong = longest + QStringLiteral("x");
        calrun::Run run = sampleRun({}, QStringLiteral("L"));
        run.approval = {};
        if (field == QStringLiteral("批准人")) {
            QVERIFY2(store->beginNewRun(run, QDate(2025, 3, 14), &why), qPrintable(why));
            QVERIFY2(store->putRun(run, &why), qPrintable(why));
            QVERIFY(!store->approveRun(run.certificateNumber, {tooLong, QDateTime::currentDateTimeUtc()}, &why));
            QVERIFY2(why.contains(field) && why.contains(QString::number(limit)), qPrintable(why));
            QVERIFY2(store->approveRun(run.certificateNumber, {longest, QDateTime::currentDateTimeUtc()}, &why),
                     qPrintable(why));
            return;
        }
        calrun::Run refused = withName(run, tooLong);
        QVERIFY(!store->beginNewRun(refused, QDate(2025, 3, 14), &why));
        QVERIFY2(why.contains(field) && why.contains(QString::number(limit)), qPrintable(why));
        QVERIFY(store->certificates().isEmpty());
        calrun::Run kept = withName(run, longest);
        QVERIFY2(store->beginNewRun(kept, QDate(2025, 3, 14), &why), qPrintable(why));
        QCOMPARE(kept.certificateNumber, QString("L-20250314-00001"));
        QVERIFY(!store->putRun(withName(kept, tooLong), &why));
        QVERIFY2(store->putRun(kept, &why), qPrintable(why));
        QCOMPARE(*store->loadRun(kept.certificateNumber, &why), kept);
    }

    // Every field the record maps has its column in a store made new.
    void everyMappedColumnExists()
    {
        QTemporaryDir dir;
        QString why;
        auto store = Store::openLocal(dir.filePath(QStringLiteral("c.sqlite")), &why);
        QVERIFY(store);
        auto check = [&](const char* table, const auto& columns) {
            const QSqlRecord record = store->db().record(QLatin1String(table));
            for (const auto& c : columns)
                QVERIFY2(record.contains(QLatin1String(c.name)), c.name);
        };
        check("runs", runColumns());
        check("points", pointColumns());
        check("measurements", measurementColumns());
        check("readings", readingColumns());
        check("calibrations", calibrationColumns());
    }
};

QTEST_GUILESS_MAIN(TestStore)
#include "tst_store.moc"
