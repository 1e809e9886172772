#include "app/line_classifier.h"

#include "annotate/drive_annotation.h"
#include "annotate/listing_layout.h"
#include "annotate/text_tools.h"

#include <algorithm>
#include <array>

namespace capdecode {
namespace {

using namespace std::string_view_literals;

constexpr std::array kPorts{PortId::A1, PortId::B2, PortId::C3};

bool StartsWith(std::string_view text, std::string_view head) {
    return text.substr(0, head.size()) == head;
}

bool IsDigitOrBlank(char c) {
    return c == ' ' || (c >= '0' && c <= '9');
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Where the door tool's " ---" and door texts begin, or npos.
size_t DoorSuffixIdx(std::string_view line) {
    for (size_t idx = line.rfind(" ---"); idx != std::string_view::npos && idx > 0; idx = line.rfind(" ---", idx - 1)) {
        std::string_view rest = line.substr(idx + 4);
        for (std::string_view text : kDoorStateTexts) {
            if (StartsWith(rest, text)) rest.remove_prefix(text.size());
        }
        if (rest.empty()) return idx;
    }
    return std::string_view::npos;
}

// The drive letters: blanks but for letters in their columns, at least one.
bool HasDriveLetters(std::string_view line) {
    if (line.size() < kLetteredLength) return false;
    bool anyLetter = false;
    for (size_t idx = kFirstLetterColumn - 1; idx < kLetteredLength; ++idx) {
        if (line[idx] == ' ') continue;
        if (!IsDriveLetterColumn(idx + 1)) return false;
        anyLetter = true;
    }
    return anyLetter;
}

size_t AnnotationIdx(std::string_view line, PortId port) {
    size_t annotationIdx = std::string_view::npos;
    if (port == PortId::C3) {
        annotationIdx = DoorSuffixIdx(line);
        if (annotationIdx != std::string_view::npos) line = line.substr(0, annotationIdx);
    }
    if (HasDriveLetters(line)) annotationIdx = kFirstLetterColumn - 1;
    return annotationIdx;
}

// The class text of an event line: what follows the step value and its
// blank. Empty when the line does not start with a step value.
std::string_view ClassText(std::string_view trimmed) {
    size_t idx = 0;
    while (idx < trimmed.size() && IsDigit(trimmed[idx])) ++idx;
    if (idx == 0 || idx >= trimmed.size() || trimmed[idx] != ' ') return {};
    return trimmed.substr(idx + 1);
}

bool IsPanicText(std::string_view classText) {
    // A module label of five characters, then " PANIC  [", or the label of
    // modules from 7 on, which carries no "PANIC".
    return (classText.size() >= 5 && classText.substr(5, 9) == " PANIC  ["sv) || StartsWith(classText, "  REC "sv);
}

// Panic lines of the RD, KB and TA modules carry the same labels; they are
// decided before this is asked.
EventLabel Label(std::string_view classText) {
    if (StartsWith(classText, "  RD "sv)) return EventLabel::Rd;
    if (StartsWith(classText, "  KB "sv)) return EventLabel::Kb;
    if (StartsWith(classText, "  TA "sv)) return EventLabel::Ta;
    return EventLabel::None;
}

}  // namespace

std::string_view PortTag(PortId port) {
    switch (port) {
    case PortId::A1: return "PORT[A1]";
    case PortId::B2: return "PORT[B2]";
    case PortId::C3: return "PORT[C3]";
    case PortId::None: break;
    }
    return {};
}

size_t HeaderLineCount(const std::function<std::string(size_t idx)>& lineAt, size_t lineCount) {
    // Read as they stand after "Shift Text", which may move any of them.
    const auto trimmedAt = [&](size_t idx) {
        std::string line = lineAt(idx);
        line.erase(0, line.find_first_not_of(' '));
        return line;
    };
    size_t idx = 0;
    // Each "Antrieb/Filter" puts a stamp of four lines on top.
    while (idx + kDriveStampLines <= lineCount && trimmedAt(idx) == std::string(kDriveStampRuleLength, '-') &&
           StartsWith(trimmedAt(idx + 1), kDriveStampText)) {
        idx += kDriveStampLines;
    }
    // Stamps on a text without a listing header are a header of their own.
    if (idx >= lineCount || !StartsWith(trimmedAt(idx), "--Parameter")) return idx;
    return std::min(idx + kListingHeaderLines, lineCount);
}

std::string_view TrimmedFront(std::string_view line) {
    const size_t first = line.find_first_not_of(' ');
    return first == std::string_view::npos ? std::string_view() : line.substr(first);
}

bool HasTimeLineShape(std::string_view line) {
    if (line.size() < 10 || !StartsWith(line, "--") || line[4] != ':' || line[7] != ':') return false;
    for (size_t idx : {2, 5, 8}) {
        if (!IsDigitOrBlank(line[idx]) || !IsDigit(line[idx + 1])) return false;
    }
    return line.size() == 10 || line[10] == ' ';
}

LineClass ClassifyBodyLine(std::string_view line) {
    // The drive annotation reads any line that holds a port's tag, so the
    // colours and the chart do too.
    for (PortId port : kPorts) {
        if (line.find(PortTag(port)) != std::string_view::npos) {
            return {LineKind::Port, port, AnnotationIdx(line, port)};
        }
    }
    const size_t annotationIdx = AnnotationIdx(line, PortId::None);
    const std::string_view trimmed = TrimmedFront(line);

    if (HasTimeLineShape(trimmed)) return {LineKind::Time, PortId::None, annotationIdx};
    if (StartsWith(trimmed, ";")) return {LineKind::Comment, PortId::None, annotationIdx};
    if (StartsWith(trimmed, "??") || StartsWith(trimmed, "--")) return {LineKind::Malformed, PortId::None, annotationIdx};

    const std::string_view classText = ClassText(trimmed);
    if (classText.empty()) return {LineKind::Text, PortId::None, annotationIdx};
    if (IsPanicText(classText)) return {LineKind::Panic, PortId::None, annotationIdx};
    if (StartsWith(classText, "            >[")) return {LineKind::ShaftCopy, PortId::None, annotationIdx};
    if (StartsWith(classText, "  EINFAHRT  >[")) return {LineKind::Approach, PortId::None, annotationIdx};
    return {LineKind::Event, PortId::None, annotationIdx, Label(classText)};
}

}  // namespace capdecode
