/*
 * Keeps the scan range, window places, range boxes and trend choices in the settings store, each
 * in its own section under the program's title. The scan range is read and written by plain
 * functions. The other three are event filters: follow attaches one to a window, and the window's
 * own events then trigger the storing. What a filter must remember about a window is a dynamic
 * property on that window, so one filter object serves many. Each filter returns false, so the
 * window still gets its events.
 */
#include "app/preferences.h"

#include <QApplication>
#include <QComboBox>
#include <QCryptographicHash>
#include <QEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QRect>
#include <QWidget>
#include <utility>
#include <vector>

#include "platform/screen.h"
#include "recordui/trendwindow.h"
#include "testwin/testframe.h"
#include "testwin/testwindow.h"

namespace rx {

namespace {

// These names are part of the stored keys; changing one makes the values already stored under it
// unreachable.
const QString kScanSection = QStringLiteral("Scan");
const QString kWindowSection = QStringLiteral("Windows");
const QString kRangeSection = QStringLiteral("Ranges");
const QString kTrendSection = QStringLiteral("Trend");
const char* const kTrendFollowed = "rxTrendFollowed";
const char* const kPlaceKey = "rxPlaceKey";
const char* const kRangeKey = "rxRangeKey";

// Spaces around the number are accepted, so " 12 " gives 12, while an empty text or "12a" gives
// nothing.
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
    // Both ends must be present and in order within 0 to 255: 10 to 20 and 7 to 7 pass, 20 to 10
    // does not.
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
    // "120,80" becomes the point (120, 80). An empty text splits into one piece, so a key with
    // nothing stored also ends at the size test.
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
    // The filter goes on before the stored place is looked up, so a window without one is still
    // followed and gets its place stored at its first hiding.
    w->installEventFilter(this);
    const std::optional<QPoint> at = stored(key);
    if (!at)
        return;
    // The whole title bar's width need not be on the screen, but enough of the window to take
    // hold of it: its top left quarter.
    const QRect screen(QPoint(0, 0), m_screen.size());
    // For a window 800 wide the part tested is 200 wide. On a screen 1920 wide a stored x of 1700
    // passes, as 1700 + 200 fits, and 1800 does not. The lower bound of 1 keeps the rectangle from
    // being empty.
    const QRect hold(*at, QSize(std::max(1, w->width() / 4), std::max(1, twips(450))));
    if (screen.contains(hold))
        w->move(*at);
}

bool WindowPlaces::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::Hide && watched->isWidgetType()) {
        auto* w = static_cast<QWidget*>(watched);
        // Only a top-level window's position is a place on the screen; a child's is relative to
        // its parent.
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
    // The key doubles as the mark of a followed window, so it is tested before it is set. A second
    // call adds no second connection and only changes the key, which lets the same window serve
    // another module.
    if (window->property(kRangeKey).isNull()) {
        window->installEventFilter(this);
        // The window's own load steps have filled the boxes by the time it says it is open.
        connect(window, &TestWindow::opened, this, [this, window] { fill(window); });
    }
    window->setProperty(kRangeKey, QStringLiteral("%1@%2").arg(model).arg(address));
}

namespace {

// The range boxes of a window that has them, while it is open; none otherwise.
std::vector<std::pair<QLineEdit*, QString>> rangeBoxes(QWidget* window)
{
    const auto* frame = qobject_cast<TestFrame*>(window);
    if (!frame)
        return {};
    std::vector<std::pair<QLineEdit*, QString>> boxes;
    // Either box may be null. The object name ends the stored key, after the model, the address
    // and a slash.
    for (QLineEdit* box : {frame->ui().Text1, frame->ui().Text2})
        if (box)
            boxes.emplace_back(box, box->objectName());
    return boxes;
}

} // namespace

void RangeMemory::fill(QWidget* window) const
{
    const QString key = window->property(kRangeKey).toString();
    for (const auto& [box, name] : rangeBoxes(window)) {
        const QString stored = m_store.load(kProgramTitle, kRangeSection, key + QLatin1Char('/') + name);
        // An empty stored text leaves the window's own value, so a box that was closed empty opens
        // with that value again.
        if (!stored.isEmpty())
            box->setText(stored);
    }
}

void RangeMemory::keep(QWidget* window)
{
    // With no boxes to read, nothing is written and the texts stored earlier stay.
    const QString key = window->property(kRangeKey).toString();
    for (const auto& [box, name] : rangeBoxes(window))
        m_store.save(kProgramTitle, kRangeSection, key + QLatin1Char('/') + name, box->text());
}

// The filter sees the event before the window does, so at a close the boxes can still be read.
bool RangeMemory::eventFilter(QObject* watched, QEvent* e)
{
    auto* w = static_cast<QWidget*>(watched);
    // A closing drops the window's controls after this; the end of the run only hides it.
    if (e->type() == QEvent::Close || e->type() == QEvent::Hide)
        keep(w);
    return false;
}

namespace {

// The key of a kind of trend: the readings it offers, in order.
QString trendKey(const record::TrendWindow& w)
{
    QStringList names;
    for (int i = 0; i < w.lstReadings->count(); ++i)
        names << w.lstReadings->item(i)->text();
    // The hash serves as a short key of fixed length, whatever characters the names hold. Order
    // counts: the same readings listed differently make another kind.
    return QString::fromLatin1(
        QCryptographicHash::hash(names.join(QLatin1Char('\n')).toUtf8(), QCryptographicHash::Sha1).toHex().left(12));
}

} // namespace

void TrendMemory::follow(record::TrendWindow& trend) { trend.installEventFilter(this); }

bool TrendMemory::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() != QEvent::Show && e->type() != QEvent::Hide)
        return false;
    auto* trend = qobject_cast<record::TrendWindow*>(watched);
    if (!trend)
        return false;
    const QString key = trendKey(*trend);
    // The mark limits filling to the first showing, so a later one keeps the choice made
    // meanwhile. A hiding before any showing stores nothing.
    if (e->type() == QEvent::Show && !trend->property(kTrendFollowed).toBool()) {
        trend->setProperty(kTrendFollowed, true);
        const QString span = m_store.load(kProgramTitle, kTrendSection, key + QStringLiteral("/Span"));
        // A span that is not offered gives -1, and the current one stays.
        if (const int at = trend->cboSpan->findText(span); at >= 0)
            trend->cboSpan->setCurrentIndex(at);
        const QString picked = m_store.load(kProgramTitle, kTrendSection, key + QStringLiteral("/Readings"));
        // Empty means nothing stored or nothing ticked, and the window's own ticks stay. Otherwise
        // each item is set, so one missing from the stored names is unticked.
        if (!picked.isEmpty()) {
            const QStringList names = picked.split(QLatin1Char('\n'));
            for (int i = 0; i < trend->lstReadings->count(); ++i) {
                QListWidgetItem* item = trend->lstReadings->item(i);
                item->setCheckState(names.contains(item->text()) ? Qt::Checked : Qt::Unchecked);
            }
        }
    } else if (e->type() == QEvent::Hide && trend->property(kTrendFollowed).toBool()) {
        QStringList names;
        for (int i = 0; i < trend->lstReadings->count(); ++i)
            if (trend->lstReadings->item(i)->checkState() == Qt::Checked)
                names << trend->lstReadings->item(i)->text();
        m_store.save(kProgramTitle, kTrendSection, key + QStringLiteral("/Span"), trend->cboSpan->currentText());
        // The line break that joins the names here is the one the filling splits on.
        m_store.save(kProgramTitle, kTrendSection, key + QStringLiteral("/Readings"), names.join(QLatin1Char('\n')));
    }
    return false;
}

} // namespace rx
