// Every window's decode with ranges so large that readings overflow: no box shows "inf" or
// "nan"; the overflowing readings are empty, black and marked out of bounds, the others shown.
#include <QTest>

#include "modules/currents.h"
#include "modules/singlechannel.h"
#include "testwin/fourwire.h"
#include "testwin/singlephase.h"
#include "testwin/textforms.h"
#include "testwin/threewire.h"
#include "tickview.h"

using namespace rx;
using namespace rxtest;

Q_DECLARE_METATYPE(rxtest::Tick)

namespace {

// A complete reply of 'registers' registers, each 5000 (half the range, positive).
QByteArray halfScaleReply(int registers)
{
    QByteArray d;
    for (int k = 0; k < registers; ++k)
        d += registerData({5000});
    return pollReply(d);
}

} // namespace

class TestReadingBounds : public QObject {
    Q_OBJECT
private slots:
    void overflowingReadingsAreNeverShown_data()
    {
        QTest::addColumn<Tick>("tick");
        QTest::addColumn<int>("registers");
        QTest::addColumn<QString>("u");
        QTest::addColumn<QString>("i");
        QTest::addColumn<bool>("check");
        // Text3(0).. of the window: "x" out of bounds (empty), "n" a number, "-" no reading there.
        QTest::addColumn<QString>("boxes");
        const QString huge = QStringLiteral("1e308");
        // Voltages, powers and energies scale with the voltage range; currents, power factor
        // and frequency do not.
        for (bool check : {false, true}) {
            const QString mode = check ? QStringLiteral(", checked") : QStringLiteral(", plain");
            QTest::newRow(qPrintable("single phase" + mode))
                << Tick(singlePhaseTick) << kSinglePhaseRegisters << huge << "1" << check << "xxnxxnnx";
            QTest::newRow(qPrintable("three-wire" + mode))
                << Tick(threeWireTick) << kThreeWireRegisters << huge << "1" << check << "xxnxnxxnnx";
            QTest::newRow(qPrintable("four-wire" + mode))
                << Tick(fourWireTick) << kFourWireRegisters << huge << "1" << check << "xxnxnxnxxnnx";
            QTest::newRow(qPrintable("single channel" + mode))
                << Tick(singleChannelTick) << kSingleChannelRegisters << huge << "" << check << "-x";
        }
        QTest::newRow("per phase") << Tick(perPhaseTick) << kPerPhaseRegisters << huge << "1" << false
                                   << "xxnxnxnxxnnxxxx";
        QTest::newRow("three currents") << Tick(threeCurrentsTick) << kThreeCurrentsRegisters << huge << "" << false
                                        << "-xxx";
        // Ranges large enough only together: powers and energies overflow.
        QTest::newRow("single phase, the product overflows")
            << Tick(singlePhaseTick) << kSinglePhaseRegisters << "1e200"
            << "1e200" << false << "xnnxxnnx";
        // Large, but every reading still a number.
        QTest::newRow("single phase, large but finite") << Tick(singlePhaseTick) << kSinglePhaseRegisters << "1e290"
                                                        << "1" << false << "nnnnnnnn";
    }
    void overflowingReadingsAreNeverShown()
    {
        QFETCH(Tick, tick);
        QFETCH(int, registers);
        QFETCH(QString, u);
        QFETCH(QString, i);
        QFETCH(bool, check);
        QFETCH(QString, boxes);
        TickInput in = tickInput(halfScaleReply(registers), u, i, check);
        in.red.fill(true);
        const TickView v = tick(in);
        QVERIFY(v.complete);
        QString seen;
        for (int k = 0; k < kMaxBoxes; ++k) {
            QVERIFY2(!nonFiniteText(v.text3[k]), qPrintable(QString::number(k) + ": " + v.text3[k]));
            if (v.outOfBounds[k]) {
                QVERIFY(v.text3[k].isEmpty());
                QVERIFY(!v.red[k]);
                QVERIFY(!v.judged[k]); // nothing shown, nothing to judge a run by
            }
            seen += v.outOfBounds[k] ? QLatin1Char('x') : v.text3[k].isEmpty() ? QLatin1Char('-') : QLatin1Char('n');
        }
        QCOMPARE(seen, boxes.leftJustified(kMaxBoxes, QLatin1Char('-')));
    }
};

QTEST_APPLESS_MAIN(TestReadingBounds)
#include "tst_readingbounds.moc"
