#include "app/benchdialog.h"

#include <QCloseEvent>

#include "app/bench.h"

namespace rx {

BenchDialog::BenchDialog(Bench& bench, const char* objectName, const QString& caption, int widthTwips,
                         int heightTwips, bool fixedBorder)
    : m_bench(bench)
{
    setObjectName(QLatin1String(objectName));
    setProperty("rxBenchWindow", true);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(caption);
    if (fixedBorder) {
        setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                       | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
        setFixedSize(twips(widthTwips), twips(heightTwips));
    } else {
        resize(twips(widthTwips), twips(heightTwips));
    }
    centre(this, bench.screen());
}

void BenchDialog::closeEvent(QCloseEvent* e)
{
    // Every queued job of this dialog goes with it; one in flight finishes on the line unseen.
    m_bench.line().cancel(this);
    closed();
    QWidget::closeEvent(e);
}

} // namespace rx
