/*
 * Parses conditions on port bits and finds the lines of a listing where they hold. ParseCondition
 * builds the terms, and ConditionWalk tracks the levels and edges they are tested against. Two
 * users drive that walk: ConditionLines reads lines as they stream by and reports where each run
 * starts, while ConditionRuns replays the level changes stored in a chart and returns whole
 * ranges. Both must set all levels of a line first and then call Holds once, because Holds uses up
 * the line's edges.
 */
#include "app/condition.h"

#include "app/line_classifier.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace capdecode {

// Describes by hand what ParseTerm accepts, so the two have to change together. A small port
// letter and a capital V are accepted without being listed.
const char* const kConditionGrammar =
    "Bedingung: Terme durch Leerzeichen getrennt, die alle gelten m\u00FCssen. Ein Term ist PORT.BIT=WERT:\n"
    "PORT A1, B2 oder C3, BIT 0 bis 7, WERT 1 (gesetzt), 0 (nicht gesetzt), ^ oder \u2191 (steigt in\n"
    "dieser Zeile), v oder \u2193 (f\u00E4llt in dieser Zeile), etwa \"B2.3=1 C3.0=^\". Ein Bit vor der\n"
    "ersten Zeile seines Ports ist unbekannt: kein Term darauf gilt, und sein erster bekannter Pegel\n"
    "ist keine Flanke.\n";

namespace {

// The 1-based character of byte offset at in UTF-8 text.
size_t CharacterAt(std::string_view text, size_t at) {
    size_t characters = 1;
    for (size_t idx = 0; idx < at && idx < text.size(); ++idx) {
        if ((static_cast<unsigned char>(text[idx]) & 0xC0) != 0x80) ++characters;
    }
    return characters;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// One term of text at byte offset start; nullopt after setting error.
std::optional<ConditionTerm> ParseTerm(std::string_view text, size_t start, size_t end, ConditionError& error) {
    const std::string_view term = text.substr(start, end - start);
    const auto fail = [&](size_t offset, std::string message) -> std::optional<ConditionTerm> {
        // Offsets are relative to the term, but the position is counted in the whole text, where
        // the user sees it.
        error = {std::move(message), CharacterAt(text, start + offset)};
        return std::nullopt;
    };
    const std::string_view portText = term.substr(0, 2);
    PortId port = PortId::None;
    for (const PortId candidate : {PortId::A1, PortId::B2, PortId::C3}) {
        const std::string_view name = PortTag(candidate).substr(5, 2);
        // The size is tested before the characters are read; the port's letter may be small or
        // capital.
        if (portText.size() == 2 && std::toupper(static_cast<unsigned char>(portText[0])) == name[0] &&
            portText[1] == name[1]) {
            port = candidate;
        }
    }
    if (port == PortId::None) {
        // Quotes the text up to the first "." or "=", or the whole term when it has neither.
        const size_t nameEnd = std::min(term.find_first_of(".="), term.size());
        return fail(0, "unbekannter Port \u201E" + std::string(term.substr(0, nameEnd)) + "\u201C: A1, B2 oder C3");
    }
    // Each check tests the length before it reads its character, so a term that breaks off is
    // reported at the place where it ends: "B2" alone fails at character 3.
    if (term.size() < 3 || term[2] != '.') return fail(2, "nach dem Port fehlt \u201E.\u201C");
    if (term.size() < 4 || term[3] < '0' || term[3] > '7') return fail(3, "Bit 0 bis 7 erwartet");
    if (term.size() < 5 || term[4] != '=') return fail(4, "\u201E=\u201C erwartet");
    const std::string_view value = term.substr(5);
    ConditionTerm parsed{ChannelIndex(port, term[3] - '0'), ConditionTerm::Want::High};
    struct Spelling {
        std::string_view text;
        ConditionTerm::Want want;
    };
    static constexpr Spelling kValues[] = {
        {"1", ConditionTerm::Want::High},       {"0", ConditionTerm::Want::Low},
        {"^", ConditionTerm::Want::Rise},       {"\u2191", ConditionTerm::Want::Rise},
        {"v", ConditionTerm::Want::Fall},       {"V", ConditionTerm::Want::Fall},
        {"\u2193", ConditionTerm::Want::Fall},
    };
    for (const Spelling& spelling : kValues) {
        // No spelling is the start of another, so the first match decides. In "B2.3=10" the "1"
        // matches and the leftover "0" is reported at character 7.
        if (!value.starts_with(spelling.text)) continue;
        if (value.size() > spelling.text.size()) {
            return fail(5 + spelling.text.size(),
                        "unerwartet \u201E" + std::string(value.substr(spelling.text.size())) + "\u201C nach dem Wert");
        }
        parsed.want = spelling.want;
        return parsed;
    }
    // An empty value, as in "B2.3=", ends up here too.
    return fail(5, "Wert 1, 0, ^ (\u2191) oder v (\u2193) erwartet");
}

}  // namespace

std::string ConditionError::Text() const {
    return "Bedingung, Zeichen " + std::to_string(position) + ": " + message;
}

bool Condition::HasEdgeTerm() const {
    return std::any_of(terms.begin(), terms.end(), [](const ConditionTerm& term) {
        return term.want == ConditionTerm::Want::Rise || term.want == ConditionTerm::Want::Fall;
    });
}

std::optional<Condition> ParseCondition(std::string_view text, ConditionError& error) {
    Condition condition;
    for (size_t at = 0; at < text.size();) {
        if (IsBlank(text[at])) {
            ++at;
            continue;
        }
        size_t end = at;
        while (end < text.size() && !IsBlank(text[end])) ++end;
        const std::optional<ConditionTerm> term = ParseTerm(text, at, end, error);
        if (!term) return std::nullopt;
        condition.terms.push_back(*term);
        at = end;
    }
    // Text that is empty or blank is an error, since Holds would be true on every line for a
    // condition without terms.
    if (condition.terms.empty()) {
        error = {"keine Bedingung: etwa B2.3=1", 1};
        return std::nullopt;
    }
    return condition;
}

ConditionWalk::ConditionWalk(const Condition& condition) : condition_(condition), bits_(kChannelCount) {
    for (const ConditionTerm& term : condition_.terms) {
        if (std::find(channels_.begin(), channels_.end(), term.channel) == channels_.end()) {
            channels_.push_back(term.channel);
        }
    }
}

void ConditionWalk::SetLevel(int channel, BitLevel level) {
    Bit& bit = bits_[static_cast<size_t>(channel)];
    // A repeated level is no edge, so port lines that show the same bits again set nothing.
    if (level == bit.level) return;
    bit.level = level;
    if (level == BitLevel::Unknown) return;
    // known keeps the last level that was not Unknown. Low, Unknown, High therefore counts as a
    // rise on the High line, while Low, Unknown, Low is no edge, and the first known level is none
    // either.
    if (bit.known != BitLevel::Unknown && bit.known != level) {
        (level == BitLevel::High ? bit.rose : bit.fell) = true;
        touched_.push_back(channel);
    }
    bit.known = level;
}

bool ConditionWalk::Holds() {
    bool holds = true;
    for (const ConditionTerm& term : condition_.terms) {
        const Bit& bit = bits_[static_cast<size_t>(term.channel)];
        switch (term.want) {
        // An Unknown level equals neither Low nor High, so no level term holds on it.
        case ConditionTerm::Want::Low: holds = bit.level == BitLevel::Low; break;
        case ConditionTerm::Want::High: holds = bit.level == BitLevel::High; break;
        case ConditionTerm::Want::Rise: holds = bit.rose; break;
        case ConditionTerm::Want::Fall: holds = bit.fell; break;
        }
        if (!holds) break;
    }
    // Edges last for one line. They are cleared even when a term failed early, or they would leak
    // into the next line; touched_ spares a pass over all channels.
    for (const int channel : touched_) bits_[static_cast<size_t>(channel)].rose = bits_[static_cast<size_t>(channel)].fell = false;
    touched_.clear();
    return holds;
}

ConditionLines::ConditionLines(const Condition& condition, RunStart runStart)
    : walk_(condition),
      runStart_(std::move(runStart)),
      view_([this](size_t headerLines) { headerLines_ = headerLines; },
            [this](std::string_view line) { ViewLine(line); }) {}

void ConditionLines::ViewLine(std::string_view line) {
    // Header lines are counted but not read, so the reported numbers refer to the whole listing.
    const size_t idx = lineIdx_++;
    if (idx >= headerLines_) {
        // Read as the chart reads it.
        const LineClass lineClass = ClassifyBodyLineKind(line);
        std::array<BitLevel, 8> levels;
        if (lineClass.kind == LineKind::Port && PortLineLevels(line, lineClass.port, levels)) {
            for (int bit = 0; bit < 8; ++bit) walk_.SetLevel(ChannelIndex(lineClass.port, bit), levels[static_cast<size_t>(bit)]);
        }
    }
    // Asked on each body line, not just on port lines, so that an edge ends with its own line
    // while a level condition goes on holding.
    const bool holds = idx >= headerLines_ && walk_.Holds();
    // Reports only the step from not holding to holding; edges on two lines in a row make a single
    // run.
    if (holds && !held_) runStart_(LineNumber::OfIndex(idx), line);
    held_ = holds;
}

void ConditionLines::Line(std::string_view text, const LineFacts&) {
    view_.Text(text);
}

// The parts of a long line are passed on as they come, between BeginLong and EndLong, so it need
// not be put together here.
void ConditionLines::BeginLongLine(const LineFacts&) {
    view_.BeginLong();
}

void ConditionLines::LongLinePart(std::string_view part) {
    view_.LongPart(part);
}

void ConditionLines::EndLongLine() {
    view_.EndLong();
}

void ConditionLines::Finish() {
    view_.Finish();
}

std::vector<LineRange> ConditionRuns(const SignalChart& chart, const Condition& condition) {
    // The lines where a named bit changes, in order, each with its changes.
    struct Change {
        int lineIdx;
        int channel;
        BitLevel level;
    };
    std::vector<Change> changes;
    std::vector<int> channels;
    for (const ConditionTerm& term : condition.terms) {
        // A channel named by two terms, as in "C3.0=1 C3.0=^", is gathered once, or its changes
        // would be replayed twice.
        if (std::find(channels.begin(), channels.end(), term.channel) != channels.end()) continue;
        channels.push_back(term.channel);
        for (const LevelChange& change : chart.traces[static_cast<size_t>(term.channel)].changes) {
            changes.push_back({change.lineIdx, term.channel, change.level});
        }
    }
    // Stable, so changes of one channel on the same line would keep the order of its trace.
    std::stable_sort(changes.begin(), changes.end(), [](const Change& a, const Change& b) { return a.lineIdx < b.lineIdx; });

    std::vector<LineRange> runs;
    const auto hold = [&runs](int first, int end) {
        if (first >= end) return;
        // Joins ranges that touch, so a change that leaves the condition true does not split a
        // run. The ranges must come in ascending order for this.
        if (!runs.empty() && runs.back().second == first) {
            runs.back().second = end;
        } else {
            runs.emplace_back(first, end);
        }
    };
    // Between two lines that change a named bit, a condition of levels holds
    // as it did on the first; one with an edge term does not.
    const bool edge = condition.HasEdgeTerm();
    ConditionWalk walk(condition);
    for (size_t at = 0; at < changes.size();) {
        const int line = changes[at].lineIdx;
        // Applies all changes of the line before Holds, so the terms are judged on one complete
        // state.
        for (; at < changes.size() && changes[at].lineIdx == line; ++at) walk.SetLevel(changes[at].channel, changes[at].level);
        const int next = at < changes.size() ? changes[at].lineIdx : chart.lineCount;
        if (walk.Holds()) hold(line, edge ? line + 1 : next);
    }
    return runs;
}

}  // namespace capdecode
