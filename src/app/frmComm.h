#pragma once
#include <QMainWindow>
#include <QPointer>

#include "app/modulestate.h"

class QAction;
class QMenu;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace rx {

class Bench;

// The main window: toolbar, menus and the module list LV.
class frmComm : public QMainWindow {
    Q_OBJECT
public:
    explicit frmComm(Bench& bench);

    QToolButton* Command1; // search
    QToolButton* Command2; // communication settings
    QToolButton* Command3; // configuration
    QToolButton* Command4; // test; Enter runs it
    QTreeWidget* LV;

    // Menu entries by their captions' roles.
    QAction* mnuExit;
    QAction* mnuSettings;
    QAction* mnuAddress;
    QAction* mnuSearch;
    QAction* mnuTerminal;
    QAction* mnuCalibrate;
    QAction* mnuMonitor;
    QAction* mnuTest;
    QAction* mnuTraffic;
    QAction* mnuTitle;
    QAction* mnuContents;
    QAction* mnuAbout;

    // Adds a module row as the scan finds it.
    void addModuleRow(int address, const QString& model);
    void clearRows();
    // Row relabel: row SelIndex gets the row text of ModuleAddr.
    void xxx();

    void select(QTreeWidgetItem* item);
    void test();
    void configure();
    // The About box: one at a time; showing it again brings it to the front.
    void about();

protected:
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void load();
    // The width each list column's caption and texts need in the list's font.
    ColumnWidths neededColumnWidths() const;
    Bench& m_bench;
    QPointer<QWidget> m_about;
};

} // namespace rx
