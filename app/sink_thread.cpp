/*
 * Decouples the producer of listing lines from a slower sink: calls are serialised into byte
 * chunks and replayed in the same order on a worker thread. Record fills the current chunk, Hand
 * queues it, and the worker takes chunks from the front, plays them and returns the emptied
 * strings for reuse. If no thread can be started, the same records are played on the calling
 * thread instead. An exception from the target is stored in failure_, after which the target gets
 * no further calls. Finish drains the queue and waits, whereas destruction without Finish drops
 * what is still queued.
 */
#include "app/sink_thread.h"

#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

namespace capdecode {
namespace {

// A record: a kind byte, for a line or a long line's start its facts, for a
// line or a part its text's length (4 bytes) and the text.
constexpr char kLine = 'l';
constexpr char kBegin = 'b';
constexpr char kPart = 'q';
constexpr char kEnd = 'e';

// 256 KiB. Handing over whole chunks means the lock is taken once per chunk and not once per line.
constexpr size_t kChunkBytes = size_t{1} << 18;
constexpr size_t kChunksInFlight = 4;  // so that memory stays bounded when the sink is the slower

}  // namespace

// The mutex guards the two containers and the two flags. One condition variable serves both
// directions, the worker waiting for chunks and the producer for space. The chunk being filled or
// played belongs to one thread alone and needs no lock.
struct SinkOnThread::Queue {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::string> full;
    std::vector<std::string> empty;  // chunks to be used again
    bool ended = false;
    bool abandoned = false;  // the run failed: nothing more is played
    std::thread worker;
};

SinkOnThread::SinkOnThread(ListingLineSink& target) : target_(target), queue_(std::make_unique<Queue>()) {
    // A chunk is handed over after the record that reaches the limit, so it ends slightly above
    // it; the extra bytes let a short last record fit without a new allocation.
    chunk_.reserve(kChunkBytes + 64);
    try {
        // The worker keeps this, so the object must stay at its address until the thread is
        // joined.
        queue_->worker = std::thread([this] {
            Queue& queue = *queue_;
            for (;;) {
                std::unique_lock lock(queue.mutex);
                queue.changed.wait(lock, [&] { return !queue.full.empty() || queue.ended; });
                // Tested before the queue, so that abandoning drops waiting chunks. A plain end
                // leaves the loop only once the queue is empty.
                if (queue.abandoned) return;
                if (queue.full.empty()) break;
                std::string chunk = std::move(queue.full.front());
                queue.full.pop_front();
                // A place became free, which a producer waiting in Hand needs to know.
                queue.changed.notify_all();
                // Played without the lock, or the producer could not queue chunks while the sink
                // works.
                lock.unlock();
                Play(chunk);
                chunk.clear();
                lock.lock();
                queue.empty.push_back(std::move(chunk));
            }
            // The target's Finish runs on this thread as well, after the last record and only if
            // none failed.
            if (failure_) return;
            try {
                target_.Finish();
            } catch (...) {
                failure_ = std::current_exception();
            }
        });
    } catch (const std::system_error&) {
        // No thread to spare: the records are played here, chunk by chunk.
    }
}

// Without a prior Finish the run counts as failed: a chunk already being played is completed, the
// rest is discarded and the target's Finish is normally not reached. The join is needed because
// destroying a joinable thread ends the program.
SinkOnThread::~SinkOnThread() {
    if (!finished_) {
        {
            const std::lock_guard lock(queue_->mutex);
            queue_->ended = queue_->abandoned = true;
        }
        queue_->changed.notify_all();
    }
    if (queue_->worker.joinable()) queue_->worker.join();
}

// Expects whole records, which holds because Record calls Hand only after a complete one. A part
// "abc" is 8 bytes: the kind, the length 3 in four bytes and the text.
void SinkOnThread::Play(std::string_view records) {
    if (failure_) return;  // a sink that failed takes nothing more
    try {
        while (!records.empty()) {
            const char kind = records.front();
            records.remove_prefix(1);
            LineFacts facts;
            if (kind == kLine || kind == kBegin) {
                // Copied bytewise because a record can start at any address, where reading a
                // LineFacts in place could be misaligned. This requires LineFacts to be trivially
                // copyable.
                std::memcpy(&facts, records.data(), sizeof facts);
                records.remove_prefix(sizeof facts);
            }
            std::string_view text;
            if (kind == kLine || kind == kPart) {
                uint32_t size = 0;
                std::memcpy(&size, records.data(), sizeof size);
                text = records.substr(sizeof size, size);
                records.remove_prefix(sizeof size + size);
            }
            switch (kind) {
            case kLine: target_.Line(text, facts); break;
            case kBegin: target_.BeginLongLine(facts); break;
            case kPart: target_.LongLinePart(text); break;
            case kEnd: target_.EndLongLine(); break;
            default: throw std::logic_error("SinkOnThread: unbekannter Eintrag");
            }
        }
    } catch (...) {
        // Kept instead of passed on, since an exception leaving the worker's function would
        // terminate the program. The remaining records of this chunk are dropped too.
        failure_ = std::current_exception();
    }
}

void SinkOnThread::Hand() {
    Queue& queue = *queue_;
    if (!queue.worker.joinable()) {
        Play(chunk_);
        chunk_.clear();
        return;
    }
    std::unique_lock lock(queue.mutex);
    // Blocks the producer while four chunks wait. The one being played and the one being filled
    // come on top, so about six exist at a time.
    queue.changed.wait(lock, [&] { return queue.full.size() < kChunksInFlight; });
    queue.full.push_back(std::move(chunk_));
    if (!queue.empty.empty()) {
        // The moved-from string is replaced in both branches, by a returned one that normally
        // still has its capacity or by a new one.
        chunk_ = std::move(queue.empty.back());
        queue.empty.pop_back();
    } else {
        chunk_ = std::string();
        chunk_.reserve(kChunkBytes + 64);
    }
    lock.unlock();
    queue.changed.notify_all();
}

// Facts and text are copied into the chunk, so the caller's memory may change as soon as the call
// returns.
void SinkOnThread::Record(char kind, const LineFacts* facts, std::string_view text) {
    chunk_ += kind;
    if (facts != nullptr) chunk_.append(reinterpret_cast<const char*>(facts), sizeof *facts);
    if (kind == kLine || kind == kPart) {
        const auto size = static_cast<uint32_t>(text.size());
        chunk_.append(reinterpret_cast<const char*>(&size), sizeof size);
        chunk_ += text;
    }
    if (chunk_.size() >= kChunkBytes) Hand();
}

void SinkOnThread::Line(std::string_view text, const LineFacts& facts) {
    Record(kLine, &facts, text);
}

void SinkOnThread::BeginLongLine(const LineFacts& facts) {
    Record(kBegin, &facts, {});
}

void SinkOnThread::LongLinePart(std::string_view part) {
    Record(kPart, nullptr, part);
}

void SinkOnThread::EndLongLine() {
    Record(kEnd, nullptr, {});
}

// Blocks until the target has received the records and its own Finish, or has failed. A repeated
// call does nothing.
void SinkOnThread::Finish() {
    if (finished_) return;
    finished_ = true;
    // The last, partly filled chunk must be queued before ended is set, as the worker may leave
    // once it sees the flag and an empty queue.
    if (!chunk_.empty()) Hand();
    if (!queue_->worker.joinable()) {
        try {
            if (!failure_) target_.Finish();
        } catch (...) {
            failure_ = std::current_exception();
        }
    } else {
        {
            const std::lock_guard lock(queue_->mutex);
            queue_->ended = true;
        }
        queue_->changed.notify_all();
        queue_->worker.join();
    }
}

}  // namespace capdecode
