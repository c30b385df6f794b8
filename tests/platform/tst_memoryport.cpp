// The serial line inside the process: bytes each way across threads, one bench end at a time,
// the bench end's format at the device end, and the hang-up when the device end goes.
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include "platform/memoryport.h"

using rx::MemoryPort;

class TestMemoryPort : public QObject {
    Q_OBJECT
private slots:
    void bytesCrossBetweenThreads();
    void oneBenchEndAtATime();
    void formatReachesTheDeviceEnd();
    void deviceEndGoingHangsUp();
};

void TestMemoryPort::bytesCrossBetweenThreads()
{
    QString name;
    std::unique_ptr<MemoryPort> device = MemoryPort::serve(&name);
    QVERIFY(MemoryPort::isName(name));
    QVERIFY(MemoryPort::served(name));
    QVERIFY(!MemoryPort::isName(QStringLiteral("COM3")));
    QVERIFY(!MemoryPort::isName(QStringLiteral("/dev/ttyUSB0")));

    // The device end answers from a thread of its own, as a virtual line does: each request
    // is read there and echoed with its length.
    QThread thread;
    QThread* readIn = nullptr;
    QObject::connect(device.get(), &QIODevice::readyRead, device.get(), [&] {
        readIn = QThread::currentThread();
        const QByteArray got = device->readAll();
        device->write(got + QByteArray::number(got.size()));
    });
    device->moveToThread(&thread);
    thread.start();

    QString why;
    std::unique_ptr<MemoryPort> bench = MemoryPort::attach(name.toUpper(), &why); // names as Windows takes them
    QVERIFY2(bench, qPrintable(why));
    QByteArray reply;
    QObject::connect(bench.get(), &QIODevice::readyRead, [&] { reply += bench->readAll(); });
    for (const QByteArray& request : {QByteArray("\x01\x03", 2), QByteArray(300, 'x')}) {
        reply.clear();
        QCOMPARE(bench->write(request), qint64(request.size()));
        QTRY_COMPARE_WITH_TIMEOUT(reply, request + QByteArray::number(request.size()), 2000);
    }
    QCOMPARE(readIn, &thread);

    QMetaObject::invokeMethod(
        device.get(), [&] { device->moveToThread(QCoreApplication::instance()->thread()); },
        Qt::BlockingQueuedConnection);
    thread.quit();
    thread.wait();
}

void TestMemoryPort::oneBenchEndAtATime()
{
    QString name;
    std::unique_ptr<MemoryPort> device = MemoryPort::serve(&name);
    QString why;
    std::unique_ptr<MemoryPort> first = MemoryPort::attach(name, &why);
    QVERIFY2(first, qPrintable(why));
    QVERIFY(!MemoryPort::attach(name, &why));
    QCOMPARE(why, QStringLiteral("串口正被其他程序使用"));

    // What the device sends while no bench end is there goes nowhere.
    first->close();
    QVERIFY(!first->isOpen());
    device->write("lost");
    std::unique_ptr<MemoryPort> second = MemoryPort::attach(name, &why);
    QVERIFY2(second, qPrintable(why));
    QCoreApplication::processEvents();
    QCOMPARE(second->bytesAvailable(), 0);
    device->write("kept");
    QCOMPARE(second->readAll(), QByteArray("kept")); // at once: the wake-up only tells of it
    // A closed end sends nothing.
    QCOMPARE(first->write("late"), qint64(-1));
    QCOMPARE(device->bytesAvailable(), 0);
}

void TestMemoryPort::formatReachesTheDeviceEnd()
{
    QString name;
    std::unique_ptr<MemoryPort> device = MemoryPort::serve(&name);
    QCOMPARE(device->baud(), 9600);
    QCOMPARE(device->bitsPerCharacter(), 10);
    QString why;
    std::unique_ptr<MemoryPort> bench = MemoryPort::attach(name, &why);
    QVERIFY2(bench, qPrintable(why));
    bench->setFormat(19200, 11);
    QCOMPARE(device->baud(), 19200);
    QCOMPARE(device->bitsPerCharacter(), 11);
}

void TestMemoryPort::deviceEndGoingHangsUp()
{
    QString name;
    std::unique_ptr<MemoryPort> device = MemoryPort::serve(&name);
    QString why;
    std::unique_ptr<MemoryPort> bench = MemoryPort::attach(name, &why);
    QVERIFY2(bench, qPrintable(why));
    QSignalSpy hungUp(bench.get(), &MemoryPort::hungUp);
    device->write("unread");
    device.reset();
    QVERIFY(bench->isHungUp());
    QCOMPARE(bench->bytesAvailable(), 0);
    QVERIFY(hungUp.wait(1000));
    QVERIFY(!MemoryPort::served(name));
    QVERIFY(!MemoryPort::attach(name, &why));
    QCOMPARE(why, QStringLiteral("%1: 没有这条线路").arg(name));
    // A new line has a name of its own: a bench holding the old name does not reach it.
    QString next;
    std::unique_ptr<MemoryPort> again = MemoryPort::serve(&next);
    QVERIFY(next != name);
}

QTEST_GUILESS_MAIN(TestMemoryPort)
#include "tst_memoryport.moc"
