#pragma once
#include <QByteArray>
#include <QObject>
#include <QString>
#include <cstdint>

#include "calrun/engine.h"
#include "testwin/description.h"
#include "testwin/view.h"

namespace rx {
class Line;
class LineTimer;
} // namespace rx

namespace rx::station {

// A test window without widgets: it polls its module on the line with the window's own poll
// and period, decodes each reply with the window's own decode and check, as the window would
// with the ranges typed into Text1 and Text2, its automatic check ticked and its own inputs
// as they stand at opening; and it sends the rated-value calibration through the exchange of
// the window's Comfzjz row. Every view is as the window would show it, so whoever judges the
// readings takes the window's own judgements.
class HeadlessWindow final : public QObject, public calrun::Calibrator {
    Q_OBJECT
public:
    HeadlessWindow(Line& line, const WindowDescription& window, std::uint8_t address, const QString& text1,
                   const QString& text2, QObject* parent = nullptr);
    ~HeadlessWindow() override;

    const WindowDescription& description() const { return m_window; }
    std::uint8_t address() const { return m_address; }

    // Timer1 runs or stops.
    void setPolling(bool on);
    // The input of a poll's reply: what the window's controls would hold.
    TickInput input(const QByteArray& reply) const;

    void send(const CalibrationSend& send, Done done) override;

signals:
    // After every poll, complete or not.
    void viewShown(const rx::TickView& view);

private:
    void tick();

    Line& m_line;
    const WindowDescription& m_window;
    const std::uint8_t m_address;
    LineTimer* m_timer;
    TickView m_last; // what the window shows: the points, the marks and the ranges as the check left them
    QByteArray m_lastReplyData;
};

} // namespace rx::station
