#include "app/qt/listing_view.h"

#include "app/line_classifier.h"
#include "app/view_model.h"

#include <algorithm>

// The listing view's colours: each line styled by its kind as it comes near
// the screen, and the matches of a search highlighted where they are shown.

namespace capdecode {
namespace {

using Sci = QsciScintillaBase;

// Scintilla styles a line once it comes near the screen; lines further up
// than this above the requested end are left for later.
constexpr int kStyleWindow = 300;

struct StyleLook {
    int style;
    QColor fore;
    QColor back;
    bool italic = false;
};

// Calm colours that keep every column where it is (no bold, no size change).
const StyleLook kLooks[] = {
    {ListingView::kStyleHeader, QColor(0x50, 0x5a, 0x6e), QColor(0xf0, 0xf2, 0xf6)},
    {ListingView::kStyleTime, QColor(0x1f, 0x4e, 0xa8), Qt::white},
    {ListingView::kStyleComment, QColor(0x2e, 0x7d, 0x32), Qt::white, true},
    {ListingView::kStylePanic, QColor(0xa0, 0x10, 0x10), QColor(0xfd, 0xe8, 0xe8)},
    {ListingView::kStylePort, QColor(0x00, 0x5f, 0x73), Qt::white},
    {ListingView::kStyleShaftCopy, QColor(0x6a, 0x3d, 0x9a), Qt::white},
    {ListingView::kStyleApproach, QColor(0x8a, 0x4b, 0x08), Qt::white},
    {ListingView::kStyleMalformed, QColor(0x7a, 0x5c, 0x00), QColor(0xff, 0xf6, 0xd5)},
    {ListingView::kStyleAnnotation, QColor(0x8e, 0x24, 0x6e), QColor(0xf7, 0xee, 0xf5)},
    {ListingView::kStyleShortened, QColor(0x60, 0x60, 0x60), QColor(0xe8, 0xe8, 0xe8), true},
    {ListingView::kStyleHiddenMark, QColor(0x55, 0x55, 0x55), QColor(0xee, 0xee, 0xf4), true},
};

int StyleOf(LineKind kind) {
    switch (kind) {
    case LineKind::Header: return ListingView::kStyleHeader;
    case LineKind::Time: return ListingView::kStyleTime;
    case LineKind::Comment: return ListingView::kStyleComment;
    case LineKind::Malformed: return ListingView::kStyleMalformed;
    case LineKind::Panic: return ListingView::kStylePanic;
    case LineKind::Port: return ListingView::kStylePort;
    case LineKind::ShaftCopy: return ListingView::kStyleShaftCopy;
    case LineKind::Approach: return ListingView::kStyleApproach;
    case LineKind::Event:
    case LineKind::Text: return ListingView::kStyleText;
    }
    return ListingView::kStyleText;
}

// The UTF-8 byte offset of the idx-th character of a line whose Windows-1252
// form has one byte per character.
size_t Utf8OffsetOf(std::string_view utf8, size_t idx) {
    size_t offset = 0;
    for (size_t chars = 0; offset < utf8.size() && chars < idx; ++chars) {
        const auto b = static_cast<unsigned char>(utf8[offset]);
        offset += b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    }
    return std::min(offset, utf8.size());
}


}  // namespace

void ListingView::ConfigureStyles() {
    for (const StyleLook& look : kLooks) {
        const auto style = static_cast<unsigned long>(look.style);
        SendScintilla(Sci::SCI_STYLESETFORE, style, look.fore);
        SendScintilla(Sci::SCI_STYLESETBACK, style, look.back);
        SendScintilla(Sci::SCI_STYLESETITALIC, style, static_cast<long>(look.italic));
    }
    // A shortened line cannot be edited: its text is not the line.
    SendScintilla(Sci::SCI_STYLESETCHANGEABLE, static_cast<unsigned long>(kStyleShortened), 0L);

    SendScintilla(Sci::SCI_INDICSETSTYLE, static_cast<unsigned long>(kMatchIndicator), static_cast<long>(Sci::INDIC_FULLBOX));
    SendScintilla(Sci::SCI_INDICSETFORE, static_cast<unsigned long>(kMatchIndicator), QColor(0xff, 0xc8, 0x00));
    SendScintilla(Sci::SCI_INDICSETALPHA, static_cast<unsigned long>(kMatchIndicator), 110L);
    SendScintilla(Sci::SCI_INDICSETUNDER, static_cast<unsigned long>(kMatchIndicator), 1L);
}

void ListingView::ForgetStyling(int fromLine) {
    const auto count = static_cast<size_t>(std::max(1, LineCount()));
    const auto from = std::min(static_cast<size_t>(std::max(fromLine, 0)), count);
    styled_.resize(count, 0);
    std::fill(styled_.begin() + static_cast<long>(std::min(from, styled_.size())), styled_.end(), 0);
    // Scintilla restyles only past its own end of styling: lines styled
    // before (while a load repainted) would keep their old colours.
    const long start = SendScintilla(Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(from));
    if (start >= 0 && start < SendScintilla(Sci::SCI_GETENDSTYLED)) {
        SendScintilla(Sci::SCI_STARTSTYLING, static_cast<unsigned long>(start), 0L);
        viewport()->update();
    }
}

void ListingView::StyleLines(int first, int last) {
    const int count = LineCount();
    last = std::min(last, count - 1);
    if (styled_.size() != static_cast<size_t>(std::max(count, 1))) ForgetStyling(0);
    for (int idx = std::max(first, 0); idx <= last; ++idx) {
        if (styled_[static_cast<size_t>(idx)]) continue;
        styled_[static_cast<size_t>(idx)] = 1;
        const long start = SendScintilla(Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(idx));
        const long next = idx + 1 < count ? SendScintilla(Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(idx + 1))
                                          : SendScintilla(Sci::SCI_GETLENGTH);
        const std::string_view utf8 = LineUtf8(idx);
        SendScintilla(Sci::SCI_STARTSTYLING, static_cast<unsigned long>(start), 0L);
        if (FullLineOf(utf8) != nullptr) {
            SendScintilla(Sci::SCI_SETSTYLING, static_cast<unsigned long>(next - start), static_cast<long>(kStyleShortened));
            continue;
        }
        // The end of a line with text before a shortened line is protected
        // too: deleting it would join the shortened text to that text, and
        // the join is not the line. An empty line may go.
        const bool beforeShortened =
            !longLines_.Empty() && idx + 1 < count && next - start > 1 && FullLineOf(LineUtf8(idx + 1)) != nullptr;
        const auto size = static_cast<size_t>(next - start) - (beforeShortened ? 1 : 0);
        const std::string line = IsAscii(utf8) ? std::string(utf8) : Utf8ToCp1252(utf8);
        const LineClass kind = ClassifyLine(line, static_cast<size_t>(idx), headerLines_);
        const int style = StyleOf(kind.kind);
        size_t split = size;
        if (kind.annotationIdx != std::string_view::npos && kind.annotationIdx < line.size()) {
            split = Utf8OffsetOf(utf8, kind.annotationIdx);
        }
        SendScintilla(Sci::SCI_SETSTYLING, static_cast<unsigned long>(split), static_cast<long>(style));
        if (split < size) {
            SendScintilla(Sci::SCI_SETSTYLING, static_cast<unsigned long>(size - split), static_cast<long>(kStyleAnnotation));
        }
        if (beforeShortened) SendScintilla(Sci::SCI_SETSTYLING, 1UL, static_cast<long>(kStyleShortened));
    }
}

void ListingView::OnStyleNeeded(int position) {
    const int lastLine = static_cast<int>(SendScintilla(Sci::SCI_LINEFROMPOSITION, static_cast<unsigned long>(position)));
    const int endStyledLine =
        static_cast<int>(SendScintilla(Sci::SCI_LINEFROMPOSITION, static_cast<unsigned long>(SendScintilla(Sci::SCI_GETENDSTYLED))));
    StyleLines(std::max(endStyledLine, lastLine - kStyleWindow), lastLine);
    // Scintilla takes every line before its end of styling as styled; lines
    // skipped above stay unstyled until they come into view, so the end of
    // styling goes back to the first of them.
    const auto first = std::find(styled_.begin(), styled_.end(), 0);
    const int firstUnstyled = static_cast<int>(first - styled_.begin());
    const long end = firstUnstyled >= LineCount() ? SendScintilla(Sci::SCI_GETLENGTH)
                                                 : SendScintilla(Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(firstUnstyled));
    SendScintilla(Sci::SCI_STARTSTYLING, static_cast<unsigned long>(end), 0L);
}

void ListingView::SetHighlights(std::shared_ptr<const SearchMatches> matches, size_t needleSize) {
    matches_ = std::move(matches);
    needleSize_ = needleSize;
    highlightedFrom_ = highlightedTo_ = -1;
    SendScintilla(Sci::SCI_SETINDICATORCURRENT, static_cast<unsigned long>(kMatchIndicator));
    SendScintilla(Sci::SCI_INDICATORCLEARRANGE, 0UL, SendScintilla(Sci::SCI_GETLENGTH));
    UpdateHighlights();
}

void ListingView::UpdateHighlights() {
    if (!matches_) {
        if (highlightedTo_ > highlightedFrom_) {
            SendScintilla(Sci::SCI_SETINDICATORCURRENT, static_cast<unsigned long>(kMatchIndicator));
            SendScintilla(Sci::SCI_INDICATORCLEARRANGE, static_cast<unsigned long>(highlightedFrom_),
                          highlightedTo_ - highlightedFrom_);
            highlightedFrom_ = highlightedTo_ = 0;
        }
        return;
    }
    // Only what is on screen, so that a hundred thousand matches cost nothing extra.
    const long firstLine = SendScintilla(Sci::SCI_DOCLINEFROMVISIBLE,
                                         static_cast<unsigned long>(SendScintilla(Sci::SCI_GETFIRSTVISIBLELINE)));
    const long lastLine = firstLine + SendScintilla(Sci::SCI_LINESONSCREEN) + 1;
    const long from = SendScintilla(Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(firstLine));
    const long lineCount = LineCount();
    const long to = lastLine >= lineCount ? SendScintilla(Sci::SCI_GETLENGTH)
                                          : SendScintilla(Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(lastLine));
    if (from == highlightedFrom_ && to == highlightedTo_) return;
    SendScintilla(Sci::SCI_SETINDICATORCURRENT, static_cast<unsigned long>(kMatchIndicator));
    if (highlightedTo_ > highlightedFrom_) {
        SendScintilla(Sci::SCI_INDICATORCLEARRANGE, static_cast<unsigned long>(highlightedFrom_),
                      highlightedTo_ - highlightedFrom_);
    }
    highlightedFrom_ = from;
    highlightedTo_ = to;
    const auto& pos = matches_->pos;
    for (auto it = std::lower_bound(pos.begin(), pos.end(), static_cast<size_t>(from));
         it != pos.end() && *it < static_cast<size_t>(to); ++it) {
        SendScintilla(Sci::SCI_INDICATORFILLRANGE, static_cast<unsigned long>(*it), static_cast<long>(needleSize_));
    }
}

}  // namespace capdecode
