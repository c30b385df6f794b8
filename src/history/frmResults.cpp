/*
 * A dialog for the bench name and the server address of the result store. The constructor fills
 * the boxes from the current configuration and shows the server's state as it was on opening.
 * apply() validates both boxes, and only when both pass does it save the new configuration and
 * hand it to Results; a false return keeps the dialog open.
 */
#include "history/frmResults.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/platform.h"
#include "results/results.h"
#include "results/store.h"

namespace rx::results {

namespace {

const QString kTitle = QStringLiteral("结果存储");

} // namespace

// results and settings are held by reference and used again in apply(), so both must outlive the
// dialog.
frmResults::frmResults(Results& results, frmHistory::Report report, SettingsStore& settings, QWidget* parent)
    : QDialog(parent), m_results(results), m_report(std::move(report)), m_settings(settings)
{
    setObjectName(QStringLiteral("frmResults"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(kTitle);
    const ResultsConfig& config = results.config();

    txtBench = new QLineEdit(config.benchName, this);
    txtBench->setObjectName(QStringLiteral("txtBench"));
    txtBench->setMaxLength(24);
    txtServer = new QLineEdit(config.server ? config.server->uri() : QString(), this);
    txtServer->setObjectName(QStringLiteral("txtServer"));
    txtServer->setPlaceholderText(QStringLiteral("postgresql://用户@主机:5432/数据库（留空：只存本台）"));
    labLocal = new QLabel(QStringLiteral("本台记录：%1").arg(config.localPath), this);
    labLocal->setObjectName(QStringLiteral("labLocal"));
    labLocal->setTextInteractionFlags(Qt::TextSelectableByMouse);
    labLocal->setWordWrap(true);
    auto* note = new QLabel(QStringLiteral("服务器的密码不在此填写，也不保存：请写入本用户的 %1 文件"
                                           "（主机:端口:数据库:用户:密码），由 PostgreSQL 客户端库读取。"
                                           "服务器不可用时记录存在本台，恢复后依次上传。")
                                .arg(passwordFileName()),
                            this);
    note->setWordWrap(true);
    labState = new QLabel(this);
    labState->setObjectName(QStringLiteral("labState"));
    labState->setWordWrap(true);
    // With no server configured the label stays empty. The state and the count are read once here
    // and not refreshed while the dialog is open.
    if (config.server)
        labState->setText(results.serverReachable()
                              ? QStringLiteral("服务器可用；%1 条记录等待上传").arg(results.waiting())
                              : QStringLiteral("服务器不可用；%1 条记录等待上传。%2")
                                    .arg(results.waiting())
                                    .arg(results.serverProblem()));

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("本台名称(&N)"), txtBench);
    form->addRow(QStringLiteral("服务器(&S)"), txtServer);
    cmdOK = new QPushButton(QStringLiteral("确定"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("取消"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    auto* column = new QVBoxLayout(this);
    column->addLayout(form);
    column->addWidget(labLocal);
    column->addWidget(note);
    column->addWidget(labState);
    column->addLayout(buttons);
    resize(560, sizeHint().height());

    // A rejected entry leaves the dialog open, with the focus in the box that has to be corrected.
    connect(cmdOK, &QPushButton::clicked, this, [this] {
        if (apply())
            close();
    });
    connect(cmdCancel, &QPushButton::clicked, this, &QWidget::close);
}

bool frmResults::apply()
{
    // Starts from a copy of the current configuration, so values that cannot be edited here, such
    // as the local path, carry over. Edits touch only the copy until saveConfig(), so a rejected
    // server address also leaves the stored bench name as it was.
    ResultsConfig config = m_results.config();
    QString why;
    const QString bench = txtBench->text().trimmed();
    if (!validBenchName(bench, &why)) {
        m_report(MessageBoxes::Icon::Warning, kTitle, why);
        txtBench->setFocus();
        return false;
    }
    config.benchName = bench;
    const QString server = txtServer->text().trimmed();
    // Reset first, so that an empty box means no server and the bench keeps its records locally
    // only.
    config.server.reset();
    if (!server.isEmpty()) {
        config.server = parseServerUri(server, &why);
        if (!config.server) {
            // What was typed may hold a password: it does not stay in the box.
            if (why.contains(passwordFileName()))
                txtServer->clear();
            m_report(MessageBoxes::Icon::Warning, kTitle, why);
            txtServer->setFocus();
            return false;
        }
    }
    // Reached only when both entries passed; the settings store and the running Results get the
    // same values.
    saveConfig(m_settings, config);
    m_results.reconfigure(config);
    return true;
}

} // namespace rx::results
