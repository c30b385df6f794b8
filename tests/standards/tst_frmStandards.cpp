// The standards register as a laboratory keeps it: opened from the bench's 文件 menu, an entry
// typed in and kept in the bench's results store, refused where it is not a standard's, retired,
// and taken to and from a JSON file; what a run is offered follows it.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include "app/bench.h"
#include "app/frmComm.h"
#include "results/store.h"
#include "standards/frmStandards.h"
#include "testsupport.h"

using namespace rx;
using namespace rx::standards;
using namespace rxtest;

namespace {

struct Rig : BenchOnLine {
    QTemporaryDir folder;
    frmStandards* w = nullptr;

    Rig()
    {
        bench->results().reconfigure({"TESTBENCH", QDir(folder.path()).filePath("runs.sqlite"), std::nullopt});
        main().show();
        main().mnuStandards->trigger();
        w = qobject_cast<frmStandards*>(BenchOnLine::window("frmStandards"));
        if (!w || !QTest::qWaitForWindowExposed(w))
            qFatal("no 标准器 window");
    }
    results::Store& store()
    {
        QString why;
        results::Store* s = bench->results().local(&why);
        if (!s)
            qFatal("%s", qPrintable(why));
        return *s;
    }
    // A cell of the accuracy table typed into as a user types: the cell chosen, F2, the text,
    // Enter.
    void typeCell(int row, int column, const QString& text)
    {
        QTableWidget* t = w->tblAccuracy;
        t->setFocus();
        t->setCurrentCell(row, column);
        QTest::keyClick(t, Qt::Key_F2);
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        if (!editor)
            qFatal("the cell does not open for typing");
        editor->selectAll();
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
        // The view takes what was typed once the key has been handled.
        if (!QTest::qWaitFor([&] { return t->item(row, column)->text() == text; }, 2000))
            qFatal("the cell did not take %s", qPrintable(text));
    }
    // A row added with the button: the function picked, then its figures.
    void addRow(const QString& function, const QStringList& cells)
    {
        click(w->cmdAddRow);
        const int row = w->tblAccuracy->rowCount() - 1;
        auto* box = qobject_cast<QComboBox*>(w->tblAccuracy->cellWidget(row, 0));
        box->setCurrentIndex(box->findData(function));
        for (int c = 0; c < cells.size(); ++c)
            if (!cells[c].isEmpty())
                typeCell(row, c + 1, cells[c]);
    }
    void fill()
    {
        type(w->txtId, "STD-9");
        type(w->txtMaker, "Maker");
        type(w->txtModel, "PS-3");
        type(w->txtSerial, "1187");
        type(w->txtIdentity, "Maker,PS-3,1187,*");
        type(w->txtCertificate, "C-2026-17");
        enter(w->txtCalibratedBy, "某计量院");
        type(w->txtDue, QDate::currentDate().addMonths(11).toString(Qt::ISODate));
        enter(w->txtTraceability, "溯源至国家基准");
        addRow("U", {"", "0.05", "0.01", ""});
        addRow("U", {"600", "0.1", "0.02", ""});
        addRow("phase", {"", "", "", "0.05"});
    }
};

} // namespace

class TestFrmStandards : public QObject {
    Q_OBJECT
private slots:
    void anEntryIsKeptAndOffered()
    {
        Rig rig;
        QCOMPARE(rig.w->windowTitle(), QString("标准器"));
        rig.fill();
        click(rig.w->cmdSave);
        QCOMPARE(rig.w->labState->text(), QString("已保存标准器 STD-9"));
        QCOMPARE(rig.w->tblStandards->rowCount(), 1);
        QCOMPARE(rig.w->tblStandards->item(0, 4)->text(), QString("有效"));
        QString why;
        const std::optional<calrun::Standard> kept = rig.store().standard("STD-9", &why);
        QVERIFY2(kept, qPrintable(why));
        QCOMPARE(kept->description(), QString("Maker PS-3，编号 1187"));
        QCOMPARE(kept->calibratedBy, QString("某计量院"));
        QCOMPARE(kept->accuracy.size(), std::size_t(3));
        QCOMPARE(kept->accuracy[1], (calrun::Accuracy{calrun::Function::Voltage, 600, 0.1, 0.02, 0}));
        QCOMPARE(kept->accuracy[2], (calrun::Accuracy{calrun::Function::PhaseAngle, 0, 0, 0, 0.05}));

        // Changed and kept again: one entry, as it now stands.
        click(rig.w->tblAccuracy->cellWidget(1, 0)); // the row of the 600 V range
        rig.w->tblAccuracy->setCurrentCell(1, 1);
        click(rig.w->cmdRemoveRow);
        click(rig.w->cmdSave);
        QCOMPARE(rig.store().standards(true, &why).size(), std::size_t(1));
        QCOMPARE(rig.store().standard("STD-9", &why)->accuracy.size(), std::size_t(2));

        // Retired, it stays listed and in the store, and no run is offered it.
        rig.w->chkRetired->setChecked(true);
        click(rig.w->cmdSave);
        QCOMPARE(rig.w->tblStandards->item(0, 4)->text(), QString("已停用"));
        QVERIFY(rig.store().standards(false, &why).empty());
        QCOMPARE(rig.store().standards(true, &why).size(), std::size_t(1));
    }

    void refusals_data()
    {
        QTest::addColumn<int>("change");
        QTest::addColumn<QString>("problem");
        QTest::newRow("no id") << 0 << "请填写登记号";
        QTest::newRow("not a date") << 1 << "有效期「31.12.2026」不是日期";
        QTest::newRow("a row of 0") << 2 << "准确度第 4 行：没有准确度";
        QTest::newRow("the phase angle in %") << 3 << "准确度第 4 行：相位角的准确度以度给出";
        QTest::newRow("not a number") << 4 << "准确度第 4 行：量程与准确度应为不小于 0 的数";
    }
    void refusals()
    {
        QFETCH(int, change);
        QFETCH(QString, problem);
        Rig rig;
        rig.fill();
        switch (change) {
        case 0: rig.w->txtId->clear(); break;
        case 1: type(rig.w->txtDue, "31.12.2026"); break;
        case 2: rig.addRow("I", {}); break;
        case 3: rig.addRow("phase", {"", "0.1", "", ""}); break;
        default: rig.addRow("I", {"", "abc", "", ""}); break;
        }
        click(rig.w->cmdSave);
        QVERIFY2(rig.w->labState->text().contains(problem), qPrintable(rig.w->labState->text()));
        QString why;
        QVERIFY(rig.store().standards(true, &why).empty());
    }

    // Taken to a file and back: the same entry, in the editor until it is kept.
    void toAFileAndBack()
    {
        Rig rig;
        rig.fill();
        const QString path = QDir(rig.folder.path()).filePath("std-9.json");
        QVERIFY2(rig.w->exportFile(path), qPrintable(rig.w->labState->text()));
        click(rig.w->cmdNew);
        QVERIFY(rig.w->txtId->text().isEmpty());
        QCOMPARE(rig.w->tblAccuracy->rowCount(), 0);
        QVERIFY(rig.w->importFile(path));
        QCOMPARE(rig.w->txtSerial->text(), QString("1187"));
        QString why;
        QVERIFY(rig.store().standards(true, &why).empty()); // read, not kept
        click(rig.w->cmdSave);
        const std::optional<calrun::Standard> kept = rig.store().standard("STD-9", &why);
        QVERIFY(kept);
        QCOMPARE(*kept, *calrun::loadStandardFile(path, &why));
        QVERIFY(!rig.w->importFile(QDir(rig.folder.path()).filePath("none.json")));
        QVERIFY(rig.w->labState->text().contains("无法读取标准器文件"));
    }

    // An overdue entry is listed in red with its state.
    void anOverdueEntryStandsOut()
    {
        Rig rig;
        rig.fill();
        type(rig.w->txtDue, "2020-01-31");
        click(rig.w->cmdSave);
        QCOMPARE(rig.w->tblStandards->item(0, 4)->text(), QString("已过期"));
        QCOMPARE(rig.w->tblStandards->item(0, 0)->foreground().color(), QColor(Qt::red));
        // One window at a time: the menu brings the same one to the front.
        rig.main().mnuStandards->trigger();
        QCOMPARE(BenchOnLine::shownCount("frmStandards"), 1);
    }
};

QTEST_MAIN(TestFrmStandards)
#include "tst_frmStandards.moc"
