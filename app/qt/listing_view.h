#pragma once
// The listing view ("Editor"): a plain-text editor widget that the annotation
// tools see as a list of 8-bit lines. Loading and saving convert between the
// files' Windows-1252 bytes and the widget's text in one step, so that big
// listings load about as fast as the widget itself allows.

#include <QPlainTextEdit>

#include <functional>
#include <string>
#include <vector>

namespace capdecode {

class ListingView : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit ListingView(QWidget* parent = nullptr);

    // Off at start; the save command and two text tools switch it on, and
    // nothing switches it off. While off, an RTF file loads as its text.
    bool PlainText() const { return plainText_; }
    void SwitchToPlainText() { plainText_ = true; }

    // Replaces the content with the file's text. Throws FileError.
    void LoadFile(const std::string& fileName);
    // The whole text as 8-bit bytes, every line ended by CR LF.
    std::string SavedBytes() const;

    // The content as lines (0-based).
    std::vector<std::string> Lines() const;
    // Runs tool on the content's lines and shows what it made of them; a
    // tool returns false when it changed nothing.
    void EditLines(const std::function<bool(std::vector<std::string>&)>& tool);

    int LineCount() const;
    std::string Line(int idx) const;
    void ReplaceLine(int idx, const std::string& text);
    void InsertLine(int idx, const std::string& text);
    std::string SelectedText() const;

    // The 0-based line of the text cursor.
    int CurrentLine() const;
    // Puts the text cursor at the start of line idx and scrolls it into view.
    void GoToLine(int idx);

signals:
    void CurrentLineChanged(int idx);
    // After a load, "Clear", a tool or any edit; as often as the widget reports changes.
    void LinesChanged();

private:
    // Edits the lines at the changed indexes in place, as one undo step.
    void ReplaceLines(const std::vector<std::string>& lines, const std::vector<size_t>& changed);
    void SetAllLines(const std::vector<std::string>& lines);
    // Sets the text keeping the scroll position where it was.
    void SetTextKeepingPosition(const QString& text);

    bool plainText_ = false;
    int currentLine_ = 0;
};

}  // namespace capdecode
