/*
 * Supplies ready-made parts for window descriptions and picks the rated-value codes out of a
 * finished one.
 */
#include "testwin/description.h"

namespace rx {

std::vector<OwnLabel> makerLabels(const char* area, const char* chineseName, const char* englishName, int left, int top)
{
    // OwnLabel keeps the name and area pointers as they are, so the strings passed in must outlive
    // the returned labels.
    return {{chineseName, "塔姆瑞克斯公司", {area, left, top}, 2400, "color: green; font-weight: bold;"},
            {englishName, "Tamrix Co., Ltd.", {area, left, top + 280}, 2400, "color: green;"}};
}

std::vector<CalibrationButton> powerCalibrationButtons()
{
    return {{Command::CurrentZero, "电流零点调试"},        {Command::VoltageZero, "电压零点调试"},
            {Command::StandardValues, "电压电流置标准值"}, {Command::InitialPhase, "置初始相位值"},
            {Command::RatedValue, "额定值校正"},           {Command::PhaseCalibration, "相位调试"}};
}

std::vector<RatedCode> ratedCodes(const WindowDescription& window)
{
    std::vector<RatedCode> codes;
    if (!window.commands.row(Command::RatedValue))
        return codes;
    // A phase code leaves box at -1 and is skipped, as is a button without code text.
    for (const CodeButton& b : window.frame.debug.codeButtons)
        if (b.code && b.rated.box >= 0)
            codes.push_back({b.code, b.rated.box, b.rated.range});
    return codes;
}

} // namespace rx
