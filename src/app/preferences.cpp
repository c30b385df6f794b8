#include "app/preferences.h"

#include <QEvent>
#include <QLineEdit>
#include <QRect>
#include <QWidget>

#include "platform/screen.h"
#include "testwin/testwindow.h"

namespace rx {

namespace {

const QString kScanSection = QStringLiteral("Scan");
const QString kWindowSection = QStringLiteral("Windows");
const QString kRangeSection = QStringLiteral("Ranges");
const char* const kPlaceKey = "rxPlaceKey";
const char* const kRangeKey = "rxRangeKey";
const char* const kRangeBoxes[] = {"Text1", "Text2"};

std::optional<int> number(const QString& text)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}

} // namespace

std::optional<ScanRange> storedScanRange(const SettingsStore& store)
{
    const std::optional<int> first = number(store.load(kProgramTitle, kScanSection, QStringLiteral("First")));
    const std::optional<int> last = number(store.load(kProgramTitle, kScanSection, QStringLiteral("Last")));
    if (!first || !last || *first < 0 || *last > 255 || *first > *last)
        return std::nullopt;
    return ScanRange{*first, *last};
}

void storeScanRange(SettingsStore& store, ScanRange range)
{
    store.save(kProgramTitle, kScanSection, QStringLiteral("First"), QString::number(range.first));
    store.save(kProgramTitle, kScanSection, QStringLiteral("Last"), QString::number(range.last));
}

std::optional<QPoint> WindowPlaces::stored(const QString& key) const
{
    const QStringList xy = m_store.load(kProgramTitle, kWindowSection, key).split(QLatin1Char(','));
    if (xy.size() != 2)
        return std::nullopt;
    const std::optional<int> x = number(xy[0]);
    const std::optional<int> y = number(xy[1]);
    if (!x || !y)
        return std::nullopt;
    return QPoint(*x, *y);
}

void WindowPlaces::follow(QWidget* w, const QString& key)
{
    w->setProperty(kPlaceKey, key);
    w->installEventFilter(this);
    const std::optional<QPoint> at = stored(key);
    if (!at)
        return;
    // The whole title bar's width need not be on the screen, but enough of the window to take
    // hold of it: its top left quarter.
    const QRect screen(QPoint(0, 0), m_screen.size());
    const QRect hold(*at, QSize(std::max(1, w->width() / 4), std::max(1, twips(450))));
    if (screen.contains(hold))
        w->move(*at);
}

bool WindowPlaces::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::Hide && watched->isWidgetType()) {
        auto* w = static_cast<QWidget*>(watched);
        if (w->isWindow() && w->testAttribute(Qt::WA_WState_Created)) {
            const QPoint at = w->pos();
            m_store.save(kProgramTitle, kWindowSection, w->property(kPlaceKey).toString(),
                         QStringLiteral("%1,%2").arg(at.x()).arg(at.y()));
        }
    }
    return false;
}

void RangeMemory::follow(TestWindow* window, const QString& model, int address)
{
    if (window->property(kRangeKey).isNull()) {
        window->installEventFilter(this);
        // The window's own load steps have filled the boxes by the time it says it is open.
        connect(window, &TestWindow::opened, this, [this, window] { fill(window); });
    }
    window->setProperty(kRangeKey, QStringLiteral("%1@%2").arg(model).arg(address));
}

void RangeMemory::fill(QWidget* window) const
{
    const QString key = window->property(kRangeKey).toString();
    for (const char* name : kRangeBoxes) {
        auto* box = window->findChild<QLineEdit*>(QLatin1String(name));
        const QString stored = m_store.load(kProgramTitle, kRangeSection, key + QLatin1Char('/') + QLatin1String(name));
        if (box && !stored.isEmpty())
            box->setText(stored);
    }
}

void RangeMemory::keep(QWidget* window)
{
    const QString key = window->property(kRangeKey).toString();
    for (const char* name : kRangeBoxes)
        if (auto* box = window->findChild<QLineEdit*>(QLatin1String(name)))
            m_store.save(kProgramTitle, kRangeSection, key + QLatin1Char('/') + QLatin1String(name), box->text());
}

bool RangeMemory::eventFilter(QObject* watched, QEvent* e)
{
    auto* w = static_cast<QWidget*>(watched);
    // A closing drops the window's controls after this; the end of the run only hides it.
    if (e->type() == QEvent::Close || e->type() == QEvent::Hide)
        keep(w);
    return false;
}

} // namespace rx
