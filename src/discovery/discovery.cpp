#include "discovery/discovery.h"

#include <cmath>

#include "link/frames.h"

namespace rx {

bool validScanRange(int first, int last)
{
    return first >= 0 && last <= 255 && first <= last;
}

std::optional<QString> modelCodeFromScanReply(const QByteArray& reply, std::uint8_t address)
{
    const QByteArray answer = reply.right(11);
    if (!isReadReply(answer, address, 3))
        return std::nullopt;
    return QString::fromLatin1(answer.mid(5, 4));
}

bool configConfirmed(const QByteArray& reply, std::uint8_t presentAddress)
{
    return isWriteReply(reply.right(8), presentAddress, 0x0020, 1);
}

QString scanLabelText(int port, const QString& speed)
{
    const QString nl = QStringLiteral("\n\r");
    const QString indent(8, QLatin1Char(' '));
    return nl + indent + QStringLiteral("串  口： ") + QString::number(port) + nl + nl + indent
        + QStringLiteral("波特率：") + speed;
}

QString timeLeftText(int addressesLeft, double secondsPerAddress)
{
    const int total = int(std::ceil(std::max(0, addressesLeft) * std::max(0.0, secondsPerAddress)));
    return QStringLiteral("剩余时间：约 %1分%2秒").arg(total / 60).arg(total % 60, 2, 10, QLatin1Char('0'));
}

const QStringList& configSpeedEntries()
{
    static const QStringList l{"1200", "2400", "4800", "9600", "19200", "保留", "57600"};
    return l;
}

QString moduleName(const QString& model)
{
    return QStringLiteral("RX-M") + model.left(2) + QLatin1Char('-') + model.right(1);
}

} // namespace rx
