#pragma once
// "Signalverlauf": the port bits of the listing as traces over its lines, the
// way a logic analyser shows signals, with a cursor in step with the listing.

#include "app/signal_chart.h"

#include <QImage>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QScrollBar;

namespace capdecode {

class ListingView;

// The drawing: channel names on the left, time marks along the top, one row
// per chosen bit, then the mark tracks. Positions are listing lines.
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
    int CursorLine() const { return cursorLine_; }

    // The leftmost line shown and how many lines one pixel column spans.
    double FirstLine() const { return firstLine_; }
    double LinesPerPixel() const { return linesPerPixel_; }
    void SetFirstLine(double line);
    void ZoomBy(double factor, int atX);  // > 1 zooms in, around plot column atX
    void FitAll();

    int PlotLeft() const;
    int PlotWidth() const;
    // The line under plot column x (in widget coordinates), or -1.
    int LineAt(int x) const;
    int XOfLine(int idx) const;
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
    void ClampView();
    void DrawTrace(QPainter& painter, const SignalTrace& trace, Row row, QColor color) const;
    void DrawMarks(QPainter& painter, MarkKind kind, Row row, QColor color) const;
    void DrawTimeAxis(QPainter& painter) const;
    // Lines [first, end) covered by plot column col (0-based within the plot).
    std::pair<int, int> ColumnLines(int col) const;

    const SignalChart* chart_ = nullptr;
    std::function<QString(int)> shownLine_;
    std::vector<int> channels_;
    double firstLine_ = 0;
    double linesPerPixel_ = 1;
    int cursorLine_ = -1;
    bool fitted_ = true;  // follows resizes until the user zooms
    QPoint pressPos_;
    double pressFirstLine_ = 0;
    bool dragging_ = false;
    std::vector<LineRange> columns_;  // the lines of each plot column, during a paint
};

class SignalChartWindow : public QWidget {
    Q_OBJECT
public:
    explicit SignalChartWindow(ListingView* listing, QWidget* parent = nullptr);

    // Gives the shown listing's file name, from which the export names are proposed.
    std::function<std::string()> listingName;

    const SignalChart& Chart() const { return chart_; }
    SignalChartView* View() const { return view_; }
    // Builds the chart from the listing's lines now; false, after a report,
    // when that failed and the last chart stays.
    bool Refresh();

    // The save dialog; replaceable so that tests need no user. Returns the
    // chosen name, or an empty text when the user cancels.
    std::function<QString(const QString& title, const QString& filter, const QString& proposed)> chooseExportFile;

    // Channel presets.
    static std::vector<int> DriveChannels();
    static std::vector<int> DoorChannels();
    static std::vector<int> A1Channels();
    static std::vector<int> AllChannels();

public slots:
    void ExportVcd();
    void ExportPng();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void LinesChanged();
    void UpdateScrollBar();
    QString ProposedName(const char* extension) const;
    // What the PNG export shows: the chart under a line with the listing's
    // name and the lines shown.
    QImage ChartPicture() const;
    QString PictureCaption() const;

    ListingView* listing_;
    SignalChart chart_;
    SignalChartView* view_;
    QScrollBar* scroll_;
    QTimer refreshTimer_;
    bool stale_ = true;
};

// The chart of the view's lines, built from its text in parts side by side.
SignalChart ChartOfListing(const ListingView& listing);

}  // namespace capdecode
