#pragma once
// What kind of line a listing line is, for the view's colours, its quick
// searches and the signal chart. One place decides it, so that all three agree
// with each other and with the drive annotation.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace capdecode {

enum class LineKind {
    Header,     // the header block (and drive stamps above it), by position
    Time,       // "-- h:mm:ss"
    Comment,    // a capture comment, ";" first
    Malformed,  // "??" or "--" followed by the raw capture line
    Panic,      // modules 0-6 with "PANIC", modules from 7 on as "REC"
    Port,       // holds the tag of port A1, B2 or C3, as the drive annotation finds it
    ShaftCopy,  // ">[ n]< " and the copy letters
    Approach,   // "EINFAHRT  >[ n]< "
    Event,      // any other event line: step value, class text
    Text,       // anything else (blank lines, edits)
};

// The ports whose lines the annotation tools and the chart read.
enum class PortId { None, A1, B2, C3 };

// The label of an RD, KB or TA event line ("  RD " after the step value),
// or Port for the line of a port other than A1, B2 and C3 ("  PORT[").
enum class EventLabel { None, Rd, Kb, Ta, Port };

// The tag a port line holds, e.g. "PORT[B2]".
std::string_view PortTag(PortId port);

struct LineClass {
    LineKind kind = LineKind::Text;
    PortId port = PortId::None;  // for LineKind::Port
    // 0-based index where annotation text begins (drive letters, door
    // states); npos when the line holds none.
    size_t annotationIdx = std::string_view::npos;
    EventLabel label = EventLabel::None;  // for LineKind::Event
};

// The number of lines at the top that form the header: any drive stamps,
// then the nine lines from "--Parameter" if they follow. 0 when the text
// holds neither there. lineAt(idx) gives the 0-based line idx (idx < lineCount).
size_t HeaderLineCount(const std::function<std::string(size_t idx)>& lineAt, size_t lineCount);

// The class of a body line (one below the header). Blanks in front, as
// "Shift Text" puts them, do not change a line's kind.
LineClass ClassifyBodyLine(std::string_view line);
// The same without looking for annotation text (annotationIdx stays npos):
// all the chart and the search for lines of a kind need, at less cost.
LineClass ClassifyBodyLineKind(std::string_view line);

// The class of the 0-based line idx of a text whose header has headerLines lines.
inline LineClass ClassifyLine(std::string_view line, size_t idx, size_t headerLines) {
    if (idx < headerLines) return {LineKind::Header};
    return ClassifyBodyLine(line);
}
// Its kind alone, as ClassifyBodyLineKind.
inline LineKind LineKindOf(std::string_view line, size_t idx, size_t headerLines) {
    return idx < headerLines ? LineKind::Header : ClassifyBodyLineKind(line).kind;
}

// The annotation texts a line holds: the drive letters "Antrieb/Filter"
// wrote into their columns, and the door states "PORT-C3/TUEREN" put after a
// port C3 line; each empty where the line holds none.
struct LineAnnotations {
    std::string_view drive;
    std::string_view doors;
};
LineAnnotations AnnotationsOf(std::string_view line, PortId port);

// line without its leading blanks, where "Shift Text" may have put some.
std::string_view TrimmedFront(std::string_view line);

// The class text of an event line without its leading blanks (TrimmedFront):
// what follows the step value and its blank ("  RD Innenruf ..."). Empty
// when the line does not start with a step value.
std::string_view ClassText(std::string_view trimmed);

// True for the full shape of a time line: "--", then hours, minutes and seconds in two
// columns each (blank-filled) between colons, then the end or a blank.
bool HasTimeLineShape(std::string_view line);

}  // namespace capdecode
