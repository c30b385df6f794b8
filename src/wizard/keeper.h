#pragma once
#include <QString>
#include <optional>
#include <vector>

#include "calrun/run.h"

namespace rx::results {
class Results;
}

namespace rx::wizard {

// Where the wizard keeps its runs as they are taken: a run is begun (it gets the bench's name
// and its certificate number there), each point written when it is finished, each calibration
// when it was sent, and the run as it ended. Each call false with the reason when it could not
// be kept.
class RunKeeper {
public:
    virtual ~RunKeeper() = default;
    virtual bool begin(calrun::Run& run, QString* why) = 0;
    virtual bool point(const calrun::Run& run, int index, QString* why) = 0;
    virtual bool calibration(const calrun::Run& run, int index, QString* why) = 0;
    virtual bool finish(const calrun::Run& run, QString* why) = 0;
    // The run's certificate approved: kept so, with its seal (the run gets its approval).
    virtual bool approve(calrun::Run& run, const QString& by, const QDateTime& at, QString* why) = 0;
    // The standards register's entries a run may pick (none retired), by id.
    virtual std::vector<calrun::Standard> standards(QString* why) = 0;
    // The latest run of a module (model code, address) that did not finish, to take up again.
    virtual std::optional<calrun::Run> unfinished(const QString& model, int address) = 0;
    // Puts the entry of a standard's JSON file into the register (the demo's source brings one).
    // Its id, or none with the reason.
    virtual std::optional<QString> bringStandard(const QString& path, QString* why) = 0;
};

// The bench's results store.
class ResultsKeeper final : public RunKeeper {
public:
    explicit ResultsKeeper(results::Results& results) : m_results(results) {}
    bool begin(calrun::Run& run, QString* why) override;
    bool point(const calrun::Run& run, int index, QString* why) override;
    bool calibration(const calrun::Run& run, int index, QString* why) override;
    bool finish(const calrun::Run& run, QString* why) override;
    bool approve(calrun::Run& run, const QString& by, const QDateTime& at, QString* why) override;
    std::vector<calrun::Standard> standards(QString* why) override;
    std::optional<calrun::Run> unfinished(const QString& model, int address) override;
    std::optional<QString> bringStandard(const QString& path, QString* why) override;

private:
    results::Results& m_results;
};

} // namespace rx::wizard
