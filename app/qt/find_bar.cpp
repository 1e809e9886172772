/*
 * Searches the listing for a text or for lines of one kind and walks through the matches. Typing,
 * a button or a change in the view leads to StartSearch, which drops the old result and runs
 * SearchSlice; a timer repeats that until the search is done. Matches on shown lines collect in
 * matches_, which feeds the results list, the count and, at the end, the highlights in the view.
 * ShowMatch is where stepping, choosing a row and typing meet: it moves the view, the list and the
 * count to one match.
 */
#include "app/qt/find_bar.h"

#include "app/qt/listing_view.h"
#include "app/shown_lines.h"
#include "app/text_search.h"

#include <QAbstractListModel>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

namespace capdecode {
namespace {

// Listings up to this size are searched at every key stroke, bigger ones
// after a pause in typing.
constexpr size_t kTypeAheadBytes = size_t{4} << 20;
constexpr int kPauseMs = 300;
// The share of one SearchSlice call: bytes for a text search, lines for a search by kind. Larger
// values mean fewer turns of the event loop and longer waits for the user in between.
constexpr size_t kSliceBytes = size_t{16} << 20;
constexpr size_t kSliceLines = 200000;

}  // namespace

// The matching lines, one row each, with their 1-based number; the text is
// read from the view when a row is drawn.
class ResultsModel : public QAbstractListModel {
public:
    explicit ResultsModel(ListingView* view, QObject* parent) : QAbstractListModel(parent), view_(view) {}

    // A valid parent is itself a row, and rows of a flat list have no children.
    int rowCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : static_cast<int>(lines_.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= static_cast<int>(lines_.size())) return {};
        const int line = static_cast<int>(lines_[static_cast<size_t>(index.row())]);
        if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
            // Right-aligned to the listing's last number, so that the texts line up.
            const int places = static_cast<int>(std::to_string(view_->LineCount()).size());
            // With 12345 lines the number takes five places, so index 6 is shown as "    7: " and
            // the text.
            return QString("%1: ").arg(LineNumber::OfIndex(line).Value(), places) + view_->ShownLineText(line);
        }
        // The 0-based line, from which ChooseResult finds the match.
        if (role == Qt::UserRole) return line;
        return {};
    }
    void Reset() {
        beginResetModel();
        lines_.clear();
        endResetModel();
    }
    // Adds the lines of matches from index from on, each line once.
    void AddLines(const SearchMatches& matches, size_t from) {
        std::vector<size_t> added;
        for (size_t i = from; i < matches.lines.size(); ++i) {
            const size_t line = matches.lines[i];
            // Comparing with the last line is enough because matches come in ascending order. If
            // lines_ ends in 7 and the new matches lie on 7, 7, 9, 9, only 9 is added; this also
            // covers a line whose matches fall into two slices.
            if ((added.empty() ? (lines_.empty() || lines_.back() != line) : added.back() != line)) added.push_back(line);
        }
        // beginInsertRows needs a range of at least one row.
        if (added.empty()) return;
        beginInsertRows({}, static_cast<int>(lines_.size()), static_cast<int>(lines_.size() + added.size()) - 1);
        lines_.insert(lines_.end(), added.begin(), added.end());
        endInsertRows();
    }
    // The binary search relies on lines_ being ascending. A line that is not listed gives -1.
    int RowOf(size_t line) const {
        const auto it = std::lower_bound(lines_.begin(), lines_.end(), line);
        return it != lines_.end() && *it == line ? static_cast<int>(it - lines_.begin()) : -1;
    }

private:
    ListingView* view_;
    std::vector<size_t> lines_;
};

FindBar::FindBar(ListingView* view, QWidget* parent) : QWidget(parent), view_(view) {
    setObjectName("FindBar");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 2, 4, 2);
    row->setSpacing(4);
    auto* label = new QLabel("Suchen", this);
    text_ = new QLineEdit(this);
    text_->setObjectName("FindText");
    text_->setMaxLength(1000);
    text_->installEventFilter(this);
    label->setBuddy(text_);
    count_ = new QLabel(this);
    count_->setObjectName("FindCount");
    count_->setMinimumWidth(140);
    auto* previous = new QToolButton(this);
    previous->setObjectName("FindPrevious");
    previous->setArrowType(Qt::UpArrow);
    previous->setToolTip("Vorheriger Treffer (Umschalt+F3)");
    auto* next = new QToolButton(this);
    next->setObjectName("FindNext");
    next->setArrowType(Qt::DownArrow);
    next->setToolTip("N\u00E4chster Treffer (F3)");
    matchCase_ = new QCheckBox("Gro\u00DF/klein", this);
    matchCase_->setObjectName("FindCase");
    auto* panic = new QPushButton("PANIC-Zeilen", this);
    panic->setObjectName("FindPanic");
    auto* malformed = new QPushButton("Fehlerhafte Zeilen", this);
    malformed->setObjectName("FindMalformed");
    malformed->setToolTip("Zeilen mit \"??\" oder \"--\" und der rohen Capture-Zeile");
    auto* showOnly = new QPushButton("Nur diese Zeilen", this);
    showOnly->setObjectName("FindShowOnly");
    showOnly->setToolTip("Nur die Zeilen mit Treffern zeigen, mit dem Umfeld der \u00DCbersicht");
    auto* close = new QToolButton(this);
    close->setObjectName("FindClose");
    close->setText("\u00D7");
    close->setToolTip("Schlie\u00DFen (Esc)");
    row->addWidget(label);
    row->addWidget(text_, 1);
    row->addWidget(count_);
    row->addWidget(previous);
    row->addWidget(next);
    row->addWidget(matchCase_);
    row->addSpacing(12);
    row->addWidget(panic);
    row->addWidget(malformed);
    row->addWidget(showOnly);
    row->addWidget(close);

    // Owned here until the window places it (ResultsPane).
    results_ = new QListView(this);
    results_->setObjectName("Results");
    results_->setUniformItemSizes(true);
    results_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    QFont fixed("Courier New");
    fixed.setStyleHint(QFont::Monospace);
    fixed.setPixelSize(13);
    results_->setFont(fixed);
    model_ = new ResultsModel(view_, this);
    results_->setModel(model_);
    results_->hide();
    connect(results_, &QListView::activated, this, &FindBar::ChooseResult);
    connect(results_, &QListView::clicked, this, &FindBar::ChooseResult);
    // Escape closes the bar from the listing and the results as well.
    view_->installEventFilter(this);
    results_->installEventFilter(this);

    pause_ = new QTimer(this);
    pause_->setSingleShot(true);
    pause_->setInterval(kPauseMs);
    connect(pause_, &QTimer::timeout, this, &FindBar::StartSearch);
    slices_ = new QTimer(this);
    // An interval of 0 fires once the waiting events are handled, so input and painting get their
    // turn between slices.
    slices_->setInterval(0);
    connect(slices_, &QTimer::timeout, this, &FindBar::SearchSlice);

    // textEdited comes only from the user's typing, not from setText, so Open and Search start
    // their search themselves.
    connect(text_, &QLineEdit::textEdited, this, [this] {
        followsEdit_ = false;
        TextEdited();
    });
    connect(matchCase_, &QCheckBox::toggled, this, [this] {
        followsEdit_ = false;
        TextEdited();
    });
    connect(next, &QToolButton::clicked, this, &FindBar::FindNext);
    connect(previous, &QToolButton::clicked, this, &FindBar::FindPrevious);
    connect(close, &QToolButton::clicked, this, &FindBar::Close);
    connect(panic, &QPushButton::clicked, this, [this] { FindLinesOfKind(LineKind::Panic); });
    connect(malformed, &QPushButton::clicked, this, [this] { FindLinesOfKind(LineKind::Malformed); });
    connect(showOnly, &QPushButton::clicked, this, [this] {
        // Until the search is idle the matches are incomplete, and the listing would be cut down
        // to a part of them.
        if (!matches_ || !Idle()) return;
        emit ShowOnlyMatches(LinesOfMatches(matches_->lines));
    });
    // An edit or a new listing makes the matches stale; the search runs again.
    // Shown lines hidden or shown again: the matches are those on the lines shown.
    connect(view_, &ListingView::ShownLinesChanged, this, [this] {
        if (isVisible() && (kind_ || !text_->text().isEmpty())) {
            followsEdit_ = true;
            StartSearch();
        }
    });
    connect(view_, &ListingView::LinesChanged, this, [this] {
        if (isVisible() && (kind_ || !text_->text().isEmpty())) {
            followsEdit_ = true;
            // TextEdited clears kind_, so a quick search has to be repeated by its own way or it
            // would turn into a search for the text in the field.
            if (kind_) {
                FindLinesOfKind(*kind_);
            } else {
                TextEdited();
            }
        }
    });
    hide();
}

void FindBar::Open() {
    followsEdit_ = false;
    // Typing searches on from here, not from the match shown last.
    startPos_ = view_->SelectionStartPos();
    show();
    results_->show();
    // As shown: a typed character Windows-1252 lacks is searched as itself.
    const std::string selected = view_->SelectedUtf8();
    // A selection becomes the search text only if it lies within one line and is shorter than 200
    // bytes. Otherwise the field keeps its earlier text, selected so that typing replaces it.
    if (!selected.empty() && selected.find('\n') == std::string::npos && selected.size() < 200) {
        text_->setText(QString::fromStdString(selected));
        TextEdited();
    }
    text_->setFocus();
    text_->selectAll();
}

void FindBar::Search(const QString& text) {
    followsEdit_ = false;
    show();
    results_->show();
    text_->setText(text);
    startPos_ = view_->SelectionStartPos();
    // StartSearch prefers kind_ to the text, so a quick search still set would run instead.
    kind_.reset();
    StartSearch();
}

void FindBar::Close() {
    // The timers stop before the searches are released: a slice that ran afterwards would have no
    // search to continue.
    pause_->stop();
    slices_->stop();
    search_.reset();
    kindSearch_.reset();
    kind_.reset();
    view_->SetHighlights(nullptr, 0);
    hide();
    results_->hide();
    view_->setFocus();
}

bool FindBar::Idle() const {
    return !pause_->isActive() && !slices_->isActive();
}

int FindBar::MatchCount() const {
    return matches_ ? static_cast<int>(matches_->pos.size()) : 0;
}

void FindBar::TextEdited() {
    // Typing ends a quick search; from here on the text in the field counts again.
    kind_.reset();
    slices_->stop();
    if (view_->Utf8Text().size() <= kTypeAheadBytes) {
        StartSearch();
    } else {
        // Starting a running timer begins its wait anew, so the search comes 300 ms after the last
        // key stroke, not the first.
        pause_->start();
    }
}

void FindBar::StartSearch() {
    pause_->stop();
    slices_->stop();
    model_->Reset();
    current_ = -1;
    // A new object rather than a cleared one, because the view was handed a shared pointer to the
    // previous matches.
    matches_ = std::make_shared<SearchMatches>();
    foundTaken_ = 0;
    if (kind_) {
        search_.reset();
        // A search by kind has no needle. Length 0 is then what SetHighlights and SelectMatch
        // receive, and kind_ tells this case from an empty search field.
        needleSize_ = 0;
        kindSearch_ = std::make_unique<LineKindSearch>(*kind_, static_cast<size_t>(view_->HeaderLines()));
    } else {
        kindSearch_.reset();
        // The view holds UTF-8, so a character Windows-1252 lacks is found too.
        const std::string needle = text_->text().toUtf8().toStdString();
        needleSize_ = needle.size();
        search_ = std::make_unique<TextSearch>(needle, matchCase_->isChecked());
    }
    view_->SetHighlights(nullptr, 0);
    // An empty text is not searched: matches_ stays an empty list and the count is blank.
    if (!kind_ && needleSize_ == 0) {
        search_.reset();
        UpdateCount();
        return;
    }
    // The first slice runs at once, so a listing that fits into it is finished when StartSearch
    // returns and the timer never starts.
    SearchSlice();
}

void FindBar::SearchSlice() {
    const std::string_view text = view_->Utf8Text();
    const size_t before = matches_->pos.size();
    // StartSearch leaves exactly one of the two searches set when it gets here.
    const bool done = kindSearch_ ? kindSearch_->Continue(text, kSliceLines) : search_->Continue(text, kSliceBytes);
    // Only what this slice found is taken over, and of it what is shown.
    const SearchMatches& found = kindSearch_ ? kindSearch_->Matches() : search_->Matches();
    // foundTaken_ counts hidden matches too, so it can run ahead of matches_. After five found
    // with two hidden it is 5 while matches_ holds 3; the next slice reads on from found match 5
    // and lists rows from match 3.
    for (; foundTaken_ < found.pos.size(); ++foundTaken_) {
        if (!view_->IsLineShown(static_cast<int>(found.lines[foundTaken_]))) continue;
        matches_->pos.push_back(found.pos[foundTaken_]);
        matches_->lines.push_back(found.lines[foundTaken_]);
    }
    model_->AddLines(*matches_, before);
    if (done) {
        slices_->stop();
        // This replaces the match list, so it has to come before the highlights and before
        // ShowMatch, whose index refers to the final list.
        if (!kind_) AddMatchesInShortenedLines();
        view_->SetHighlights(matches_, needleSize_);
        // Incremental: the first match from where the search began.
        if (!matches_->pos.empty() && !kind_ && !followsEdit_) {
            // With matches at 10, 50 and 90, a start at 60 shows the one at 90; a start at 95
            // finds none after it and wraps to the one at 10.
            const auto it = std::lower_bound(matches_->pos.begin(), matches_->pos.end(), startPos_);
            ShowMatch(it == matches_->pos.end() ? 0 : static_cast<size_t>(it - matches_->pos.begin()));
        }
    } else if (!slices_->isActive()) {
        slices_->start();
    }
    UpdateCount();
}

void FindBar::AddMatchesInShortenedLines() {
    const auto shortened = view_->ShortenedLines();
    if (shortened.empty()) return;
    *matches_ = WithMatchesInFullLines(*matches_, view_->Utf8Text(), shortened, text_->text().toUtf8().toStdString(),
                                       matchCase_->isChecked());
    // AddLines can only append, while the added matches may belong between rows already listed, so
    // the rows are built again from the first match.
    model_->Reset();
    model_->AddLines(*matches_, 0);
}

void FindBar::UpdateCount() {
    if (!matches_ || (!kind_ && needleSize_ == 0)) {
        count_->clear();
        return;
    }
    const QString total = QString::number(matches_->pos.size());
    // A quick search says so: the field may still hold an earlier search text.
    const QString what = !kind_ ? QString() : *kind_ == LineKind::Panic ? "PANIC-Zeilen: " : "Fehlerhafte Zeilen: ";
    if (!Idle()) {
        count_->setText(what + total + " \u2026");
    } else if (matches_->pos.empty()) {
        // Reached only when idle, so "keine Treffer" does not appear while later slices may still
        // find something.
        count_->setText(what + "keine Treffer");
    } else if (current_ < 0) {
        count_->setText(what + total + " Treffer");
    } else {
        // current_ counts from 0: index 2 of 17 matches reads "3 von 17".
        count_->setText(what + QString("%1 von %2").arg(current_ + 1).arg(total));
    }
}

void FindBar::ShowMatch(size_t matchIdx) {
    if (!matches_ || matchIdx >= matches_->pos.size()) return;
    current_ = static_cast<long>(matchIdx);
    const size_t pos = matches_->pos[matchIdx];
    const int line = static_cast<int>(matches_->lines[matchIdx]);
    view_->GoToLine(line);
    view_->SelectMatch(pos, needleSize_);
    const int row = model_->RowOf(static_cast<size_t>(line));
    // Setting the current row emits neither clicked nor activated, so this does not lead back into
    // ChooseResult.
    if (row >= 0) results_->setCurrentIndex(model_->index(row));
    UpdateCount();
}

void FindBar::FindNext() {
    // While slices still run, stepping works on the matches found so far.
    if (!matches_ || matches_->pos.empty()) return;
    const size_t caret = view_->CaretPos();
    ShowMatch(NextMatchIdx(matches_->pos, needleSize_, CurrentMatch(), caret));
}

void FindBar::FindPrevious() {
    if (!matches_ || matches_->pos.empty()) return;
    const size_t caret = view_->CaretPos();
    ShowMatch(PreviousMatchIdx(matches_->pos, CurrentMatch(), caret));
}

std::optional<size_t> FindBar::CurrentMatch() const {
    if (current_ < 0) return std::nullopt;
    return static_cast<size_t>(current_);
}

void FindBar::FindLinesOfKind(LineKind kind) {
    show();
    results_->show();
    // Set before StartSearch, which decides by it which search to create.
    kind_ = kind;
    StartSearch();
    if (!slices_->isActive()) UpdateCount();
}

void FindBar::ChooseResult(const QModelIndex& index) {
    if (!index.isValid() || !matches_) return;
    const size_t line = static_cast<size_t>(model_->data(index, Qt::UserRole).toInt());
    const auto it = std::lower_bound(matches_->lines.begin(), matches_->lines.end(), line);
    if (it != matches_->lines.end()) ShowMatch(static_cast<size_t>(it - matches_->lines.begin()));
}

void FindBar::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        Close();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool FindBar::eventFilter(QObject* watched, QEvent* event) {
    // For the listing and the results only Escape is taken, and only while the bar is visible;
    // other keys stay theirs.
    if (watched != text_) {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
            isVisible()) {
            Close();
            return true;
        }
        return QWidget::eventFilter(watched, event);
    }
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape) {
            Close();
            return true;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (!Idle()) StartSearch();  // Enter does not wait for the pause
            if (key->modifiers() & Qt::ShiftModifier) {
                FindPrevious();
            } else {
                FindNext();
            }
            // Handled here, so the line edit does not see the Enter key as well.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace capdecode
