#include "app/qt/listing_view.h"

#include "annotate/listing_layout.h"
#include "app/line_classifier.h"
#include "app/listing_tools.h"
#include "app/long_lines.h"
#include "app/rtf_text.h"
#include "app/view_model.h"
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

// A load adds its text in parts of this size, reporting progress between.
constexpr size_t kLoadPart = size_t{8} << 20;
// Room beyond a text the view is made to hold: Scintilla grows a buffer by
// a sixth when its last byte is taken, and the end mark that reading the
// whole text adds would take it.
constexpr size_t kAllocationRoom = 4096;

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
    ConfigureStyles();

    // The current line framed, also while the keyboard is elsewhere: a click
    // in the signal chart moves it and the chart keeps the keyboard. A frame
    // leaves the lines' own colours as they are.
    SendScintilla(Sci::SCI_SETCARETLINEVISIBLE, 1UL);
    SendScintilla(Sci::SCI_SETCARETLINEVISIBLEALWAYS, 1UL);
    SendScintilla(Sci::SCI_SETCARETLINEFRAME, 1UL);
    SendScintilla(Sci::SCI_SETCARETLINEBACK, QColor(0x7f, 0x9d, 0xc8));

    connect(this, &QsciScintillaBase::SCN_STYLENEEDED, this, &ListingView::OnStyleNeeded);
    connect(this, &QsciScintillaBase::SCN_MODIFIED, this,
            [this](int position, int type, const char*, int, int, int, int, int, int token, int) {
                OnModified(position, type, token);
            });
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
        longLines_.Clear();
        matches_.reset();
        const std::string utf8 = longLines_.Take(std::move(text));
        SendScintilla(Sci::SCI_ALLOCATE, static_cast<unsigned long>(utf8.size() + kAllocationRoom));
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
        SendScintilla(Sci::SCI_GOTOPOS, 0UL);
    } catch (...) {
        // A load that fails part-way leaves the view empty, as one that fails at once.
        clear();
        SendScintilla(Sci::SCI_SETUNDOCOLLECTION, 1UL);
        throw;
    }
    SendScintilla(Sci::SCI_SETUNDOCOLLECTION, 1UL);
    SendScintilla(Sci::SCI_EMPTYUNDOBUFFER);
    toolSteps_.clear();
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
        longLines_.Clear();
        matches_.reset();
    }
    SendScintilla(Sci::SCI_EMPTYUNDOBUFFER);
    toolSteps_.clear();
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
    // A new text shows every line again.
    shownLinesReset_ = linesHidden_;
    ResetShownLines();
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
    if (shownLinesReset_) {
        shownLinesReset_ = false;
        emit ShownLinesChanged();
    }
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
    if (linesHidden_) return;     // an edit of lines hidden or marked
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
    replayedStep_ = {};
    step();
    // A big tool's step has its texts in files: the one it goes back or on to
    // is taken now, after the history's own step, outside it.
    if (const auto found = toolSteps_.find(replayedStep_.token); found != toolSteps_.end()) {
        SendScintilla(Sci::SCI_SETUNDOCOLLECTION, 0UL);
        TakeText(replayedStep_.undone ? *found->second.before : *found->second.after, {});
        SendScintilla(Sci::SCI_SETUNDOCOLLECTION, 1UL);
    }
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

bool ListingView::IsShortened(int idx) const {
    return idx >= 0 && idx < LineCount() && FullLineOf(LineUtf8(idx)) != nullptr;
}

const std::string* ListingView::FullLineOf(std::string_view shownUtf8) const {
    return longLines_.FullLineOf(shownUtf8);
}

std::vector<ShortenedLine> ListingView::ShortenedLines() const {
    return longLines_.ShortenedLines(Utf8Text());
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
    return longLines_.LineBytes(shownUtf8, buffer);
}

std::string ListingView::SavedBytes(Unstorable* unstorable) const {
    return capdecode::SavedBytes(Utf8Text(), longLines_, unstorable);
}

namespace {

// A tool reads the text, and the view takes the new text, in parts of this
// size, telling its progress between.
constexpr size_t kToolPart = size_t{16} << 20;

// Writes all of text into file in parts.
void SpillText(SpillFile& file, std::string_view text) {
    for (size_t at = 0; at < text.size(); at += kToolPart) file.Append(text.substr(at, kToolPart));
}

}  // namespace

void ListingView::ApplyTool(const LineTool& tool, const std::function<void(int percent)>& progress) {
    const ShownLineCodec codec = longLines_.Codec();
    // Worked out in full first, into a file: a tool that fails leaves the
    // view as it was, and a big new text costs no memory beside the view's.
    const std::string_view text = Utf8Text();
    ToolRun run(text, tool, codec);
    auto after = std::make_shared<SpillFile>("Werkzeug");
    std::string part;
    for (bool done = false; !done;) {
        done = run.Continue(kToolPart, part);
        after->Append(part);
        part.clear();
        if (progress) progress(run.Percent() / 2);
    }
    const ToolRewrite& rewrite = run.Result();
    const std::string& top = rewrite.topText;
    const auto& changes = rewrite.changes;
    const size_t topLineCount = tool.topLines.size();
    if (rewrite.changeCount == 0 && top.empty()) {  // no step, and the selection stays
        if (tool.done) tool.done();
        return;
    }
    const Place place = CurrentPlace();
    // A few changes are made in place, many by taking the new text whole.
    if (rewrite.ManyChanges()) {
        // The step's texts wait in files for its undo and redo, not in the
        // view's own history, which would hold both in memory.
        auto before = std::make_shared<SpillFile>("Werkzeug");
        SpillText(*before, text);
        const int token = ++lastToolStep_;
        toolSteps_[token] = {before, after};
        // Outside the history: the step's own mark stands for it there.
        SendScintilla(Sci::SCI_SETUNDOCOLLECTION, 0UL);
        {
            const Batch batch(*this);
            TakeText(*after, progress);
            // Taking the new text whole would put the cursor on top. Top lines
            // put in while the first line was shown stay in sight.
            GoToPlace(place, static_cast<long>(topLineCount), place.firstShown > 0);
        }
        SendScintilla(Sci::SCI_SETUNDOCOLLECTION, 1UL);
        SendScintilla(Sci::SCI_ADDUNDOACTION, static_cast<uintptr_t>(token), 0L);
    } else {
        const Batch batch(*this);
        // Marks the step as a tool's, for its undo and redo (Replay).
        SendScintilla(Sci::SCI_ADDUNDOACTION, 0UL, 0L);
        // The top lines first (a small text inserted at the start of a big
        // one after the edits would make Scintilla copy it whole), then the
        // changes from the bottom up, so that the positions above stay valid.
        if (!top.empty()) SendScintilla(Sci::SCI_INSERTTEXT, 0UL, top.c_str());
        std::string changed;
        for (auto change = changes.rbegin(); change != changes.rend(); ++change) {
            changed.resize(change->newEnd - change->newStart);
            LongLine{{}, after->Descriptor(), change->newStart, changed.size(), after}.ForEachPart(
                [&, at = size_t{0}](std::string_view bytes) mutable {
                    std::memcpy(changed.data() + at, bytes.data(), bytes.size());
                    at += bytes.size();
                });
            SendScintilla(Sci::SCI_SETTARGETRANGE, static_cast<unsigned long>(top.size() + change->oldStart),
                          static_cast<long>(top.size() + change->oldEnd));
            SendScintilla(Sci::SCI_REPLACETARGET, static_cast<uintptr_t>(changed.size()), changed.data());
        }
    }
    if (tool.done) tool.done();
}

void ListingView::TakeText(const SpillFile& file, const std::function<void(int percent)>& progress) {
    SendScintilla(Sci::SCI_CLEARALL);
    matches_.reset();
    // With room to grow by what a few edits or a small tool add: Scintilla
    // would grow its buffer by a sixth, with the old one beside it meanwhile.
    SendScintilla(Sci::SCI_ALLOCATE, static_cast<unsigned long>(file.Size() + file.Size() / 32 + kAllocationRoom));
    // Whole characters in each part: a part ends after a line end.
    std::string part;
    uint64_t taken = 0;
    LongLine{{}, file.Descriptor(), 0, file.Size(), nullptr}.ForEachPart([&](std::string_view bytes) {
        part += bytes;
        const size_t lineEnd = part.find_last_of('\n');
        if (part.size() < kToolPart || lineEnd == std::string::npos) return;
        SendScintilla(Sci::SCI_APPENDTEXT, static_cast<uintptr_t>(lineEnd + 1), part.data());
        taken += lineEnd + 1;
        part.erase(0, lineEnd + 1);
        if (progress && file.Size() > 0) progress(50 + static_cast<int>(taken * 50 / file.Size()));
    });
    SendScintilla(Sci::SCI_APPENDTEXT, static_cast<uintptr_t>(part.size()), part.data());
}

void ListingView::SetLines(const std::string& text) {
    std::string utf8;
    for (LineWalker lines(text); lines.Next();) {
        utf8 += longLines_.ShownUtf8(std::string(lines.Line()));
        utf8 += lines.LineEnd();
    }
    const Batch batch(*this);
    SendScintilla(Sci::SCI_SETTARGETRANGE, 0UL, SendScintilla(Sci::SCI_GETLENGTH));
    SendScintilla(Sci::SCI_REPLACETARGET, static_cast<uintptr_t>(utf8.size()), utf8.data());
}

QMimeData* ListingView::toMimeData(const QByteArray& text, bool rectangular) const {
    if (longLines_.Empty()) return QsciScintilla::toMimeData(text, rectangular);
    const std::string full =
        WithFullLines(std::string_view(text.constData(), static_cast<size_t>(text.size())), longLines_);
    return QsciScintilla::toMimeData(QByteArray(full.data(), static_cast<qsizetype>(full.size())), rectangular);
}

std::string ListingView::SelectedUtf8() const {
    const long count = SendScintilla(Sci::SCI_GETSELECTIONS);
    std::vector<std::pair<size_t, size_t>> ranges;
    for (long i = 0; i < count; ++i) {
        ranges.emplace_back(SendScintilla(Sci::SCI_GETSELECTIONNSTART, static_cast<unsigned long>(i)),
                            SendScintilla(Sci::SCI_GETSELECTIONNEND, static_cast<unsigned long>(i)));
    }
    return SelectedText(Utf8Text(), std::move(ranges), longLines_);
}

size_t ListingView::CaretPos() const {
    return static_cast<size_t>(SendScintilla(Sci::SCI_GETCURRENTPOS));
}

size_t ListingView::SelectionStartPos() const {
    return static_cast<size_t>(SendScintilla(Sci::SCI_GETSELECTIONSTART));
}

void ListingView::SelectMatch(size_t pos, size_t size) {
    // A match of no length (a line found by kind) leaves the cursor where GoToLine put it.
    if (size > 0) SendScintilla(Sci::SCI_SETSEL, static_cast<unsigned long>(pos), static_cast<long>(pos + size));
    SendScintilla(Sci::SCI_SCROLLCARET);
}

int ListingView::CurrentLine() const {
    return static_cast<int>(SendScintilla(Sci::SCI_LINEFROMPOSITION,
                                          static_cast<unsigned long>(SendScintilla(Sci::SCI_GETCURRENTPOS))));
}

void ListingView::GoToLine(int idx) {
    idx = ShownLineNear(std::clamp(idx, 0, std::max(0, LineCount() - 1)));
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

void ListingView::OnModified(int position, int type, int token) {
    if (type & Sci::SC_MOD_CONTAINER) {
        toolStepReplayed_ = true;
        replayedStep_ = {token, (type & Sci::SC_PERFORMED_UNDO) != 0};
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
    // Nor can a view that hides lines: a selection across a hidden run would take it.
    const bool readOnly = batchDepth_ == 0 && (linesHidden_ || (!longLines_.Empty() && (IsShortened(line) ||
                                                IsShortened(lineOf(SendScintilla(Sci::SCI_GETANCHOR))))));
    if (readOnly != static_cast<bool>(SendScintilla(Sci::SCI_GETREADONLY))) {
        SendScintilla(Sci::SCI_SETREADONLY, static_cast<unsigned long>(readOnly));
    }
}

}  // namespace capdecode
