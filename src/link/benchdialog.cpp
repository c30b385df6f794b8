/*
 * Common base of the bench's dialogs: it sizes and centres the window, builds the button row and
 * fixes the order of closing. Closing first cancels the dialog's jobs on the line, then runs the
 * derived class's closing() step, and then announces closed().
 */
#include "link/benchdialog.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QPushButton>

#include "link/line.h"
#include "platform/screen.h"

namespace rx {

BenchDialog::BenchDialog(DialogHost& host, const char* objectName, const QString& caption, int widthTwips,
                         int heightTwips, bool fixedBorder)
    : m_host(host)
{
    setObjectName(QLatin1String(objectName));
    setProperty("rxBenchWindow", true);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(caption);
    if (fixedBorder) {
        // CustomizeWindowHint drops the default title bar buttons, leaving just those listed.
        setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                       | Qt::CustomizeWindowHint);
        setFixedSize(twips(widthTwips), twips(heightTwips));
    } else {
        resize(twips(widthTwips), twips(heightTwips));
    }
    centre(this, host.screen());
}

// The stretches at both ends centre the buttons. OK is left unconnected for the caller to wire,
// and the caller must also place the returned row in a layout.
QHBoxLayout* BenchDialog::buttonRow(QPushButton** ok, const char* okName, const QString& okCaption,
                                    QPushButton** cancel, const char* cancelName)
{
    auto* row = new QHBoxLayout;
    row->addStretch();
    *ok = new QPushButton(okCaption, this);
    (*ok)->setObjectName(QLatin1String(okName));
    (*ok)->setDefault(true);
    row->addWidget(*ok);
    if (cancel) {
        *cancel = new QPushButton(QStringLiteral("取消"), this);
        (*cancel)->setObjectName(QLatin1String(cancelName));
        row->addWidget(*cancel);
        connect(*cancel, &QPushButton::clicked, this, &QWidget::close);
    }
    row->addStretch();
    return row;
}

void BenchDialog::closeEvent(QCloseEvent* e)
{
    // Every queued job of this dialog goes with it; one in flight finishes on the line unseen.
    m_host.line().cancel(this);
    closing();
    QWidget::closeEvent(e);
    // Deletion is deferred until after this event, so receivers can still read the dialog.
    emit closed();
}

} // namespace rx
