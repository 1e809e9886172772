#include "app/qt/listing_view.h"

#include "annotate/listing_layout.h"
#include "app/line_classifier.h"
#include "app/listing_tools.h"
#include "app/qt/rtf_text.h"
#include "app/view_text.h"
#include "env/text_file.h"

#include <QAccessibleWidget>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <Qsci/qscicommand.h>
#include <Qsci/qscicommandset.h>
#include <QMenu>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace capdecode {
namespace {

using Sci = QsciScintillaBase;

// Scintilla styles a line once it comes near the screen; lines further up
// than this above the requested end are left for later.
constexpr int kStyleWindow = 300;
// A load adds its text in parts of this size, reporting progress between.
constexpr size_t kLoadPart = size_t{8} << 20;
constexpr int kMatchIndicator = 8;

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

// The editor component's own accessibility interface counts the characters
// from the top to the cursor at every cursor move and repaint, which takes a
// tenth of a second per 20 MB; the view is announced as a plain editable
// widget instead.
QAccessibleInterface* PlainAccessible(const QString& className, QObject* object) {
    if (className != QLatin1String(ListingView::staticMetaObject.className()) || object == nullptr ||
        !object->isWidgetType()) {
        return nullptr;
    }
    return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::EditableText);
}

}  // namespace

ListingView::ListingView(QWidget* parent) : QsciScintilla(parent) {
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(PlainAccessible);
        return true;
    }();
    (void)factoryInstalled;
    setObjectName("Editor");
    Configure();
    SetLines("Editor");
    SendScintilla(Sci::SCI_EMPTYUNDOBUFFER);
    SendScintilla(Sci::SCI_SETSAVEPOINT);
}

void ListingView::Configure() {
    setUtf8(true);
    setWrapMode(QsciScintilla::WrapNone);
    setEolMode(QsciScintilla::EolUnix);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The horizontal range follows the widest line shown, not a fixed width.
    SendScintilla(Sci::SCI_SETSCROLLWIDTHTRACKING, 1UL);
    SendScintilla(Sci::SCI_SETSCROLLWIDTH, 1UL);
    SendScintilla(Sci::SCI_SETLEXER, static_cast<unsigned long>(Sci::SCLEX_CONTAINER));
    for (unsigned long margin = 0; margin < 5; ++margin) SendScintilla(Sci::SCI_SETMARGINWIDTHN, margin, 0L);
    SendScintilla(Sci::SCI_SETMARGINTYPEN, 0UL, static_cast<long>(Sci::SC_MARGIN_NUMBER));

    // Courier New 13 px; Scintilla takes sizes in points.
    const long hundredthsOfPoints = std::lround(13.0 * 72.0 / logicalDpiY() * static_cast<int>(Sci::SC_FONT_SIZE_MULTIPLIER));
    SendScintilla(Sci::SCI_STYLESETFONT, static_cast<uintptr_t>(Sci::STYLE_DEFAULT), "Courier New");
    SendScintilla(Sci::SCI_STYLESETSIZEFRACTIONAL, static_cast<unsigned long>(Sci::STYLE_DEFAULT), hundredthsOfPoints);
    SendScintilla(Sci::SCI_STYLESETFORE, static_cast<unsigned long>(Sci::STYLE_DEFAULT), QColor(Qt::black));
    SendScintilla(Sci::SCI_STYLESETBACK, static_cast<unsigned long>(Sci::STYLE_DEFAULT), QColor(Qt::white));
    SendScintilla(Sci::SCI_STYLECLEARALL);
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

    // The current line framed, also while the keyboard is elsewhere: a click
    // in the signal chart moves it and the chart keeps the keyboard. A frame
    // leaves the lines' own colours as they are.
    SendScintilla(Sci::SCI_SETCARETLINEVISIBLE, 1UL);
    SendScintilla(Sci::SCI_SETCARETLINEVISIBLEALWAYS, 1UL);
    SendScintilla(Sci::SCI_SETCARETLINEFRAME, 1UL);
    SendScintilla(Sci::SCI_SETCARETLINEBACK, QColor(0x7f, 0x9d, 0xc8));

    connect(this, &QsciScintillaBase::SCN_STYLENEEDED, this, &ListingView::OnStyleNeeded);
    connect(this, &QsciScintillaBase::SCN_MODIFIED, this,
            [this](int position, int type, const char*, int, int, int, int, int, int, int) { OnModified(position, type); });
    connect(this, &QsciScintillaBase::SCN_UPDATEUI, this, &ListingView::OnUpdateUi);
}

void ListingView::LoadFile(const std::string& fileName) {
    std::string bytes = ReadWholeFile(fileName, FileKinds::PlainOnly);  // a FIFO would hold the window
    if (!plainText_ && LooksLikeRtf(bytes)) bytes = RtfToPlainText(bytes);
    ViewText text = PrepareViewText(bytes);
    std::string().swap(bytes);
    SetContent(std::move(text));
}

void ListingView::SetContent(ViewText&& text) {
    // Turning undo collection off ends an undo action: it goes first.
    SendScintilla(Sci::SCI_SETUNDOCOLLECTION, 0UL);
    try {
        const Batch batch(*this);
        SendScintilla(Sci::SCI_CLEARALL);
        longLines_.clear();
        matches_.reset();
        SendScintilla(Sci::SCI_ALLOCATE, static_cast<unsigned long>(text.utf8.size() + 1));
        const std::string& utf8 = text.utf8;
        const bool big = utf8.size() > kLoadPart;
        for (size_t pos = 0; pos < utf8.size();) {
            size_t end = std::min(utf8.size(), pos + kLoadPart);
            if (end < utf8.size()) {  // a part ends at a line end, never inside a character
                const void* lineEnd = std::memchr(utf8.data() + end, '\n', utf8.size() - end);
                end = lineEnd ? static_cast<size_t>(static_cast<const char*>(lineEnd) - utf8.data()) + 1 : utf8.size();
            }
            // Appending leaves the cursor at the top: Scintilla's paint takes time
            // in proportion to the cursor's offset, and progress repaints.
            SendScintilla(Sci::SCI_APPENDTEXT, static_cast<uintptr_t>(end - pos), utf8.data() + pos);
            pos = end;
            if (big) emit LoadProgress(static_cast<int>(pos * 100 / utf8.size()));
        }
        for (const auto& [idx, full] : text.longLines) {
            // A long line that starts like an earlier one and is as long is
            // shown under a name of its own, so that each keeps its bytes.
            const std::string shown = ShownUtf8(full);
            if (LineUtf8(static_cast<int>(idx)) != shown) ReplaceLine(static_cast<int>(idx), full);
        }
        SendScintilla(Sci::SCI_GOTOPOS, 0UL);
    } catch (...) {
        // A load that fails part-way leaves the view empty, as one that fails at once.
        clear();
        SendScintilla(Sci::SCI_SETUNDOCOLLECTION, 1UL);
        throw;
    }
    SendScintilla(Sci::SCI_SETUNDOCOLLECTION, 1UL);
    SendScintilla(Sci::SCI_EMPTYUNDOBUFFER);
    SendScintilla(Sci::SCI_SETSAVEPOINT);
    SendScintilla(Sci::SCI_SETSCROLLWIDTH, 1UL);  // measured again from the lines the new text shows
    unsavedText_ = false;
}

void ListingView::LoadUnsavedText(ViewText&& text) {
    SetContent(std::move(text));
    unsavedText_ = true;
}

void ListingView::clear() {
    {
        const Batch batch(*this);
        SendScintilla(Sci::SCI_CLEARALL);
        longLines_.clear();
        matches_.reset();
    }
    SendScintilla(Sci::SCI_EMPTYUNDOBUFFER);
    SendScintilla(Sci::SCI_SETSAVEPOINT);
    unsavedText_ = false;
}

void ListingView::ClearAsEdit() {
    // The shortened lines keep their full bytes: an undo brings them back.
    const Batch batch(*this);
    SendScintilla(Sci::SCI_CLEARALL);
    matches_.reset();
}

bool ListingView::HasUnsavedEdits() const {
    return unsavedText_ || SendScintilla(Sci::SCI_GETMODIFY) != 0;
}

void ListingView::MarkSaved() {
    SendScintilla(Sci::SCI_SETSAVEPOINT);
    unsavedText_ = false;
}

void ListingView::BeginBatch() {
    if (batchDepth_++ > 0) return;
    // Scintilla's change notifications, one per edit, cost far more than the
    // edits of a tool over many lines; the view catches up once at the end.
    SendScintilla(Sci::SCI_SETMODEVENTMASK, 0UL);
    SendScintilla(Sci::SCI_SETREADONLY, 0UL);
    SendScintilla(Sci::SCI_BEGINUNDOACTION);
}

void ListingView::EndBatch() {
    if (--batchDepth_ > 0) return;
    SendScintilla(Sci::SCI_ENDUNDOACTION);
    CatchUp();
}

bool ListingView::focusNextPrevChild(bool next) {
    return QAbstractScrollArea::focusNextPrevChild(next);
}

void ListingView::undo() {
    Replay(Sci::SCI_CANUNDO, [this] { QsciScintilla::undo(); });
}

void ListingView::redo() {
    Replay(Sci::SCI_CANREDO, [this] { QsciScintilla::redo(); });
}

void ListingView::Replay(int canMessage, const std::function<void()>& step) {
    if (batchDepth_ > 0) return;  // the batch's own undo step is still open
    // On a shortened line the view is read-only, and so is its history; a
    // step back brings only text the view has had.
    const long readOnly = SendScintilla(Sci::SCI_GETREADONLY);
    SendScintilla(Sci::SCI_SETREADONLY, 0UL);
    if (SendScintilla(static_cast<unsigned int>(canMessage)) == 0) {
        SendScintilla(Sci::SCI_SETREADONLY, static_cast<unsigned long>(readOnly));
        return;
    }
    // QScintilla answers each change notification by counting the characters
    // up to the change: replaying a tool's thousands of line edits one by one
    // took minutes on a big listing. Only the marks of tool steps are told
    // (OnModified).
    SendScintilla(Sci::SCI_SETMODEVENTMASK, static_cast<unsigned long>(Sci::SC_MOD_CONTAINER));
    const Place place = CurrentPlace();
    const auto headerBefore = static_cast<long>(headerLines_);  // kept up to date by every edit
    toolStepReplayed_ = false;
    step();
    // A tool's step ends at its last edit, anywhere in the listing: it leaves
    // the cursor where the technician was, on the same text also when the
    // step takes the tool's lines on top away or puts them back. Other steps
    // show their change.
    if (toolStepReplayed_) {
        UpdateHeaderLines();
        GoToPlace(place, static_cast<long>(headerLines_) - headerBefore, place.firstShown > 0);
    }
    matches_.reset();
    CatchUp();
}

ListingView::Place ListingView::CurrentPlace() const {
    const long pos = SendScintilla(Sci::SCI_GETCURRENTPOS);
    return {SendScintilla(Sci::SCI_LINEFROMPOSITION, static_cast<unsigned long>(pos)),
            SendScintilla(Sci::SCI_GETCOLUMN, static_cast<unsigned long>(pos)),
            SendScintilla(Sci::SCI_GETFIRSTVISIBLELINE)};
}

void ListingView::GoToPlace(const Place& place, long linesAbove, bool scrollWith) {
    const long line = std::clamp(place.line + linesAbove, 0L, SendScintilla(Sci::SCI_GETLINECOUNT) - 1);
    const long pos = SendScintilla(Sci::SCI_FINDCOLUMN, static_cast<unsigned long>(line), place.column);
    SendScintilla(Sci::SCI_SETEMPTYSELECTION, static_cast<unsigned long>(pos));
    SendScintilla(Sci::SCI_SETFIRSTVISIBLELINE,
                  static_cast<unsigned long>(std::max(0L, place.firstShown + (scrollWith ? linesAbove : 0))));
}

void ListingView::CatchUp() {
    SendScintilla(Sci::SCI_SETMODEVENTMASK, static_cast<unsigned long>(Sci::SC_MODEVENTMASKALL));
    UpdateHeaderLines();
    ForgetStyling(0);
    if (lineNumbers_) SetLineNumbersShown(true);  // as wide as the new line count needs
    CheckCurrentLine();
    UpdateHighlights();
    emit LinesChanged();
}

std::string_view ListingView::Utf8Text() const {
    const auto* text = static_cast<const char*>(SendScintillaPtrResult(Sci::SCI_GETCHARACTERPOINTER));
    return {text, static_cast<size_t>(SendScintilla(Sci::SCI_GETLENGTH))};
}

std::string_view ListingView::LineUtf8(int idx) const {
    const long start = SendScintilla(Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(idx));
    const long end = SendScintilla(Sci::SCI_GETLINEENDPOSITION, static_cast<unsigned long>(idx));
    if (end <= start) return {};
    const auto* text = reinterpret_cast<const char*>(
        SendScintilla(Sci::SCI_GETRANGEPOINTER, static_cast<unsigned long>(start), end - start));
    return {text, static_cast<size_t>(end - start)};
}

const std::string* ListingView::FullLineOf(std::string_view shownUtf8) const {
    if (longLines_.empty() || shownUtf8.size() <= kShownLineLimit) return nullptr;
    const auto found = longLines_.find(std::string(shownUtf8));
    return found == longLines_.end() ? nullptr : &found->second;
}

std::string ListingView::ShownUtf8(const std::string& line) {
    if (line.size() <= kShownLineLimit) return Cp1252ToUtf8(line);
    std::string shown = Cp1252ToUtf8(ShownLine(line));
    // Two long lines that start alike keep their own full bytes.
    const std::string base = shown;
    for (int variant = 2;; ++variant) {
        const auto [it, inserted] = longLines_.try_emplace(shown, line);
        if (inserted || it->second == line) break;
        shown = base + " (" + std::to_string(variant) + ")";
    }
    return shown;
}

bool ListingView::IsShortened(int idx) const {
    return idx >= 0 && idx < LineCount() && FullLineOf(LineUtf8(idx)) != nullptr;
}

std::vector<ShortenedLine> ListingView::ShortenedLines() const {
    std::vector<ShortenedLine> found;
    if (longLines_.empty()) return found;
    const std::string_view text = Utf8Text();
    for (const auto& [shown, full] : longLines_) {
        for (size_t at = 0; (at = text.find(shown, at)) != std::string_view::npos; at += shown.size()) {
            const size_t end = at + shown.size();
            // A whole line only, not the start of a longer one.
            if ((at == 0 || text[at - 1] == '\n') && (end == text.size() || text[end] == '\n')) {
                found.push_back({at, shown.size(), &full});
            }
        }
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
    return found;
}

int ListingView::LineCount() const {
    if (SendScintilla(Sci::SCI_GETLENGTH) == 0) return 0;
    return static_cast<int>(SendScintilla(Sci::SCI_GETLINECOUNT));
}

std::string ListingView::Line(int idx) const {
    if (idx < 0 || idx >= LineCount()) return {};
    std::string bytes;
    return std::string(LineBytes(LineUtf8(idx), bytes));
}

QString ListingView::ShownLineText(int idx) const {
    if (idx < 0 || idx >= LineCount()) return {};
    const std::string_view shown = LineUtf8(idx);
    return QString::fromUtf8(shown.data(), static_cast<qsizetype>(shown.size()));
}

std::string_view ListingView::LineBytes(std::string_view shownUtf8, std::string& buffer) const {
    if (const std::string* full = FullLineOf(shownUtf8)) return *full;
    if (IsAscii(shownUtf8)) return shownUtf8;
    buffer.clear();
    AppendUtf8AsCp1252(shownUtf8, buffer);
    return buffer;
}

std::vector<std::string> ListingView::Lines() const {
    std::vector<std::string> lines;
    const int count = LineCount();
    lines.reserve(static_cast<size_t>(count));
    for (int idx = 0; idx < count; ++idx) lines.push_back(Line(idx));
    return lines;
}

std::string ListingView::SavedBytes(Unstorable* unstorable) const {
    const std::string_view text = Utf8Text();
    std::string bytes;
    bytes.reserve(text.size() + text.size() / 16 + 2);
    if (unstorable) *unstorable = {};
    if (text.empty()) return bytes;
    int idx = 0;
    for (size_t pos = 0;; ++idx) {
        const size_t end = std::min(text.find('\n', pos), text.size());
        const std::string_view line = text.substr(pos, end - pos);
        if (const std::string* full = FullLineOf(line)) {
            bytes += *full;
        } else if (const size_t bad = AppendUtf8AsCp1252(line, bytes); bad > 0 && unstorable) {
            if (unstorable->count == 0) {
                unstorable->line = idx;
                unstorable->column = static_cast<int>(Utf8ToCp1252(line.substr(0, FirstUnstorableIdx(line))).size()) + 1;
            }
            unstorable->count += bad;
        }
        bytes += "\r\n";
        if (end == text.size()) break;
        pos = end + 1;
        if (pos == text.size()) {  // the text ends with a line end: one more, empty line
            bytes += "\r\n";
            break;
        }
    }
    return bytes;
}

void ListingView::ApplyTool(const LineTool& tool) {
    const ShownLineCodec codec{
        [this](std::string_view shown, std::string& buffer) { return LineBytes(shown, buffer); },
        [this](const std::string& line) { return ShownUtf8(line); },
    };
    // Worked out in full first: a tool that fails leaves the view as it was.
    const std::string_view text = Utf8Text();
    const ToolRewrite rewrite = RewriteShownText(text, tool, codec);
    const std::string& top = rewrite.topText;
    const std::string& newText = rewrite.newText;
    const auto& changes = rewrite.changes;
    const size_t topLineCount = tool.topLines.size();
    if (changes.empty() && top.empty()) {  // no step, and the selection stays
        if (tool.done) tool.done();
        return;
    }
    const Place place = CurrentPlace();
    const size_t oldSize = text.size();  // the text moves with the first edit
    const Batch batch(*this);
    // Marks the step as a tool's, for its undo and redo (Replay).
    SendScintilla(Sci::SCI_ADDUNDOACTION, 0UL, 0L);
    // A few changes are made in place, many by taking the new text whole.
    if (changes.size() > (rewrite.lineCount - 1) / 8) {
        SendScintilla(Sci::SCI_SETTARGETRANGE, 0UL, static_cast<long>(oldSize));
        SendScintilla(Sci::SCI_REPLACETARGET, static_cast<uintptr_t>(newText.size()), newText.data());
        // Taking the new text whole would put the cursor on top. Top lines
        // put in while the first line was shown stay in sight.
        GoToPlace(place, static_cast<long>(topLineCount), place.firstShown > 0);
    } else {
        // The top lines first (a small text inserted at the start of a big
        // one after the edits would make Scintilla copy it whole), then the
        // changes from the bottom up, so that the positions above stay valid.
        if (!top.empty()) SendScintilla(Sci::SCI_INSERTTEXT, 0UL, top.c_str());
        for (auto change = changes.rbegin(); change != changes.rend(); ++change) {
            SendScintilla(Sci::SCI_SETTARGETRANGE, static_cast<unsigned long>(top.size() + change->oldStart),
                          static_cast<long>(top.size() + change->oldEnd));
            SendScintilla(Sci::SCI_REPLACETARGET, static_cast<uintptr_t>(change->newEnd - change->newStart),
                          newText.data() + change->newStart);
        }
    }
    if (tool.done) tool.done();
}

void ListingView::SetLines(const std::string& text) {
    std::string utf8;
    size_t pos = 0;
    for (;;) {
        const size_t end = std::min(text.find('\n', pos), text.size());
        utf8 += ShownUtf8(text.substr(pos, end - pos));
        if (end == text.size()) break;
        utf8 += '\n';
        pos = end + 1;
    }
    const Batch batch(*this);
    SendScintilla(Sci::SCI_SETTARGETRANGE, 0UL, SendScintilla(Sci::SCI_GETLENGTH));
    SendScintilla(Sci::SCI_REPLACETARGET, static_cast<uintptr_t>(utf8.size()), utf8.data());
}

void ListingView::ReplaceLine(int idx, const std::string& text) {
    if (idx < 0 || idx >= LineCount()) return;
    const std::string utf8 = ShownUtf8(text);
    const Batch batch(*this);
    SendScintilla(Sci::SCI_SETTARGETRANGE, static_cast<unsigned long>(SendScintilla(Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(idx))),
                  SendScintilla(Sci::SCI_GETLINEENDPOSITION, static_cast<unsigned long>(idx)));
    SendScintilla(Sci::SCI_REPLACETARGET, static_cast<uintptr_t>(utf8.size()), utf8.data());
}

void ListingView::InsertLine(int idx, const std::string& text) {
    std::string utf8 = ShownUtf8(text);
    const int count = LineCount();
    long pos = 0;
    if (idx >= count) {
        pos = SendScintilla(Sci::SCI_GETLENGTH);
        if (count > 0) utf8 = '\n' + utf8;
    } else {
        pos = SendScintilla(Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(std::max(idx, 0)));
        utf8 += '\n';
    }
    const Batch batch(*this);
    SendScintilla(Sci::SCI_INSERTTEXT, static_cast<uintptr_t>(pos), utf8.c_str());
}

QMimeData* ListingView::toMimeData(const QByteArray& text, bool rectangular) const {
    if (longLines_.empty()) return QsciScintilla::toMimeData(text, rectangular);
    const std::string_view shown(text.constData(), static_cast<size_t>(text.size()));
    std::string full;
    for (size_t pos = 0;;) {
        const size_t end = std::min(shown.find('\n', pos), shown.size());
        const std::string_view piece = shown.substr(pos, end - pos);
        if (const std::string* line = FullLineOf(piece)) {
            AppendCp1252AsUtf8(*line, full);
        } else {
            full += piece;
        }
        if (end == shown.size()) break;
        full += '\n';
        pos = end + 1;
    }
    return QsciScintilla::toMimeData(QByteArray(full.data(), static_cast<qsizetype>(full.size())), rectangular);
}

std::string ListingView::SelectionPieces() const {
    // Alt and drag makes a rectangle: all that stands between its corners
    // is not what was selected.
    const long count = SendScintilla(Sci::SCI_GETSELECTIONS);
    std::vector<std::pair<long, long>> ranges;
    for (long i = 0; i < count; ++i) {
        ranges.emplace_back(SendScintilla(Sci::SCI_GETSELECTIONNSTART, static_cast<unsigned long>(i)),
                            SendScintilla(Sci::SCI_GETSELECTIONNEND, static_cast<unsigned long>(i)));
    }
    std::sort(ranges.begin(), ranges.end());
    const std::string_view text = Utf8Text();
    std::string pieces;
    for (size_t i = 0; i < ranges.size(); ++i) {
        if (i > 0) pieces += '\n';
        const auto [from, to] = ranges[i];
        pieces += text.substr(static_cast<size_t>(from), static_cast<size_t>(to - from));
    }
    return pieces;
}

std::string_view ListingView::OneSelection() const {
    const long from = SendScintilla(Sci::SCI_GETSELECTIONSTART);
    const long to = SendScintilla(Sci::SCI_GETSELECTIONEND);
    if (to <= from) return {};
    const auto* text = reinterpret_cast<const char*>(
        SendScintilla(Sci::SCI_GETRANGEPOINTER, static_cast<unsigned long>(from), to - from));
    return {text, static_cast<size_t>(to - from)};
}

std::string ListingView::SelectedUtf8() const {
    if (SendScintilla(Sci::SCI_GETSELECTIONS) > 1) return SelectionPieces();
    const std::string_view selected = OneSelection();
    if (const std::string* full = FullLineOf(selected)) return Cp1252ToUtf8(*full);
    return std::string(selected);
}

int ListingView::CurrentLine() const {
    return static_cast<int>(SendScintilla(Sci::SCI_LINEFROMPOSITION,
                                          static_cast<unsigned long>(SendScintilla(Sci::SCI_GETCURRENTPOS))));
}

void ListingView::GoToLine(int idx) {
    idx = std::clamp(idx, 0, std::max(0, LineCount() - 1));
    SendScintilla(Sci::SCI_GOTOLINE, static_cast<unsigned long>(idx));
    // Shown a third down from the top, with lines above it for context.
    const long onScreen = SendScintilla(Sci::SCI_LINESONSCREEN);
    SendScintilla(Sci::SCI_SETFIRSTVISIBLELINE, static_cast<unsigned long>(std::max<long>(0, idx - onScreen / 3)));
    CheckCurrentLine();
}

void ListingView::SetLineNumbersShown(bool shown) {
    lineNumbers_ = shown;
    long width = 0;
    if (shown) {
        std::string widest(std::to_string(std::max(LineCount(), 9999)).size() + 1, '9');
        widest[0] = ' ';
        width = SendScintilla(Sci::SCI_TEXTWIDTH, static_cast<uintptr_t>(Sci::STYLE_LINENUMBER), widest.c_str());
    }
    SendScintilla(Sci::SCI_SETMARGINWIDTHN, 0UL, width);
}

void ListingView::keyPressEvent(QKeyEvent* event) {
    CheckCurrentLine();  // Scintilla tells of cursor moves only when it paints
    // The component would run its keys for undo and redo past undo() and redo().
    const int key = event->keyCombination().toCombined();
    const auto boundTo = [&](QsciCommand::Command command) {
        const QsciCommand* bound = standardCommands()->find(command);
        return bound != nullptr && (key == bound->key() || key == bound->alternateKey());
    };
    if (boundTo(QsciCommand::Undo)) {
        undo();
    } else if (boundTo(QsciCommand::Redo)) {
        redo();
    } else {
        QsciScintilla::keyPressEvent(event);
    }
}

void ListingView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = createStandardContextMenu();
    if (menu == nullptr) return;
    menu->addSeparator();
    QAction* numbers = menu->addAction("Zeilennummern");
    numbers->setCheckable(true);
    numbers->setChecked(lineNumbers_);
    connect(numbers, &QAction::toggled, this, &ListingView::SetLineNumbersShown);
    menu->exec(event->globalPos());
    delete menu;
}

void ListingView::UpdateHeaderLines() {
    const int count = LineCount();
    headerLines_ = HeaderLineCount([this](size_t idx) { return Line(static_cast<int>(idx)); },
                                   static_cast<size_t>(count));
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
            !longLines_.empty() && idx + 1 < count && next - start > 1 && FullLineOf(LineUtf8(idx + 1)) != nullptr;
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

void ListingView::OnModified(int position, int type) {
    if (type & Sci::SC_MOD_CONTAINER) {
        toolStepReplayed_ = true;
        return;
    }
    if (batchDepth_ > 0 || !(type & (Sci::SC_MOD_INSERTTEXT | Sci::SC_MOD_DELETETEXT))) return;
    const int line = static_cast<int>(SendScintilla(Sci::SCI_LINEFROMPOSITION, static_cast<unsigned long>(position)));
    // The line above is styled again too: its end's style depends on this line.
    const int restyleFrom = std::max(line - 1, 0);
    // An edit just below the header may make a stamp there whole.
    if (static_cast<size_t>(line) <= headerLines_ + kDriveStampLines) {
        const size_t before = headerLines_;
        UpdateHeaderLines();
        ForgetStyling(headerLines_ != before ? 0 : restyleFrom);
    } else {
        ForgetStyling(restyleFrom);
    }
    matches_.reset();
    emit LinesChanged();
}

void ListingView::OnUpdateUi(int updated) {
    if (updated & Sci::SC_UPDATE_SELECTION) CheckCurrentLine();
    UpdateHighlights();
}

void ListingView::CheckCurrentLine() {
    const int line = CurrentLine();
    if (line != lastLine_) {
        lastLine_ = line;
        emit CurrentLineChanged(line);
    }
    // The text of a shortened line is not the line: it cannot be edited.
    // Deleting across one is stopped by its protected style.
    const auto lineOf = [this](long pos) {
        return static_cast<int>(SendScintilla(Sci::SCI_LINEFROMPOSITION, static_cast<unsigned long>(pos)));
    };
    const bool readOnly = !longLines_.empty() && batchDepth_ == 0 &&
                          (IsShortened(line) || IsShortened(lineOf(SendScintilla(Sci::SCI_GETANCHOR))));
    if (readOnly != static_cast<bool>(SendScintilla(Sci::SCI_GETREADONLY))) {
        SendScintilla(Sci::SCI_SETREADONLY, static_cast<unsigned long>(readOnly));
    }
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
