#pragma once
#include <QDialog>

class QHBoxLayout;
class QPushButton;

namespace rx {

class Bench;

// A modeless bench dialog: made fresh each time it is shown and deleted when it closes.
// Esc, Cancel and the close box all go through close(), so closed() runs exactly once.
class BenchDialog : public QDialog {
    Q_OBJECT
public:
    // Fixed-size dialog with a title and a close box only; centred on the screen.
    BenchDialog(Bench& bench, const char* objectName, const QString& caption, int widthTwips,
                int heightTwips, bool fixedBorder = true);

    void reject() override { close(); }

protected:
    // The dialog's own closing steps.
    virtual void closed() {}
    // The dialog's button row: its default button and, when named, a "取消" that closes it.
    QHBoxLayout* buttonRow(QPushButton** ok, const char* okName, const QString& okCaption,
                           QPushButton** cancel = nullptr, const char* cancelName = nullptr);
    void closeEvent(QCloseEvent* e) override;

    Bench& m_bench;
};

} // namespace rx
