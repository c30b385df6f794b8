/*
 * Checks the window descriptions as plain data, then uses them to poll simulated modules. One test
 * walks the whole table and holds ids, form names and models unique and the lookups consistent
 * with it; a data-driven one pins each window's poll size, period, commands and rated-value codes.
 * The last sends a poll per model through a serial port and line onto a pseudo-terminal, and feeds
 * the reply to that window's decode. The tests share no state, so they can run in any order.
 */
#include <QSet>
#include <QTest>
#include <algorithm>
#include <memory>

#include "link/frames.h"
#include "link/line.h"
#include "link/serialcontrol.h"
#include "sim/virtualline.h"
#include "testwin/calibration.h"
#include "testwin/windows.h"

using namespace rx;

// Lets WindowId be a test data column; QTest::addColumn and QFETCH need the type known to the
// meta-type system.
Q_DECLARE_METATYPE(rx::WindowId)

namespace {

// Flattens the rated codes to "code:measuredBox/rangeBox", so code 54 with boxes 1 and 1 reads
// "54:1/1". The order of ratedCodes() is kept, so reordering them fails the comparison; no codes
// give an empty string.
QString codesText(const WindowDescription& d)
{
    QStringList l;
    for (const RatedCode& c : ratedCodes(d))
        l << QStringLiteral("%1:%2/%3").arg(QLatin1String(c.code)).arg(c.measuredBox).arg(c.rangeBox);
    return l.join(QLatin1Char(' '));
}

// Joins the button names in row order, which makes the order of the command rows part of what is
// checked.
QString commandsText(const WindowDescription& d)
{
    QStringList l;
    for (const CommandRow& r : d.commands.rows)
        l << QLatin1String(buttonName(r.command));
    return l.join(QLatin1Char(' '));
}

} // namespace

// The windows' descriptions as the test-window core has them, with no widgets: what polls a
// module without a window reads the same.
class TestWindows : public QObject {
    Q_OBJECT
private slots:
    void everyWindowOnce()
    {
        QSet<int> ids;
        // Both sets span all windows, so a model listed under two of them is caught, not just a
        // repeat within one.
        QSet<QString> forms, models;
        for (const WindowDescription* d : testWindows()) {
            QVERIFY2(!ids.contains(int(d->id)), d->formName);
            ids << int(d->id);
            forms << QLatin1String(d->formName);
            // Compares addresses: the lookup must return the table's own entry, not an equal copy.
            QCOMPARE(&windowDescription(d->id), d);
            QCOMPARE(formName(d->id), d->formName);
            for (const QString& m : d->models) {
                QVERIFY2(!models.contains(m), qPrintable(m));
                models << m;
                QCOMPARE(windowForModel(m), d);
            }
        }
        // Takes DiagnostMD as the last enumerator, with values running from 0 without gaps. An id
        // added after it has to move this bound.
        QCOMPARE(ids.size(), int(WindowId::DiagnostMD) + 1);
        // A set drops repeats, so equal sizes mean no two windows share a form name.
        QCOMPARE(forms.size(), ids.size());
        QVERIFY(!windowForModel(QStringLiteral("w247"))); // exact and case-sensitive
    }

    void whatEachWindowPollsAndSends_data()
    {
        QTest::addColumn<WindowId>("window");
        QTest::addColumn<QString>("form");
        QTest::addColumn<int>("registers");
        QTest::addColumn<int>("periodMs");
        QTest::addColumn<QString>("commands");
        QTest::addColumn<QString>("codes");
        const QString power = QStringLiteral("comi Comv comzbzj Command7 Comfzjz ComPhaseAngle Command4");
        QTest::newRow("single-phase") << WindowId::Diagnost24 << "Diagnost24" << 10 << 200 << power << "54:1/1 57:2/2";
        QTest::newRow("three-wire") << WindowId::Diagnost64 << "Diagnost64" << 12 << 200 << power
                                    << "60:1/1 63:3/1 66:2/2 69:4/2";
        QTest::newRow("four-wire") << WindowId::Diagnost84 << "Diagnost84" << 14 << 200 << power
                                   << "6C:1/1 6F:3/1 72:5/1 75:2/2 78:4/2 7B:6/2";
        QTest::newRow("per-phase: the energy clear only")
            << WindowId::Diagnost94 << "Diagnost94" << 17 << 200 << "Command4"
            << "";
        QTest::newRow("single channel") << WindowId::DiagnostML24 << "DiagnostML24" << 1 << 200
                                        << "comi Comv comzbzj Comfzjz"
                                        << "54:1/1 57:1/1";
        QTest::newRow("three currents") << WindowId::DiagnostMQ64 << "DiagnostMQ64" << 3 << 200 << "Comfzjz"
                                        << "75:1/1 78:2/1 7B:3/1";
        QTest::newRow("frequency") << WindowId::DiagnostMN24 << "DiagnostMN24" << 1 << 100 << ""
                                   << "";
        QTest::newRow("switch inputs") << WindowId::DiagnostMD << "DiagnostMD" << 1 << 100 << ""
                                       << "";
    }
    void whatEachWindowPollsAndSends()
    {
        QFETCH(WindowId, window);
        QFETCH(QString, form);
        QFETCH(int, registers);
        QFETCH(int, periodMs);
        QFETCH(QString, commands);
        QFETCH(QString, codes);
        const WindowDescription& d = windowDescription(window);
        QCOMPARE(QLatin1String(d.formName), form);
        QCOMPARE(d.registers, registers);
        QCOMPARE(d.pollRegister, std::uint16_t(0x0010));
        QCOMPARE(d.timer1Ms, periodMs);
        QVERIFY(d.decode);
        QCOMPARE(commandsText(d), commands);
        QCOMPARE(codesText(d), codes);
    }

    // A poll of each kind of module with its window's description and decode alone, on a line
    // with no window at all.
    void pollsWithTheDescriptionAlone()
    {
        // Declared in the order line, port, bus, so that destruction runs backwards and each
        // object goes before the one it works on.
        sim::VirtualLine line;
        QString why;
        QVERIFY2(line.openPty(&why), qPrintable(why));
        const QList<QByteArray> models{"W247", "W647", "W847", "W947", "L247", "Q657", "N247", "D905"};
        // Addresses follow list position, W247 at 1 up to D905 at 8; the polling loop below
        // derives them the same way.
        for (int i = 0; i < models.size(); ++i)
            line.addModule(std::uint8_t(i + 1), models[i]);
        PortMap map;
        map.set(1, line.slavePath());
        SerialControl port(map);
        QVERIFY2(port.open(&why), qPrintable(why));
        Line bus(port);
        for (int i = 0; i < models.size(); ++i) {
            const WindowDescription* d = windowForModel(QString::fromLatin1(models[i]));
            QVERIFY(d);
            const auto address = std::uint8_t(i + 1);
            TickView view;
            bool done = false;
            // The callbacks write to locals of this loop pass by reference, and run while the wait
            // below spins the event loop.
            bus.post(nullptr, nullptr, [&] {
                bus.exchange(pollRequest(address, d->registers, d->pollRegister), [&](const QByteArray& reply) {
                    TickInput in;
                    in.reply = reply;
                    in.address = address;
                    // Stands in for the two range boxes, which a window would otherwise supply.
                    in.text1 = in.text2 = QStringLiteral("1");
                    view = d->decode(in);
                    done = true;
                });
            });
            QVERIFY(QTest::qWaitFor([&] { return done; }, 3000));
            // A finished exchange only means the callback ran; this checks that the reply decoded
            // as a full one.
            QVERIFY2(view.complete, d->formName);
            // Switch inputs come out as labels and the other windows' readings as text3 boxes, so
            // either one counts as something shown.
            const bool shown =
                !view.labels.isEmpty()
                || std::any_of(view.text3.begin(), view.text3.end(), [](const QString& t) { return !t.isEmpty(); });
            QVERIFY2(shown, d->formName);
        }
        port.close();
        line.close();
    }
};

// Runs on a core application without a GUI, so nothing here may create a widget.
QTEST_GUILESS_MAIN(TestWindows)
#include "tst_windows.moc"
