#pragma once
// The find bar under the listing view (Ctrl+F) and its results pane: every
// match highlighted, "n von m", next and previous, a case switch, every
// matching line listed; quick searches for PANIC and malformed lines. On a
// big listing the search waits for a pause in typing and runs in slices, so
// the window keeps answering.

#include "app/line_classifier.h"
#include "app/text_search.h"

#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListView;
class QTimer;

namespace capdecode {

class ListingView;
class ResultsModel;

class FindBar : public QWidget {
    Q_OBJECT
public:
    FindBar(ListingView* view, QWidget* parent = nullptr);

    // The pane that lists the matching lines; the window places it.
    QListView* ResultsPane() const { return results_; }

    void Open();   // Ctrl+F
    // Searches text at once, as if typed and paused.
    void Search(const QString& text);
    void Close();  // Escape
    void FindNext();
    void FindPrevious();
    // Lists the lines of one kind (PANIC lines, malformed lines).
    void FindLinesOfKind(LineKind kind);
    // True while no search is pending or running.
    bool Idle() const;
    int MatchCount() const;

signals:
    // "Nur diese Zeilen": the lines that hold matches, ascending.
    void ShowOnlyMatches(const std::vector<size_t>& lines);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Escape from the bar's buttons, which pass it on.
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The match shown last, if any.
    std::optional<size_t> CurrentMatch() const;
    void TextEdited();
    void StartSearch();
    void SearchSlice();
    // Matches in the parts of shortened lines that are not shown.
    void AddMatchesInShortenedLines();
    void ShowMatch(size_t matchIdx);
    void UpdateCount();
    void ChooseResult(const QModelIndex& index);

    ListingView* view_;
    QLineEdit* text_ = nullptr;
    QLabel* count_ = nullptr;
    QCheckBox* matchCase_ = nullptr;
    QListView* results_ = nullptr;
    ResultsModel* model_ = nullptr;
    QTimer* pause_ = nullptr;   // waits for a pause in typing
    QTimer* slices_ = nullptr;  // runs the search in slices
    std::unique_ptr<TextSearch> search_;
    std::optional<LineKind> kind_;  // set for a quick search
    std::unique_ptr<LineKindSearch> kindSearch_;
    std::shared_ptr<SearchMatches> matches_;
    size_t foundTaken_ = 0;  // of the search's matches, those looked at (hidden lines' left out)
    size_t needleSize_ = 0;
    long current_ = -1;  // the match shown last
    size_t startPos_ = 0;
    // Set while the search runs again after an edit of the listing: it then
    // shows no match, as the caret belongs to the user typing there.
    bool followsEdit_ = false;
};

}  // namespace capdecode
