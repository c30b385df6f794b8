#pragma once
#include <QString>
#include <QStringList>
#include <functional>

class QFileDialog;
class QWidget;

namespace rx {
class Line;
class MessageBoxes;
} // namespace rx

namespace rx::record {

// Asks for a file to write, in a dialog over 'parent' that waits for the technician without
// holding up anything else: every window goes on polling while it is up. 'suggested' is the
// file name offered, in the documents folder (the home folder where there is none). A file
// that exists is replaced only once the technician says so, asked when no job holds the line.
// 'chosen' gets the path, with the first filter's suffix when the technician gave none;
// 'cancelled' is called when no file is chosen. Returns the dialog, which closes itself.
struct SaveFileQuestion {
    QWidget* parent = nullptr;
    QString title;
    QString suggested;
    QStringList filters;
};
QFileDialog* askSaveFile(Line& line, MessageBoxes& messages, const SaveFileQuestion& question,
                         std::function<void(const QString& path)> chosen, std::function<void()> cancelled);

} // namespace rx::record
