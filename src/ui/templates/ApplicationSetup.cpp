/*
 * Sets up process-wide state once the application object exists: the default font, Qt's Chinese
 * translation catalog and the window icon. installQtChineseTexts names its translator after the
 * catalog, so a second call finds it among the application's direct children and returns true
 * without loading again.
 */
#include "ui/templates/ApplicationSetup.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <cstdio>

#include "ui/templates/Fonts.h"
#include "ui/templates/Images.h"

namespace ui {

bool installQtChineseTexts() {
    QCoreApplication* application = QCoreApplication::instance();
    const QString name = QString::fromLatin1(kQtChineseCatalog);
    if (application->findChild<QTranslator*>(name, Qt::FindDirectChildrenOnly))
        return true;
    auto* translator = new QTranslator(application);
    translator->setObjectName(name);
    // A failed load deletes the translator, so no named child is left behind and a later call
    // tries the load again.
    if (!translator->load(name, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    return true;
}

void setUpApplication() {
    installApplicationFont();
    if (!installQtChineseTexts())
        std::fprintf(stderr, "note: Qt's Chinese translations (%s.qm, package qt6-translations-l10n) are not in %s; "
                             "Qt's own buttons and file dialogs stay English\n",
                     kQtChineseCatalog,
                     qPrintable(QLibraryInfo::path(QLibraryInfo::TranslationsPath)));
    QApplication::setWindowIcon(appIcon());
}

}  // namespace ui
