#pragma once
#include <QObject>
#include <QPoint>
#include <QStringList>
#include <optional>

#include "platform/platform.h"

class QWidget;

namespace rx::record {
class TrendWindow;
} // namespace rx::record

namespace rx {

class ScreenInfo;
class TestWindow;

// What the bench keeps of its own between runs, in the settings store under the program's
// title, and reads back at the next start.

// The range of addresses scanned last, first to last.
struct ScanRange {
    int first = 0;
    int last = 255;
};
// Nothing when none is stored, or what is stored is no range of addresses.
std::optional<ScanRange> storedScanRange(const SettingsStore& store);
void storeScanRange(SettingsStore& store, ScanRange range);

// Where each of the bench's windows stood when it was last hidden, by the window's object
// name: a window opens where the technician left it, or where it would have opened when that
// place is no longer on the screen (a smaller screen, a monitor taken away).
class WindowPlaces : public QObject {
public:
    WindowPlaces(SettingsStore& store, const ScreenInfo& screen) : m_store(store), m_screen(screen) {}

    // Moves the window to its stored place, if any and on the screen, and from now on stores
    // its place each time it is hidden. Call after the window has been given its default place.
    void follow(QWidget* w, const QString& key);
    // The place stored for a key.
    std::optional<QPoint> stored(const QString& key) const;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    SettingsStore& m_store;
    const ScreenInfo& m_screen;
};

// The range boxes (电压量程, 电流量程) of each module's test window, by model and address: a
// window opens at the ranges last used for its module. A box that the window does not have
// is left alone; a stored text goes in as it was typed, for the window's own checks to judge.
class RangeMemory : public QObject {
public:
    explicit RangeMemory(SettingsStore& store) : m_store(store) {}

    // Fills the window's boxes from the store at each opening and stores them at each closing.
    void follow(TestWindow* window, const QString& model, int address);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void fill(QWidget* window) const;
    void keep(QWidget* window);

    SettingsStore& m_store;
};

// The trend's choice: the span and the readings ticked, by the readings a window offers (one
// choice per kind of window). Every trend window opens at the choice last made on a trend of
// its kind; a stored reading the window does not offer is passed over.
class TrendMemory : public QObject {
public:
    explicit TrendMemory(SettingsStore& store) : m_store(store) {}

    // Fills the trend's choice at its first showing and stores it at each hiding.
    void follow(record::TrendWindow& trend);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    SettingsStore& m_store;
};

} // namespace rx
