/*
 * Checks HistoryModel against a plain in-memory account of the same runs. A helper fills a fresh
 * store and hands back the list of what it wrote; the tests then page, sort, filter and export
 * through the model and compare the certificates with that list. The list is taken to run from
 * oldest to newest, so its reverse is the model's default order. The filter cases run on both
 * engines and share one filled store per engine from row to row.
 */
#include <QBuffer>
#include <QSet>
#include <QTest>

#include "calrun/certificate.h"
#include "results/history.h"
#include "results/record.h"
#include "results/store.h"
#include "resultstest.h"

using namespace rx;
using namespace rx::results;
using Outcome = HistoryFilter::Outcome;

// QFETCH and addColumn carry the filter through QVariant, and the macro has to stand at global
// scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(HistoryFilter)

namespace {

// Restates the filter without a database, so that the model's query has something independent to
// agree with. A condition left empty or invalid lets every run through; the rest must all hold.
bool passes(const rxtest::Listed& r, const HistoryFilter& f)
{
    // Days are local calendar days and both bounds count: from 3 to 5 January takes runs begun on
    // the 3rd, 4th and 5th.
    const QDate day = r.started.toLocalTime().date();
    const QString text = f.text.toLower();
    // A verdict counts only once the run is finished, so an unfinished run can match Any or
    // Unfinished and nothing else.
    const bool outcome = [&] {
        switch (f.outcome) {
        case Outcome::Any: return true;
        case Outcome::Pass: return r.finished && r.overall == calrun::Verdict::Pass;
        case Outcome::Fail: return r.finished && r.overall == calrun::Verdict::Fail;
        case Outcome::Undecided: return r.finished && r.overall == calrun::Verdict::Undecided;
        case Outcome::Unfinished: return !r.finished;
        }
        return false;
    }();
    return (f.model.isEmpty() || r.model == f.model) && outcome && (!f.from.isValid() || day >= f.from)
           && (!f.to.isValid() || day <= f.to) && (text.isEmpty() || [&] {
                  // One matching field is enough. The text is a literal substring, so the _ and %
                  // of "_100%" stand for themselves here and must do so in the store's search too.
                  for (const QString& s : {r.certificate, r.technician, r.bench, r.model, r.plan})
                      if (s.toLower().contains(text))
                          return true;
                  return false;
              }());
}

std::unique_ptr<Store> filled(Dialect dialect, const QTemporaryDir& dir, int count, std::vector<rxtest::Listed>* runs)
{
    QString why;
    auto store = rxtest::freshStore(dialect, dir, &why);
    if (!store) {
        qWarning("%s", qPrintable(why));
        return nullptr;
    }
    *runs = rxtest::insertRuns(*store, count, &why);
    // The list returned says nothing about failure; a non-empty message is the only sign of it.
    if (!why.isEmpty()) {
        qWarning("%s", qPrintable(why));
        return nullptr;
    }
    return store;
}

} // namespace

class TestHistory : public QObject {
    Q_OBJECT
private slots:
    // A few thousand runs: the model reads one page when it is shown and one more each time
    // the view scrolls to its end, in the order asked for, no run twice or left out.
    void pagedAsItScrolls()
    {
        QTemporaryDir dir;
        std::vector<rxtest::Listed> runs;
        auto store = filled(Dialect::Sqlite, dir, 3000, &runs);
        QVERIFY(store);
        HistoryModel model;
        // The model gets a bare pointer. The store is declared before it and so is destroyed after
        // it.
        model.setStore(store.get());
        QCOMPARE(model.total(), 3000);
        QCOMPARE(model.rowCount(), HistoryModel::kPage);
        QCOMPARE(model.pagesRead(), 1);
        QVERIFY(model.canFetchMore({}));
        model.fetchMore({});
        QCOMPARE(model.rowCount(), 2 * HistoryModel::kPage);
        QCOMPARE(model.pagesRead(), 2);
        // Newest first by default.
        QCOMPARE(model.certificate(0), runs.back().certificate);

        model.sort(HistoryCol::Model, Qt::AscendingOrder);
        // Sorting drops the two pages already loaded and starts again from the first, with the
        // page count reset too.
        QCOMPARE(model.rowCount(), HistoryModel::kPage);
        while (model.canFetchMore({}))
            model.fetchMore({});
        QCOMPARE(model.rowCount(), 3000);
        // Whole-number division covers both endings: pages of 200 would take 15 full reads and an
        // empty one, 16 in all; pages of 700 would take 4 full and a short one, 5 in all.
        QCOMPARE(model.pagesRead(), 3000 / HistoryModel::kPage + 1); // the last read finds the end
        QSet<QString> seen;
        for (int row = 0; row < model.rowCount(); ++row) {
            seen << model.certificate(row);
            if (row > 0)
                QVERIFY(model.index(row - 1, HistoryCol::Model).data().toString()
                        <= model.index(row, HistoryCol::Model).data().toString());
        }
        // As many distinct certificates as rows means that none was repeated across a page
        // boundary.
        QCOMPARE(seen.size(), 3000);
    }

    void filters_data()
    {
        QTest::addColumn<Dialect>("dialect");
        QTest::addColumn<HistoryFilter>("filter");
        // The fields are, in order, model, outcome, first day, last day and text.
        const QList<QPair<const char*, HistoryFilter>> filters{
            {"none", {}},
            {"model", {QStringLiteral("W647"), Outcome::Any, {}, {}, {}}},
            {"failed", {{}, Outcome::Fail, {}, {}, {}}},
            {"passed", {{}, Outcome::Pass, {}, {}, {}}},
            {"unfinished", {{}, Outcome::Unfinished, {}, {}, {}}},
            {"undecided (none)", {{}, Outcome::Undecided, {}, {}, {}}},
            {"days", {{}, Outcome::Any, QDate(2025, 1, 3), QDate(2025, 1, 5), {}}},
            {"from a day on", {{}, Outcome::Any, QDate(2025, 1, 14), {}, {}}},
            {"text, any case", {{}, Outcome::Any, {}, {}, QStringLiteral("ab")}},
            {"text in Chinese", {{}, Outcome::Any, {}, {}, QStringLiteral("张三")}},
            {"text with a wildcard", {{}, Outcome::Any, {}, {}, QStringLiteral("_100%")}},
            {"text in a number", {{}, Outcome::Any, {}, {}, QStringLiteral("B1-20250101-0002")}},
            {"all at once",
             {QStringLiteral("W247"), Outcome::Pass, QDate(2025, 1, 2), QDate(2025, 1, 9), QStringLiteral("tech")}},
        };
        // The dialect is the outer loop, so "all at once" is the last row of each engine;
        // filters() relies on that to know when to drop its store. Keep it last when adding cases.
        for (Dialect d : {Dialect::Sqlite, Dialect::Postgres})
            for (const auto& [name, f] : filters)
                QTest::newRow(
                    qPrintable(QStringLiteral("%1: %2").arg(d == Dialect::Sqlite ? "sqlite" : "postgresql", name)))
                    << d << f;
    }
    // Each filter lists exactly the runs it lets through, on either engine; the CSV export
    // writes the same runs, in the model's order, with its header and quoted fields.
    void filters()
    {
        QFETCH(Dialect, dialect);
        QFETCH(HistoryFilter, filter);
        // Static, and declared before the stores, so that the directory outlives them at exit.
        static QTemporaryDir dir;
        static std::unique_ptr<Store> stores[2];
        static std::vector<rxtest::Listed> runs[2];
        const int slot = dialect == Dialect::Sqlite ? 0 : 1;
        // Filled by the first row of each engine and reused by the others; after a failure the
        // pointer stays null and the next row tries again.
        if (!stores[slot])
            stores[slot] = filled(dialect, dir, 1500, &runs[slot]);
        QVERIFY(stores[slot]);

        QStringList expected;
        for (auto it = runs[slot].crbegin(); it != runs[slot].crend(); ++it)
            if (passes(*it, filter))
                expected << it->certificate;
        HistoryModel model;
        model.setStore(stores[slot].get());
        model.setFilter(filter);
        QVERIFY2(model.lastError().isEmpty(), qPrintable(model.lastError()));
        // Compared before further pages are fetched: the total counts all the matches, not the
        // rows loaded.
        QCOMPARE(model.total(), int(expected.size()));
        while (model.canFetchMore({}))
            model.fetchMore({});
        QStringList listed;
        for (int row = 0; row < model.rowCount(); ++row)
            listed << model.certificate(row);
        QCOMPARE(listed, expected);

        QBuffer csv;
        csv.open(QIODevice::WriteOnly);
        QString why;
        QVERIFY2(model.exportCsv(csv, &why), qPrintable(why));
        QVERIFY(csv.data().startsWith("\xEF\xBB\xBF"));
        // Skips the three bytes of the byte order mark. The last line's ending would otherwise
        // leave an empty piece that counts as a line.
        const QStringList lines =
            QString::fromUtf8(csv.data().mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        // One more for the header, which is written even when no run matches.
        QCOMPARE(lines.size(), expected.size() + 1);
        QCOMPARE(lines[0], QString("日期,证书编号,型号,地址,检验员,结论,测试台"));
        // Splitting at bare commas is enough here, as the certificate is the second field and no
        // quoted comma comes before it.
        for (int i = 1; i < lines.size(); ++i)
            QCOMPARE(lines[i].section(QLatin1Char(','), 1, 1), expected[i - 1]);
        // The matching field holds a comma itself, so it must be quoted to remain one field.
        if (filter.text == QLatin1String("张三"))
            QVERIFY2(lines[1].contains(QStringLiteral(",\"AB, 张三\",")), qPrintable(lines[1]));
        if (QByteArray(QTest::currentDataTag()).endsWith("all at once"))
            stores[slot].reset();
    }
};

QTEST_GUILESS_MAIN(TestHistory)
#include "tst_history.moc"
