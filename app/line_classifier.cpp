#include "app/line_classifier.h"

#include "annotate/drive_annotation.h"
#include "annotate/listing_layout.h"
#include "annotate/text_tools.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace capdecode {
namespace {

constexpr std::array kPorts{PortId::A1, PortId::B2, PortId::C3};

bool StartsWith(std::string_view text, std::string_view head) {
    return text.starts_with(head);
}

// For a literal head the compare has a fixed length, which the compiler does
// inline: a call to memcmp for each head was a fifth of the chart's build.
template <size_t N>
bool StartsWith(std::string_view text, const char (&head)[N]) {
    return text.size() >= N - 1 && std::memcmp(text.data(), head, N - 1) == 0;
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

bool IsPanicText(std::string_view classText) {
    // A module label of five characters, then " PANIC  [", or the label of
    // modules from 7 on, which carries no "PANIC".
    return (classText.size() >= 5 && StartsWith(classText.substr(5), " PANIC  [")) || StartsWith(classText, "  REC ");
}

// Panic lines of the RD, KB and TA modules carry the same labels; they are
// decided before this is asked.
EventLabel Label(std::string_view classText) {
    if (StartsWith(classText, "  RD ")) return EventLabel::Rd;
    if (StartsWith(classText, "  KB ")) return EventLabel::Kb;
    if (StartsWith(classText, "  TA ")) return EventLabel::Ta;
    if (StartsWith(classText, "  PORT[")) return EventLabel::Port;
    return EventLabel::None;
}

// The port whose tag the line holds, A1 before B2 before C3 where it holds
// several; None for none. One pass over the line for all three tags.
PortId TaggedPort(std::string_view line) {
    constexpr size_t kTagLength = 8;  // "PORT[A1]"
    PortId tagged = PortId::None;
    for (size_t idx = line.find('P'); idx != std::string_view::npos && line.size() - idx >= kTagLength;
         idx = line.find('P', idx + 1)) {
        for (PortId port : kPorts) {
            if (std::memcmp(line.data() + idx, PortTag(port).data(), kTagLength) != 0) continue;
            if (port == PortId::A1) return port;
            if (tagged == PortId::None || port < tagged) tagged = port;
        }
    }
    return tagged;
}

}  // namespace

std::string_view ClassText(std::string_view trimmed) {
    size_t idx = 0;
    while (idx < trimmed.size() && IsDigit(trimmed[idx])) ++idx;
    if (idx == 0 || idx >= trimmed.size() || trimmed[idx] != ' ') return {};
    return trimmed.substr(idx + 1);
}

LineAnnotations AnnotationsOf(std::string_view line, PortId port) {
    LineAnnotations annotations;
    if (port == PortId::C3) {
        const size_t doors = DoorSuffixIdx(line);
        if (doors != std::string_view::npos) {
            annotations.doors = TrimmedFront(line.substr(doors));
            line = line.substr(0, doors);
        }
    }
    if (HasDriveLetters(line)) {
        std::string_view letters = line.substr(kFirstLetterColumn - 1, kLetteredLength - (kFirstLetterColumn - 1));
        letters.remove_suffix(letters.size() - (letters.find_last_not_of(' ') + 1));
        annotations.drive = letters;
    }
    return annotations;
}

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

LineClass ClassifyBodyLineKind(std::string_view line) {
    // The drive annotation reads any line that holds a port's tag, so the
    // colours and the chart do too.
    if (const PortId port = TaggedPort(line); port != PortId::None) return {LineKind::Port, port};
    const std::string_view trimmed = TrimmedFront(line);

    if (HasTimeLineShape(trimmed)) return {LineKind::Time};
    if (StartsWith(trimmed, ";")) return {LineKind::Comment};
    if (StartsWith(trimmed, "??") || StartsWith(trimmed, "--")) return {LineKind::Malformed};

    const std::string_view classText = ClassText(trimmed);
    if (classText.empty()) return {LineKind::Text};
    if (IsPanicText(classText)) return {LineKind::Panic};
    if (StartsWith(classText, "            >[")) return {LineKind::ShaftCopy};
    if (StartsWith(classText, "  EINFAHRT  >[")) return {LineKind::Approach};
    return {LineKind::Event, PortId::None, std::string_view::npos, Label(classText)};
}

LineClass ClassifyBodyLine(std::string_view line) {
    LineClass lineClass = ClassifyBodyLineKind(line);
    lineClass.annotationIdx = AnnotationIdx(line, lineClass.port);
    return lineClass;
}

}  // namespace capdecode
