/*
 * Loads the German catalogues of Qt and QScintilla from Qt's translations directory and installs
 * those it finds.
 */
#include "app/qt/german_texts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace capdecode {

std::vector<QTranslator*> InstallGermanTexts(QCoreApplication& app) {
    std::vector<QTranslator*> installed;
    for (const char* name : {"qtbase_de", "qscintilla_de"}) {
        auto* translator = new QTranslator(&app);
        if (translator->load(name, QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
            QCoreApplication::installTranslator(translator)) {
            installed.push_back(translator);
        } else {
            // One that failed to load or install is of no use and would otherwise live as long as
            // app.
            delete translator;
        }
    }
    return installed;
}

}  // namespace capdecode
