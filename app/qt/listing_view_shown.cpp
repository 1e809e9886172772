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
    const long events = SendScintilla(Sci::SCI_GETMODEVENTMASK);
    SendScintilla(Sci::SCI_SETMODEVENTMASK, 0UL);
    for (const int line : hiddenRunMarks_) SendScintilla(Sci::SCI_ANNOTATIONSETTEXT, static_cast<unsigned long>(line), static_cast<const char*>(nullptr));
    hiddenRunMarks_.clear();
    // The document set again shows every line at once; showing the hidden
    // lines one by one costs the component as much as hiding them did.
    const long document = SendScintilla(Sci::SCI_GETDOCPOINTER);
    SendScintilla(Sci::SCI_ADDREFDOCUMENT, 0UL, document);
    SendScintilla(Sci::SCI_SETDOCPOINTER, 0UL, document);
    SendScintilla(Sci::SCI_RELEASEDOCUMENT, 0UL, document);
    SendScintilla(Sci::SCI_SETMODEVENTMASK, static_cast<unsigned long>(events));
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
    // The marks are no edit: nothing is told of them.
    const long events = SendScintilla(Sci::SCI_GETMODEVENTMASK);
    SendScintilla(Sci::SCI_SETMODEVENTMASK, 0UL);
    for (const LineRun& run : hidden) {
        SendScintilla(Sci::SCI_HIDELINES, static_cast<unsigned long>(run.first), static_cast<long>(run.end - 1));
        const QByteArray mark = HiddenRunText(run.end - run.first).toUtf8();
        const auto above = static_cast<unsigned long>(run.first - 1);
        SendScintilla(Sci::SCI_ANNOTATIONSETTEXT, above, mark.constData());
        SendScintilla(Sci::SCI_ANNOTATIONSETSTYLE, above, static_cast<long>(kStyleHiddenMark));
        hiddenRunMarks_.push_back(static_cast<int>(above));
    }
    SendScintilla(Sci::SCI_SETMODEVENTMASK, static_cast<unsigned long>(events));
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
