/*
 * Shows the register of standards in a table and edits one entry at a time as plain text. A record
 * comes to the form through fieldsOf() and setFields(), and goes back through fields() and
 * standardFromFields(), the check that saving and exporting share. m_standards is the list behind
 * the table, row for row; reload() fills both from the local store, and a change of the current
 * row has showEntry() fill the form. Importing fills the form only, and the store is written in
 * save() alone.
 */
#include "standards/frmStandards.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>

#include "platform/safefile.h"
#include "platform/widgets.h"
#include "results/results.h"
#include "results/store.h"

namespace rx::standards {
namespace {

// The last enumerator counts the columns. The four from ColRange on stand in the order of the
// cells array in addAccuracyRow(), which is indexed by their distance from ColRange.
enum AccuracyColumn { ColFunction, ColRange, ColOfReading, ColOfRange, ColAbsolute, AccuracyColumns };

// A zero becomes an empty box, which amount() reads back as 0. Ten significant digits are kept, so
// 0.02 stays "0.02" while a third becomes 0.3333333333, and that rounded figure is what a later
// save stores.
QString figure(double v) { return v > 0 ? QString::number(v, 'g', 10) : QString(); }

// A number of 0 or more, an empty box being 0.
std::optional<double> amount(const QString& text)
{
    if (text.trimmed().isEmpty())
        return 0.0;
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v) || v < 0)
        return std::nullopt;
    return v;
}

} // namespace

// Turns the form's text into a record, or stops at the first problem with its reason in *why,
// which must therefore point to a string. The steps go in the order of the form, so the technician
// is led from top to bottom.
std::optional<calrun::Standard> standardFromFields(const StandardFields& f, QString* why)
{
    calrun::Standard s;
    s.id = f.id.trimmed();
    if (s.id.isEmpty()) {
        *why = QStringLiteral("请填写登记号");
        return std::nullopt;
    }
    s.maker = f.maker.trimmed();
    s.model = f.model.trimmed();
    s.serial = f.serial.trimmed();
    if (s.model.isEmpty() || s.serial.isEmpty()) {
        *why = QStringLiteral("请填写型号与出厂编号");
        return std::nullopt;
    }
    s.identityPattern = f.identity.trimmed();
    s.certificate = f.certificate.trimmed();
    s.calibratedBy = f.calibratedBy.trimmed();
    s.traceability = f.traceability.trimmed();
    // A date that does not exist, such as 2025-02-30, gives an invalid QDate and is refused just
    // as an empty box is.
    s.due = QDate::fromString(f.due.trimmed(), Qt::ISODate);
    if (!s.due.isValid()) {
        *why = QStringLiteral("有效期「%1」不是日期，请写成 2025-12-31 的形式").arg(f.due.trimmed());
        return std::nullopt;
    }
    s.retired = f.retired;
    for (std::size_t k = 0; k < f.accuracy.size(); ++k) {
        const StandardFields::Row& row = f.accuracy[k];
        // Rows are counted from 1 in the messages, as the technician sees them.
        const QString where = QStringLiteral("准确度第 %1 行：").arg(k + 1);
        const std::optional<calrun::Function> function = calrun::functionFromKey(row.function);
        if (!function) {
            *why = where + QStringLiteral("请选择功能");
            return std::nullopt;
        }
        calrun::Accuracy a;
        a.function = *function;
        // All four boxes are read before one is judged, so a single message covers them. An empty
        // box counts as 0 and passes.
        const std::optional<double> range = amount(row.range), ofReading = amount(row.ofReading),
                                    ofRange = amount(row.ofRange), absolute = amount(row.absolute);
        if (!range || !ofReading || !ofRange || !absolute) {
            *why = where + QStringLiteral("量程与准确度应为不小于 0 的数");
            return std::nullopt;
        }
        a.range = *range;
        a.ofReading = *ofReading;
        a.ofRange = *ofRange;
        a.absolute = *absolute;
        // Only the two percentages are refused for a phase angle; a range may stand in the row.
        if (a.function == calrun::Function::PhaseAngle && (a.ofReading > 0 || a.ofRange > 0)) {
            *why = where + QStringLiteral("相位角的准确度以度给出（绝对值一栏）");
            return std::nullopt;
        }
        // A row left blank reads as four zeros, which amount() accepts, so it has to be caught
        // here.
        if (!a.given()) {
            *why = where + QStringLiteral("没有准确度：没有哪台标准器是零误差的");
            return std::nullopt;
        }
        s.accuracy.push_back(a);
    }
    // An entry without accuracy rows gets here as well, since the loop then has nothing to refuse.
    return s;
}

// The way back from standardFromFields(). An invalid due date becomes an empty box, so such an
// entry can be shown but not saved until a date is filled in.
StandardFields fieldsOf(const calrun::Standard& s)
{
    // The values are matched to the members of StandardFields by position. Most are strings, so
    // two in the wrong order would still compile; a new member needs its place here and in
    // fields().
    StandardFields f{s.id,
                     s.maker,
                     s.model,
                     s.serial,
                     s.identityPattern,
                     s.certificate,
                     s.calibratedBy,
                     s.due.isValid() ? s.due.toString(Qt::ISODate) : QString(),
                     s.traceability,
                     {},
                     s.retired};
    for (const calrun::Accuracy& a : s.accuracy)
        f.accuracy.push_back({calrun::functionKey(a.function), figure(a.range), figure(a.ofReading), figure(a.ofRange),
                              figure(a.absolute)});
    return f;
}

// Qt::Window gives the form a window of its own even when it has a parent, which still owns it.
// The widgets are built before the last call, reload(), which needs the table and the message
// label.
frmStandards::frmStandards(results::Results& results, QWidget* parent) : QWidget(parent, Qt::Window), m_results(results)
{
    setObjectName(QStringLiteral("frmStandards"));
    setWindowTitle(QStringLiteral("标准器"));
    auto* outer = new QHBoxLayout(this);

    tblStandards = new QTableWidget(0, 5, this);
    tblStandards->setObjectName(QStringLiteral("tblStandards"));
    tblStandards->setHorizontalHeaderLabels({QStringLiteral("登记号"), QStringLiteral("标准器"),
                                             QStringLiteral("证书编号"), QStringLiteral("有效期至"),
                                             QStringLiteral("状态")});
    // The table is for choosing only; changes go through the form and its checks.
    tblStandards->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tblStandards->setSelectionBehavior(QAbstractItemView::SelectRows);
    tblStandards->setSelectionMode(QAbstractItemView::SingleSelection);
    tblStandards->verticalHeader()->setVisible(false);
    tblStandards->horizontalHeader()->setStretchLastSection(true);
    outer->addWidget(tblStandards, 3);
    // Tied to the current cell, so moving by keyboard fills the form as a click does. What was
    // typed there and not saved is replaced.
    connect(tblStandards, &QTableWidget::currentCellChanged, this, [this](int row) { showEntry(row); });

    auto* right = new QVBoxLayout;
    auto* entry = new QGroupBox(QStringLiteral("登记内容"), this);
    auto* form = new QFormLayout(entry);
    txtId = namedEdit(entry, "txtId", {}, QStringLiteral("STD-001"));
    form->addRow(QStringLiteral("登记号(&D)："), txtId);
    txtMaker = namedEdit(entry, "txtMaker");
    form->addRow(QStringLiteral("制造商(&M)："), txtMaker);
    txtModel = namedEdit(entry, "txtModel");
    form->addRow(QStringLiteral("型号(&O)："), txtModel);
    txtSerial = namedEdit(entry, "txtSerial");
    form->addRow(QStringLiteral("出厂编号(&N)："), txtSerial);
    txtIdentity = namedEdit(entry, "txtIdentity", {}, QStringLiteral("*IDN? 的应答，* 与 ? 为通配符"));
    form->addRow(QStringLiteral("应答(&Q)："), txtIdentity);
    txtCertificate = namedEdit(entry, "txtCertificate");
    form->addRow(QStringLiteral("校准证书编号(&C)："), txtCertificate);
    txtCalibratedBy = namedEdit(entry, "txtCalibratedBy");
    form->addRow(QStringLiteral("校准机构(&L)："), txtCalibratedBy);
    txtDue = namedEdit(entry, "txtDue", {}, QStringLiteral("2025-12-31"));
    form->addRow(QStringLiteral("有效期至(&U)："), txtDue);
    txtTraceability = namedEdit(entry, "txtTraceability", {}, QStringLiteral("溯源至…"));
    form->addRow(QStringLiteral("溯源(&T)："), txtTraceability);

    tblAccuracy = new QTableWidget(0, AccuracyColumns, entry);
    tblAccuracy->setObjectName(QStringLiteral("tblAccuracy"));
    tblAccuracy->setHorizontalHeaderLabels({QStringLiteral("功能"), QStringLiteral("量程"), QStringLiteral("读数的 %"),
                                            QStringLiteral("量程的 %"), QStringLiteral("绝对值")});
    tblAccuracy->verticalHeader()->setVisible(false);
    tblAccuracy->setMinimumHeight(160);
    tblAccuracy->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    form->addRow(QStringLiteral("准确度(&A)："), tblAccuracy);
    auto* rows = new QHBoxLayout;
    cmdAddRow = named<QPushButton>(entry, "cmdAddRow", QStringLiteral("添加一行"));
    cmdRemoveRow = named<QPushButton>(entry, "cmdRemoveRow", QStringLiteral("删除所选行"));
    rows->addWidget(cmdAddRow);
    rows->addWidget(cmdRemoveRow);
    rows->addStretch(1);
    form->addRow(QString(), rows);
    connect(cmdAddRow, &QPushButton::clicked, this, [this] { addAccuracyRow({}); });
    connect(cmdRemoveRow, &QPushButton::clicked, this, [this] {
        // currentRow() is -1 while no cell is current, and the button then does nothing.
        if (tblAccuracy->currentRow() >= 0)
            tblAccuracy->removeRow(tblAccuracy->currentRow());
    });
    chkRetired = new QCheckBox(QStringLiteral("停用（不再供校准选用）"), entry);
    chkRetired->setObjectName(QStringLiteral("chkRetired"));
    form->addRow(QString(), chkRetired);
    right->addWidget(entry, 1);

    labState = new QLabel(this);
    labState->setObjectName(QStringLiteral("labState"));
    labState->setWordWrap(true);
    right->addWidget(labState);
    auto* buttons = new QHBoxLayout;
    cmdNew = named<QPushButton>(this, "cmdNew", QStringLiteral("新建(&W)"));
    cmdSave = named<QPushButton>(this, "cmdSave", QStringLiteral("保存(&S)"));
    cmdImport = named<QPushButton>(this, "cmdImport", QStringLiteral("导入(&I)…"));
    cmdExport = named<QPushButton>(this, "cmdExport", QStringLiteral("导出(&E)…"));
    cmdClose = named<QPushButton>(this, "cmdClose", QStringLiteral("关闭"));
    for (QPushButton* b : {cmdNew, cmdSave, cmdImport, cmdExport, cmdClose})
        buttons->addWidget(b);
    right->addLayout(buttons);
    outer->addLayout(right, 4);

    connect(cmdNew, &QPushButton::clicked, this, [this] {
        tblStandards->clearSelection();
        // Default fields empty every box and the accuracy table; the register itself is not
        // touched.
        setFields({});
        txtId->setFocus();
    });
    connect(cmdSave, &QPushButton::clicked, this, &frmStandards::save);
    connect(cmdClose, &QPushButton::clicked, this, &QWidget::close);
    // Window-modal file dialogs shown with open(): no loop of their own.
    const auto chooseFile = [this](bool saving) {
        auto* dialog = new QFileDialog(this, saving ? QStringLiteral("导出标准器") : QStringLiteral("导入标准器"),
                                       QString(), QStringLiteral("标准器 (*.json);;所有文件 (*)"));
        // Each click makes a new dialog, which deletes itself on closing, so they do not pile up
        // under this window.
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setAcceptMode(saving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        dialog->setFileMode(saving ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        // Added when a name is typed without an extension: "std1" is written as "std1.json".
        dialog->setDefaultSuffix(QStringLiteral("json"));
        // The signal comes only when a file is accepted, so cancelling changes nothing. The
        // results of both calls may be dropped, as the two functions show their own outcome in the
        // label.
        connect(dialog, &QFileDialog::fileSelected, this,
                [this, saving](const QString& path) { saving ? exportFile(path) : importFile(path); });
        dialog->open();
    };
    // The lambda is captured by value, since the local chooseFile is gone once the constructor
    // returns.
    connect(cmdImport, &QPushButton::clicked, this, [chooseFile] { chooseFile(false); });
    connect(cmdExport, &QPushButton::clicked, this, [chooseFile] { chooseFile(true); });

    resize(1100, 580);
    reload();
}

void frmStandards::say(const QString& text, bool problem)
{
    labState->setText(text);
    // An empty style sheet takes away the red left by an earlier problem.
    labState->setStyleSheet(problem ? QStringLiteral("color: red") : QString());
}

void frmStandards::reload(const QString& select)
{
    QString why;
    results::Store* store = m_results.local(&why);
    m_standards = store ? store->standards(true, &why) : std::vector<calrun::Standard>{};
    // Without a store the list is empty, so the table is cleared below and the reason stays in the
    // label.
    if (!store)
        say(why, true);
    // Holds until the function returns, so neither refilling the table nor selecting a row at the
    // end runs showEntry(), and the form keeps what it shows.
    const QSignalBlocker quiet(tblStandards);
    tblStandards->setRowCount(int(m_standards.size()));
    const QDate today = QDate::currentDate();
    int selected = -1;
    for (std::size_t k = 0; k < m_standards.size(); ++k) {
        const calrun::Standard& s = m_standards[k];
        // The due day itself still counts: an entry due 2025-12-31 is overdue from 2026-01-01. One
        // without a valid date is treated as overdue.
        const bool overdue = !s.due.isValid() || today > s.due;
        // Retired outranks overdue, and a retired entry is not painted red either.
        const QString state = s.retired ? QStringLiteral("已停用")
                              : overdue ? QStringLiteral("已过期")
                                        : QStringLiteral("有效");
        const QStringList cells{s.id, s.description(), s.certificate, s.due.toString(Qt::ISODate), state};
        for (int c = 0; c < cells.size(); ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            if (overdue && !s.retired)
                item->setForeground(Qt::red);
            tblStandards->setItem(int(k), c, item);
        }
        // If no entry has this id, selected stays -1 and no row is chosen.
        if (s.id == select)
            selected = int(k);
    }
    tblStandards->resizeColumnsToContents();
    if (selected >= 0) {
        tblStandards->selectRow(selected);
        tblStandards->setCurrentCell(selected, 0);
    }
}

void frmStandards::showEntry(int row)
{
    // The row is -1 when the table has no current cell. Otherwise it indexes m_standards directly,
    // which holds only while the table keeps the order reload() gave it; sorting by column would
    // show the wrong entry.
    if (row < 0 || std::size_t(row) >= m_standards.size())
        return;
    setFields(fieldsOf(m_standards[std::size_t(row)]));
    // Clears the message that belonged to the entry shown before.
    say({}, false);
}

void frmStandards::addAccuracyRow(const StandardFields::Row& row)
{
    const int r = tblAccuracy->rowCount();
    tblAccuracy->insertRow(r);
    auto* function = new QComboBox(tblAccuracy);
    // The name is what the technician sees; the key is stored as the item's data, and fields()
    // reads that back.
    for (calrun::Function f : calrun::kFunctions)
        function->addItem(calrun::functionName(f), calrun::functionKey(f));
    // findData() gives -1 for a key not in the list, as for a newly added row, and the first
    // function is then chosen.
    function->setCurrentIndex(std::max(0, function->findData(row.function)));
    // The table takes ownership of the combo box and deletes it along with its row.
    tblAccuracy->setCellWidget(r, ColFunction, function);
    const QString cells[] = {row.range, row.ofReading, row.ofRange, row.absolute};
    // For ColOfRange, which is 3, the index is 3 - 1 = 2, and cells[2] is row.ofRange.
    for (int c = ColRange; c < AccuracyColumns; ++c)
        tblAccuracy->setItem(r, c, new QTableWidgetItem(cells[c - ColRange]));
}

// Reads the form as it stands, without a check, so it can be called with half-filled boxes;
// standardFromFields() does the judging.
StandardFields frmStandards::fields() const
{
    StandardFields f{
        txtId->text(),          txtMaker->text(),        txtModel->text(), txtSerial->text(),       txtIdentity->text(),
        txtCertificate->text(), txtCalibratedBy->text(), txtDue->text(),   txtTraceability->text(), {},
        chkRetired->isChecked()};
    for (int r = 0; r < tblAccuracy->rowCount(); ++r) {
        const auto* function = qobject_cast<QComboBox*>(tblAccuracy->cellWidget(r, ColFunction));
        const auto cell = [&](int c) {
            const QTableWidgetItem* item = tblAccuracy->item(r, c);
            // A cell without an item gives an empty text, which amount() later takes as 0.
            return item ? item->text() : QString();
        };
        f.accuracy.push_back({function ? function->currentData().toString() : QString(), cell(ColRange),
                              cell(ColOfReading), cell(ColOfRange), cell(ColAbsolute)});
    }
    return f;
}

void frmStandards::setFields(const StandardFields& f)
{
    txtId->setText(f.id);
    txtMaker->setText(f.maker);
    txtModel->setText(f.model);
    txtSerial->setText(f.serial);
    txtIdentity->setText(f.identity);
    txtCertificate->setText(f.certificate);
    txtCalibratedBy->setText(f.calibratedBy);
    txtDue->setText(f.due);
    txtTraceability->setText(f.traceability);
    chkRetired->setChecked(f.retired);
    // The former rows go first, together with their combo boxes; otherwise the new entry's rows
    // would be added below them.
    tblAccuracy->setRowCount(0);
    for (const StandardFields::Row& row : f.accuracy)
        addAccuracyRow(row);
}

bool frmStandards::save()
{
    QString why;
    const std::optional<calrun::Standard> s = standardFromFields(fields(), &why);
    // The store is asked for only when the fields stand, and the write comes last. All three steps
    // share why, so it holds the reason of the one that failed.
    results::Store* store = s ? m_results.local(&why) : nullptr;
    if (!s || !store || !store->putStandard(*s, &why)) {
        say(QStringLiteral("未保存：") + why, true);
        return false;
    }
    // Uses the id of the checked record and not the text of the box, which may have blanks around
    // it that would keep the row from being found.
    reload(s->id);
    say(QStringLiteral("已保存标准器 %1").arg(s->id), false);
    // Sent last, when the store and this table already hold the new entry, so a slot that reads
    // either finds it there.
    emit changed();
    return true;
}

bool frmStandards::importFile(const QString& path)
{
    QString why;
    const std::optional<calrun::Standard> s = calrun::loadStandardFile(path, &why);
    if (!s) {
        say(why, true);
        return false;
    }
    // Without this the highlighted row would seem to be the entry now in the form.
    tblStandards->clearSelection();
    // The file's figures go through the text boxes too, so saving checks them like typed ones and
    // keeps their ten digits.
    setFields(fieldsOf(*s));
    say(QStringLiteral("已读入 %1，核对后按“保存”登记").arg(path), false);
    return true;
}

bool frmStandards::exportFile(const QString& path)
{
    QString why;
    // Exports what the form shows, saved or not, after the same check as save(), so an incomplete
    // entry is not written to a file.
    const std::optional<calrun::Standard> s = standardFromFields(fields(), &why);
    if (!s) {
        say(QStringLiteral("未导出：") + why, true);
        return false;
    }
    const QByteArray text = QJsonDocument(calrun::standardJson(*s)).toJson(QJsonDocument::Indented);
    if (!writeFileSafely(path, text, &why)) {
        say(QStringLiteral("无法写入 %1：%2").arg(path, why), true);
        return false;
    }
    say(QStringLiteral("已导出到 %1").arg(path), false);
    return true;
}

} // namespace rx::standards
