#include "app/qt/whole_number_box.h"

#include <climits>

namespace capdecode {

WholeNumberBox::WholeNumberBox(QWidget* parent) : QSpinBox(parent) {
    setRange(INT_MIN, INT_MAX);  // no bounds
}

QValidator::State WholeNumberBox::validate(QString&, int&) const {
    // Any text may stand; what is no whole number counts as 0.
    return QValidator::Acceptable;
}

int WholeNumberBox::valueFromText(const QString& text) const {
    // In the field's locale's digits, as it shows its number; a sign in
    // front may be "+", and no group separator is taken.
    QLocale digits = locale();
    digits.setNumberOptions(digits.numberOptions() | QLocale::RejectGroupSeparator);
    const QString number = text.startsWith('+') ? text.mid(1) : text;
    bool whole = false;
    const int value = digits.toInt(number, &whole);
    return whole ? value : 0;
}

void WholeNumberBox::fixup(QString&) const {}

}  // namespace capdecode
