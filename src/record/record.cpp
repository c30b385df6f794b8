/*
 * Builds the text of a CSV record as lists of fields: the heading lines, the column titles and one
 * row per poll or command. Both kinds of row start with the same leading fields, then fill either
 * the reading and test-point columns or the command columns, with empty strings in the rest.
 * Titles and rows must agree in number and order: 7 leading fields, two per reading, 4 for the
 * check and 5 for the command, so three readings give 22 columns.
 */
#include "record/record.h"

#include "link/frames.h"
#include "link/modulestate.h"
#include "testwin/checks.h"

namespace rx::record {
namespace {

QString yesNo(bool yes) { return yes ? QStringLiteral("是") : QStringLiteral("否"); }

// A combo entry as a figure: "0 " and "5   " lose their blanks.
QString pointText(const QStringList& entries, int index) { return entries.value(index).trimmed(); }

// Time, kind, address, model, window and the ranges: the fields every row begins with.
QStringList leadingFields(const Heading& h, const QDateTime& at, const QString& kind, const QString& text1,
                          const QString& text2)
{
    return {isoTime(at), kind, QString::number(h.address), h.model, h.window, text1, text2};
}

constexpr int kPointFields = 4;   // three test points and Text5
constexpr int kCommandFields = 5; // name, frame, reply, dump, count

} // namespace

QString pollKind() { return QStringLiteral("读数"); }
QString commandKind() { return QStringLiteral("命令"); }

// Qt prints a local time without its offset, so the same instant is first converted to a time that
// carries the offset explicitly.
QString isoTime(const QDateTime& at) { return at.toOffsetFromUtc(at.offsetFromUtc()).toString(Qt::ISODateWithMs); }

QString defaultFileName(const QString& model, std::uint8_t address, const QDateTime& start)
{
    // A blank model becomes 模块, and the address is padded to three digits, so 7 gives 007 and
    // files of one model sort by address.
    return QStringLiteral("%1_%2_%3.csv")
        .arg(model.trimmed().isEmpty() ? QStringLiteral("模块") : model.trimmed())
        .arg(address, 3, 10, QLatin1Char('0'))
        .arg(start.toString(QStringLiteral("yyyyMMdd-HHmmss")));
}

QStringList headingLines(const Heading& h)
{
    auto line = [](const char* key, const QString& value) {
        return QStringLiteral("# ") + QString::fromUtf8(key) + value;
    };
    QStringList lines{
        line("RX-M Bench ", h.benchVersion),
        line("串口：", h.port + QLatin1Char(' ') + h.settings),
        line("地址：", rowText(h.address)),
        line("型号：", h.model),
        line("窗口：", h.window + QLatin1Char(' ') + h.caption),
    };
    // A null range gives no line at all; a box that is merely empty still gets its line, with just
    // the unit. The two range columns stay in the table either way.
    if (!h.text1.isNull())
        lines << line("电压量程：", h.text1 + QStringLiteral(" V"));
    if (!h.text2.isNull())
        lines << line("电流量程：", h.text2 + QStringLiteral(" A"));
    lines << line("发送周期：", QString::number(h.periodMs) + QStringLiteral(" 毫秒"))
          << line("开始时间：", isoTime(h.start));
    return lines;
}

QStringList columnTitles(const Heading& h)
{
    QStringList titles{QStringLiteral("时间"),       QStringLiteral("类型"), QStringLiteral("地址"),
                       QStringLiteral("型号"),       QStringLiteral("窗口"), QStringLiteral("电压量程(V)"),
                       QStringLiteral("电流量程(A)")};
    for (const Reading& r : h.readings)
        titles << r.name << r.name + QStringLiteral(" 标红");
    titles << QStringLiteral("电压线性点(%)") << QStringLiteral("电流线性点(%)") << QStringLiteral("相位角测试点")
           << QStringLiteral("超标提示");
    titles << QStringLiteral("命令") << QStringLiteral("发送帧") << QStringLiteral("返回帧")
           << QStringLiteral("调试返回值") << QStringLiteral("返回字节数");
    return titles;
}

QStringList pollFields(const Heading& h, const ShownPoll& poll)
{
    const TickView& v = poll.view;
    QStringList fields = leadingFields(h, poll.at, pollKind(), v.text1, v.text2);
    for (const Reading& r : h.readings)
        fields << (v.complete ? shownText(v, r) : QString()) << (v.complete ? yesNo(shownRed(v, r)) : QString());
    const bool check = poll.autoCheck && v.complete;
    // An index outside the entries yields an empty field, since QStringList::value falls back to
    // an empty string.
    fields << (check && h.voltPoints ? pointText(comVoltEntries(), v.points.volt) : QString())
           << (check && h.currentPoints ? pointText(comCurrenEntries(), v.points.current) : QString())
           << (check && h.phasePoints ? pointText(comphaseEntries(), v.points.phase) : QString())
           << (check ? v.text5 : QString());
    for (int k = 0; k < kCommandFields; ++k)
        fields << QString();
    return fields;
}

QStringList commandFields(const Heading& h, const ShownCommand& c)
{
    QStringList fields = leadingFields(h, c.at, commandKind(), c.text1, c.text2);
    // With three readings this adds 10 blanks after the 7 leading fields, so the command's name
    // lands in column 18, under 命令.
    for (int k = 0; k < int(h.readings.size()) * 2 + kPointFields; ++k)
        fields << QString();
    fields << c.name << hexSpaced(c.frame) << hexSpaced(c.reply) << c.dump << c.count;
    return fields;
}

} // namespace rx::record
