#pragma once
// A listing's lines as records for other tools (capdecode-cli --events): one
// record for every body line, in listing order, as JSON Lines or as CSV,
// made from what the decode run knows of each line as it writes it, streamed
// in flat memory. The field names are a contract: fields are added, never renamed.

#include "app/decode_run.h"
#include "app/sink_thread.h"
#include "env/output_file.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace capdecode {

enum class EventFormat { Jsonl, Csv };

// The fields of a record, in the order of the CSV columns, with their type
// and meaning as --list-fields and the man page give them.
struct EventField {
    std::string_view name;
    std::string_view type;
    std::string_view meaning;  // German, UTF-8
};
extern const EventField kEventFields[16];

// The file extension of a format: "jsonl", "csv".
std::string_view EventFileExtension(EventFormat format);

// Where a listing's events go: the listing name with the format's
// extension in place of its last three characters ("TXT").
std::string EventsNameFor(const std::string& listingName, EventFormat format);

// Writes the records of a run's lines to out, which the caller opened (a
// file or standard output). capture names the records' capture; withHeader
// puts the CSV header row first (once per file or stream). Throws as out does.
class ListingEvents : public ListingLineSink {
public:
    ListingEvents(EventFormat format, std::string capture, TextFileWriter& out, bool withHeader);

    void Line(std::string_view text, const LineFacts& facts) override;
    void BeginLongLine(const LineFacts& facts) override;
    void LongLinePart(std::string_view part) override;
    void EndLongLine() override;
    void Finish() override;

private:
    struct Record;
    void Write(const Record& record, std::string_view text);
    void BeginRecord(const Record& record);
    void AppendText(std::string_view cp1252);
    void EndRecord(const Record& record);
    Record RecordOf(std::string_view text, const LineFacts& facts);
    void Flush();

    EventFormat format_;
    std::string capture_;  // as UTF-8
    TextFileWriter& out_;
    std::string buffer_;
    std::string utf8_;     // one buffer for each line's conversion
    uint64_t nextLine_ = 1;  // the listing's next line number
    std::optional<int64_t> time_;
    LineFacts longFacts_;
    uint64_t longLine_ = 0;
};

// The events file of a run's listing: EventsNameFor(listingName), never over
// the capture, one of the program's own files or, through a link, a capture.
// Opened before the run, written by the run through Sink(), put in place by Commit().
// The records are made and written on a thread of their own.
class ListingEventsFile {
public:
    ListingEventsFile(const std::string& captureFileName, const std::string& listingName, EventFormat format);
    ListingLineSink* Sink() { return &thread_; }
    // Puts the file in place and returns its name. Throws what stopped it.
    std::string Commit();

private:
    std::string name_;
    OutputFile file_;
    TextFileWriter writer_;
    ListingEvents events_;
    SinkOnThread thread_;
};

}  // namespace capdecode
