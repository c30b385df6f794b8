// A CSV cell as the program writes it: quoted where it must be, a text a spreadsheet would take
// for a formula shown as text, a number left a number.
#include <QTest>

#include "csvread.h"
#include "platform/csv.h"

using namespace rx;

// Each row is checked twice: the exact text csvField writes, and the cell a parser gets back from
// a line built by csvLine.
class TestCsv : public QObject {
    Q_OBJECT
private slots:
    void cells_data();
    void cells();
};

void TestCsv::cells_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("field"); // as written
    QTest::addColumn<QString>("cell");  // as a spreadsheet reads it back
    // Both rules apply here. The apostrophe goes in front of the text, then the comma and quotes
    // cause the field to be quoted with its inner quotes doubled. Reading undoes the quoting but
    // keeps the apostrophe.
    QTest::newRow("a hyperlink") << "=HYPERLINK(\"http://x\",\"点此\")"
                                 << "\"'=HYPERLINK(\"\"http://x\"\",\"\"点此\"\")\""
                                 << "'=HYPERLINK(\"http://x\",\"点此\")";
    QTest::newRow("a command after +") << "+cmd|' /C calc'!A0"
                                       << "'+cmd|' /C calc'!A0"
                                       << "'+cmd|' /C calc'!A0";
    QTest::newRow("sums after -") << "-2+3"
                                  << "'-2+3"
                                  << "'-2+3";
    QTest::newRow("a function after @") << "@SUM(A1:A9)"
                                        << "'@SUM(A1:A9)"
                                        << "'@SUM(A1:A9)";
    // A leading tab gets the apostrophe but no quotes, whereas the leading CR below gets both,
    // because a CR needs quoting wherever it stands.
    QTest::newRow("a tab first") << "\t=1"
                                 << "'\t=1"
                                 << "'\t=1";
    QTest::newRow("a CR first") << "\r=1"
                                << "\"'\r=1\""
                                << "'\r=1";
    QTest::newRow("a sign alone") << "-"
                                  << "'-"
                                  << "'-";
    // Starting like a number is not enough: "-1e5" alone would stay bare, but the "+A1" after it
    // makes the whole text no number.
    QTest::newRow("an exponent that runs on") << "-1e5+A1"
                                              << "'-1e5+A1"
                                              << "'-1e5+A1";
    // From here to the fraction, the sign begins a complete number, so no apostrophe is added and
    // the cell stays numeric.
    QTest::newRow("a negative number") << "-0.44"
                                       << "-0.44"
                                       << "-0.44";
    QTest::newRow("a signed number") << "+12.5"
                                     << "+12.5"
                                     << "+12.5";
    QTest::newRow("an exponent") << "-1.5e-3"
                                 << "-1.5e-3"
                                 << "-1.5e-3";
    QTest::newRow("a fraction without its 0") << "-.5"
                                              << "-.5"
                                              << "-.5";
    // Only the start of the text counts for the apostrophe; an equals sign further in changes
    // nothing.
    QTest::newRow("an equals sign inside") << "U=220 V"
                                           << "U=220 V"
                                           << "U=220 V";
    QTest::newRow("a comma") << "1,5"
                             << "\"1,5\""
                             << "1,5";
    QTest::newRow("a quote") << "5\" box"
                             << "\"5\"\" box\""
                             << "5\" box";
    QTest::newRow("a line break") << "a\nb"
                                  << "\"a\nb\""
                                  << "a\nb";
    QTest::newRow("a CR inside") << "a\rb"
                                 << "\"a\rb\""
                                 << "a\rb";
    QTest::newRow("Chinese") << "王工"
                             << "王工"
                             << "王工";
    // Empty text is written as an empty field, without quotes or apostrophe.
    QTest::newRow("nothing") << ""
                             << ""
                             << "";
}

void TestCsv::cells()
{
    QFETCH(QString, text);
    QFETCH(QString, field);
    QFETCH(QString, cell);
    QCOMPARE(csvField(text), field);
    // The second cell shows that the field ends where it should: a quoting mistake would swallow
    // the separator or shift "next".
    const QList<QStringList> rows = rxtest::parseCsv(csvLine({text, "next"}).toUtf8());
    // Exactly one row is expected, so a line break inside a cell must not split the line. The
    // outer parentheses keep the commas in the braces from being read as macro arguments.
    QCOMPARE(rows, (QList<QStringList>{{cell, "next"}}));
}

QTEST_GUILESS_MAIN(TestCsv)
#include "tst_csv.moc"
