// rxsim's panel: a channel's gain error typed in while the bench polls.
#include <QDoubleSpinBox>
#include <QTest>

#include "benchside.h"
#include "sim/demo.h"
#include "sim/panel.h"
#include "sim/power.h"
#include "testsupport.h"

using namespace rx::sim;

class TestSimPanel : public QObject {
    Q_OBJECT
private slots:
    void gainTypedIn();
};

void TestSimPanel::gainTypedIn()
{
    BenchSide side;
    QVERIFY2(side.ok(), qPrintable(side.error));
    addDemoModules(side.line);
    GainPanel panel(side.line);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));

    // One box per channel of each module with channels; the demo's gain errors as they stand.
    QCOMPARE(panel.findChildren<QDoubleSpinBox*>().size(), 2 + 4 + 6 + 6 + 1 + 3);
    auto* u = panel.findChild<QDoubleSpinBox*>("gain1U");
    auto* ub = panel.findChild<QDoubleSpinBox*>("gain3Ub");
    QVERIFY(u && ub);
    QCOMPARE(u->value(), -0.2);
    QCOMPARE(ub->value(), 0.3);

    // The voltage register of the single-phase module at 100 %, before and after.
    const auto voltage = [&] {
        const QByteArray reply = side.exchange(rx::pollFrame(1, 1), 7);
        return reply.size() == 7 ? quint8(reply[3]) << 8 | quint8(reply[4]) : -1;
    };
    QCOMPARE(voltage(), 9980);
    rxtest::type(u, "0.5");
    QTest::keyClick(u, Qt::Key_Return);
    QCOMPARE(side.line.module(1)->behaviourAs<PowerTransducer>()->voltageChannels[0].hardware.gain, 1.005);
    QCOMPARE(voltage(), 10050);
}

QTEST_MAIN(TestSimPanel)
#include "tst_sim_panel.moc"
