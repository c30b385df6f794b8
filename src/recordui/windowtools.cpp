/*
 * Puts recording and the trend into test windows as two toolbar tools and collects what a record
 * says about its window. Both tools go through toolsOf(), which makes one ReadingTools child per
 * window at first use and connects it to the window's signals. From then on shown views, finished
 * commands and the closing reach it by signal, and its recordingChanged() sets the tick of the
 * record tool. headingOf() and readingsOf() turn the window's fixed description and its present
 * identity into the record's heading.
 */
#include "recordui/windowtools.h"

#include <QAction>
#include <QLabel>
#include <algorithm>

#include "modules/switchinputs.h"
#include "platform/commandline.h"
#include "platform/icons.h"
#include "recordui/readingtools.h"
#include "recordui/trendwindow.h"
#include "testwin/testhost.h"
#include "testwin/testwindow.h"

namespace rx::record {
namespace {

constexpr int kSwitchInputs = 8;

// Whether the window has the range box of that number; headingOf() asks for 1 as the voltage range
// and 2 as the current range.
bool hasRange(const WindowDescription& d, int box)
{
    return std::any_of(d.frame.ranges.begin(), d.frame.ranges.end(), [box](const RangeBox& r) { return r.box == box; });
}

// The caption of the button that sends a command, as the technician knows it.
QString commandName(const WindowDescription& d, Command command)
{
    // The window's own caption comes first, so the record uses the word on the button that was
    // pressed. A command without a button here falls through to the general names.
    for (const CalibrationButton& b : d.frame.debug.buttons)
        if (b.command == command)
            return QString::fromUtf8(b.caption);
    return command == Command::EnergyClear ? QStringLiteral("电量清零") : QString::fromLatin1(buttonName(command));
}

// The window's record and trend, made at the first use of either and living with the window.
ReadingTools& toolsOf(TestWindow& w, TestHost& host, const TrendMade& made)
{
    // The object name is the key by which later calls find the same object. Without
    // setObjectName() below, every use would make another ReadingTools.
    static const QString name = QStringLiteral("readingTools");
    if (auto* tools = w.findChild<ReadingTools*>(name, Qt::FindDirectChildrenOnly))
        return *tools;
    // The window is the parent, so the tools end with it and the captured w stays valid for as
    // long as they can call back. The heading is passed as a function and so describes the window
    // at the moment it is asked for. The host is held by reference and must outlive the window.
    auto* tools = new ReadingTools(
        host.line(), host.messages(), &w, [&w, &host] { return headingOf(w, host.portInfo()); }, made);
    tools->setObjectName(name);
    QObject::connect(&w, &TestWindow::viewShown, tools, &ReadingTools::viewShown);
    QObject::connect(&w, &TestWindow::closed, tools, &ReadingTools::windowClosed);
    QObject::connect(&w, &TestWindow::commandDone, tools, [&w, tools](const CommandExchange& e) {
        if (e.frame.isEmpty())
            return; // nothing went out
        // Read when the command is done, so the entry carries the ranges of that moment, not those
        // of the recording's start.
        const WindowIdentity id = w.identity();
        tools->commandShown({QDateTime::currentDateTime(), commandName(w.description(), e.command), e.frame, e.reply,
                             e.error.isEmpty() ? e.text4 : e.error, e.labfhzj, id.voltageRange, id.currentRange});
    });
    QObject::connect(tools, &ReadingTools::recordingChanged, &w, [&w](bool on) {
        if (QAction* a = w.tool(QLatin1String(kRecordTool)))
            a->setChecked(on);
    });
    return *tools;
}

} // namespace

Readings readingsOf(const WindowDescription& d)
{
    Readings readings;
    // The cell's index is kept as the reading's box, by which headingOf() finds the cell again.
    for (const Readout& cell : d.frame.readouts.cells)
        readings.push_back({readingName(QString::fromUtf8(cell.label)), cell.index, {}});
    // A window without boxes has readings only if it decodes switch inputs, recognised by its
    // decoding function. They get box -1, for none, and a state label: k = 0 gives 输入1 with
    // switchStateLabel(0). Other windows without boxes get an empty list.
    if (readings.empty() && d.decode == &switchInputsTick)
        for (int k = 0; k < kSwitchInputs; ++k)
            readings.push_back({QStringLiteral("输入%1").arg(k + 1), -1, switchStateLabel(k)});
    return readings;
}

Heading headingOf(const TestWindow& w, const PortInfo& port)
{
    const WindowDescription& d = w.description();
    const WindowIdentity id = w.identity();
    Heading h;
    h.benchVersion = programVersion();
    h.port = QStringLiteral("Com%1（%2）").arg(port.commPort).arg(port.device);
    h.settings = port.settings;
    // Narrowed to eight bits, so the heading holds 0 to 255.
    h.address = std::uint8_t(id.address);
    h.model = id.model;
    h.window = id.formName;
    h.caption = id.caption;
    h.text1 = hasRange(d, 1) ? id.voltageRange : QString();
    h.text2 = hasRange(d, 2) ? id.currentRange : QString();
    // A null text means the window has no such range box, an empty one that it has the box but no
    // text for it. An existing box must therefore never leave a null here.
    if (hasRange(d, 1) && h.text1.isNull())
        h.text1 = QLatin1String("");
    if (hasRange(d, 2) && h.text2.isNull())
        h.text2 = QLatin1String("");
    h.periodMs = id.pollingMs;
    h.readings = readingsOf(d);
    // A window that can show a reading in another unit (Hz or KHz) says which beside its box:
    // the window's own label in the box's area whose first text is the unit the name says.
    const std::vector<Readout>& cells = d.frame.readouts.cells;
    for (Reading& r : h.readings) {
        const auto cell = std::find_if(cells.begin(), cells.end(), [&r](const Readout& c) { return c.index == r.box; });
        // Switch inputs (box -1) and cells without an area have no label to look for and keep the
        // unit they came with.
        if (r.box < 0 || cell == cells.end() || !cell->at.area)
            continue;
        // Areas are compared by their text, not by pointer. The description's label text picks the
        // label, but the unit is taken from the live widget, which may show another by now.
        for (const OwnLabel& l : d.frame.labels)
            if (l.at.area && qstrcmp(l.at.area, cell->at.area) == 0 && QString::fromUtf8(l.text) == readingUnit(r.name))
                if (const auto* shown = w.findChild<QLabel*>(QLatin1String(l.name)))
                    r.unit = shown->text();
    }
    const CheckSection& check = d.frame.check;
    h.voltPoints = check.present && check.volt;
    h.currentPoints = check.present && check.current;
    h.phasePoints = check.present && check.phase;
    return h;
}

// Both tools keep a reference to the host, which must outlive them, and a copy of 'made'.
std::vector<TestTool> readingTools(TestHost& host, TrendMade made)
{
    TestTool record;
    record.name = QLatin1String(kRecordTool);
    record.caption = QStringLiteral("记录");
    record.shortcut = QKeySequence(Qt::CTRL | Qt::Key_R);
    record.checkable = true;
    record.icon = toolbarIcon(ToolbarIcon::Record);
    record.use = [&host, made](TestWindow& w, bool checked) {
        if (checked) {
            // Ticked only once a file records.
            if (QAction* a = w.tool(QLatin1String(kRecordTool)))
                a->setChecked(false);
        }
        // Called after the tick is taken off, so that a recordingChanged(true) sent from within it
        // is not undone.
        toolsOf(w, host, made).setRecording(checked);
    };
    TestTool trend;
    trend.name = QLatin1String(kTrendTool);
    trend.caption = QStringLiteral("趋势");
    trend.shortcut = QKeySequence(Qt::CTRL | Qt::Key_T);
    trend.icon = toolbarIcon(ToolbarIcon::Trend);
    trend.use = [&host, made](TestWindow& w, bool) { toolsOf(w, host, made).openTrend(); };
    return {record, trend};
}

} // namespace rx::record
