/*
 * Offers a save dialog and turns its signals into one of two callbacks, chosen or cancelled.
 * askSaveFile() returns as soon as the dialog is open, so the answer arrives later through the
 * event loop. A path that names no existing file goes straight to chosen; an existing one first
 * waits in line.afterJob() for the question about replacing it.
 */
#include "recordui/savefile.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include "link/line.h"
#include "platform/platform.h"

namespace rx::record {

QFileDialog* askSaveFile(Line& line, MessageBoxes& messages, const SaveFileQuestion& q,
                         std::function<void(const QString& path)> chosen, std::function<void()> cancelled)
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The location can be named without existing on disk, so both cases fall back to the home
    // folder.
    if (dir.isEmpty() || !QFileInfo(dir).isDir())
        dir = QDir::homePath();
    auto* dialog = new QFileDialog(q.parent, q.title, QDir(dir).filePath(q.suggested));
    dialog->setObjectName(QStringLiteral("fileDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    // Replacing a file is asked below, once the line is free.
    dialog->setOption(QFileDialog::DontConfirmOverwrite);
    dialog->setNameFilters(q.filters);
    // "CSV 文件 (*.csv)" gives "csv".
    const QRegularExpressionMatch suffix = QRegularExpression(QStringLiteral("\\*\\.(\\w+)")).match(q.filters.value(0));
    // The replace question may wait behind a job, so the parent is held by a pointer that becomes
    // null if the widget is deleted meanwhile.
    QPointer<QWidget> parent(q.parent);
    const QString title = q.title;
    QObject::connect(dialog, &QFileDialog::fileSelected, &line,
                     [&line, &messages, parent, title, chosen, cancelled, suffix](const QString& selected) {
                         // With the filter "*.png", "trend" becomes "trend.png" while "trend.jpg"
                         // stays as typed. The suffix is added before the existence check, so the
                         // file tested is the one that will be written.
                         const QString path = QFileInfo(selected).suffix().isEmpty() && suffix.hasMatch()
                                                  ? selected + QLatin1Char('.') + suffix.captured(1)
                                                  : selected;
                         if (!QFileInfo::exists(path)) {
                             chosen(path);
                             return;
                         }
                         line.afterJob(parent, [&messages, title, path, chosen, cancelled] {
                             const auto answer = messages.show(MessageBoxes::Icon::Warning, title,
                                                               QStringLiteral("文件 %1 已存在，要替换它吗？").arg(path),
                                                               MessageBoxes::Buttons::OkCancelDefaultCancel);
                             if (answer == MessageBoxes::Answer::Ok)
                                 chosen(path);
                             else
                                 cancelled();
                         });
                     });
    QObject::connect(dialog, &QFileDialog::rejected, &line, cancelled);
    dialog->open();
    return dialog;
}

} // namespace rx::record
