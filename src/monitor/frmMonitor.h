#pragma once
#include <QTimer>
#include <QWidget>
#include <functional>

#include "monitor/capture.h"
#include "monitor/journal.h"
#include "monitor/trafficmodel.h"
#include "platform/platform.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTableView;
class QTableWidget;

namespace rx {
class Line;
}

namespace rx::monitor {

// The traffic monitor "通讯监视": one modeless window listing every frame the line sends, every
// reply it takes and every byte emptied unread, with the per-module counters on a second tab.
// It starts capturing when it is made and goes on while it is closed, until it is destroyed.
class frmMonitor : public QWidget {
    Q_OBJECT
public:
    frmMonitor(Line& line, MessageBoxes& messages, QWidget* parent = nullptr);
    ~frmMonitor() override;

    Capture& capture() { return m_capture; }
    TrafficModel& model() { return m_model; }
    Journal& journal() { return m_journal; }

    QTabWidget* tabs;
    QTableView* lstTraffic;
    QPushButton* cmdPause;
    QPushButton* cmdClear;
    QPushButton* cmdCopy;
    QSpinBox* txtAddress; // -1 shows "全部"
    QComboBox* cboFunction;
    QCheckBox* cheErrors;
    QCheckBox* cheWrites;
    QDoubleSpinBox* txtFrom; // ms since the capture began
    QDoubleSpinBox* txtTo;   // 0 shows "末尾": up to the newest line
    QPushButton* cmdSave;
    QCheckBox* cheJournal;
    QLabel* labJournal;
    QLabel* labCount;
    QTableWidget* lstCounters;
    QPushButton* cmdReset;

    // The selected lines in the text form, one a line, as the copy puts them on the clipboard.
    QString selectedText() const;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    void applyFilter();
    void copySelected();
    void save();
    void journalClicked(bool on);
    void journalFailed(const QString& why);
    void refreshCounts();
    void refreshCounters();
    // Starts or stops refreshing the counters as they come into view or leave it.
    void countersInView();
    // A message once the job on the line, if any, has ended.
    void report(const QString& text);
    // A file dialog shown without waiting for it.
    void askFile(const QString& title, const QString& name, const QStringList& filters,
                 std::function<void(const QString& path, const QString& filter)> chosen,
                 std::function<void()> cancelled);

    Line& m_line;
    MessageBoxes& m_messages;
    Capture m_capture;
    Journal m_journal;
    TrafficModel m_model;
    QTimer m_counterTimer; // runs while the counters are in view
    bool m_follow = true;
};

} // namespace rx::monitor
