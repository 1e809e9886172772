#pragma once
// The VCD of a listing as a decode run writes it: made while the run goes,
// from each line's own facts where its text can hold nothing else, so that
// it costs little more than the decode and no more memory for a longer
// listing; byte for byte the VCD of the listing's chart as the desktop
// program builds it from the same lines.

#include "app/decode_run.h"
#include "app/long_lines.h"
#include "app/signal_vcd.h"
#include "env/output_file.h"

#include <exception>
#include <memory>
#include <string>

namespace capdecode {

// Follows a run's lines as the desktop view has them (a lone LF ends a line
// there too) and writes them as a VCD to sink. The lines go, as short
// records, to a thread of its own that reads and writes them, so that the
// decode hardly waits for the VCD; sink is called from that thread. A
// failure of sink stops the VCD, not the run: Failure() tells it after Finish().
class ListingVcd : public ListingLineSink {
public:
    explicit ListingVcd(SignalVcdWriter::Sink sink);
    ~ListingVcd() override;
    ListingVcd(const ListingVcd&) = delete;
    ListingVcd& operator=(const ListingVcd&) = delete;

    void Line(std::string_view text, const LineFacts& facts) override;
    void BeginLongLine(const LineFacts& facts) override;
    void LongLinePart(std::string_view part) override;
    void EndLongLine() override;
    void Finish() override;

    // The exception that stopped the VCD, or null.
    std::exception_ptr Failure() const;

private:
    class Reader;
    struct Queue;
    void Record(char kind);
    void RecordText(char kind, std::string_view text);
    void Hand();

    std::unique_ptr<Reader> reader_;
    std::unique_ptr<Queue> queue_;
    std::string chunk_;
    size_t viewLines_ = 0;  // sent as text, until they decide the header
    bool finished_ = false;
};

// The VCD file of a run's listing: VcdNameFor(listingName), never over the
// capture, one of the program's own files or, through a link, a capture.
// Opened before the run (throws FileError, std::runtime_error), written by
// the run through Sink(), put in place by Commit().
class ListingVcdFile {
public:
    ListingVcdFile(const std::string& captureFileName, const std::string& listingName);
    ListingLineSink* Sink() { return &vcd_; }
    // Puts the file in place and returns its name. Throws what stopped it.
    std::string Commit();

private:
    std::string name_;
    OutputFile file_;
    TextFileWriter writer_;
    ListingVcd vcd_;
};

}  // namespace capdecode
