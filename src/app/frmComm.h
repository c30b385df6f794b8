#pragma once
#include <QMainWindow>
#include <QPointer>

#include "app/modulelist.h"
#include "link/modulestate.h"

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
    QAction* mnuHistory;
    QAction* mnuResults;
    QAction* mnuStandards;
    QAction* mnuLaboratory;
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

    // Adds a module row as the scan finds it. The selection follows its module's row, and
    // comes back when a rescan finds the selected module again.
    void addModuleRow(int address, const QString& model);
    // Empties the list for a scan; the selection waits for the scan to find its module again.
    void clearRows();
    // Row relabel: the row of the module that has moved from 'from' gets the row text of 'to'.
    void xxx(int from, int to);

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
    // The row (from 0) that holds an address: the selected row if it does, else the first that
    // does; -1 for none.
    int rowOf(int address) const;
    // After a scan, the first row when no row is selected.
    void selectFirstRow();
    // Test and Configure, on the toolbar and in the menu, act only with a row selected.
    void updateRowActions();
    Bench& m_bench;
    // How much taller than designed the tool strip is, for the buttons' captions.
    int m_captionsHeight = 0;
    // The list was emptied while a row was selected; a row of that module selects it again.
    bool m_selectionToFind = false;
    QPointer<QWidget> m_about;
};

} // namespace rx
