/*
 * A small dialog that edits the laboratory's settings: the constructor fills the widgets from the
 * settings store, and apply() writes them back as one record. OK applies and closes; Cancel only
 * closes, so its edits are dropped.
 */
#include "history/frmLaboratory.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/widgets.h"
#include "results/laboratory.h"

namespace rx::results {

frmLaboratory::frmLaboratory(SettingsStore& settings, QWidget* parent) : QDialog(parent), m_settings(settings)
{
    setObjectName(QStringLiteral("frmLaboratory"));
    // Closing deletes the dialog, so it must be created with new and not touched after close().
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("实验室"));
    const LabSettings lab = loadLab(settings);
    txtName = namedEdit(this, "txtName", lab.name, QStringLiteral("印在每份证书上"));
    txtAddress = named<QPlainTextEdit>(this, "txtAddress", lab.address);
    // Tab would otherwise be typed into the address; with this it moves the focus on to the next
    // widget.
    txtAddress->setTabChangesFocus(true);
    txtAddress->setFixedHeight(txtName->sizeHint().height() * 3);
    cheSecondApprover = named<QCheckBox>(this, "cheSecondApprover", QStringLiteral("证书须由技术员以外的人批准(&B)"));
    cheSecondApprover->setChecked(lab.secondApprover);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("实验室名称(&N)"), txtName);
    form->addRow(QStringLiteral("地址(&A)"), txtAddress);
    form->addRow(QString(), cheSecondApprover);
    cmdOK = named<QPushButton>(this, "cmdOK", QStringLiteral("确定"));
    cmdOK->setDefault(true);
    cmdCancel = named<QPushButton>(this, "cmdCancel", QStringLiteral("取消"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    auto* column = new QVBoxLayout(this);
    column->addLayout(form);
    column->addLayout(buttons);
    resize(520, sizeHint().height());
    connect(cmdOK, &QPushButton::clicked, this, [this] {
        apply();
        close();
    });
    connect(cmdCancel, &QPushButton::clicked, this, &QWidget::close);
}

void frmLaboratory::apply()
{
    // Takes all three values as the widgets hold them, without validating: an empty name or
    // address is passed on as it is.
    saveLab(m_settings, {txtName->text(), txtAddress->toPlainText(), cheSecondApprover->isChecked()});
}

} // namespace rx::results
