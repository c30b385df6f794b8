#pragma once
#include <QMainWindow>

class QAction;
class QMenu;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace rx {

class Bench;
class SerialControl;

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
    // The one serial control of the program; every window's traffic goes through it.
    SerialControl& MSComm1;

    // Menu entries by their captions' roles.
    QAction* mnuExit;
    QAction* mnuSettings;
    QAction* mnuAddress;
    QAction* mnuSearch;
    QAction* mnuTerminal;
    QAction* mnuCalibrate;
    QAction* mnuMonitor;
    QAction* mnuTest;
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
    void about();

protected:
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void load();
    Bench& m_bench;
};

} // namespace rx
