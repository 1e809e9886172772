#pragma once
// "Übersicht": the listing's summary as a tree of groups with their counts,
// PANIC first, beside the listing. A click on an entry moves the listing to
// its first line; F8 and Shift+F8 to the next and previous line of the
// entry chosen; "Nur diese Zeilen" shows only the lines of the entries
// ticked (or of the one chosen), with some lines of context.

#include "app/listing_summary.h"

#include <QTimer>

#include <optional>
#include <QWidget>

#include <vector>

class QLabel;
class QPushButton;
class QSpinBox;
class QTreeWidget;
class QTreeWidgetItem;

namespace capdecode {

class ListingView;

class SummaryPane : public QWidget {
    Q_OBJECT
public:
    explicit SummaryPane(ListingView* listing, QWidget* parent = nullptr);

    const ListingSummary& Summary() const { return summary_; }
    // The chart of the listing's lines, built when a bit's edges are first
    // asked for after a change.
    const SignalChart& Chart();
    // Builds the summary from the listing's lines now; false, after a
    // report, when that failed and the last one stays.
    bool Refresh();

    // The next and previous line of the entry chosen, from the listing's
    // current line, round at the ends.
    void GoToNextInGroup();
    void GoToPreviousInGroup();
    // The lines of the entries ticked, or of the one chosen, ascending.
    std::vector<size_t> ChosenLines();
    // Lines above and below each line that "Nur diese Zeilen" shows too.
    int ContextLines() const;

public slots:
    // Shows only lines (and their context) in the listing; "Alle Zeilen" again.
    void ShowOnly(const std::vector<size_t>& lines);
    void ShowAll();

signals:
    // A new summary: the marks of PANIC and malformed lines may have moved.
    void SummaryChanged();
    // A text for the status bar.
    void Told(const QString& text);

protected:
    void showEvent(QShowEvent* event) override;

private:
    // What a tree entry stands for.
    struct Entry {
        bool isBit = false;
        SummaryGroupKey key;
        int channel = 0;
        LineNumber first{1};
        LineNumber last{1};
    };
    void LinesChanged();
    void FillTree();
    QTreeWidgetItem* AddEntry(QTreeWidgetItem* parent, const QStringList& columns, const Entry& entry, bool tickable);
    const Entry* EntryOf(const QTreeWidgetItem* item) const;
    const Entry* ChosenEntry() const;
    void GoToInGroup(bool backwards);

    ListingView* listing_;
    ListingSummary summary_;
    std::optional<SignalChart> chart_;
    std::vector<Entry> entries_;
    QLabel* info_;
    QTreeWidget* tree_;
    QSpinBox* context_;
    QPushButton* showAll_;
    QTimer refreshTimer_;
    bool stale_ = true;
};

}  // namespace capdecode
