#pragma once
#include <QDialog>

#include "link/dialoghost.h"

class QHBoxLayout;
class QPushButton;

namespace rx {

// A modeless bench dialog: made fresh each time it is shown and deleted when it closes.
// Esc, Cancel and the close box all go through close(), so closed() is emitted exactly once.
class BenchDialog : public QDialog {
    Q_OBJECT
public:
    // Fixed-size dialog with a title and a close box only; centred on the screen.
    BenchDialog(DialogHost& host, const char* objectName, const QString& caption, int widthTwips, int heightTwips,
                bool fixedBorder = true);

    void reject() override { close(); }

signals:
    void closed();

protected:
    // The dialog's own closing steps, before closed() is emitted.
    virtual void closing() {}
    // The dialog's button row: its default button and, when named, a "取消" that closes it.
    QHBoxLayout* buttonRow(QPushButton** ok, const char* okName, const QString& okCaption,
                           QPushButton** cancel = nullptr, const char* cancelName = nullptr);
    void closeEvent(QCloseEvent* e) override;

    DialogHost& m_host;
};

} // namespace rx
