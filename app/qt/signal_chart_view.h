#pragma once
// The drawing of "Signalverlauf": channel names on the left, time marks along
// the top, one row per chosen bit, then the mark tracks. It paints from its
// ChartViewport and hands it the user's moves.

#include "app/chart_viewport.h"
#include "app/signal_chart.h"

#include <QWidget>

#include <functional>
#include <vector>

namespace capdecode {

class SignalChartView : public QWidget {
    Q_OBJECT
public:
    explicit SignalChartView(QWidget* parent = nullptr);

    // chart must outlive the view's use of it; shownLine gives a line as the
    // listing view shows it.
    void SetChart(const SignalChart* chart, std::function<QString(int idx)> shownLine);
    void SetChannels(const std::vector<int>& channels);
    const std::vector<int>& Channels() const { return channels_; }

    void SetCursorLine(int idx);  // scrolls it into view
    int CursorLine() const { return viewport_.CursorLine(); }

    const ChartViewport& Viewport() const { return viewport_; }
    double FirstLine() const { return viewport_.FirstLine(); }
    double LinesPerPixel() const { return viewport_.LinesPerPixel(); }
    void SetFirstLine(double line);
    void ZoomBy(double factor, int atX);  // > 1 zooms in, around widget column atX
    void FitAll();

    int PlotLeft() const;
    int PlotWidth() const { return viewport_.PlotWidth(); }
    // The line under widget column x, or -1.
    int LineAt(int x) const;
    int XOfLine(int idx) const { return PlotLeft() + viewport_.ColumnOfLine(idx); }
    // What hovering at pos shows: the line's number and text.
    QString HoverText(QPoint pos) const;

signals:
    void LineClicked(int idx);
    void ViewMoved();  // first line or zoom changed

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

private:
    struct Row {
        int top;
        int height;
    };
    int RowCount() const;
    Row RowAt(int row) const;
    void Moved();

    // The layers, painted in this order.
    void DrawNames(QPainter& painter) const;
    void DrawTimeAxis(QPainter& painter) const;
    void DrawTraces(QPainter& painter) const;
    void DrawTracks(QPainter& painter) const;
    void DrawCursor(QPainter& painter) const;
    void DrawTrace(QPainter& painter, const SignalTrace& trace, Row row, QColor color) const;
    void DrawMarks(QPainter& painter, MarkKind kind, Row row, QColor color) const;

    const SignalChart* chart_ = nullptr;
    std::function<QString(int)> shownLine_;
    std::vector<int> channels_;
    ChartViewport viewport_;
    QPoint pressPos_;
    double pressFirstLine_ = 0;
    bool dragging_ = false;
    std::vector<LineRange> columns_;  // the lines of each plot column, during a paint
};

}  // namespace capdecode
