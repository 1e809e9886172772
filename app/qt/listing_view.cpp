#include "app/qt/listing_view.h"

#include "env/text_file.h"
#include "app/qt/cp1252_codec.h"
#include "app/qt/rtf_text.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

namespace capdecode {
namespace {

// The view's own line breaks: CR LF, CR and LF each end a line, and the
// line end after the last line opens no empty line of its own.
std::string NormalizedLineEnds(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '\r') {
            if (i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
            text.push_back('\n');
        } else {
            text.push_back(c);
        }
    }
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

}  // namespace

ListingView::ListingView(QWidget* parent) : QPlainTextEdit(parent) {
    setObjectName("Editor");
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont font("Courier New");
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    font.setPixelSize(13);
    setFont(font);
    setPlainText("Editor");
    connect(this, &QPlainTextEdit::textChanged, this, &ListingView::LinesChanged);
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, [this] {
        const int line = CurrentLine();
        if (line == currentLine_) return;
        currentLine_ = line;
        emit CurrentLineChanged(line);
    });
}

void ListingView::LoadFile(const std::string& fileName) {
    std::string bytes = ReadWholeFile(fileName);
    if (!plainText_ && LooksLikeRtf(bytes)) bytes = RtfToPlainText(bytes);
    setPlainText(FromCp1252(NormalizedLineEnds(bytes)));
}

std::string ListingView::SavedBytes() const {
    std::string bytes;
    for (const std::string& line : Lines()) {
        bytes += line;
        bytes += "\r\n";
    }
    return bytes;
}

std::vector<std::string> ListingView::Lines() const {
    // The raw text keeps no-break spaces, which toPlainText() would turn into blanks.
    QString text = document()->toRawText();
    std::vector<std::string> lines;
    if (text.isEmpty()) return lines;
    text.replace(QChar::ParagraphSeparator, '\n');
    const std::string bytes = ToCp1252(text);
    size_t pos = 0;
    for (;;) {
        const size_t end = bytes.find('\n', pos);
        lines.push_back(bytes.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
        if (end == std::string::npos) break;
        pos = end + 1;
    }
    return lines;
}

void ListingView::EditLines(const std::function<bool(std::vector<std::string>&)>& tool) {
    std::vector<std::string> lines = Lines();
    const std::vector<std::string> before = lines;  // comparing bytes is cheaper than reading blocks back
    if (!tool(lines)) return;
    // Few changed lines are cheaper to edit in place, which also keeps the
    // change one undo step; many are cheaper to lay out anew.
    if (lines.size() == before.size()) {
        std::vector<size_t> changed;
        for (size_t idx = 0; idx < lines.size(); ++idx) {
            if (lines[idx] != before[idx]) changed.push_back(idx);
        }
        if (changed.size() <= lines.size() / 4) {
            ReplaceLines(lines, changed);
            return;
        }
    }
    SetAllLines(lines);
}

void ListingView::SetAllLines(const std::vector<std::string>& lines) {
    size_t total = 0;
    for (const std::string& line : lines) total += line.size() + 1;
    std::string bytes;
    bytes.reserve(total);
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) bytes.push_back('\n');
        bytes += lines[i];
    }
    SetTextKeepingPosition(FromCp1252(bytes));
}

void ListingView::ReplaceLines(const std::vector<std::string>& lines, const std::vector<size_t>& changed) {
    QTextCursor cursor(document());
    cursor.beginEditBlock();
    QTextBlock block = document()->firstBlock();
    size_t blockIdx = 0;
    for (size_t idx : changed) {
        while (blockIdx < idx) {
            block = block.next();
            ++blockIdx;
        }
        cursor.setPosition(block.position());
        cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        cursor.insertText(FromCp1252(lines[idx]));
        block = cursor.block();
    }
    cursor.endEditBlock();
}

void ListingView::SetTextKeepingPosition(const QString& text) {
    const int scroll = verticalScrollBar()->value();
    const int hscroll = horizontalScrollBar()->value();
    setPlainText(text);
    verticalScrollBar()->setValue(scroll);
    horizontalScrollBar()->setValue(hscroll);
}

int ListingView::LineCount() const {
    return toPlainText().isEmpty() ? 0 : document()->blockCount();
}

std::string ListingView::Line(int idx) const {
    return ToCp1252(document()->findBlockByNumber(idx).text());  // block text keeps no-break spaces
}

void ListingView::ReplaceLine(int idx, const std::string& text) {
    QTextCursor cursor(document()->findBlockByNumber(idx));
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    cursor.insertText(FromCp1252(text));
}

void ListingView::InsertLine(int idx, const std::string& text) {
    if (idx >= LineCount()) {
        QTextCursor cursor(document());
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(LineCount() == 0 ? FromCp1252(text) : "\n" + FromCp1252(text));
        return;
    }
    QTextCursor cursor(document()->findBlockByNumber(idx));
    cursor.insertText(FromCp1252(text) + "\n");
}

std::string ListingView::SelectedText() const {
    QString selected = textCursor().selectedText();
    selected.replace(QChar::ParagraphSeparator, '\n');
    return ToCp1252(selected);
}

int ListingView::CurrentLine() const {
    return textCursor().blockNumber();
}

void ListingView::GoToLine(int idx) {
    const QTextBlock block = document()->findBlockByNumber(idx);
    if (!block.isValid()) return;
    setTextCursor(QTextCursor(block));
    ensureCursorVisible();
}

}  // namespace capdecode
