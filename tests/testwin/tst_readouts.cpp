#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include "sim/module.h"
#include "testsupport.h"

using namespace rx;
using rxtest::WindowRig;

namespace {

// Registers 0x0010..0x001D of a four-wire module: steady readings on every box.
void loadFourWire(sim::Module& m, int voltage = 10000)
{
    for (int phase = 0; phase < 3; ++phase) {
        m.setReg(0x10 + 2 * phase, voltage);
        m.setReg(0x11 + 2 * phase, 5000);
    }
    m.setReg(0x16, 3536);
    m.setReg(0x17, 3536);
    m.setReg(0x18, 7071);
    m.setReg(0x19, 50000);
    m.setReg32(0x1A, 36000000);
    m.setReg32(0x1C, 0x80000E10);
}

std::unique_ptr<sim::Module> steadyModule(const char* model)
{
    auto m = rxtest::settableModule(model, 1, 8, 8);
    loadFourWire(*m);
    return m;
}

// The window as the screen shows it: its backing store, what was last painted into it, not a
// fresh rendering of its widgets.
QImage shown(QWidget* window)
{
    QCoreApplication::sendPostedEvents();
    QTest::qWait(40); // the platform's update request comes after a frame's time
    return window->screen()->grabWindow(window->winId()).toImage();
}

// A reading box is drawn when its inside has the box's own base colour (not the window's
// background painted over it) and, when it holds a text, the dark pixels of that text.
QString undrawnBoxes(QWidget* window, const FrameControls& ui)
{
    const QImage image = shown(window);
    QStringList undrawn;
    for (const QLineEdit* box : ui.Text3) {
        if (!box || !box->isVisibleTo(window))
            continue;
        const QRect r(box->mapTo(window, QPoint(0, 0)), box->size());
        const QRect inside = r.adjusted(3, 3, -3, -3).intersected(image.rect());
        if (inside.isEmpty())
            continue; // beyond the window's edge
        const QRgb base = box->palette().color(QPalette::Base).rgb();
        int baseCount = 0, dark = 0;
        for (int y = inside.top(); y <= inside.bottom(); ++y)
            for (int x = inside.left(); x <= inside.right(); ++x) {
                const QRgb p = image.pixel(x, y);
                baseCount += (p & 0xFFFFFF) == (base & 0xFFFFFF);
                dark += qGray(p) < 140 || (qRed(p) > 160 && qGreen(p) < 100);
            }
        const int area = inside.width() * inside.height();
        if (baseCount * 2 < area || (!box->text().isEmpty() && dark < 5))
            undrawn << box->objectName() + QLatin1Char('=') + box->text();
    }
    return undrawn.join(QLatin1Char(' '));
}

} // namespace

// The reading boxes as the screen shows them, over the window's polling.
class TestReadouts : public QObject {
    Q_OBJECT
private slots:
    // Every reading box is drawn, frame and text, whenever the screen is looked at: between
    // ticks, while a late reply is awaited, and after the debug area's button has resized the
    // window during such a wait.
    void readingBoxesAreAlwaysDrawn_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<int>("lateMs");
        QTest::addColumn<bool>("resize");
        QTest::newRow("prompt reply") << "W847" << 0 << false;
        QTest::newRow("late reply") << "W847" << 260 << false;
        QTest::newRow("resize while awaited") << "W847" << 260 << true;
        QTest::newRow("resize while awaited, W947") << "W947" << 260 << true;
    }
    void readingBoxesAreAlwaysDrawn()
    {
        QFETCH(QString, model);
        QFETCH(int, lateMs);
        QFETCH(bool, resize);
        WindowRig rig(steadyModule(model.toLatin1().constData()), model);
        QVERIFY(rig.waitPoll(2));
        QVERIFY(!rig.box(0).isEmpty());
        QCOMPARE(undrawnBoxes(rig.w, rig.ui()), QString());
        rig.module().faults.lateMs = lateMs;
        QVERIFY(rig.waitPoll(1)); // the late replies begin
        for (int n = 0; n < (resize ? 10 : 4); ++n) {
            // While the window's poll waits for its reply.
            QVERIFY(QTest::qWaitFor([&] { return rig.bench->line().jobOwner() == rig.w; }, 3000));
            if (resize)
                QTest::mouseClick(rig.ui().Command5, Qt::LeftButton);
            QCOMPARE(undrawnBoxes(rig.w, rig.ui()), QString());
            // And once the reply is shown, the value unchanged.
            const qsizetype before = rig.sim.requests().size();
            QVERIFY(QTest::qWaitFor([&] { return rig.sim.requests().size() > before; }, 3000));
            QCOMPARE(undrawnBoxes(rig.w, rig.ui()), QString());
        }
    }

    // A box's text is set once per value it takes: a steady reading is not set again at each
    // tick, a changed one is set once, and no other box is touched.
    void aBoxIsSetOncePerChangedValue()
    {
        WindowRig rig(steadyModule("W847"), "W847");
        QVERIFY(rig.waitPoll(2));
        std::vector<QLineEdit*> boxes;
        std::vector<std::unique_ptr<QSignalSpy>> spies;
        for (QLineEdit* box : rig.ui().Text3)
            if (box) {
                boxes.push_back(box);
                spies.push_back(std::make_unique<QSignalSpy>(box, &QLineEdit::textChanged));
            }
        QVERIFY(spies.size() >= 12);
        QVERIFY(rig.waitPoll(5));
        for (const auto& spy : spies)
            QCOMPARE(spy->count(), 0);

        QStringList before;
        for (const QLineEdit* box : boxes)
            before << box->text();
        loadFourWire(rig.module(), 9000); // the three voltages change
        QVERIFY(rig.waitPoll(5));
        int changed = 0;
        for (std::size_t i = 0; i < spies.size(); ++i) {
            const bool differs = boxes[i]->text() != before[qsizetype(i)];
            QCOMPARE(spies[i]->count(), differs ? 1 : 0);
            changed += differs;
        }
        QVERIFY(changed >= 3);
        QVERIFY(changed < int(spies.size()));
    }
};

QTEST_MAIN(TestReadouts)
#include "tst_readouts.moc"
