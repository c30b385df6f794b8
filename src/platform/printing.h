#pragma once
#include <QString>
#include <functional>
#include <memory>

class QPagedPaintDevice;
class QPrinter;
class QWidget;

namespace rx {

// The print dialog as the bench shows it: window-modal over 'parent' and opened without a loop
// of its own, so that the windows go on polling; 'accepted' runs with the printer once the
// technician presses Print, and nothing runs on Cancel. Tests put a function of their own here.
using PrintDialog =
    std::function<void(QWidget* parent, std::shared_ptr<QPrinter> printer, std::function<void()> accepted)>;
void openPrintDialog(QWidget* parent, std::shared_ptr<QPrinter> printer, std::function<void()> accepted);

// Prints a document through the dialog: 'draw' paints its pages on the printer chosen (an A4
// page without margins unless the technician chooses another) and returns how many it painted;
// 'done' then gets that number (0: nothing printed).
void printThroughDialog(QWidget* parent, const QString& documentName, const PrintDialog& dialog,
                        std::function<int(QPagedPaintDevice&)> draw, std::function<void(int pages)> done);

} // namespace rx
