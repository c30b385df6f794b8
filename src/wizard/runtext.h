#pragma once
#include <QString>
#include <QStringList>
#include <vector>

#include "calrun/engine.h"
#include "calrun/judging.h"
#include "calrun/run.h"

namespace rx::wizard {

// What the wizard shows of a run, in its own words and the certificate's figures.

// The columns of the readings table.
QStringList readingColumns(); // 读数, 示值, 期望值, 允差(±), 偏差(%允差), U(k=2), 结论
// The readings of the last complete poll while a point settles: each as the window judged it.
std::vector<QStringList> readingRows(const std::vector<calrun::PollReading>& readings, bool functional);
// A point's readings once measured: the mean of the settled polls, its U and verdict.
std::vector<QStringList> readingRows(const calrun::Measurement& m, bool functional);

// "A相电压 不合格 → 额定值校正 54，发送帧 01 D3 1A 54 FA BE 40 52 54", or why no frame is offered.
QString offerText(const calrun::CalibrationOffer& offer);
// "稳定读数 3 / 5，已等待 2.4 s（限时 30 s）"; sampling: "采样 3 / 5，…".
QString settlingText(int consecutive, int needed, qint64 elapsedMs, qint64 limitMs, bool sampling = false);
// "校准前：第 2 点 / 共 8 点：U100-I70-PF0.866L"; "调整：…" and "校准后复测：…" in the other passes.
QString pointHeading(int index, int count, const QString& id, calrun::RunEngine::Pass pass);
// The verdicts of a finished point: as found, and as left where it was measured again.
QString pointVerdicts(const calrun::PointResult& point);
// How the run ended, in a line: "校准完成：合格", "校准已取消：技术员取消（未完成）".
QString endText(const calrun::Run& run);

} // namespace rx::wizard
