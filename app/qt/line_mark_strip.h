#pragma once
// A narrow strip beside the listing that marks where its PANIC and malformed
// lines are, in their colours, top to bottom as in the listing; a click
// moves the listing there.

#include <QWidget>

#include <vector>

namespace capdecode {

class LineMarkStrip : public QWidget {
    Q_OBJECT
public:
    explicit LineMarkStrip(QWidget* parent = nullptr);

    // The marks of a listing of lineCount lines (0-based line indexes, ascending).
    void SetMarks(int lineCount, std::vector<int> panics, std::vector<int> malformed);
    // The line a click at height y stands for.
    int LineAt(int y) const;
    // The height where line idx is marked.
    int YOfLine(int idx) const;

signals:
    void LineClicked(int idx);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    int lineCount_ = 0;
    std::vector<int> panics_;
    std::vector<int> malformed_;
};

}  // namespace capdecode
