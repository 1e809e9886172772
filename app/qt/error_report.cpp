#include "app/qt/error_report.h"

#include "app/qt/file_names.h"
#include "env/text_file.h"

#include <QApplication>
#include <QMessageBox>

namespace capdecode {
namespace {

ErrorReporter g_reporter;

}  // namespace

void SetErrorReporter(ErrorReporter reporter) {
    g_reporter = std::move(reporter);
}

void ReportFailure(const QString& message) {
    if (g_reporter) {
        g_reporter(message);
        return;
    }
    QMessageBox box(QMessageBox::Critical, kProgramTitle, message, QMessageBox::Ok, QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);  // file names are outside input, never HTML
    box.exec();
}

void ReportFailure(const std::exception& failure) {
    // System messages and file names come in the locale's 8-bit encoding.
    ReportFailure(SystemText(FailureText(failure)));
}

}  // namespace capdecode
