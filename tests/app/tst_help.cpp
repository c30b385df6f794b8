#include <QAction>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>
#include <QToolButton>

#include "app/frmComm.h"
#include "app/help.h"
#include "testsupport.h"

// The help a technician reaches from the main window, and Qt's own texts in Chinese.

using namespace rx;
using rxtest::BenchOnLine;

namespace {

// The pictures a document shows, by the names its text gives them.
QStringList pictures(const QTextDocument& doc)
{
    QStringList names;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (const QTextCharFormat f = it.fragment().charFormat(); f.isImageFormat())
                names << f.toImageFormat().name();
    return names;
}

} // namespace

class TestHelp : public QObject {
    Q_OBJECT
private slots:
    // 帮助→内容 (and F1) opens the manual from the program itself, in Chinese, every picture
    // it names drawn; one manual at a time.
    void manualFromTheHelpMenu()
    {
        BenchOnLine rig;
        QVERIFY(rig.main().mnuContents->isEnabled());
        QCOMPARE(rig.main().mnuContents->shortcut(), QKeySequence(QKeySequence::HelpContents));
        rig.main().mnuContents->trigger();
        auto* manual = qobject_cast<QTextBrowser*>(BenchOnLine::window("frmManual"));
        QVERIFY(manual);
        QCOMPARE(manual->source(), QUrl(kManualSource));
        const QString text = manual->toPlainText();
        for (const char* heading : {"RX-M 测试台使用说明", "程序记住的设置", "搜索和快速搜索", "测试站（无窗口运行）"})
            QVERIFY2(text.contains(QString::fromUtf8(heading)), heading);
        // Mostly Chinese: more Han characters than Latin letters.
        const qsizetype han = text.count(QRegularExpression(QStringLiteral("\\p{Han}")));
        const qsizetype latin = text.count(QRegularExpression(QStringLiteral("[A-Za-z]")));
        QVERIFY2(han > 2 * latin, qPrintable(QStringLiteral("%1 Han, %2 Latin").arg(han).arg(latin)));
        // The button captions it names are those of the window.
        for (QToolButton* b : {rig.main().Command1, rig.main().Command2, rig.main().Command3, rig.main().Command4})
            QVERIFY2(text.contains(b->text()), qPrintable(b->text()));
        const QStringList names = pictures(*manual->document());
        QVERIFY(names.size() >= 5);
        for (const QString& name : names) {
            const QVariant image = manual->document()->resource(QTextDocument::ImageResource, QUrl(name));
            QVERIFY2(image.isValid() && !image.value<QImage>().isNull(), qPrintable(name));
        }
        rig.main().mnuContents->trigger();
        QCOMPARE(BenchOnLine::shownCount("frmManual"), 1);
        QCOMPARE(BenchOnLine::window("frmManual"), manual);
    }

    // Qt's dialogs speak the bench's language once its translations are in.
    void qtsOwnTextsInChinese()
    {
        QVERIFY(installQtTranslations(*QCoreApplication::instance()));
        QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Yes
                             | QDialogButtonBox::No);
        QCOMPARE(box.button(QDialogButtonBox::Ok)->text(), QString("确定"));
        QCOMPARE(box.button(QDialogButtonBox::Cancel)->text(), QString("取消"));
        QVERIFY(box.button(QDialogButtonBox::Yes)->text().startsWith(QString("是")));
        QVERIFY(box.button(QDialogButtonBox::No)->text().startsWith(QString("否")));
    }
};

QTEST_MAIN(TestHelp)
#include "tst_help.moc"
