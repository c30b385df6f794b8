#pragma once
#include <QDialog>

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
    void closeEvent(QCloseEvent* e) override;

    Bench& m_bench;
};

} // namespace rx
