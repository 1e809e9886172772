#pragma once
// The program's standard error report: a message box with the stop symbol,
// titled with the program's title. Tests replace it to see what it shows.

#include <QString>

#include <exception>
#include <functional>

class QWidget;

namespace capdecode {

inline constexpr const char* kProgramTitle = "Reader/Decoder";

using ErrorReporter = std::function<void(const QString& message)>;

// An empty reporter restores the message box.
void SetErrorReporter(ErrorReporter reporter);

void ReportFailure(const QString& message);
void ReportFailure(const std::exception& failure);

}  // namespace capdecode
