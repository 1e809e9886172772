/*
 * Checks how listing lines are sorted into kinds and how many lines at the top count as header.
 * Single body lines go through ClassifyBodyLine, which yields a kind, a port, an annotation index
 * and a label. Whole listings go through HeaderLineCount, and its result is handed to
 * ClassifyLine, which needs it to tell a body line from the header.
 */
#include "app/line_classifier.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace capdecode {
namespace {

// Expected where a line carries no annotation.
constexpr size_t npos = std::string_view::npos;

TEST(ClassifyBodyLine, DecidesEachKindOnce) {
    const struct {
        const char* name;
        std::string line;
        LineKind kind;
        // The defaults are expectations too: a row that leaves out port, index or label demands
        // that none is reported. Tags are ranked by name and not by position, so a line with C3
        // first and B2 behind it gives B2.
        PortId port = PortId::None;
        // The C3 line with door states has 8 characters of step value, 8 of tag, 3 blanks and 10
        // of bits, so its annotation starts at 29. With drive letters the index is 57, although
        // the first letter stands at 61 and the doors follow at 90: the drive column comes first.
        size_t annotationIdx = npos;
        EventLabel label = EventLabel::None;
    } cases[] = {
        {"time line", "-- 0:10: 4", LineKind::Time},
        {"time line, two-digit hours", "--12:59:59", LineKind::Time},
        {"time line with drive letters", "-- 0:10: 4" + std::string(51, ' ') + "1   s d      k      u        ",
         LineKind::Time, PortId::None, 57},
        {"header rule is no time line", std::string(72, '-'), LineKind::Malformed},
        {"malformed without separators", "--abc        ", LineKind::Malformed},
        {"malformed digits", "??01,02,03,4G", LineKind::Malformed},
        {"comment", "; Ende der Fahrt", LineKind::Comment},
        {"panic of module 3", "   40   IP  PANIC  [ 17:  5]            [3:17:5]", LineKind::Panic},
        {"panic of module 10 has no PANIC", "   16   REC        [10:1:2]", LineKind::Panic},
        {"RD text is no panic", "   16   RD Innenruf Etage [03]", LineKind::Event, PortId::None, npos, EventLabel::Rd},
        {"RD in plain numbers", "   32   RD 1:3,2", LineKind::Event, PortId::None, npos, EventLabel::Rd},
        {"KB with a bare label", "    8   KB ", LineKind::Event, PortId::None, npos, EventLabel::Kb},
        {"TA text", "   80   TA St\xF6rcode [AB]", LineKind::Event, PortId::None, npos, EventLabel::Ta},
        {"KB panic is a panic, not a KB event", "   64   KB  PANIC  [ 18:  8]     Taste 18 klemmt", LineKind::Panic},
        {"a label inside the text is none", "   24   T-14:1,2 RD ", LineKind::Event},
        {"a class text shorter than a module label", "   96 x", LineKind::Event},
        {"port B2", "   40   PORT[B2]   [10110000]", LineKind::Port, PortId::B2},
        {"port A1", "   48   PORT[A1]   [01100000]", LineKind::Port, PortId::A1},
        {"port C3 with door states", "  144   PORT[C3]   [00000001] ---A.AUF---", LineKind::Port, PortId::C3, 29},
        {"port C3 with drive letters and doors",
         "  144   PORT[C3]   [00000001]" + std::string(32, ' ') + "1 0" + std::string(26, ' ') + " ---A.AUF---",
         LineKind::Port, PortId::C3, 57},
        {"other ports are events with the port label", "    8   PORT[05]   [00000000]", LineKind::Event, PortId::None,
         npos, EventLabel::Port},
        {"of two tags, A1 before B2 before C3", "   40   PORT[C3] PPORT[B2]   [10110000]", LineKind::Port, PortId::B2},
        {"a tag cut off at the end is none", "   40   RD PORT[B2", LineKind::Event, PortId::None, npos, EventLabel::Rd},
        {"shaft copying", "   56             >[ 1]< a-bF-U", LineKind::ShaftCopy},
        {"approach", "  112   EINFAHRT  >[ 3]< <AB><AUF>", LineKind::Approach},
        {"shifted lines keep their kind", std::string(25, ' ') + "   40   IP  PANIC  [ 17:  5]", LineKind::Panic},
        {"shifted time line", "     -- 0:10: 8", LineKind::Time},
        {"blank line", "", LineKind::Text},
        {"free text", "Notiz des Technikers", LineKind::Text},
    };
    for (const auto& c : cases) {
        const LineClass got = ClassifyBodyLine(c.line);
        EXPECT_EQ(got.kind, c.kind) << c.name;
        EXPECT_EQ(got.port, c.port) << c.name;
        EXPECT_EQ(got.annotationIdx, c.annotationIdx) << c.name;
        EXPECT_EQ(got.label, c.label) << c.name;
    }
}

TEST(HeaderLineCount, CountsStampsAndTheNineHeaderLines) {
    const std::string rule(66, '-');
    // The literal is split after FC because "b" and "e" are hex digits and would otherwise be read
    // as part of the escape.
    const std::string stamp = "\xFC" "berarbeitet von PORTA1B2 : 15.12.2026 10:00:00";
    const std::vector<std::string> header(9, "header");
    // Takes the list by value, so each row extends its own copy. The parameter line replaces the
    // first of the nine header strings, which is why the copy starts at begin() + 1. One stamp of
    // four lines thus gives 4 + 9 = 13.
    auto withHeader = [&](std::vector<std::string> top) {
        top.push_back("--Parameter" + std::string(61, '-'));
        top.insert(top.end(), header.begin() + 1, header.end());
        top.push_back("    0   PORT[B2]   [00000000]");
        return top;
    };
    const struct {
        const char* name;
        std::vector<std::string> lines;
        size_t expected;
    } cases[] = {
        {"plain listing", withHeader({}), 9},
        {"one drive stamp", withHeader({rule, stamp, "legend", rule}), 13},
        {"two drive stamps", withHeader({rule, stamp, "legend", rule, rule, stamp, "legend", rule}), 17},
        {"no header", {"    0   PORT[B2]   [00000000]"}, 0},
        {"a stamp without a header", {rule, stamp, "legend", rule, "    0   PORT[B2]   [00000000]"}, 4},
        {"a stamp alone", {rule, stamp, "legend", rule}, 4},
        // "Shift Text" moves the stamp line ("PORT") and may move any other.
        {"shifted lines", withHeader({"  " + rule, std::string(25, ' ') + stamp, "legend", rule}), 13},
        {"empty text", {}, 0},
    };
    for (const auto& c : cases) {
        // Lines are fetched by index, so the count needs a way to read lines but no container of
        // its own.
        const auto lineAt = [&](size_t idx) { return c.lines[idx]; };
        EXPECT_EQ(HeaderLineCount(lineAt, c.lines.size()), c.expected) << c.name;
        // Needs both a header and a line after it. In the plain listing, 9 of 10 lines are header,
        // so index 9 must be a port line; a count one too high would swallow it.
        if (c.expected > 0 && c.expected < c.lines.size()) {
            EXPECT_EQ(ClassifyLine(c.lines.back(), c.lines.size() - 1, c.expected).kind, LineKind::Port);
        }
    }
}

}  // namespace
}  // namespace capdecode
