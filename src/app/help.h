#pragma once
#include <QTextBrowser>

class QCoreApplication;

namespace rx {

// Qt's own texts (the buttons of its dialogs, its file dialog, its context menus) in Chinese,
// from the translations the system's Qt installs. False when they are not installed.
bool installQtTranslations(QCoreApplication& app);

// Where the manual is: a Markdown text in the program's resources, its pictures beside it.
inline const QString kManualSource = QStringLiteral("qrc:/manual/docs/manual.md");

// The manual, in Chinese, from the program itself: nothing to fetch, nothing to install.
class frmManual : public QTextBrowser {
    Q_OBJECT
public:
    frmManual();
};

} // namespace rx
