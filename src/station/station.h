#pragma once
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

#include "link/line.h"
#include "link/portmap.h"
#include "link/serialcontrol.h"
#include "results/uri.h"
#include "source/setting.h"
#include "station/options.h"
#include "station/report.h"

namespace rx {
class CommandLine;
class Scanner;
} // namespace rx

namespace rx::results {
class Results;
}

namespace rx::station {

class Check;

// A station's result as its script takes it: the JSON into 'jsonFile' (standard output when
// empty) and, when it is not a pass, the reason as one line on standard error. The exit code:
// 'exitCode', or 2 when the file cannot be written.
int deliver(const QString& jsonFile, int exitCode, const QString& reason, const QJsonObject& json);

// A refused command line that asks for --check, --scan or --due, said as a station's run says
// it: one line and the JSON of the refusal (into --json FILE where it was given), exit code 2.
// None where the command line asks for none of them: the usage is for a person.
std::optional<int> refuseStationRun(const CommandLine& commandLine, const QString& why);

// The bench for a test station's script: the check or the scan the options ask for, on Com1 of
// the port map, the modules due from the results store, or the reissue of a certificate from it, without a window; the JSON result on standard output or into the options'
// file, and on standard error one line saying why when the result is not a pass. The standard
// source is the options' or, where they name none, 'givenSource' (the demo's virtual source).
// Runs in the application's event loop; done() gives the exit code.
class Station : public QObject {
    Q_OBJECT
public:
    Station(StationOptions options, PortMap map, std::optional<results::ServerTarget> resultsServer,
            source::SourceSetting givenSource, QObject* parent = nullptr);
    ~Station() override;

    void start();

    // How long a check waits for the shared server to take its run.
    static constexpr int kSendWaitMs = 10000;

signals:
    void done(int exitCode);

private:
    void scan();
    void check();
    void due();
    void listDue();
    // From the bench's own store, or the server --results names.
    void reissue();
    void sendOn(const CheckReport& report);
    // The JSON where the options say, the reason on standard error, then done().
    void finish(int exitCode, const QString& reason, const QJsonObject& json);

    StationOptions m_options;
    SerialControl m_port;
    Line m_line;
    std::optional<results::ServerTarget> m_server;
    source::SourceSetting m_givenSource;
    std::unique_ptr<results::Results> m_results;
    // Both go before the line they work on.
    std::unique_ptr<Check> m_check;
    std::unique_ptr<Scanner> m_scanner;
    bool m_finished = false;
};

} // namespace rx::station
