#pragma once
#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>
#include <optional>

#include "calrun/engine.h"
#include "calrun/plan.h"
#include "results/laboratory.h"
#include "source/setting.h"
#include "station/report.h"

namespace rx {
class Line;
struct WindowDescription;
} // namespace rx

namespace rx::results {
class Results;
}

namespace rx::source {
class ScpiSource;
}

namespace rx::wizard {
class SourceSetter;
}

namespace rx::station {

class HeadlessWindow;

// What a check is of and with.
struct CheckRequest {
    int address = 1;
    QString model;                    // empty: read from the module
    std::optional<calrun::Plan> plan; // none: the bench's own plan for the module's window
    // Empty: no source. Its standard is the register's entry it names, or the one given here.
    source::SourceSetting source;
    std::optional<calrun::Standard> standard; // a standard described for this check alone
    QString identity;                         // what the source's answer to *IDN? must name; empty: anything
    QString resume;                           // the number of an unfinished run to take up
    QString technician;
    QString serial;
    QString asset;
    QString customer;
    calrun::Environment environment;
    results::LabSettings lab;
    QString approve; // approve the certificate at once in this name; empty: it waits for approval
    double voltageRange = 0;
    double currentRange = 0;
    bool calibrate = false;
    QString certificateFolder; // empty: no certificate files
    QString benchVersion;
};

// The headless check of one module: it reads the module's model code (unless it is given),
// takes the plan for its window, sets every point through the standard source, polls the module
// with its window's poll, decode and check (HeadlessWindow) and judges each point by the window's
// own judgements (the guided run's engine), keeping the run in the results store as it goes.
// By default it only judges; with calibrate a channel failing at its rated point gets the
// window's rated-value calibration and the point is measured again. It ends with a report: the
// exit code, why, the run as kept, the certificate files. The line's port is the caller's to
// open.
class Check : public QObject {
    Q_OBJECT
public:
    Check(Line& line, results::Results& results, CheckRequest request, QObject* parent = nullptr);
    ~Check() override;

    void start();
    const CheckReport& report() const { return m_report; }

    // How long the module may give no complete reply before the check gives up on it.
    static constexpr int kSilentMs = 3000;

signals:
    void finished(const rx::station::CheckReport& report);

private:
    void readModel(int triesLeft);
    void modelKnown(const QString& model);
    // The standard the run is made against, judged fit for the plan; false after fail().
    bool takeStandard();
    // The unfinished run taken up, judged fit to go on; false after fail().
    bool takeResumed();
    void begin();
    void onStarted(const calrun::Run& run);
    void onPointFinished(int index);
    void onCalibrationSent();
    void onStage(calrun::RunEngine::Stage stage);
    void onView(const TickView& view);
    void tickClock();
    void onEnded();
    void keep();
    calrun::Run keptRun() const;
    // Ends the check before or after its run; the run, when it was begun, is kept as it stands.
    void fail(const QString& why);
    void end(int exitCode, const QString& reason);

    Line& m_line;
    results::Results& m_results;
    CheckRequest m_request;
    CheckReport m_report;
    const WindowDescription* m_window = nullptr;
    calrun::Plan m_plan;
    calrun::Ranges m_ranges;
    calrun::StandardUsed m_standard; // as the record names it
    std::optional<calrun::Run> m_resumed;

    // In order of lifetime: the engine holds the setter, the setter the source.
    std::unique_ptr<source::ScpiSource> m_source;
    std::unique_ptr<wizard::SourceSetter> m_setter;
    std::unique_ptr<HeadlessWindow> m_headless;
    std::unique_ptr<calrun::RunEngine> m_engine;
    QTimer m_clock;
    qint64 m_lastCompleteMs = 0;

    bool m_begun = false; // the store has the run
    QString m_number;
    QString m_benchName;
    QString m_problem; // why the run ended before its end: the module silent, the port lost, the store
    bool m_ended = false;
};

} // namespace rx::station
