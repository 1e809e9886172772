#pragma once
// The listing view ("Editor"): a Scintilla editor that the annotation tools
// see as a list of Windows-1252 lines. It holds UTF-8 and converts at its
// edge; it lays out and colours only the lines on screen, so that listings
// of millions of lines load about as fast as the component itself allows.

#include "app/shown_lines.h"
#include "app/text_search.h"
#include "app/view_model.h"

#include <Qsci/qsciscintilla.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace capdecode {

struct LineTool;
class SpillFile;
struct ViewText;

class ListingView : public QsciScintilla {
    Q_OBJECT
public:
    // Style numbers of the line kinds (and of the marked parts of lines).
    enum Style {
        kStyleText = 0,
        kStyleHeader = 1,
        kStyleTime = 2,
        kStyleComment = 3,
        kStylePanic = 4,
        kStylePort = 5,
        kStyleShaftCopy = 6,
        kStyleApproach = 7,
        kStyleMalformed = 8,
        kStyleAnnotation = 9,
        kStyleShortened = 10,
        kStyleHiddenMark = 11,  // the mark under a line that hidden lines follow
    };

    explicit ListingView(QWidget* parent = nullptr);

    // Off at start; the save command and two text tools switch it on, and
    // nothing switches it off. While off, an RTF file loads as its text.
    bool PlainText() const { return plainText_; }
    void SwitchToPlainText() { plainText_ = true; }

    // Replaces the content with the file's text, with no undo history.
    // Throws FileError.
    void LoadFile(const std::string& fileName);
    // Replaces the content with a text kept earlier (a recovered view), with
    // no undo history; it counts as unsaved.
    void LoadUnsavedText(ViewText&& text);
    // Empties the view and its undo history.
    void clear() override;
    // Empties the view as one undo step ("Clear").
    void ClearAsEdit();

    // True while the text differs from what was loaded or saved last (an
    // edit, a tool, "Clear"; a recovered text) and an undo has not taken it back.
    bool HasUnsavedEdits() const;
    // The text is saved now ("Sichern").
    void MarkSaved();
    // The full bytes behind a shortened line's text, or nullptr.
    const std::string* FullLineOf(std::string_view shownUtf8) const;

    // The whole text as 8-bit bytes, every line ended by CR LF (SavedBytes).
    std::string SavedBytes(Unstorable* unstorable = nullptr) const;

    // Runs a tool over the lines, as one undo step, telling its progress
    // (0-100) as it goes. A tool that fails leaves the view as it was.
    void ApplyTool(const LineTool& tool, const std::function<void(int percent)>& progress = {});
    // Undo and redo (also their keys and the context menu's entries) replay
    // the edits of a step without a notification for each: the view catches
    // up once, as after a tool.
    void undo() override;
    void redo() override;
    int LineCount() const;
    // The full line as Windows-1252 bytes, also for a shortened long line.
    std::string Line(int idx) const;
    // Line idx as the view shows it: a long line shortened, typed characters
    // the file cannot hold kept.
    QString ShownLineText(int idx) const;
    // The selection as the view shows it (UTF-8): a rectangle gives its
    // pieces, one a line; a shortened line selected whole gives its full line.
    std::string SelectedUtf8() const;
    // Byte offsets in Utf8Text(): the cursor, and where the selection starts.
    size_t CaretPos() const;
    size_t SelectionStartPos() const;
    // Selects size bytes from pos (a match) and scrolls them into view.
    void SelectMatch(size_t pos, size_t size);
    // Replaces the content with Windows-1252 text (lines joined by "\n"), as one undo step.
    void SetLines(const std::string& text);
    int CurrentLine() const;
    // Puts the cursor at the start of line idx (or of the shown line nearest
    // it) and scrolls it into view.
    void GoToLine(int idx);
    // The byte offset in Utf8Text() where line idx starts.
    size_t LineStartPos(int idx) const;
    // The view's UTF-8 text, valid until the next change.
    std::string_view Utf8Text() const;
    // A shown line's Windows-1252 bytes: its full bytes when shortened, the
    // text itself when ASCII, else its conversion, made in buffer. Only
    // reads the view, so several threads may ask at once while it stays as it is.
    std::string_view LineBytes(std::string_view shownUtf8, std::string& buffer) const;
    // True while line idx is shown shortened.
    bool IsShortened(int idx) const;
    // The shortened lines now in the view, top to bottom.
    std::vector<ShortenedLine> ShortenedLines() const;
    // Style numbers' look; the indicator that highlights matches.
    static constexpr int kMatchIndicator = 8;

    // "Nur diese Zeilen": only the runs are shown (the first line always,
    // which the component cannot hide), each hidden run marked with its count
    // under the line above it; the view is read-only, undo and redo too,
    // until ShowAllLines. A new text (a load, "Clear", a tool) shows all again.
    void ShowOnlyRuns(const std::vector<LineRun>& shown);
    void ShowAllLines();
    bool LinesHidden() const { return linesHidden_; }
    bool IsLineShown(int idx) const;
    // idx itself when shown, else the next shown line, else the one before.
    int ShownLineNear(int idx) const;

    void SetLineNumbersShown(bool shown);
    bool LineNumbersShown() const { return lineNumbers_; }

    // Highlights the matches (of needleSize bytes each) in the lines on screen.
    void SetHighlights(std::shared_ptr<const SearchMatches> matches, size_t needleSize);
    // Styles the lines first to last now, as if they came into view.
    void StyleLines(int first, int last);
    int HeaderLines() const { return static_cast<int>(headerLines_); }

signals:
    void CurrentLineChanged(int idx);
    // After a load, "Clear", a tool and any edit.
    void LinesChanged();
    // While a big load runs: how far it got, 0-100.
    void LoadProgress(int percent);
    // Lines were hidden or shown again (LinesHidden).
    void ShownLinesChanged();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // Tab and Shift+Tab leave the view, as from any other control: a typed
    // tab would break a line's columns, and the keyboard could not get out.
    bool focusNextPrevChild(bool next) override;
    // What is copied or dragged: a shortened line taken whole goes as its full line.
    QMimeData* toMimeData(const QByteArray& text, bool rectangular) const override;

private:
    void Configure();
    void ConfigureStyles();
    void SetContent(ViewText&& text);
    std::string_view LineUtf8(int idx) const;
    void BeginBatch();
    void EndBatch();
    // Edits made as one: one undo step, no notification for each, and the
    // view catches up at the end, also when an edit throws.
    class Batch {
    public:
        explicit Batch(ListingView& view) : view_(view) { view_.BeginBatch(); }
        ~Batch() { view_.EndBatch(); }
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        ListingView& view_;
    };
    // Where the cursor stands (line, display column) and the top line shown.
    struct Place {
        long line, column, firstShown;
    };
    Place CurrentPlace() const;
    // Back to place, the cursor linesAbove lines further down (lines put on
    // top since; fewer than none when taken away), and the lines shown too
    // when scrollWith; within the text.
    void GoToPlace(const Place& place, long linesAbove = 0, bool scrollWith = true);
    // Takes file's text in place of the view's; the caller keeps it out of
    // the undo history and its notifications off.
    void TakeText(const SpillFile& file, const std::function<void(int percent)>& progress);
    // Runs an undo or redo step when canMessage says there is one.
    void Replay(int canMessage, const std::function<void()>& step);
    // Notifications back on, and what they would have told taken in at once.
    void CatchUp();
    void ForgetStyling(int fromLine);
    void OnStyleNeeded(int position);
    // token: a tool step's mark, undone or done again.
    void OnModified(int position, int type, int token);
    void OnUpdateUi(int updated);
    // Tells of a new cursor line; a shortened line makes the view read-only.
    void CheckCurrentLine();
    void UpdateHighlights();
    void UpdateHeaderLines();
    // All lines shown, and the marks of hidden runs gone; no signal.
    void ResetShownLines();

    bool plainText_ = false;
    bool unsavedText_ = false;  // loaded as unsaved
    bool lineNumbers_ = false;
    bool linesHidden_ = false;
    bool shownLinesReset_ = false;  // by the batch going on
    std::vector<int> hiddenRunMarks_;  // the lines marked for the hidden runs below them
    int batchDepth_ = 0;
    bool toolStepReplayed_ = false;  // an undo or redo went through a tool's mark
    // The texts before and after a tool step that took a new text whole, by
    // the token of its mark in the history.
    struct ToolStepTexts {
        std::shared_ptr<SpillFile> before;
        std::shared_ptr<SpillFile> after;
    };
    std::map<int, ToolStepTexts> toolSteps_;
    int lastToolStep_ = 0;
    struct ReplayedStep {
        int token = 0;
        bool undone = false;
    } replayedStep_;
    int lastLine_ = 0;
    size_t headerLines_ = 0;
    std::vector<char> styled_;  // per line: styled since the last change
    LongLineRegister longLines_;
    std::shared_ptr<const SearchMatches> matches_;
    size_t needleSize_ = 0;
    long highlightedFrom_ = 0;
    long highlightedTo_ = 0;
};

}  // namespace capdecode
