/*
 * Turns the decoded lines of a listing into records, one JSON object or CSV row for each line
 * below the header, and passes them through a buffer to a text file writer. A line comes whole
 * through Line, or in parts through BeginLongLine, LongLinePart and EndLongLine, in that order.
 * Both ways write the fields before the text, then the text, then the fields after it. The line
 * number and the clock carry over from call to call, so lines must come in listing order, header
 * lines included. Finish has to follow the last line, or what is still buffered never reaches the
 * writer.
 */
#include "app/listing_events.h"

#include "annotate/drive_annotation.h"
#include "app/line_classifier.h"
#include "app/listing_summary.h"
#include "app/view_text.h"
#include "decoder/line_decoder.h"
#include "decoder/panic_events.h"

// Runs of characters that need no escape are copied 16 at a time.
#if defined(__SSE2__) && !defined(RAPIDJSON_SSE2)
#define RAPIDJSON_SSE2
#endif
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <charconv>

using namespace std::string_view_literals;  // literal appends need no strlen

namespace capdecode {

// The order here is the order of the CSV columns, and BeginRecord and EndRecord must write their
// fields in the same one. The JSON keys are spelled out again there, so a new or renamed field
// needs a change in both places. Names go into the CSV header unquoted and so must hold no comma
// or quote.
const EventField kEventFields[16] = {
    {"capture", "Text", "voller Name des Captures"},
    {"line", "Ganzzahl", "Zeile der Liste ab 1, wie das Fenster z\u00E4hlt (Kopf mitgez\u00E4hlt); "
                         "eine Zeile mit LF: die Nummer ihres ersten Teils"},
    {"capture_line", "Ganzzahl", "Zeile des Captures ab 1, an CR getrennt wie beim Dekodieren"},
    {"kind", "Text", "Art der Zeile: time, comment, malformed, panic, port, copy, approach, rd, kb, ta, event"},
    {"text", "Text", "die ganze Zeile der Liste"},
    {"type", "Ganzzahl", "Ereignistyp 0-15, 254 f\u00FCr einen Zeitsatz"},
    {"bytes", "Text", "die vier Bytes der Capture-Zeile, etwa 06,B2,48,10"},
    {"step", "Ganzzahl", "Schrittwert"},
    {"time", "Ganzzahl", "Uhr der letzten Zeitzeile bis hier, in Sekunden"},
    {"port", "Text", "A1, B2, C3 oder die zwei Hex-Ziffern eines anderen Ports"},
    {"bits", "Text", "die acht Bits des Ports, Bit 7 zuerst"},
    {"module", "Text", "Modul einer PANIC-Zeile, etwa IP, REC f\u00FCr die Module ab 7"},
    {"code", "Text", "Code einer PANIC-Zeile, m:n (nicht bei REC)"},
    {"message", "Text", "Text einer PANIC-, RD-, KB- oder TA-Zeile"},
    {"drive", "Text", "Antriebsbuchstaben der Zeile (--drive)"},
    {"doors", "Text", "T\u00FCrzust\u00E4nde der Zeile (--doors)"},
};

namespace {

// A threshold, not a limit: the size is checked after a text part or a record has been added, so
// the buffer may run past it.
constexpr size_t kFlushBytes = size_t{1} << 20;
constexpr char kHexDigits[] = "0123456789ABCDEF";

// The source decides before the type, so a comment or malformed line never gets its kind from the
// type value. Types without a case of their own, such as 0 or 12, are plain events.
SummaryKind KindOf(const LineFacts& facts) {
    switch (facts.source) {
    case LineFacts::Source::Comment: return SummaryKind::Comment;
    case LineFacts::Source::Malformed: return SummaryKind::Malformed;
    default: break;
    }
    switch (facts.type) {
    case kTimeRecordType: return SummaryKind::Time;
    case 1: return SummaryKind::Rd;
    case 2: return SummaryKind::Kb;
    case 3: return SummaryKind::Ta;
    case 6: return SummaryKind::Port;
    case 7: return SummaryKind::Copy;
    case 8: return SummaryKind::Approach;
    case 9: return SummaryKind::Panic;
    default: return SummaryKind::Event;
    }
}

// Writes exactly two characters and no terminator: 0xB2 gives "B2".
void PutHex(char* at, uint8_t value) {
    at[0] = kHexDigits[value >> 4];
    at[1] = kHexDigits[value & 15];
}

// None for another port only keeps AnnotationsOf from looking for door states; the record still
// shows that port's two hex digits.
PortId PortOfByte(uint8_t port) {
    switch (port) {
    case 0xA1: return PortId::A1;
    case 0xB2: return PortId::B2;
    case 0xC3: return PortId::C3;
    default: return PortId::None;
    }
}

// The text of a quoted CSV field: its quotes doubled.
void AppendCsvQuoted(std::string& out, std::string_view utf8) {
    for (size_t at = 0; at < utf8.size();) {
        // With no quote left, find gives npos and min turns it into the size, so the rest is
        // copied and the loop ends. For a"b the first pass appends a and two quotes, the second b.
        const size_t quote = std::min(utf8.find('"', at), utf8.size());
        out.append(utf8, at, quote - at);
        if (quote == utf8.size()) break;
        out += "\"\"";
        at = quote + 1;
    }
}

// RFC 4180: a field with a comma, a quote or a line end goes in quotes.
void AppendCsvField(std::string& out, std::string_view utf8) {
    // An empty field holds none of these and stays without quotes.
    const bool quoted = std::any_of(utf8.begin(), utf8.end(),
                                    [](char c) { return c == ',' || c == '"' || c == '\r' || c == '\n'; });
    if (!quoted) {
        out += utf8;
        return;
    }
    out += '"';
    AppendCsvQuoted(out, utf8);
    out += '"';
}


// JSON values through RapidJSON's writer, which escapes as the format asks.
class JsonValues {
public:
    JsonValues() : writer_(buffer_) {}
    // One string value, quotes and all.
    std::string_view String(std::string_view utf8) {
        buffer_.Clear();
        // The writer has finished a whole JSON value after each call; without the reset a second
        // value would count as a second root. The view returned points into buffer_ and holds only
        // until the next call.
        writer_.Reset(buffer_);
        writer_.String(utf8.data(), static_cast<rapidjson::SizeType>(utf8.size()));
        return {buffer_.GetString(), buffer_.GetSize()};
    }

private:
    // Declared before writer_, which is given this buffer when it is constructed.
    rapidjson::StringBuffer buffer_;
    rapidjson::Writer<rapidjson::StringBuffer> writer_;
};

// One for each thread, so the buffer is reused without a lock. Callers must copy the result before
// they ask for the next string.
JsonValues& Json() {
    thread_local JsonValues values;
    return values;
}

void AppendNumber(std::string& out, uint64_t value) {
    // The largest value has 20 digits, so to_chars cannot run out of room.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, static_cast<size_t>(end - digits));
}

void AppendNumber(std::string& out, int64_t value) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, static_cast<size_t>(end - digits));
}

}  // namespace

// All fields of one line but its text. The character arrays carry no terminator and are written
// with their lengths. drive and doors are views into the line's text, so a record must be written
// while that text still exists.
struct ListingEvents::Record {
    uint64_t line = 0;
    std::optional<uint64_t> captureLine;
    SummaryKind kind = SummaryKind::Text;
    std::optional<unsigned> type;
    char bytes[11] = {};  // "06,B2,48,10" where type is set
    std::optional<unsigned> step;
    std::optional<int64_t> time;
    char port[2] = {};
    bool hasPort = false;
    char bits[8] = {};
    bool hasBits = false;
    std::string_view module;  // empty: none
    char code[7] = {};        // "255:255"
    size_t codeSize = 0;
    std::optional<std::string_view> message;
    std::string_view drive;
    std::string_view doors;
};

std::string_view EventFileExtension(EventFormat format) {
    return format == EventFormat::Jsonl ? "jsonl" : "csv";
}

std::string EventsNameFor(const std::string& listingName, EventFormat format) {
    // Takes off the last three characters, the dot staying: "a.lst" becomes "a.csv" or "a.jsonl".
    // A shorter name is dropped whole, leaving just the extension.
    const size_t keep = listingName.size() >= 3 ? listingName.size() - 3 : 0;
    return listingName.substr(0, keep) + std::string(EventFileExtension(format));
}

ListingEvents::ListingEvents(EventFormat format, std::string capture, TextFileWriter& out, bool withHeader)
    : format_(format), out_(out) {
    // The extra room lets a record run somewhat past the flush threshold without a new allocation.
    buffer_.reserve(kFlushBytes + 4096);
    // Each record starts with it, escaped once.
    if (format_ == EventFormat::Jsonl) {
        // Ends just where the line number goes, so BeginRecord can append the digits directly; the
        // CSV form ends in a comma for the same reason.
        capture_ = "{\"capture\":" + std::string(Json().String(AsUtf8(capture))) + ",\"line\":";
    } else {
        AppendCsvField(capture_, AsUtf8(capture));
        capture_ += ',';
    }
    if (format_ == EventFormat::Csv && withHeader) {
        for (const EventField& field : kEventFields) {
            // The address tells the first field, which has no comma before it.
            if (&field != kEventFields) buffer_ += ',';
            buffer_ += field.name;
        }
        buffer_ += "\r\n"sv;
        Flush();  // the stream has its header, whatever comes of the run
    }
}

// Not free of side effects: a time record moves time_, which later records then carry. For a long
// line the text is empty, so drive and doors stay empty too.
ListingEvents::Record ListingEvents::RecordOf(std::string_view text, const LineFacts& facts) {
    Record record;
    record.line = nextLine_;
    // A captureLine of 0 stands for none and comes out as null or an empty CSV field.
    if (facts.captureLine > 0) record.captureLine = facts.captureLine;
    record.kind = KindOf(facts);
    if (facts.source == LineFacts::Source::Event) {
        record.type = facts.type;
        // The pairs start at 0, 3, 6 and 9, with commas at 2, 5 and 8. After the last pair a comma
        // would land at index 11, past the end of the array.
        for (const auto& [at, value] : {std::pair{0, facts.type}, {3, facts.b1}, {6, facts.b2}, {9, facts.b3}}) {
            PutHex(record.bytes + at, value);
            if (at < 9) record.bytes[at + 2] = ',';
        }
        if (facts.type == kTimeRecordType) {
            // A count of 2-second steps, as the time line shows it.
            time_ = int64_t{2} * (facts.b1 + 256 * facts.b2);
        } else {
            // b3 = 16 gives step 128. A time record has no step.
            record.step = facts.b3 * 8u;
        }
    }
    // Read after the update above, so a time line shows its own time; comments and malformed lines
    // carry the clock as well.
    record.time = time_;
    PortId port = PortId::None;
    switch (record.kind) {
    case SummaryKind::Port:
        port = PortOfByte(facts.b1);
        PutHex(record.port, facts.b1);
        record.hasPort = true;
        // Bit 7 goes to index 0: b2 = 0x48 gives "01001000".
        for (int bit = 7; bit >= 0; --bit) record.bits[7 - bit] = (facts.b2 >> bit & 1) ? '1' : '0';
        record.hasBits = true;
        break;
    case SummaryKind::Panic:
        record.module = PanicModuleName(facts.b1);
        if (PanicHasCode(facts.b1)) {
            // b2 = 3 and b3 = 12 give "3:12" with codeSize 4; a codeSize of 0 means no code.
            const std::string code = std::to_string(facts.b2) + ":" + std::to_string(facts.b3);
            record.codeSize = code.copy(record.code, sizeof record.code);
        }
        break;
    default: break;
    }
    // The annotations go after the decoder's text; its message ends before them.
    const LineAnnotations annotations = AnnotationsOf(text, port);
    record.drive = annotations.drive;
    record.doors = annotations.doors;
    std::string_view decoded = text;
    // doors points into text, so the difference of the pointers is its offset. The test for empty
    // comes first because a view that was never set points nowhere in text.
    if (!annotations.doors.empty()) decoded = decoded.substr(0, static_cast<size_t>(annotations.doors.data() - text.data()));
    // The column counts from 1, so one less is the length of what stands before the letters.
    if (!annotations.drive.empty()) decoded = decoded.substr(0, std::min(decoded.size(), kFirstLetterColumn - 1));
    if (record.kind == SummaryKind::Panic) record.message = PanicMessageOf(decoded);
    if (record.kind == SummaryKind::Rd || record.kind == SummaryKind::Kb || record.kind == SummaryKind::Ta) {
        record.message = EventMessageOf(decoded);
    }
    return record;
}

void ListingEvents::Line(std::string_view text, const LineFacts& facts) {
    if (facts.source == LineFacts::Source::Prologue || facts.source == LineFacts::Source::Header) {
        // Header lines get no record but are counted, so that the first record has the number the
        // window shows.
        ++nextLine_;
        return;
    }
    Write(RecordOf(text, facts), text);
    nextLine_ += 1 + static_cast<uint64_t>(std::count(text.begin(), text.end(), '\n'));
}

// The text is not known yet, but the fields that precede it depend on the facts and the line
// number alone. Both are kept for EndLongLine.
void ListingEvents::BeginLongLine(const LineFacts& facts) {
    longFacts_ = facts;
    longLine_ = nextLine_;
    BeginRecord(RecordOf({}, facts));
}

void ListingEvents::LongLinePart(std::string_view part) {
    AppendText(part);
    nextLine_ += static_cast<uint64_t>(std::count(part.begin(), part.end(), '\n'));
}

void ListingEvents::EndLongLine() {
    const uint64_t end = nextLine_;
    // RecordOf takes its number from nextLine_, so the first line's number is put back for the
    // call. Running it twice on the same facts is harmless to the clock, which is set to the same
    // value again.
    nextLine_ = longLine_;
    EndRecord(RecordOf({}, longFacts_));
    // The LFs inside were counted part by part; the one added here is for the line's own end.
    nextLine_ = end + 1;
}

void ListingEvents::Write(const Record& record, std::string_view text) {
    BeginRecord(record);
    AppendText(text);
    EndRecord(record);
}


// Leaves the text's quote open; only AppendText may add to the buffer until EndRecord closes it.
void ListingEvents::BeginRecord(const Record& record) {
    const std::string_view kind = SummaryKindKey(record.kind);
    buffer_ += capture_;
    AppendNumber(buffer_, record.line);
    if (format_ == EventFormat::Jsonl) {
        buffer_ += ",\"capture_line\":"sv;
        if (record.captureLine) {
            AppendNumber(buffer_, *record.captureLine);
        } else {
            buffer_ += "null"sv;
        }
        buffer_ += ",\"kind\":\""sv;
        buffer_ += kind;
        buffer_ += "\",\"text\":\""sv;
        return;
    }
    buffer_ += ',';
    if (record.captureLine) AppendNumber(buffer_, *record.captureLine);
    buffer_ += ',';
    buffer_ += kind;
    // The text always in quotes: a long one comes in parts.
    buffer_ += ",\""sv;
}

// Can be called many times for one record. A cp1252 character is one byte, so a part cannot end in
// the middle of one, and escaping works on each part by itself.
void ListingEvents::AppendText(std::string_view cp1252) {
    std::string_view utf8 = cp1252;
    if (!IsAscii(cp1252)) {
        utf8_.clear();
        AppendCp1252AsUtf8(cp1252, utf8_);
        utf8 = utf8_;
    }
    if (format_ == EventFormat::Jsonl) {
        const std::string_view quoted = Json().String(utf8);
        // Drops the quotes String puts around its value, since BeginRecord has opened the text and
        // EndRecord will close it.
        buffer_.append(quoted.substr(1, quoted.size() - 2));
    } else {
        AppendCsvQuoted(buffer_, utf8);
    }
    // Checked inside a record too, so that a long line does not pile up in memory.
    if (buffer_.size() >= kFlushBytes) Flush();
}

// Writes the fields after the text, in the order of kEventFields. A missing value is null in JSON
// and nothing between the commas in CSV, so each row keeps its number of columns.
void ListingEvents::EndRecord(const Record& record) {
    const bool json = format_ == EventFormat::Jsonl;
    buffer_ += '"';
    // The separator and, in JSON, the key of a field after the text.
    const auto field = [&](std::string_view jsonKey) {
        if (json) {
            buffer_ += jsonKey;
        } else {
            buffer_ += ',';
        }
    };
    const auto none = [&] {
        if (json) buffer_ += "null"sv;
    };
    const auto text = [&](std::string_view utf8) {
        if (json) {
            buffer_ += Json().String(utf8);
        } else {
            AppendCsvField(buffer_, utf8);
        }
    };
    // Fields of the program's own ASCII, which need no escape.
    const auto plain = [&](std::string_view ascii) {
        // In CSV this puts "06,B2,48,10" in quotes, or its commas would split it into four
        // columns; a port such as B2 stays bare.
        if (json || ascii.find(',') != std::string_view::npos) {
            buffer_ += '"';
            buffer_ += ascii;
            buffer_ += '"';
        } else {
            buffer_ += ascii;
        }
    };
    const auto converted = [&](std::string_view cp1252) {
        if (IsAscii(cp1252)) {
            text(cp1252);
            return;
        }
        // utf8_ is shared with AppendText; text copies it into the buffer before it can be used
        // again.
        utf8_.clear();
        AppendCp1252AsUtf8(cp1252, utf8_);
        text(utf8_);
    };
    field(",\"type\":"sv);
    if (record.type) {
        AppendNumber(buffer_, uint64_t{*record.type});
    } else {
        none();
    }
    field(",\"bytes\":"sv);
    if (record.type) {
        plain(std::string_view(record.bytes, sizeof record.bytes));
    } else {
        none();
    }
    field(",\"step\":"sv);
    if (record.step) {
        AppendNumber(buffer_, uint64_t{*record.step});
    } else {
        none();
    }
    field(",\"time\":"sv);
    if (record.time) {
        AppendNumber(buffer_, *record.time);
    } else {
        none();
    }
    field(",\"port\":"sv);
    if (record.hasPort) {
        plain(std::string_view(record.port, 2));  // "A1", "B2", "C3" are their bytes too
    } else {
        none();
    }
    field(",\"bits\":"sv);
    if (record.hasBits) {
        plain(std::string_view(record.bits, 8));
    } else {
        none();
    }
    field(",\"module\":"sv);
    if (!record.module.empty()) {
        plain(record.module);
    } else {
        none();
    }
    field(",\"code\":"sv);
    if (record.codeSize > 0) {
        plain(std::string_view(record.code, record.codeSize));
    } else {
        none();
    }
    field(",\"message\":"sv);
    // A message that is present but empty gives "" in JSON, one that is absent gives null; for
    // drive and doors empty always means null.
    if (record.message) {
        converted(*record.message);
    } else {
        none();
    }
    field(",\"drive\":"sv);
    if (!record.drive.empty()) {
        converted(record.drive);
    } else {
        none();
    }
    field(",\"doors\":"sv);
    if (!record.doors.empty()) {
        converted(record.doors);
    } else {
        none();
    }
    buffer_ += json ? "}\n"sv : "\r\n"sv;
    if (buffer_.size() >= kFlushBytes) Flush();
}

void ListingEvents::Flush() {
    out_.Write(buffer_);
    // clear keeps the capacity, so the room reserved at the start serves the whole run.
    buffer_.clear();
}

// Two buffers are emptied in turn: first this one into the writer, then the writer's own.
void ListingEvents::Finish() {
    Flush();
    out_.Flush();
}

namespace {

// Gives the name out only after the check against the capture's name, so name_ cannot be set
// without it.
std::string CheckedEventsName(const std::string& captureFileName, const std::string& listingName, EventFormat format) {
    const std::string name = EventsNameFor(listingName, format);
    RefuseOutputOf(captureFileName, "die Ereignisdatei", name);
    return name;
}

}  // namespace

// Each member takes one built before it, so the class must declare them in this order.
ListingEventsFile::ListingEventsFile(const std::string& captureFileName, const std::string& listingName,
                                     EventFormat format)
    : name_(CheckedEventsName(captureFileName, listingName, format)),
      file_(name_, {}),
      writer_(file_.Descriptor(), name_),
      events_(format, captureFileName, writer_, true),
      thread_(events_) {}

std::string ListingEventsFile::Commit() {
    // A failure kept by the thread is thrown again here, in the caller, before the file is
    // committed. The writer is closed first, as it writes through the descriptor of file_.
    if (const std::exception_ptr failure = thread_.Failure()) std::rethrow_exception(failure);
    writer_.Close();
    file_.Commit();
    return name_;
}

}  // namespace capdecode
