// The toolkit's own texts (standard buttons, file, page set-up and print
// dialogs) in the user's language: Qt's translations for the locale the
// environment names (LC_ALL, LC_MESSAGES, LANG), whether or not the C
// library has that locale. The program's own texts are not translated.
#include "qt_backend.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QLibraryInfo>
#include <QtCore/QLocale>
#include <QtCore/QTranslator>

void ql::qt::load_translations() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // "qt" loads every module's catalogue it names (qtbase among them).
    for (const char* catalogue : {"qt", "qtbase"}) {
        auto* translator = new QTranslator(app);
        if (translator->load(QLocale(), QString::fromLatin1(catalogue), QStringLiteral("_"), folder)) {
            app->installTranslator(translator);
            return;
        }
        delete translator;
    }
}
