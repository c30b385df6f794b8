#pragma once
#include <QAction>
#include <QtTest>

#include "app/frmComm.h"
#include "monitor/frmMonitor.h"
#include "testsupport.h"

namespace rxtest {

// The traffic monitor as the technician opens it, from its entry in the main window's menu.
inline rx::monitor::frmMonitor* openMonitor(BenchOnLine& rig)
{
    rig.main().mnuTraffic->trigger();
    auto* m = qobject_cast<rx::monitor::frmMonitor*>(BenchOnLine::window("frmMonitor"));
    if (m && !QTest::qWaitForWindowExposed(m))
        return nullptr;
    return m;
}

} // namespace rxtest
