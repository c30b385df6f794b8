#pragma once
#include <QString>
#include <functional>
#include <optional>
#include <utility>

#include "source/profile.h"

namespace rx::source {

// What a calibration run asks of the standard source: a session begun, a point, the output on
// or off, the session ended. Each request ends with its completion, ok or the reason it
// failed; a failed request may have set part of the point, but never reports it as set.
// Requests are carried out in order.
class StandardSource {
public:
    using Done = std::function<void(bool ok, const QString& error)>;
    using Begun = std::function<void(bool ok, const QString& identityOrError)>;

    virtual ~StandardSource() = default;
    // What the source needs before the first point, and who it is.
    virtual void begin(Begun done) = 0;
    virtual void setPoint(const SourcePoint& point, const Ranges& ranges, Done done) = 0;
    virtual void setOutput(bool on, Done done) = 0;
    // The output off where it was switched on, then what the source needs at the end. Also
    // after a request failed: the output is never left on.
    virtual void end(Done done) = 0;
    // Drops every request not yet ended; none of their completions is called.
    virtual void cancel() = 0;
};

// A source that the technician sets by hand: a request waits until confirm() ("已设定").
// One request at a time: a new one replaces one still waiting, which is then dropped. A
// session begins at once; its end asks for the output off where it was asked on.
class ManualSource final : public StandardSource {
public:
    struct Request {
        std::optional<SourcePoint> point; // a point, or
        std::optional<bool> output;       // the output on or off
        Ranges ranges;
    };
    // Called with each new request, for the instruction to show.
    std::function<void(const Request&)> onRequest;

    void setPoint(const SourcePoint& point, const Ranges& ranges, Done done) override
    {
        ask({point, std::nullopt, ranges}, std::move(done));
    }
    void setOutput(bool on, Done done) override
    {
        m_on = on;
        ask({std::nullopt, on, {}}, std::move(done));
    }
    void begin(Begun done) override { done(true, QString()); }
    void end(Done done) override
    {
        if (!std::exchange(m_on, false))
            done(true, QString());
        else
            ask({std::nullopt, false, {}}, std::move(done));
    }
    void cancel() override { m_done = nullptr; }

    bool waiting() const { return bool(m_done); }
    const Request& request() const { return m_request; }
    // The technician has set the source as asked.
    void confirm()
    {
        if (Done done = std::exchange(m_done, nullptr))
            done(true, QString());
    }

private:
    void ask(const Request& r, Done done)
    {
        m_request = r;
        m_done = std::move(done);
        if (onRequest)
            onRequest(r);
    }

    Request m_request;
    Done m_done;
    bool m_on = false; // the output was asked on
};

} // namespace rx::source
