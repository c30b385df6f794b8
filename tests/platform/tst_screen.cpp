/*
 * Checks where windows are put: centred by their outer frame, and stepped aside when another
 * window already has the place. The first two tests feed plain numbers from their data tables to
 * the placing functions. The last one centres a real dialog and compares it with what
 * centredPosition() gives for the frame it really got.
 */
#include <QDialog>
#include <QTest>

#include "platform/screen.h"
#include "testsupport.h"

using namespace rx;

class TestScreen : public QObject {
    Q_OBJECT
private slots:
    void outerFrameIsCentred_data()
    {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<QSize>("client");
        QTest::addColumn<QMargins>("frame");
        QTest::addColumn<QPoint>("topLeft");
        // Halves are rounded down: (1920 - 569) / 2 = 675.5 gives 675, and (1080 - 375) / 2 =
        // 352.5 gives 352.
        QTest::newRow("no frame") << QSize(1920, 1080) << QSize(569, 375) << QMargins() << QPoint(675, 352);
        // Borders of 4 and a title bar of 30: the frame is 577 x 409.
        QTest::newRow("title bar and borders")
            << QSize(1920, 1080) << QSize(569, 375) << QMargins(4, 30, 4, 4) << QPoint(671, 335);
        // The frame is 408 x 322, so (1024 - 408) / 2 = 308 and (768 - 322) / 2 = 223. The
        // position is that of the frame's corner, not of the client area.
        QTest::newRow("uneven borders") << QSize(1024, 768) << QSize(400, 300) << QMargins(1, 20, 7, 2)
                                        << QPoint(308, 223);
        // A frame of 904 x 726 sticks out equally on both sides: (800 - 904) / 2 = -52 and (600 -
        // 726) / 2 = -63. The position is not held at 0.
        QTest::newRow("larger than the screen")
            << QSize(800, 600) << QSize(900, 700) << QMargins(2, 24, 2, 2) << QPoint(-52, -63);
    }
    void outerFrameIsCentred()
    {
        QFETCH(QSize, screen);
        QFETCH(QSize, client);
        QFETCH(QMargins, frame);
        QFETCH(QPoint, topLeft);
        const QPoint at = centredPosition(screen, client, frame);
        QCOMPARE(at, topLeft);
        // As much room is left on either side of the frame (up to one pixel of rounding).
        const QSize outer = client.grownBy(frame);
        // With 1343 pixels to share, 671 are left of the frame and 672 right of it.
        QVERIFY(qAbs(at.x() - (screen.width() - at.x() - outer.width())) <= 1);
        QVERIFY(qAbs(at.y() - (screen.height() - at.y() - outer.height())) <= 1);
    }

    void cascadeSteps_data()
    {
        const int s = kCascadeStep;
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<QList<QPoint>>("taken");
        QTest::addColumn<QPoint>("placed");
        // Only a window at exactly the same corner counts as in the way.
        QTest::newRow("free: stays") << QPoint(100, 100) << QList<QPoint>{QPoint(0, 0)} << QPoint(100, 100);
        QTest::newRow("taken: one step") << QPoint(100, 100) << QList<QPoint>{QPoint(100, 100)}
                                         << QPoint(100 + s, 100 + s);
        QTest::newRow("past every window there")
            << QPoint(0, 0) << QList<QPoint>{QPoint(0, 0), QPoint(s, s), QPoint(2 * s, 2 * s)} << QPoint(3 * s, 3 * s);
        // A 400 x 300 frame on a 1024 x 768 screen: a step from 440 down would leave it.
        QTest::newRow("off the bottom: a new cascade")
            << QPoint(100, 440) << QList<QPoint>{QPoint(100, 440)} << QPoint(s, 0);
        // A step from 600 would put the right edge beyond 1024, so the cascade restarts at (s, 0).
        // That is taken as well, and the search goes on from there by a step both ways.
        QTest::newRow("off the right, the new start taken")
            << QPoint(600, 100) << QList<QPoint>{QPoint(600, 100), QPoint(s, 0)} << QPoint(2 * s, s);
    }
    void cascadeSteps()
    {
        QFETCH(QPoint, at);
        QFETCH(QList<QPoint>, taken);
        QTEST(cascadedPosition(at, QSize(400, 300), taken, QSize(1024, 768)), "placed");
    }

    void windowIsPlacedByItsFrame()
    {
        // Stands in for the real screen size, so the expected place does not depend on the
        // display.
        rxtest::FixedScreen screen;
        screen.screen = QSize(1280, 1024);
        QDialog w;
        w.resize(300, 200);
        centre(&w, screen);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QRect outer = w.frameGeometry();
        const QRect inner = w.geometry();
        // The window system decides the frame, so it is measured. QRect's right() and bottom() are
        // the last pixel inside, but as both rectangles count alike the differences are exact.
        const QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                             outer.bottom() - inner.bottom());
        // A window manager may carry out a move after the window is exposed, hence the retries.
        QTRY_COMPARE(w.frameGeometry().topLeft(), centredPosition(screen.screen, w.size(), frame));
    }
};

QTEST_MAIN(TestScreen)
#include "tst_screen.moc"
