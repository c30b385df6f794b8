#include "platform/printing.h"

#include <QPageLayout>
#include <QPrintDialog>
#include <QPrinter>

namespace rx {

void openPrintDialog(QWidget* parent, std::shared_ptr<QPrinter> printer, std::function<void()> accepted)
{
    auto* dialog = new QPrintDialog(printer.get(), parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("打印"));
    dialog->setOption(QAbstractPrintDialog::PrintToFile, true);
    // The printer lives as long as the dialog; the document is drawn once it is accepted.
    QObject::connect(dialog, &QDialog::accepted, dialog, [printer, accepted = std::move(accepted)] { accepted(); });
    dialog->open();
}

void printThroughDialog(QWidget* parent, const QString& documentName, const PrintDialog& dialog,
                        std::function<int(QPagedPaintDevice&)> draw, std::function<void(int pages)> done)
{
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    printer->setDocName(documentName);
    printer->setFullPage(true); // the document places itself on the whole sheet
    printer->setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
    dialog(parent, printer, [printer, draw = std::move(draw), done = std::move(done)] { done(draw(*printer)); });
}

} // namespace rx
