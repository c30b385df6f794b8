/*
 * Puts Qt's Chinese translation into the application and shows the built-in manual in a text
 * browser.
 */
#include "app/help.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QUrl>

#include "platform/screen.h"

namespace rx {

bool installQtTranslations(QCoreApplication& app)
{
    // Installing takes no ownership, so the application is the parent that keeps the translator
    // alive.
    auto* qt = new QTranslator(&app);
    if (!qt->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                  QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete qt;
        return false;
    }
    return QCoreApplication::installTranslator(qt);
}

frmManual::frmManual()
{
    setObjectName(QStringLiteral("frmManual"));
    setWindowTitle(QStringLiteral("RX-M 测试台使用说明"));
    // Closing deletes the window: make it with new, and keep no plain pointer past the close.
    setAttribute(Qt::WA_DeleteOnClose);
    // Links within the manual stay in it; none leads out.
    setOpenLinks(true);
    setOpenExternalLinks(false);
    setSource(QUrl(kManualSource), QTextDocument::MarkdownResource);
    resize(twips(12000), twips(10500));
}

} // namespace rx
