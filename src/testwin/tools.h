#pragma once
#include <QIcon>
#include <QKeySequence>
#include <QString>
#include <functional>
#include <vector>

namespace rx {

class TestWindow;

// A feature's tool in the test windows ("记录", "趋势", "校准向导"): registered once with the
// bench, it appears in every window that offers it as an action of the window, with its
// shortcut and in the window's context menu, and as a control where the window has room for
// one (a check box when checkable, else a button), and on the window's tool strip with its
// icon. Each window makes its own at every opening.
struct TestTool {
    QString name; // the object name of the window's action and control
    QString caption;
    QKeySequence shortcut;
    bool checkable = false;
    // Whether a window has the tool; null: every window.
    std::function<bool(const TestWindow&)> offered;
    // The tool used in a window: triggered, with the action's new state when checkable.
    std::function<void(TestWindow&, bool checked)> use;
    QIcon icon; // on the tool strip, above the caption
};

// The tools the features have registered, in order.
class TestTools {
public:
    void add(TestTool tool) { m_tools.push_back(std::move(tool)); }
    const std::vector<TestTool>& all() const { return m_tools; }

private:
    std::vector<TestTool> m_tools;
};

} // namespace rx
