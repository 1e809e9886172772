#pragma once
// "Signalverlauf": the port bits of the listing as traces over its lines, the
// way a logic analyser shows signals, with a cursor in step with the listing.

#include "app/qt/signal_chart_view.h"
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

class SignalChartWindow : public QWidget {
    Q_OBJECT
public:
    explicit SignalChartWindow(ListingView* listing, QWidget* parent = nullptr);

    // listingName gives the shown listing's file name, from which the export
    // names are proposed and which a picture names.
    void SetListingName(std::function<std::string()> listingName) { listingName_ = std::move(listingName); }

    const SignalChart& Chart() const { return chart_; }
    SignalChartView* View() const { return view_; }
    // Builds the chart from the listing's lines now; false, after a report,
    // when that failed and the last chart stays.
    bool Refresh();

    // The save dialog; replaceable so that tests need no user. It gives the
    // chosen name, or an empty text when the user cancels.
    using ExportFileChooser = std::function<QString(const QString& title, const QString& filter, const QString& proposed)>;
    void SetExportFileChooser(ExportFileChooser choose) { chooseExportFile_ = std::move(choose); }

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
    std::function<std::string()> listingName_;
    ExportFileChooser chooseExportFile_;
    SignalChart chart_;
    SignalChartView* view_;
    QScrollBar* scroll_;
    QTimer refreshTimer_;
    bool stale_ = true;
};

// The chart of the view's lines, built from its text in parts side by side.
SignalChart ChartOfListing(const ListingView& listing);

}  // namespace capdecode
