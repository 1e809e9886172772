#include "app/qt/listing_view.h"

// "Nur diese Zeilen": the view shows some runs of lines and hides the rest,
// marking each hidden run; the text, a save and the chart keep every line.

namespace capdecode {
namespace {

using Sci = QsciScintillaBase;

QString HiddenRunText(size_t count) {
    return count == 1 ? QString("\u22EF 1 Zeile ausgeblendet") : QString("\u22EF %1 Zeilen ausgeblendet").arg(count);
}

}  // namespace

void ListingView::ResetShownLines() {
    if (!linesHidden_) return;
    linesHidden_ = false;
    SendScintilla(Sci::SCI_SHOWLINES, 0UL, static_cast<long>(std::max(0, LineCount() - 1)));
    SendScintilla(Sci::SCI_ANNOTATIONCLEARALL);
    CheckCurrentLine();
}

void ListingView::ShowAllLines() {
    if (!linesHidden_) return;
    const int line = CurrentLine();
    ResetShownLines();
    GoToLine(line);
    emit ShownLinesChanged();
}

void ListingView::ShowOnlyRuns(const std::vector<LineRun>& shown) {
    const int current = CurrentLine();
    ResetShownLines();
    const size_t lineCount = static_cast<size_t>(LineCount());
    std::vector<LineRun> hidden = HiddenRuns(shown, lineCount);
    // The component keeps its first line shown.
    if (!hidden.empty() && hidden.front().first == 0 && ++hidden.front().first == hidden.front().end) {
        hidden.erase(hidden.begin());
    }
    if (hidden.empty()) {
        emit ShownLinesChanged();
        return;
    }
    SendScintilla(Sci::SCI_ANNOTATIONSETVISIBLE, static_cast<unsigned long>(Sci::ANNOTATION_BOXED));
    for (const LineRun& run : hidden) {
        SendScintilla(Sci::SCI_HIDELINES, static_cast<unsigned long>(run.first), static_cast<long>(run.end - 1));
        const QByteArray mark = HiddenRunText(run.end - run.first).toUtf8();
        const auto above = static_cast<unsigned long>(run.first - 1);
        SendScintilla(Sci::SCI_ANNOTATIONSETTEXT, above, mark.constData());
        SendScintilla(Sci::SCI_ANNOTATIONSETSTYLE, above, static_cast<long>(kStyleHiddenMark));
    }
    linesHidden_ = true;
    GoToLine(ShownLineNear(current));
    emit ShownLinesChanged();
}

size_t ListingView::LineStartPos(int idx) const {
    return static_cast<size_t>(SendScintilla(Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(idx)));
}

bool ListingView::IsLineShown(int idx) const {
    return !linesHidden_ || SendScintilla(Sci::SCI_GETLINEVISIBLE, static_cast<unsigned long>(idx)) != 0;
}

int ListingView::ShownLineNear(int idx) const {
    if (IsLineShown(idx)) return idx;
    // A hidden line stands where the next shown one is displayed.
    const long display = SendScintilla(Sci::SCI_VISIBLEFROMDOCLINE, static_cast<unsigned long>(idx));
    const long next = SendScintilla(Sci::SCI_DOCLINEFROMVISIBLE, static_cast<unsigned long>(display));
    if (next > idx && IsLineShown(static_cast<int>(next))) return static_cast<int>(next);
    return static_cast<int>(SendScintilla(Sci::SCI_DOCLINEFROMVISIBLE, static_cast<unsigned long>(std::max(0L, display - 1))));
}

}  // namespace capdecode
