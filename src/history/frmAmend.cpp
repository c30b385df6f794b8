/*
 * Gathers corrections to one issued certificate and hands them over to be made into a new
 * revision. The form works on its own copy of the run, whose amendable fields fill the combo box.
 * Each correction goes through a trial amendment before it enters m_corrections, the state that
 * the add, remove and final steps share. The final step passes the gathered set with reason and
 * name to Results, then signals the new revision and closes.
 */
#include "history/frmAmend.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/widgets.h"
#include "results/results.h"

namespace rx::results {

frmAmend::frmAmend(Results& results, const calrun::Run& run, QWidget* parent)
    : QWidget(parent, Qt::Window), m_results(results), m_run(run), m_fields(amendableFields(run))
{
    setObjectName(QStringLiteral("frmAmend"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("修订证书 - %1").arg(run.certificateNumber));

    labRun = named<QLabel>(this, "labRun",
                           QStringLiteral("证书 %1（%2，技术员 %3，%4 批准）将由新的修订替代；它本身保持不变。")
                               .arg(run.certificateNumber, run.model, run.technician, run.approval.by));
    labRun->setWordWrap(true);
    cboField = named<QComboBox>(this, "cboField");
    // The combo index doubles as the index into m_fields, so the items must stay in the vector's
    // order, unsorted.
    for (const AmendableField& f : m_fields)
        cboField->addItem(f.label, f.path);
    txtValue = namedEdit(this, "txtValue");
    cmdAdd = named<QPushButton>(this, "cmdAdd", QStringLiteral("添加更正(&A)"));
    lstCorrections = named<QListWidget>(this, "lstCorrections");
    cmdRemove = named<QPushButton>(this, "cmdRemove", QStringLiteral("删除更正(&D)"));
    txtReason = namedEdit(this, "txtReason", {}, QStringLiteral("印在新证书的修订说明里"));
    txtBy = namedEdit(this, "txtBy");
    cmdAmend = named<QPushButton>(this, "cmdAmend", QStringLiteral("生成修订(&M)"));
    cmdClose = named<QPushButton>(this, "cmdClose", QStringLiteral("关闭"));
    labState = named<QLabel>(this, "labState");
    labState->setWordWrap(true);

    auto* field = new QHBoxLayout;
    field->addWidget(cboField, 2);
    field->addWidget(txtValue, 1);
    field->addWidget(cmdAdd);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("更正项与新值(&F)"), field);
    form->addRow(QStringLiteral("更正"), lstCorrections);
    form->addRow(QString(), cmdRemove);
    form->addRow(QStringLiteral("修订原因(&R)"), txtReason);
    form->addRow(QStringLiteral("修订人(&B)"), txtBy);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(labState, 1);
    buttons->addWidget(cmdAmend);
    buttons->addWidget(cmdClose);
    auto* column = new QVBoxLayout(this);
    column->addWidget(labRun);
    column->addLayout(form);
    column->addLayout(buttons);
    resize(720, 420);

    connect(cboField, &QComboBox::currentIndexChanged, this, &frmAmend::fieldChosen);
    connect(cmdAdd, &QPushButton::clicked, this, &frmAmend::addCorrection);
    connect(txtValue, &QLineEdit::returnPressed, this, &frmAmend::addCorrection);
    connect(cmdRemove, &QPushButton::clicked, this, [this] {
        const int row = lstCorrections->currentRow();
        if (row < 0)
            return;
        // takeItem gives up ownership, so the item is deleted here. The same row then leaves
        // m_corrections, which has to match the list row for row.
        delete lstCorrections->takeItem(row);
        m_corrections.erase(m_corrections.begin() + row);
    });
    connect(cmdAmend, &QPushButton::clicked, this, &frmAmend::amend);
    connect(cmdClose, &QPushButton::clicked, this, &QWidget::close);
    // The combo was filled before its signal was connected, so the first field's value is loaded
    // by hand.
    fieldChosen();
}

void frmAmend::say(const QString& text, bool problem)
{
    labState->setText(text);
    labState->setStyleSheet(problem ? QStringLiteral("color: red") : QString());
}

// Offers the value the certificate has now, not a correction already listed for that field. Index
// -1, an empty combo, changes nothing.
void frmAmend::fieldChosen()
{
    const int k = cboField->currentIndex();
    if (k < 0 || std::size_t(k) >= m_fields.size())
        return;
    txtValue->setText(m_fields[std::size_t(k)].value);
    txtValue->setPlaceholderText(QStringLiteral("现为：%1").arg(m_fields[std::size_t(k)].value));
    txtValue->selectAll();
}

bool frmAmend::addCorrection()
{
    const int k = cboField->currentIndex();
    if (k < 0 || std::size_t(k) >= m_fields.size())
        return false;
    const AmendableField& f = m_fields[std::size_t(k)];
    // The change is tried on a copy, so a refusal leaves m_corrections and the list as they were.
    std::vector<Correction> tried = m_corrections;
    // A field corrected again takes the later value.
    tried.erase(std::remove_if(tried.begin(), tried.end(), [&](const Correction& c) { return c.path == f.path; }),
                tried.end());
    // With fields A and B corrected, a new value for A leaves B first and A last.
    tried.push_back({f.path, txtValue->text()});
    // Judged as the amendment will be, so that what is listed can be made.
    QString why;
    // A dash fills in for the reason, which is read from its box only in amend().
    const std::optional<Amendment> made = makeAmendment(m_run, tried, QStringLiteral("—"), &why);
    if (!made) {
        say(why, true);
        return false;
    }
    m_corrections = tried;
    lstCorrections->clear();
    for (const AuditEntry& c : made->corrections)
        lstCorrections->addItem(QStringLiteral("%1：%2 → %3")
                                    .arg(auditFieldText(kAuditRun, c.field, &m_run),
                                         c.oldValue.isEmpty() ? QStringLiteral("—") : c.oldValue,
                                         c.newValue.isEmpty() ? QStringLiteral("—") : c.newValue));
    say({}, false);
    return true;
}

// A refusal from Results leaves the form open with its corrections, so that the reason or the name
// can be changed and sent again.
bool frmAmend::amend()
{
    QString why;
    const std::optional<calrun::Run> amendment =
        m_results.amend(m_run.certificateNumber, m_corrections, txtReason->text(), txtBy->text(), &why);
    if (!amendment) {
        say(why, true);
        return false;
    }
    // Sent before close(), which with WA_DeleteOnClose also leads to the form's deletion.
    emit amended(*amendment);
    close();
    return true;
}

} // namespace rx::results
