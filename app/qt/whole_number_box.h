#pragma once
// The number field of "Shift Text": a whole number without bounds. A text
// in it that is not a whole number counts as 0, also after the field has
// lost the keyboard (a plain spin box would put its last value back, and a
// button takes the keyboard before it is clicked).

#include <QSpinBox>

namespace capdecode {

class WholeNumberBox : public QSpinBox {
    Q_OBJECT
public:
    explicit WholeNumberBox(QWidget* parent = nullptr);

    // The number its text stands for now, also while it is being typed.
    int WholeNumber() const { return valueFromText(cleanText()); }

protected:
    QValidator::State validate(QString& text, int& pos) const override;
    int valueFromText(const QString& text) const override;
    void fixup(QString& text) const override;
};

}  // namespace capdecode
