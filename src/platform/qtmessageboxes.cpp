/*
 * Asks the user a question in a modal box and returns the choice as the program's own Answer. The
 * Buttons value is used twice: first to pick the standard buttons and the default, then, if exec()
 * returns no listed button, to pick the fallback answer.
 */
#include "platform/qtmessageboxes.h"

#include <QApplication>
#include <QMessageBox>

namespace rx {

MessageBoxes::Answer QtMessageBoxes::show(Icon icon, const QString& title, const QString& text, Buttons buttons)
{
    // With no active window the box has no parent. exec() below blocks the caller but runs its own
    // event loop, so timers can fire meanwhile.
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(title);
    box.setText(text);
    box.setIcon(icon == Icon::Information ? QMessageBox::Information
                : icon == Icon::Warning   ? QMessageBox::Warning
                : icon == Icon::Question  ? QMessageBox::Question
                                          : QMessageBox::Critical);
    switch (buttons) {
    case Buttons::Ok: box.setStandardButtons(QMessageBox::Ok); break;
    case Buttons::OkCancel:
    case Buttons::OkCancelDefaultCancel:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        // Both variants show the same two buttons; they differ only in which one Enter presses.
        box.setDefaultButton(buttons == Buttons::OkCancel ? QMessageBox::Ok : QMessageBox::Cancel);
        break;
    case Buttons::AbortRetryIgnore:
        box.setStandardButtons(QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore);
        box.setDefaultButton(QMessageBox::Abort);
        break;
    case Buttons::YesNoDefaultNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::No);
        // Escape, like Enter, answers No, so Yes takes a deliberate choice.
        box.setEscapeButton(QMessageBox::No);
        break;
    }
    switch (box.exec()) {
    case QMessageBox::Cancel: return Answer::Cancel;
    case QMessageBox::Abort: return Answer::Abort;
    case QMessageBox::Retry: return Answer::Retry;
    case QMessageBox::Ignore: return Answer::Ignore;
    case QMessageBox::Ok: return Answer::Ok;
    case QMessageBox::Yes: return Answer::Yes;
    case QMessageBox::No: return Answer::No;
    default:
        switch (buttons) {
        case Buttons::Ok: return Answer::Ok;
        case Buttons::OkCancel:
        case Buttons::OkCancelDefaultCancel: return Answer::Cancel;
        case Buttons::AbortRetryIgnore: return Answer::Abort;
        case Buttons::YesNoDefaultNo: return Answer::No;
        }
        // Reached only by a value outside the enumerators handled above.
        return Answer::Cancel;
    }
}

} // namespace rx
