#pragma once
#include <QPushButton>
#include <QToolButton>
#include <QTest>
#include <memory>

#include "app/frmComm.h"
#include "testsupport.h"
#include "testwin/testframe.h"

// A bench with one module of a given model on the virtual line, and its test window opened
// as a technician opens it: scan, click the row, Test.
namespace rxtest {

// Measurement registers that the test sets and that nothing else changes, and replies to the
// private commands of the lengths the module windows wait for: 10 bytes to a short command,
// 8 to a long one.
class SetRegisters final : public rx::sim::Behaviour {
public:
    void update(rx::sim::Module&, double) override {}
    rx::sim::PrivateResult handlePrivate(rx::sim::Module&, const rx::sim::PrivateCommand& c, double) override
    {
        return rx::sim::PrivateResult::reply(c.isLong() ? 8 : 10);
    }
};

template <class Window>
struct ScannedWindowRig : BenchOnLine {
    rx::sim::Module& module;
    Window* w = nullptr;

    explicit ScannedWindowRig(const char* model, std::uint8_t address = 1)
        : module(sim.addModule(std::make_unique<rx::sim::Module>(address, model, std::make_unique<SetRegisters>())))
    {
    }
    ~ScannedWindowRig()
    {
        if (w)
            w->close();
    }

    // Scan, click the row, Test; the window that opened.
    Window* open()
    {
        const std::uint8_t address = module.address();
        if (!scan(address, address))
            return nullptr;
        clickRow(0);
        QTest::mouseClick(main().Command4, Qt::LeftButton);
        w = qobject_cast<Window*>(bench->registry().window(Window::description().id));
        return w && QTest::qWaitForWindowExposed(w) ? w : nullptr;
    }

    // Waits for n more requests to arrive and the line to fall idle.
    bool waitPolls(int n = 2)
    {
        const qsizetype before = sim.requests().size();
        return QTest::qWaitFor([&] { return sim.requests().size() >= before + n; }, 5000)
            && QTest::qWaitFor([&] { return bench->line().idle(); }, 2000);
    }

    // Replaces a box's text as a user does: select all, type.
    static void type(QWidget* box, const QString& text)
    {
        box->setFocus();
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(box, Qt::Key_Delete);
        QTest::keyClicks(box, text);
    }
    static void click(QWidget* button) { QTest::mouseClick(button, Qt::LeftButton); }
};

// Presses a window's hide/show button twice: the window's outer height becomes 3700 twips,
// then 7965, and the caption follows. (The offscreen platform draws no frame: the outer
// height is the client height.)
inline void hideShowRoundTrip(rx::TestFrame* w)
{
    QTest::mouseClick(w->Command5, Qt::LeftButton);
    QCOMPARE(w->frameGeometry().height(), rx::twips(3700));
    QCOMPARE(w->Command5->text(), QString("打开调试窗口"));
    QTest::mouseClick(w->Command5, Qt::LeftButton);
    QCOMPARE(w->frameGeometry().height(), rx::twips(7965));
    QCOMPARE(w->Command5->text(), QString("隐藏调试窗口"));
}

// Whether a widget lies wholly inside its window's client area, and whether it lies wholly out
// of view (outside the client area, or clipped away by the frames that hold it).
inline QRect visiblePart(const QWidget* widget)
{
    QRect r = widget->rect();
    for (const QWidget* w = widget; w->parentWidget(); w = w->parentWidget()) {
        r.translate(w->pos());
        r &= w->parentWidget()->rect();
    }
    return r;
}
inline bool whollyInView(const QWidget* w) { return visiblePart(w).size() == w->size(); }
inline bool outOfView(const QWidget* w) { return visiblePart(w).isEmpty(); }

} // namespace rxtest
