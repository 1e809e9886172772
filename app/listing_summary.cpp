/*
 * Builds a listing's summary in one pass over its lines and answers questions about single lines
 * from the same parsing. Each line goes through the line classifier into a SummaryBuilder, which
 * counts its kind, files PANIC, malformed and RD/KB/TA lines in groups found by key, and feeds
 * port levels to a BitCounter. A long text is read in parts that number their lines from 0; the
 * builders are then joined in listing order, with line numbers shifted and port levels carried
 * over each seam. LineInGroup must cut texts and codes exactly as the builder does, or a group's
 * lines would not be found again.
 */
#include "app/listing_summary.h"

#include "app/line_classifier.h"
#include "app/text_parts.h"
#include "env/mapped_file.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace capdecode {
namespace {

// Only its length is used, to step over the opening; the characters themselves are not compared.
constexpr std::string_view kPanicOpening = " PANIC  [";  // after the five characters of the module label
constexpr std::string_view kRecLabel = "  REC ";
constexpr size_t kLabelSize = 5;                    // "  RD ", "  IP "
constexpr size_t kHeaderLookAhead = 64;             // a header holds at most a few drive stamps

// Strips spaces only, not tabs or line ends. A text of nothing but spaces gives an empty view,
// otherwise the result points into the argument.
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
    // The whole text must be digits: "17x" stops early, "-5" has no valid start, and a number too
    // large for unsigned sets error. Each gives nullopt rather than a partial value.
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The pieces of a PANIC line as views into that line, so they must not outlive its bytes.
struct PanicParts {
    std::string_view module;
    bool rec = false;
    std::optional<std::pair<unsigned, unsigned>> numbers;  // of "[ 17:  5]"
    std::string_view inside;                               // what the brackets hold
    std::string_view text;

    // "17:5"; a line edited by hand keeps what its brackets hold; empty for REC.
    std::string Code() const {
        if (rec) return {};
        // For example "[ 17:  x]" has no second number, so the code is "17:  x" with its inner
        // blanks kept.
        if (!numbers) return std::string(Trimmed(inside));
        return std::to_string(numbers->first) + ":" + std::to_string(numbers->second);
    }
};

// Splits by position: "  IP  PANIC  [ 17:  5] text" loses 5 + 9 characters, which leaves " 17:  5]
// text". The part before ']' gives the numbers 17 and 5, the part after it the message.
PanicParts ParsePanic(std::string_view classText) {
    PanicParts parts;
    if (classText.starts_with(kRecLabel)) {
        parts.module = "REC";
        parts.rec = true;
        parts.text = Trimmed(classText.substr(kRecLabel.size()));
        return parts;
    }
    parts.module = Trimmed(classText.substr(0, kLabelSize));
    // The min keeps substr from throwing on a line shorter than label and opening; rest is then
    // empty.
    const std::string_view rest = classText.substr(std::min(classText.size(), kLabelSize + kPanicOpening.size()));
    const size_t close = rest.find(']');
    // Without a ']' close is npos, so inside takes the whole rest and the message stays empty.
    parts.inside = rest.substr(0, close);
    const size_t colon = parts.inside.find(':');
    const std::optional<unsigned> module = BracketNumber(parts.inside.substr(0, colon));
    const std::optional<unsigned> number =
        colon == std::string_view::npos ? std::nullopt : BracketNumber(parts.inside.substr(colon + 1));
    // Both numbers or none: with one of them unreadable, Code() falls back to the text in the
    // brackets.
    if (module && number) parts.numbers.emplace(*module, *number);
    if (close != std::string_view::npos) parts.text = Trimmed(rest.substr(close + 1));
    return parts;
}

// What follows the five-character label; a text shorter than the label gives an empty view.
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

// Takes lines in ascending order, since last is simply overwritten. A new group arrives with count
// 0, which is what makes its first line stick.
void Extend(LineGroup& group, LineNumber line) {
    if (group.count++ == 0) group.first = line;
    group.last = line;
}

LineNumber Moved(LineNumber line, uint64_t by) {
    return LineNumber(line.Value() + by);
}

// A hash of a group's key, eight bytes at a time: asked of most lines of a
// listing, whose RD, KB and TA texts are short.
uint64_t KeyHash(std::string_view key) {
    constexpr uint64_t kMix = 0x9E3779B97F4A7C15u;
    // The length goes into the start value because the tail is padded with zeros: otherwise "a"
    // and "a" followed by a zero byte would hash alike.
    uint64_t hash = kMix ^ key.size();
    size_t idx = 0;
    for (; idx + 8 <= key.size(); idx += 8) {
        uint64_t word;
        std::memcpy(&word, key.data() + idx, 8);
        hash = (hash ^ word) * 0xBF58476D1CE4E5B9u;
        hash ^= hash >> 31;
    }
    uint64_t tail = 0;
    // Copies the 0 to 7 bytes left over; memcpy is used here and above because the key's bytes
    // need not be aligned for a uint64_t.
    std::memcpy(&tail, key.data() + idx, key.size() - idx);
    hash = (hash ^ tail) * 0x94D049BB133111EBu;
    return hash ^ (hash >> 29);
}

// The groups of one kind, found by a key of their own, in the order of
// their first line. Its own open table: a node-based map's lookups missed
// the cache and were most of a summary's time.
template <typename Group>
class Groups {
public:
    // The group of key, made by make() when it is new.
    template <typename Make>
    LineGroup& Of(std::string_view key, Make make) {
        // The reference points into groups_ and holds only until the next new group, which may
        // move the vector. Callers use it at once.
        return groups_[IndexOf(key, KeyHash(key), make)].lines;
    }
    // The groups of lines that follow these, by offset lines.
    void Append(Groups&& part, uint64_t offset) {
        // Walks the part's groups with their stored keys and hashes, so no key is hashed twice.
        // Parts must be appended in listing order, as an existing group keeps its first line and
        // text and takes its last line from the part.
        for (size_t idx = 0; idx < part.groups_.size(); ++idx) {
            Group& more = part.groups_[idx];
            bool added = false;
            // For a new key the lambda shifts the group's lines and moves it in whole. The flag
            // then keeps the code below from adding its count a second time and from reading the
            // moved group.
            const size_t at = IndexOf(part.keys_[idx], part.hashes_[idx], [&] {
                added = true;
                more.lines.first = Moved(more.lines.first, offset);
                more.lines.last = Moved(more.lines.last, offset);
                return std::move(more);
            });
            if (added) continue;
            LineGroup& group = groups_[at].lines;
            group.count += more.lines.count;
            group.last = Moved(more.lines.last, offset);
        }
    }
    std::vector<Group> Take() {
        // A later part's groups come after those of the parts before it.
        std::stable_sort(groups_.begin(), groups_.end(),
                         [](const Group& a, const Group& b) { return a.lines.first < b.lines.first; });
        // Sorting and moving the groups leaves slots_, keys_ and hashes_ behind with the old
        // order, so no lookup may follow.
        return std::move(groups_);
    }

private:
    // Open addressing with linear probing: starts at the hash's low bits and steps on until it
    // meets the key or an empty slot. Keys, hashes and groups share one index and must grow
    // together.
    template <typename Make>
    size_t IndexOf(std::string_view key, uint64_t hash, Make make) {
        // Keeps the table at most half full, so that the probe below always meets an empty slot
        // and ends. The first call finds 0 * 2 >= 0 and makes the 64 slots; the call that finds 32
        // groups doubles them to 128.
        if (groups_.size() * 2 >= slots_.size()) Grow();
        const size_t mask = slots_.size() - 1;
        for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
            const uint32_t held = slots_[slot];
            if (held == 0) {
                slots_[slot] = static_cast<uint32_t>(groups_.size() + 1);
                groups_.push_back(make());
                keys_.emplace_back(key);
                hashes_.push_back(hash);
                return groups_.size() - 1;
            }
            // The hash is compared first, so that the strings are read almost only on a real
            // match; the key still decides, as two keys may share a hash.
            if (hashes_[held - 1] == hash && keys_[held - 1] == key) return held - 1;
        }
    }
    void Grow() {
        // The size starts at 64 and doubles, so it stays a power of two, which the mask needs. The
        // slots are cleared and refilled from the stored hashes; the groups keep their indexes.
        slots_.assign(std::max<size_t>(64, slots_.size() * 2), 0);
        const size_t mask = slots_.size() - 1;
        for (size_t idx = 0; idx < hashes_.size(); ++idx) {
            size_t slot = hashes_[idx] & mask;
            while (slots_[slot] != 0) slot = (slot + 1) & mask;
            slots_[slot] = static_cast<uint32_t>(idx + 1);
        }
    }

    std::vector<Group> groups_;
    std::vector<std::string> keys_;
    std::vector<uint64_t> hashes_;
    std::vector<uint32_t> slots_;  // a group's index + 1; 0 for none
};

// What each bit did in one part of a listing, counted as the lines come, so
// that no trace need be kept; a later part's first known level is an edge
// or not by the level the parts before it ended with (AppendPart).
class BitCounter {
public:
    // Called with ascending line indexes. A level holds from the line that sets it until another
    // one does, so only changes need work.
    void Set(int channel, BitLevel level, uint64_t lineIdx) {
        Bit& bit = bits_[static_cast<size_t>(channel)];
        if (!bit.set) {
            bit.set = true;
            bit.firstSet = lineIdx;
        } else if (level == bit.level) {
            return;
        }
        if (bit.level == BitLevel::High) bit.ones += lineIdx - bit.highSince;
        if (level == BitLevel::High) bit.highSince = lineIdx;
        bit.level = level;
        // Unknown ends a run of High but leaves lastKnown alone: High, Unknown, Low still counts
        // one fall, at the line of the Low.
        if (level == BitLevel::Unknown) return;
        // The first known level has nothing before it to differ from, so it is no edge here. It is
        // kept with its line for Append, which may know the level before it.
        if (bit.lastKnown == BitLevel::Unknown) {
            bit.firstKnown = level;
            bit.firstKnownLine = lineIdx;
        } else if (bit.lastKnown != level) {
            Edge(bit, level, lineIdx);
        }
        bit.lastKnown = level;
    }
    // The counts of lines lines; the part's lines follow.
    void Close(uint64_t lines) {
        for (Bit& bit : bits_) {
            if (bit.set && bit.level == BitLevel::High) {
                bit.ones += lines - bit.highSince;
                // Moving highSince up to the end makes a second Close at the same line count add
                // nothing; Finish relies on this after parts were joined.
                bit.highSince = lines;
            }
        }
    }
    // part: the counts of the lines after these lines lines; both closed,
    // and so is the whole after it.
    void Append(const BitCounter& part, uint64_t lines) {
        for (size_t channel = 0; channel < bits_.size(); ++channel) {
            Bit& bit = bits_[channel];
            const Bit& more = part.bits_[channel];
            // Until the part sets the bit, it holds the level it had here.
            if (bit.set && bit.level == BitLevel::High) bit.ones += more.set ? more.firstSet : part.lines_;
            if (!more.set) continue;
            if (more.firstKnown != BitLevel::Unknown && bit.lastKnown != BitLevel::Unknown &&
                more.firstKnown != bit.lastKnown) {
                Edge(bit, more.firstKnown, lines + more.firstKnownLine);
            }
            if (bit.firstKnown == BitLevel::Unknown) {
                bit.firstKnown = more.firstKnown;
                bit.firstKnownLine = lines + more.firstKnownLine;
            }
            bit.rises += more.rises;
            bit.falls += more.falls;
            // Must come after the seam edge above, which lies before the part's own edges and so
            // takes firstEdge when there is one.
            if (!bit.firstEdge && more.firstEdge) bit.firstEdge = lines + *more.firstEdge;
            bit.ones += more.ones;
            if (!bit.set) {
                bit.set = true;
                bit.firstSet = lines + more.firstSet;
            }
            bit.level = more.level;
            // A part that saw only Unknown keeps the older known level, so that an edge can still
            // be found in a later part.
            if (more.lastKnown != BitLevel::Unknown) bit.lastKnown = more.lastKnown;
        }
        lines_ = lines + part.lines_;
        // The runs of High are booked up to here, so counting starts again at the new end.
        for (Bit& bit : bits_) bit.highSince = lines_;
    }
    // Has to be called on a part before Append, which reads this count for bits the part never set
    // and for the new total.
    void CountLines(uint64_t lines) { lines_ = lines; }
    BitSummary Summary(int channel) const {
        const Bit& bit = bits_[static_cast<size_t>(channel)];
        BitSummary summary;
        summary.channel = channel;
        summary.rises = bit.rises;
        summary.falls = bit.falls;
        if (bit.firstEdge) summary.firstEdge = LineNumber::OfIndex(*bit.firstEdge);
        summary.ones = bit.ones;
        return summary;
    }

private:
    struct Bit {
        // Tells a bit set to Unknown from one never set: the second goes on with the level of the
        // parts before it.
        bool set = false;  // by a port line of this part
        uint64_t firstSet = 0;
        BitLevel level = BitLevel::Unknown;
        // Where the part of a High run not yet in ones begins; meaningful only while level is
        // High.
        uint64_t highSince = 0;
        BitLevel firstKnown = BitLevel::Unknown;
        uint64_t firstKnownLine = 0;
        // The latest level other than Unknown, which edges are measured against.
        BitLevel lastKnown = BitLevel::Unknown;
        uint64_t rises = 0;
        uint64_t falls = 0;
        std::optional<uint64_t> firstEdge;
        uint64_t ones = 0;
    };
    static void Edge(Bit& bit, BitLevel level, uint64_t lineIdx) {
        ++(level == BitLevel::High ? bit.rises : bit.falls);
        // The smaller index wins, so the first edge does not depend on the order of calls.
        if (!bit.firstEdge || lineIdx < *bit.firstEdge) bit.firstEdge = lineIdx;
    }

    std::array<Bit, kChannelCount> bits_{};
    uint64_t lines_ = 0;
};

// Reads one part of a listing's lines; later parts number their lines from 0.
class SummaryBuilder {
public:
    // withChart: the chart is built too (ListingSummary::chart).
    SummaryBuilder(size_t headerLines, bool withChart) : headerLines_(headerLines) {
        if (withChart) chart_.emplace(headerLines);
    }
    // A later part has no header lines, and its chart builder is told too that it does not start
    // the listing.
    static SummaryBuilder ForLaterPart(bool withChart) {
        SummaryBuilder builder(0, false);
        if (withChart) builder.chart_.emplace(SignalChartBuilder::ForLaterPart());
        return builder;
    }

    void AddLine(std::string_view line);
    void AppendPart(SummaryBuilder&& part);
    ListingSummary Finish();

private:
    void AddPanic(std::string_view classText, LineNumber number);

    size_t headerLines_;
    uint64_t lines_ = 0;
    std::optional<SignalChartBuilder> chart_;
    BitCounter bits_;
    std::array<uint64_t, kSummaryKinds> kinds_{};
    std::array<std::optional<LineNumber>, kSummaryKinds> kindFirst_{};
    std::array<std::optional<LineNumber>, kSummaryKinds> kindLast_{};
    // Owned copies, as a line's bytes may lie in a buffer that the next line overwrites.
    std::optional<std::string> firstTime_;
    std::optional<std::string> lastTime_;
    Groups<PanicGroup> panics_;
    Groups<MalformedGroup> malformed_;
    Groups<EventGroup> events_;
    std::vector<int> panicLines_;
    std::vector<int> malformedLines_;
    std::string key_;  // one buffer for every line's key
};

void SummaryBuilder::AddPanic(std::string_view classText, LineNumber number) {
    const PanicParts parts = ParsePanic(classText);
    // Known by the module and its numbers, made without an allocation; a REC
    // line, which has none, by its text.
    key_.assign(parts.module);
    key_ += '\0';
    if (parts.rec) {
        key_ += ShownLine(parts.text);
    } else if (parts.numbers) {
        // The two numbers go in as raw bytes. Such a key is compared only within this process, so
        // byte order does not matter.
        key_.append(reinterpret_cast<const char*>(&*parts.numbers), sizeof *parts.numbers);
    } else {
        (key_ += '\1') += Trimmed(parts.inside);
    }
    // The lambda runs only for a new key, so the strings are built once per group and its text is
    // that of its first line.
    Extend(panics_.Of(key_,
                      [&] {
                          return PanicGroup{std::string(parts.module), parts.Code(), LineGroup{ShownLine(parts.text)}};
                      }),
           number);
}

void SummaryBuilder::AddLine(std::string_view line) {
    // Header lines take a number as well, so body lines keep their place in the whole listing;
    // they are counted in lines_ but under no kind.
    const LineNumber number = LineNumber::OfIndex(lines_++);
    if (number.Index() < headerLines_) {
        if (chart_) chart_->AddLine(line);
        return;
    }
    const LineClass lineClass = ClassifyBodyLineKind(line);
    if (chart_) chart_->AddLine(line, lineClass);
    std::array<BitLevel, 8> levels;
    // Levels are taken only from lines of kind Port. An event line labelled Port counts under the
    // same summary kind but changes no bit.
    if (lineClass.kind == LineKind::Port && PortLineLevels(line, lineClass.port, levels)) {
        for (int bit = 0; bit < 8; ++bit) bits_.Set(ChannelIndex(lineClass.port, bit), levels[static_cast<size_t>(bit)], number.Index());
    }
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
    case SummaryKind::Panic:
        // Kept as 0-based indexes, while the groups hold LineNumber values.
        panicLines_.push_back(static_cast<int>(number.Index()));
        AddPanic(ClassText(TrimmedFront(line)), number);
        break;
    case SummaryKind::Malformed: {
        malformedLines_.push_back(static_cast<int>(number.Index()));
        // Groups by the first two characters after the leading blanks. The group's own text stays
        // empty, so the prefix is its only mark.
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
        // The kind leads the key because the three kinds share one table: RD and KB lines of the
        // same text must not fall into one group.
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

// Joins the part that directly follows the lines read so far, so parts have to come in listing
// order. Both builders must have been made with the same withChart, as the part's chart is used
// wherever this one has its own.
void SummaryBuilder::AppendPart(SummaryBuilder&& part) {
    // Taken before lines_ grows: everything the part counted from 0 is shifted by this.
    const uint64_t offset = lines_;
    if (chart_) chart_->AppendPart(part.chart_->Finish());
    // Both counters must be closed before the Append, which adds up finished counts of High lines
    // and knows no open runs.
    bits_.Close(offset);
    part.bits_.CountLines(part.lines_);
    part.bits_.Close(part.lines_);
    bits_.Append(part.bits_, offset);
    lines_ += part.lines_;
    for (size_t kind = 0; kind < kSummaryKinds; ++kind) {
        if (part.kinds_[kind] == 0) continue;
        if (kinds_[kind] == 0) kindFirst_[kind] = Moved(*part.kindFirst_[kind], offset);
        kindLast_[kind] = Moved(*part.kindLast_[kind], offset);
        kinds_[kind] += part.kinds_[kind];
    }
    // The earliest part with a time line gives the first time, the latest one the last.
    if (!firstTime_) firstTime_ = std::move(part.firstTime_);
    if (part.lastTime_) lastTime_ = std::move(part.lastTime_);
    for (const int line : part.panicLines_) panicLines_.push_back(line + static_cast<int>(offset));
    for (const int line : part.malformedLines_) malformedLines_.push_back(line + static_cast<int>(offset));
    panics_.Append(std::move(part.panics_), offset);
    malformed_.Append(std::move(part.malformed_), offset);
    events_.Append(std::move(part.events_), offset);
}

// Moves the lists and groups out of the builder, so it is called once, after the last part was
// appended.
ListingSummary SummaryBuilder::Finish() {
    ListingSummary summary;
    summary.lines = lines_;
    // A text may end within its header, so the header can't be given more lines than there are.
    summary.headerLines = std::min<uint64_t>(headerLines_, lines_);
    summary.kinds = kinds_;
    summary.kindFirst = kindFirst_;
    summary.kindLast = kindLast_;
    if (firstTime_) {
        summary.time.emplace(TimeSpan{*firstTime_, *lastTime_, 0});
        const std::optional<int64_t> first = ClockSeconds(*firstTime_);
        const std::optional<int64_t> last = ClockSeconds(*lastTime_);
        // Where either text does not read as a clock time, the span keeps its two texts and 0
        // seconds.
        if (first && last) summary.time->seconds = *last - *first;
    }
    summary.panics = panics_.Take();
    summary.malformed = malformed_.Take();
    summary.events = events_.Take();
    summary.panicLines = std::move(panicLines_);
    summary.malformedLines = std::move(malformedLines_);
    if (chart_) summary.chart = chart_->Finish();
    // Books the runs of High that last to the end of the listing; without it a bit that stays 1
    // would lack its last lines.
    bits_.Close(lines_);
    for (int channel = 0; channel < kChannelCount; ++channel) summary.bits[static_cast<size_t>(channel)] = bits_.Summary(channel);
    return summary;
}

void AddLines(SummaryBuilder& builder, std::string_view piece, const ShownLineCodec::BytesOf& bytesOf) {
    // One buffer per call, so each part converts its lines in its own and reuses it from line to
    // line.
    std::string buffer;
    for (LineWalker lines(piece); lines.Next();) builder.AddLine(bytesOf(lines.Line(), buffer));
}

}  // namespace

std::string_view SummaryKindKey(SummaryKind kind) {
    // Indexed by the enum's value, so the keys must stand in the order of SummaryKind; the titles
    // below likewise.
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

// Reduces the classifier's kind and, for events, its label to one summary kind. Port is reached
// both by port lines and by events with that label; header lines and plain text end as Text.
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
                                  unsigned parts, bool withChart) {
    SummaryBuilder builder(headerLines, withChart);
    // An empty text has no lines at all, not one empty line, so it is never walked.
    if (text.empty()) return builder.Finish();
    // The first piece is read straight into builder, which knows the header. Later pieces get
    // builders of their own, which the last lambda joins to it.
    ReadInParts<SummaryBuilder>(
        SplitAtLineEnds(text, headerLines, TextPartCount(text, parts)),
        [&](std::string_view piece) { AddLines(builder, piece, bytesOf); },
        [&bytesOf, withChart](std::string_view piece) {
            SummaryBuilder later = SummaryBuilder::ForLaterPart(withChart);
            AddLines(later, piece, bytesOf);
            return later;
        },
        [&](SummaryBuilder&& part) { builder.AppendPart(std::move(part)); });
    return builder.Finish();
}

ListingSummary SummaryOfListingBytes(std::string_view bytes, unsigned parts, bool withChart) {
    // The line end after the last line opens none, as the view loads a file.
    if (bytes.ends_with("\r\n")) {
        bytes.remove_suffix(2);
    } else if (bytes.ends_with('\n') || bytes.ends_with('\r')) {
        bytes.remove_suffix(1);
    }
    std::vector<std::string> top;
    // Copies at most the first 64 lines, enough for the header search without walking a large file
    // twice.
    for (LineWalker lines(bytes); lines.Next() && top.size() < kHeaderLookAhead;) top.emplace_back(lines.Line());
    const size_t headerLines = bytes.empty() ? 0 : HeaderLineCount([&top](size_t idx) { return top[idx]; }, top.size());
    // The bytes are the listing's own already, so the line is passed through and the buffer stays
    // unused.
    const auto asIs = [](std::string_view line, std::string&) { return line; };
    return SummaryOfShownText(bytes, headerLines, asIs, parts, withChart);
}

ListingSummary SummaryOfListingFile(const std::string& fileName) {
    // The mapping lasts until the summary is made; its texts are copied into strings and don't
    // point into the file.
    const MappedFile file(fileName);
    return SummaryOfListingBytes(file.Bytes());
}

SummaryGroupKey KeyOf(const PanicGroup& group) {
    SummaryGroupKey key;
    key.of = SummaryGroupKey::Of::Panic;
    key.module = group.module;
    key.code = group.code;
    // A group with a code gets no text, because its lines may differ in their messages and the
    // group holds only the first one's.
    if (group.code.empty()) key.text = group.lines.text;
    return key;
}

SummaryGroupKey KeyOf(const MalformedGroup& group) {
    SummaryGroupKey key;
    key.of = SummaryGroupKey::Of::Malformed;
    // The prefix stands in for the text, as the group's own text is empty.
    key.text = group.prefix;
    return key;
}

SummaryGroupKey KeyOf(const EventGroup& group) {
    SummaryGroupKey key;
    key.of = SummaryGroupKey::Of::Event;
    key.label = group.label;
    // This text is already cut by ShownLine, so LineInGroup has to cut a line's text the same way
    // before comparing.
    key.text = group.lines.text;
    return key;
}

SummaryGroupKey KindKey(SummaryKind kind) {
    SummaryGroupKey key;
    key.of = SummaryGroupKey::Of::Kind;
    key.kind = kind;
    return key;
}

// Classifies and parses the line afresh, with the same helpers as the builder. Expects a body
// line; a change to how AddLine or AddPanic forms its groups has to be made here too.
bool LineInGroup(std::string_view line, const SummaryGroupKey& key) {
    const LineClass lineClass = ClassifyBodyLineKind(line);
    const SummaryKind kind = SummaryKindOf(lineClass);
    switch (key.of) {
    case SummaryGroupKey::Of::Kind: return kind == key.kind;
    case SummaryGroupKey::Of::Malformed:
        return kind == SummaryKind::Malformed && TrimmedFront(line).substr(0, 2) == key.text;
    case SummaryGroupKey::Of::Event:
        // LabelOf gives None for kinds other than RD, KB and TA, so a key without a label is
        // refused here rather than matching all of those.
        return LabelOf(kind) == key.label && key.label != EventLabel::None &&
               ShownLine(EventText(ClassText(TrimmedFront(line)))) == key.text;
    case SummaryGroupKey::Of::Panic: {
        if (kind != SummaryKind::Panic) return false;
        const PanicParts parts = ParsePanic(ClassText(TrimmedFront(line)));
        // The text is compared only where the key has no code, in line with KeyOf.
        return parts.module == key.module && parts.Code() == key.code &&
               (!key.code.empty() || ShownLine(parts.text) == key.text);
    }
    }
    return false;
}

// The result is a view into line and lasts no longer than its bytes; the message is not cut as a
// group's text is.
std::string_view PanicMessageOf(std::string_view line) {
    return ParsePanic(ClassText(TrimmedFront(line))).text;
}

std::string_view EventMessageOf(std::string_view line) {
    return EventText(ClassText(TrimmedFront(line)));
}

// Reads three fields from the left, each step worth 60 of the next: "0:10: 4" goes 0, 10, 10 * 60
// + 4 = 604. The blank in " 4" is accepted by BracketNumber.
std::optional<int64_t> ClockSeconds(std::string_view time) {
    int64_t seconds = 0;
    int fields = 0;
    // pos may equal the size, so the empty field after a trailing colon is still read and refused:
    // "0:10:" gives nullopt, as does an empty text.
    for (size_t pos = 0; pos <= time.size(); ++fields) {
        const size_t colon = std::min(time.find(':', pos), time.size());
        const std::optional<unsigned> value = BracketNumber(time.substr(pos, colon - pos));
        // A fourth field is refused here; fewer than three are caught by the return at the end.
        if (!value || fields >= 3) return std::nullopt;
        seconds = seconds * 60 + *value;
        pos = colon + 1;
    }
    return fields == 3 ? std::optional<int64_t>(seconds) : std::nullopt;
}

}  // namespace capdecode
