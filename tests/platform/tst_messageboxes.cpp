/*
 * Shows each kind of message box and checks which answer a press of Enter gives. Since show()
 * returns only once the box is answered, a timer started beforehand presses the key while the box
 * is up.
 */
#include <QApplication>
#include <QTest>
#include <QTimer>

#include "platform/qtmessageboxes.h"

using namespace rx;

class TestMessageBoxes : public QObject {
    Q_OBJECT
private slots:
    // Enter answers a box's default button: Cancel where a question guards against something
    // hard to undo.
    void enterAnswersTheDefault_data()
    {
        // Both enums travel as int, a type QTest can store and print without further declaration;
        // the test casts the button set back.
        QTest::addColumn<int>("buttons");
        QTest::addColumn<int>("answer");
        QTest::newRow("OK") << int(MessageBoxes::Buttons::Ok) << int(MessageBoxes::Answer::Ok);
        QTest::newRow("OK and Cancel") << int(MessageBoxes::Buttons::OkCancel) << int(MessageBoxes::Answer::Ok);
        QTest::newRow("OK and Cancel, Cancel the default")
            << int(MessageBoxes::Buttons::OkCancelDefaultCancel) << int(MessageBoxes::Answer::Cancel);
        QTest::newRow("Abort, Retry and Ignore")
            << int(MessageBoxes::Buttons::AbortRetryIgnore) << int(MessageBoxes::Answer::Abort);
        QTest::newRow("Yes and No, No the default")
            << int(MessageBoxes::Buttons::YesNoDefaultNo) << int(MessageBoxes::Answer::No);
    }
    void enterAnswersTheDefault()
    {
        QFETCH(int, buttons);
        QTimer press;
        press.setInterval(10);
        // The timer repeats because a tick may come before the box is up: activeModalWidget() is
        // then null and nothing is pressed. A later tick finds the box.
        connect(&press, &QTimer::timeout, this, [] {
            if (QWidget* box = QApplication::activeModalWidget())
                QTest::keyClick(box, Qt::Key_Return);
        });
        press.start();
        QtMessageBoxes boxes;
        const MessageBoxes::Answer answer =
            boxes.show(MessageBoxes::Icon::Warning, QStringLiteral("地址设置"), QStringLiteral("确定要设置吗？"),
                       MessageBoxes::Buttons(buttons));
        QTEST(int(answer), "answer");
    }
};

QTEST_MAIN(TestMessageBoxes)
#include "tst_messageboxes.moc"
