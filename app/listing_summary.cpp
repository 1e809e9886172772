#include "app/listing_summary.h"

#include "app/line_classifier.h"
#include "app/text_parts.h"
#include "env/mapped_file.h"

#include <charconv>
#include <unordered_map>

namespace capdecode {
namespace {

constexpr std::string_view kPanicOpening = " PANIC  [";  // after the five characters of the module label
constexpr std::string_view kRecLabel = "  REC ";
constexpr size_t kLabelSize = 5;                    // "  RD ", "  IP "
constexpr size_t kHeaderLookAhead = 64;             // a header holds at most a few drive stamps

std::string_view Trimmed(std::string_view text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// A number of "[ 17:  5]": blanks around its digits.
std::optional<unsigned> BracketNumber(std::string_view text) {
    text = Trimmed(text);
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

struct PanicParts {
    std::string_view module;
    std::string code;
    std::string_view text;
};

PanicParts ParsePanic(std::string_view classText) {
    if (classText.starts_with(kRecLabel)) return {"REC", {}, Trimmed(classText.substr(kRecLabel.size()))};
    PanicParts parts{Trimmed(classText.substr(0, kLabelSize)), {}, {}};
    const std::string_view rest = classText.substr(std::min(classText.size(), kLabelSize + kPanicOpening.size()));
    const size_t close = rest.find(']');
    const std::string_view inside = rest.substr(0, close);
    const size_t colon = inside.find(':');
    const std::optional<unsigned> module = BracketNumber(inside.substr(0, colon));
    const std::optional<unsigned> number =
        colon == std::string_view::npos ? std::nullopt : BracketNumber(inside.substr(colon + 1));
    // A line edited by hand keeps what its brackets hold.
    parts.code = module && number ? std::to_string(*module) + ":" + std::to_string(*number) : std::string(Trimmed(inside));
    if (close != std::string_view::npos) parts.text = Trimmed(rest.substr(close + 1));
    return parts;
}

std::string_view EventText(std::string_view classText) {
    return Trimmed(classText.substr(std::min(classText.size(), kLabelSize)));
}

EventLabel LabelOf(SummaryKind kind) {
    switch (kind) {
    case SummaryKind::Rd: return EventLabel::Rd;
    case SummaryKind::Kb: return EventLabel::Kb;
    case SummaryKind::Ta: return EventLabel::Ta;
    default: return EventLabel::None;
    }
}

void Extend(LineGroup& group, LineNumber line) {
    if (group.count++ == 0) group.first = line;
    group.last = line;
}

LineNumber Moved(LineNumber line, uint64_t by) {
    return LineNumber(line.Value() + by);
}

// The groups of one kind, found by a key of their own, in the order of
// their first line.
template <typename Group>
class Groups {
public:
    // The group of key, made by make() when it is new.
    template <typename Make>
    LineGroup& Of(const std::string& key, Make make) {
        const auto [at, added] = index_.try_emplace(key, groups_.size());
        if (added) groups_.push_back(make());
        return groups_[at->second].lines;
    }
    // The groups of lines that follow these, by offset lines.
    void Append(Groups&& part, uint64_t offset) {
        for (auto& [key, idx] : part.index_) {
            Group& more = part.groups_[idx];
            const auto [at, added] = index_.try_emplace(key, groups_.size());
            if (added) {
                more.lines.first = Moved(more.lines.first, offset);
                more.lines.last = Moved(more.lines.last, offset);
                groups_.push_back(std::move(more));
                continue;
            }
            LineGroup& group = groups_[at->second].lines;
            group.count += more.lines.count;
            group.last = Moved(more.lines.last, offset);
        }
    }
    std::vector<Group> Take() {
        // Groups new in a later part were added in the order of their keys' hashes.
        std::stable_sort(groups_.begin(), groups_.end(),
                         [](const Group& a, const Group& b) { return a.lines.first < b.lines.first; });
        return std::move(groups_);
    }

private:
    std::vector<Group> groups_;
    std::unordered_map<std::string, size_t> index_;
};

// Reads one part of a listing's lines; later parts number their lines from 0.
class SummaryBuilder {
public:
    explicit SummaryBuilder(size_t headerLines) : headerLines_(headerLines), chart_(headerLines) {}
    static SummaryBuilder ForLaterPart() { return SummaryBuilder(); }

    void AddLine(std::string_view line);
    void AppendPart(SummaryBuilder&& part);
    ListingSummary Finish();

private:
    SummaryBuilder() : headerLines_(0), chart_(SignalChartBuilder::ForLaterPart()) {}
    void AddPanic(std::string_view classText, LineNumber number);

    size_t headerLines_;
    uint64_t lines_ = 0;
    SignalChartBuilder chart_;
    std::array<uint64_t, kSummaryKinds> kinds_{};
    std::array<std::optional<LineNumber>, kSummaryKinds> kindFirst_{};
    std::array<std::optional<LineNumber>, kSummaryKinds> kindLast_{};
    std::optional<std::string> firstTime_;
    std::optional<std::string> lastTime_;
    Groups<PanicGroup> panics_;
    Groups<MalformedGroup> malformed_;
    Groups<EventGroup> events_;
    std::string key_;  // one buffer for every line's key
};

void SummaryBuilder::AddPanic(std::string_view classText, LineNumber number) {
    PanicParts parts = ParsePanic(classText);
    key_.assign(parts.module);
    key_ += '\0';
    key_ += parts.code;
    // A REC line has no code: its text tells it.
    if (parts.code.empty()) (key_ += '\0') += ShownLine(parts.text);
    Extend(panics_.Of(key_,
                      [&] {
                          return PanicGroup{std::string(parts.module), std::move(parts.code),
                                            LineGroup{ShownLine(parts.text)}};
                      }),
           number);
}

void SummaryBuilder::AddLine(std::string_view line) {
    const LineNumber number = LineNumber::OfIndex(lines_++);
    if (number.Index() < headerLines_) {
        chart_.AddLine(line);
        return;
    }
    const LineClass lineClass = ClassifyBodyLineKind(line);
    chart_.AddLine(line, lineClass);
    const SummaryKind kind = SummaryKindOf(lineClass);
    const auto kindIdx = static_cast<size_t>(kind);
    if (kinds_[kindIdx]++ == 0) kindFirst_[kindIdx] = number;
    kindLast_[kindIdx] = number;
    switch (kind) {
    case SummaryKind::Time: {
        const std::string_view time = TimeMarkText(line);
        if (!firstTime_) firstTime_.emplace(time);
        lastTime_.emplace(time);
        break;
    }
    case SummaryKind::Panic: AddPanic(ClassText(TrimmedFront(line)), number); break;
    case SummaryKind::Malformed: {
        const std::string_view prefix = TrimmedFront(line).substr(0, 2);
        key_.assign(prefix);
        Extend(malformed_.Of(key_, [&] { MalformedGroup group;
            group.prefix = prefix;
            return group; }), number);
        break;
    }
    case SummaryKind::Rd:
    case SummaryKind::Kb:
    case SummaryKind::Ta: {
        const std::string_view text = EventText(ClassText(TrimmedFront(line)));
        key_.assign(1, static_cast<char>(kind));
        // A group is known by the text it shows, as LineInGroup finds its lines.
        if (text.size() > kShownLineLimit) {
            key_ += ShownLine(text);
        } else {
            key_ += text;
        }
        Extend(events_.Of(key_, [&] { return EventGroup{LabelOf(kind), LineGroup{ShownLine(text)}}; }), number);
        break;
    }
    default: break;
    }
}

void SummaryBuilder::AppendPart(SummaryBuilder&& part) {
    const uint64_t offset = lines_;
    chart_.AppendPart(part.chart_.Finish());
    lines_ += part.lines_;
    for (size_t kind = 0; kind < kSummaryKinds; ++kind) {
        if (part.kinds_[kind] == 0) continue;
        if (kinds_[kind] == 0) kindFirst_[kind] = Moved(*part.kindFirst_[kind], offset);
        kindLast_[kind] = Moved(*part.kindLast_[kind], offset);
        kinds_[kind] += part.kinds_[kind];
    }
    if (!firstTime_) firstTime_ = std::move(part.firstTime_);
    if (part.lastTime_) lastTime_ = std::move(part.lastTime_);
    panics_.Append(std::move(part.panics_), offset);
    malformed_.Append(std::move(part.malformed_), offset);
    events_.Append(std::move(part.events_), offset);
}

BitSummary BitSummaryOf(int channel, const SignalTrace& trace, int lineCount) {
    BitSummary bit;
    bit.channel = channel;
    BitLevel known = BitLevel::Unknown;  // the last known level
    for (size_t idx = 0; idx < trace.changes.size(); ++idx) {
        const LevelChange& change = trace.changes[idx];
        if (change.level == BitLevel::High) {
            const int end = idx + 1 < trace.changes.size() ? trace.changes[idx + 1].lineIdx : lineCount;
            bit.ones += static_cast<uint64_t>(end - change.lineIdx);
        }
        if (change.level == BitLevel::Unknown) continue;
        if (known != BitLevel::Unknown && change.level != known) {
            ++(change.level == BitLevel::High ? bit.rises : bit.falls);
            if (!bit.firstEdge) bit.firstEdge = LineNumber::OfIndex(static_cast<size_t>(change.lineIdx));
        }
        known = change.level;
    }
    return bit;
}

ListingSummary SummaryBuilder::Finish() {
    ListingSummary summary;
    summary.lines = lines_;
    summary.headerLines = std::min<uint64_t>(headerLines_, lines_);
    summary.kinds = kinds_;
    summary.kindFirst = kindFirst_;
    summary.kindLast = kindLast_;
    if (firstTime_) {
        summary.time.emplace(TimeSpan{*firstTime_, *lastTime_, 0});
        const std::optional<int64_t> first = ClockSeconds(*firstTime_);
        const std::optional<int64_t> last = ClockSeconds(*lastTime_);
        if (first && last) summary.time->seconds = *last - *first;
    }
    summary.panics = panics_.Take();
    summary.malformed = malformed_.Take();
    summary.events = events_.Take();
    summary.chart = chart_.Finish();
    for (int channel = 0; channel < kChannelCount; ++channel) {
        summary.bits[static_cast<size_t>(channel)] =
            BitSummaryOf(channel, summary.chart.traces[static_cast<size_t>(channel)], summary.chart.lineCount);
    }
    return summary;
}

void AddLines(SummaryBuilder& builder, std::string_view piece, const ShownLineCodec::BytesOf& bytesOf) {
    std::string buffer;
    for (LineWalker lines(piece); lines.Next();) builder.AddLine(bytesOf(lines.Line(), buffer));
}

}  // namespace

std::string_view SummaryKindKey(SummaryKind kind) {
    static constexpr std::string_view kKeys[] = {"time", "comment", "malformed", "panic", "port", "copy",
                                                 "approach", "rd", "kb", "ta", "event", "text"};
    return kKeys[static_cast<size_t>(kind)];
}

std::string_view SummaryKindTitle(SummaryKind kind) {
    static constexpr std::string_view kTitles[] = {
        "Zeitzeilen", "Kommentare", "fehlerhafte Zeilen", "PANIC", "Ports", "Schachtkopierung",
        "Einfahrt",   "RD",         "KB",                 "TA",    "andere Ereignisse", "anderer Text"};
    return kTitles[static_cast<size_t>(kind)];
}

SummaryKind SummaryKindOf(const LineClass& lineClass) {
    switch (lineClass.kind) {
    case LineKind::Time: return SummaryKind::Time;
    case LineKind::Comment: return SummaryKind::Comment;
    case LineKind::Malformed: return SummaryKind::Malformed;
    case LineKind::Panic: return SummaryKind::Panic;
    case LineKind::Port: return SummaryKind::Port;
    case LineKind::ShaftCopy: return SummaryKind::Copy;
    case LineKind::Approach: return SummaryKind::Approach;
    case LineKind::Event:
        switch (lineClass.label) {
        case EventLabel::Rd: return SummaryKind::Rd;
        case EventLabel::Kb: return SummaryKind::Kb;
        case EventLabel::Ta: return SummaryKind::Ta;
        case EventLabel::Port: return SummaryKind::Port;
        case EventLabel::None: break;
        }
        return SummaryKind::Event;
    case LineKind::Header:
    case LineKind::Text: break;
    }
    return SummaryKind::Text;
}

ListingSummary SummaryOfShownText(std::string_view text, size_t headerLines, const ShownLineCodec::BytesOf& bytesOf,
                                  unsigned parts) {
    SummaryBuilder builder(headerLines);
    if (text.empty()) return builder.Finish();
    ReadInParts<SummaryBuilder>(
        SplitAtLineEnds(text, headerLines, TextPartCount(text, parts)),
        [&](std::string_view piece) { AddLines(builder, piece, bytesOf); },
        [&bytesOf](std::string_view piece) {
            SummaryBuilder later = SummaryBuilder::ForLaterPart();
            AddLines(later, piece, bytesOf);
            return later;
        },
        [&](SummaryBuilder&& part) { builder.AppendPart(std::move(part)); });
    return builder.Finish();
}

ListingSummary SummaryOfListingBytes(std::string_view bytes, unsigned parts) {
    // The line end after the last line opens none, as the view loads a file.
    if (bytes.ends_with("\r\n")) {
        bytes.remove_suffix(2);
    } else if (bytes.ends_with('\n') || bytes.ends_with('\r')) {
        bytes.remove_suffix(1);
    }
    std::vector<std::string> top;
    for (LineWalker lines(bytes); lines.Next() && top.size() < kHeaderLookAhead;) top.emplace_back(lines.Line());
    const size_t headerLines = bytes.empty() ? 0 : HeaderLineCount([&top](size_t idx) { return top[idx]; }, top.size());
    const auto asIs = [](std::string_view line, std::string&) { return line; };
    return SummaryOfShownText(bytes, headerLines, asIs, parts);
}

ListingSummary SummaryOfListingFile(const std::string& fileName) {
    const MappedFile file(fileName);
    return SummaryOfListingBytes(file.Bytes());
}

SummaryGroupKey KeyOf(const PanicGroup& group) {
    SummaryGroupKey key;
    key.of = SummaryGroupKey::Of::Panic;
    key.module = group.module;
    key.code = group.code;
    if (group.code.empty()) key.text = group.lines.text;
    return key;
}

SummaryGroupKey KeyOf(const MalformedGroup& group) {
    SummaryGroupKey key;
    key.of = SummaryGroupKey::Of::Malformed;
    key.text = group.prefix;
    return key;
}

SummaryGroupKey KeyOf(const EventGroup& group) {
    SummaryGroupKey key;
    key.of = SummaryGroupKey::Of::Event;
    key.label = group.label;
    key.text = group.lines.text;
    return key;
}

SummaryGroupKey KindKey(SummaryKind kind) {
    SummaryGroupKey key;
    key.of = SummaryGroupKey::Of::Kind;
    key.kind = kind;
    return key;
}

bool LineInGroup(std::string_view line, const SummaryGroupKey& key) {
    const LineClass lineClass = ClassifyBodyLineKind(line);
    const SummaryKind kind = SummaryKindOf(lineClass);
    switch (key.of) {
    case SummaryGroupKey::Of::Kind: return kind == key.kind;
    case SummaryGroupKey::Of::Malformed:
        return kind == SummaryKind::Malformed && TrimmedFront(line).substr(0, 2) == key.text;
    case SummaryGroupKey::Of::Event:
        return LabelOf(kind) == key.label && key.label != EventLabel::None &&
               ShownLine(EventText(ClassText(TrimmedFront(line)))) == key.text;
    case SummaryGroupKey::Of::Panic: {
        if (kind != SummaryKind::Panic) return false;
        const PanicParts parts = ParsePanic(ClassText(TrimmedFront(line)));
        return parts.module == key.module && parts.code == key.code &&
               (!key.code.empty() || ShownLine(parts.text) == key.text);
    }
    }
    return false;
}

std::optional<int64_t> ClockSeconds(std::string_view time) {
    int64_t seconds = 0;
    int fields = 0;
    for (size_t pos = 0; pos <= time.size(); ++fields) {
        const size_t colon = std::min(time.find(':', pos), time.size());
        const std::optional<unsigned> value = BracketNumber(time.substr(pos, colon - pos));
        if (!value || fields >= 3) return std::nullopt;
        seconds = seconds * 60 + *value;
        pos = colon + 1;
    }
    return fields == 3 ? std::optional<int64_t>(seconds) : std::nullopt;
}

}  // namespace capdecode
