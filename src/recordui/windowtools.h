#pragma once
#include <functional>
#include <vector>

#include "record/record.h"
#include "testwin/description.h"
#include "testwin/tools.h"

namespace rx {
struct PortInfo;
class TestHost;
class TestWindow;
} // namespace rx

namespace rx::record {

class TrendWindow;

// The record and the trend as tools of every test window: "记录" (Ctrl+R), a check box ticked
// while the window records, and "趋势" (Ctrl+T), a button that opens the window's trend. Each
// window gets its own record and trend at the first use of either, fed from then on by every
// view the window shows and every command's outcome; closing the window ends both. 'made' is
// told of each trend window as it is made, before it is first shown.
using TrendMade = std::function<void(TrendWindow&)>;
std::vector<TestTool> readingTools(TestHost& host, TrendMade made = {});

// The object names of the two tools' actions and controls.
inline constexpr char kRecordTool[] = "recordTool";
inline constexpr char kTrendTool[] = "trendTool";

// A window's readings as it names them: its reading boxes in the order it lays them out, each
// under the caption beside it; on a window without boxes, the states its labels show.
Readings readingsOf(const WindowDescription& window);

// What heads a window's record as it stands now: the bench, the port, the window's identity,
// its readings and the test points its check chooses.
Heading headingOf(const TestWindow& window, const PortInfo& port);

} // namespace rx::record
