#include "app/listing_vcd.h"

#include "app/line_classifier.h"
#include "app/line_walker.h"
#include "app/view_lines.h"
#include "decoder/line_decoder.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

namespace capdecode {
namespace {

// The lines that decide where the header ends (as ViewLineFollower decides
// it): past these the decoder's own words need no reading back.
constexpr size_t kHeaderLookAhead = 64;

// True when text holds a "P"; eight bytes at a time, as it is asked of
// most lines and is rarely true.
bool HoldsCapitalP(std::string_view text) {
    constexpr uint64_t kOnes = 0x0101010101010101u;
    constexpr uint64_t kHighs = 0x8080808080808080u;
    size_t idx = 0;
    for (; idx + 8 <= text.size(); idx += 8) {
        uint64_t word;
        std::memcpy(&word, text.data() + idx, 8);
        word ^= kOnes * 'P';
        if (((word - kOnes) & ~word & kHighs) != 0) return true;  // a byte that was "P" is now 0
    }
    return text.substr(idx).find('P') != std::string_view::npos;
}

PortId ChartPortOf(uint8_t port) {
    switch (port) {
    case 0xA1: return PortId::A1;
    case 0xB2: return PortId::B2;
    case 0xC3: return PortId::C3;
    default: return PortId::None;
    }
}

}  // namespace

// What reads the records on the VCD's thread.
class ListingVcd::Reader {
public:
    explicit Reader(SignalVcdWriter::Sink sink)
        : sink_(std::move(sink)),
          view_([this](size_t headerLines) { lines_.emplace(headerLines, sink_); },
                [this](std::string_view line) { lines_->AddLine(line); }) {}

    // Takes a chunk of records; a failure stops the VCD for good.
    void Take(std::string_view records) {
        if (failure_) return;
        try {
            Read(records);
        } catch (...) {
            failure_ = std::current_exception();
        }
    }
    void Finish() {
        if (failure_) return;
        try {
            view_.Finish();
            lines_->Finish();
        } catch (...) {
            failure_ = std::current_exception();
        }
    }
    std::exception_ptr Failure() const { return failure_; }

private:
    void Read(std::string_view records);

    SignalVcdWriter::Sink sink_;
    std::optional<SignalVcdLines> lines_;
    ViewLineFollower view_;
    std::exception_ptr failure_;
};

namespace {

// The records: a kind byte, for a port its port and value, for text a
// length (4 bytes) and the bytes.
constexpr char kPortRecord = 'p';
constexpr char kTimeRecord = 't';
constexpr char kPanicRecord = 'n';
constexpr char kOtherRecord = 'o';
constexpr char kTextRecord = 'l';
constexpr char kLongBegin = 'b';
constexpr char kLongPart = 'q';
constexpr char kLongEnd = 'e';

constexpr size_t kChunkBytes = size_t{1} << 18;
constexpr size_t kChunksInFlight = 4;  // so that memory stays bounded when the VCD is the slower

}  // namespace

void ListingVcd::Reader::Read(std::string_view records) {
    const auto text = [&records]() {
        uint32_t size = 0;
        std::memcpy(&size, records.data(), sizeof size);
        const std::string_view bytes = records.substr(sizeof size, size);
        records.remove_prefix(sizeof size + size);
        return bytes;
    };
    while (!records.empty()) {
        const char kind = records.front();
        records.remove_prefix(1);
        switch (kind) {
        case kPortRecord:
            lines_->AddPortLine(static_cast<PortId>(records[0]), static_cast<uint8_t>(records[1]));
            records.remove_prefix(2);
            break;
        case kTimeRecord: lines_->AddTimeLine(); break;
        case kPanicRecord: lines_->AddPanicLine(); break;
        case kOtherRecord: lines_->AddOtherLine(); break;
        case kTextRecord: view_.Text(text()); break;
        case kLongBegin: view_.BeginLong(); break;
        case kLongPart: view_.LongPart(text()); break;
        case kLongEnd: view_.EndLong(); break;
        default: throw std::logic_error("VCD: unbekannter Eintrag");
        }
    }
}

struct ListingVcd::Queue {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::string> full;
    std::vector<std::string> empty;  // chunks to be used again
    bool ended = false;
    bool abandoned = false;  // the run failed: nothing more is written
    std::thread worker;
};

ListingVcd::ListingVcd(SignalVcdWriter::Sink sink)
    : reader_(std::make_unique<Reader>(std::move(sink))), queue_(std::make_unique<Queue>()) {
    chunk_.reserve(kChunkBytes + 64);
    try {
        queue_->worker = std::thread([this] {
            Queue& queue = *queue_;
            for (;;) {
                std::unique_lock lock(queue.mutex);
                queue.changed.wait(lock, [&] { return !queue.full.empty() || queue.ended; });
                if (queue.abandoned) return;
                if (queue.full.empty()) break;
                std::string chunk = std::move(queue.full.front());
                queue.full.pop_front();
                queue.changed.notify_all();
                lock.unlock();
                reader_->Take(chunk);
                chunk.clear();
                lock.lock();
                queue.empty.push_back(std::move(chunk));
            }
            reader_->Finish();
        });
    } catch (const std::system_error&) {
        // No thread to spare: the records are read here, chunk by chunk.
    }
}

ListingVcd::~ListingVcd() {
    if (!finished_) {
        {
            const std::lock_guard lock(queue_->mutex);
            queue_->ended = queue_->abandoned = true;
        }
        queue_->changed.notify_all();
    }
    if (queue_->worker.joinable()) queue_->worker.join();
}

void ListingVcd::Hand() {
    Queue& queue = *queue_;
    if (!queue.worker.joinable()) {
        reader_->Take(chunk_);
        chunk_.clear();
        return;
    }
    std::unique_lock lock(queue.mutex);
    queue.changed.wait(lock, [&] { return queue.full.size() < kChunksInFlight; });
    queue.full.push_back(std::move(chunk_));
    if (!queue.empty.empty()) {
        chunk_ = std::move(queue.empty.back());
        queue.empty.pop_back();
    } else {
        chunk_ = std::string();
        chunk_.reserve(kChunkBytes + 64);
    }
    lock.unlock();
    queue.changed.notify_all();
}

void ListingVcd::Record(char kind) {
    chunk_ += kind;
    if (chunk_.size() >= kChunkBytes) Hand();
}

void ListingVcd::RecordText(char kind, std::string_view text) {
    const auto size = static_cast<uint32_t>(text.size());
    chunk_ += kind;
    chunk_.append(reinterpret_cast<const char*>(&size), sizeof size);
    chunk_ += text;
    if (chunk_.size() >= kChunkBytes) Hand();
}

void ListingVcd::Line(std::string_view text, const LineFacts& facts) {
    // Once the first lines have decided the header, the decoder's own words
    // need no reading back; what may hold a user's text (the decoder
    // file's, the error texts) is read as text.
    if (viewLines_ > kHeaderLookAhead && facts.source == LineFacts::Source::Event) {
        // Most such lines hold no port tag, nor a user's text that reads
        // like a panic: known without reading further. Both hold a "P".
        const bool mayHoldTag = HoldsCapitalP(text) && (text.find("PORT[") != std::string_view::npos ||
                                                        text.find(" PANIC  [") != std::string_view::npos);
        switch (facts.type) {
        case 1:
        case 2:
        case 3:
            if (mayHoldTag) break;
            Record(kOtherRecord);
            return;
        case 9:
            if (mayHoldTag) break;
            Record(kPanicRecord);
            return;
        case 6:
            if (const PortId port = ChartPortOf(facts.b1); port != PortId::None) {
                chunk_ += kPortRecord;
                chunk_ += static_cast<char>(port);
                chunk_ += static_cast<char>(facts.b2);
                if (chunk_.size() >= kChunkBytes) Hand();
            } else {
                Record(kOtherRecord);
            }
            return;
        case kTimeRecordType: Record(kTimeRecord); return;
        default: Record(kOtherRecord); return;
        }
    }
    if (viewLines_ <= kHeaderLookAhead) viewLines_ += 1 + static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
    RecordText(kTextRecord, text);
}

void ListingVcd::BeginLongLine(const LineFacts&) {
    Record(kLongBegin);
}

void ListingVcd::LongLinePart(std::string_view part) {
    if (viewLines_ <= kHeaderLookAhead) viewLines_ += static_cast<size_t>(std::count(part.begin(), part.end(), '\n'));
    RecordText(kLongPart, part);
}

void ListingVcd::EndLongLine() {
    ++viewLines_;
    Record(kLongEnd);
}

void ListingVcd::Finish() {
    if (finished_) return;
    finished_ = true;
    if (!chunk_.empty()) Hand();
    if (!queue_->worker.joinable()) {
        reader_->Finish();
        return;
    }
    {
        const std::lock_guard lock(queue_->mutex);
        queue_->ended = true;
    }
    queue_->changed.notify_all();
    queue_->worker.join();
}

std::exception_ptr ListingVcd::Failure() const {
    return reader_->Failure();
}

namespace {

std::string CheckedVcdName(const std::string& captureFileName, const std::string& listingName) {
    const std::string name = VcdNameFor(listingName);
    RefuseOutputOf(captureFileName, "die VCD-Datei", name);
    return name;
}

}  // namespace

ListingVcdFile::ListingVcdFile(const std::string& captureFileName, const std::string& listingName)
    : name_(CheckedVcdName(captureFileName, listingName)),
      file_(name_, {}),
      writer_(file_.Descriptor(), name_),
      vcd_([this](std::string_view bytes) { writer_.Write(bytes); }) {}

std::string ListingVcdFile::Commit() {
    if (const std::exception_ptr failure = vcd_.Failure()) std::rethrow_exception(failure);
    writer_.Close();
    file_.Commit();
    return name_;
}

}  // namespace capdecode
