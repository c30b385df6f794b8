#pragma once
#include "testwin/testframe.h"

class QRadioButton;

namespace rx {

// The single-channel voltage and current window (L247, H257, H247, Q257).
class DiagnostML24 : public TestFrame {
    Q_OBJECT
public:
    DiagnostML24(TestHost& host, std::uint8_t address);
    static FrameDescription description();

    // The channel-type options; they only relabel the readout. Null while closed.
    QRadioButton* Option3 = nullptr;
    QRadioButton* Option4 = nullptr;
    QRadioButton* Option5 = nullptr;

protected:
    void buildExtras(QWidget* canvas) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void channelType(const char* value, const char* range, const char* unit);
};

} // namespace rx
