#pragma once
// A listing line sink on a thread of its own: the run's calls go, as short
// records in a few chunks at most, to a thread that makes them to the sink
// it stands for, so that the decode and a slow sink (records to format and
// write) go side by side in bounded memory.

#include "app/decode_run.h"

#include <exception>
#include <memory>
#include <string>

namespace capdecode {

class SinkOnThread : public ListingLineSink {
public:
    // target must outlive this; its calls come from the thread (or from
    // the run's, when no thread can start).
    explicit SinkOnThread(ListingLineSink& target);
    ~SinkOnThread() override;
    SinkOnThread(const SinkOnThread&) = delete;
    SinkOnThread& operator=(const SinkOnThread&) = delete;

    void Line(std::string_view text, const LineFacts& facts) override;
    void BeginLongLine(const LineFacts& facts) override;
    void LongLinePart(std::string_view part) override;
    void EndLongLine() override;
    // Waits for the target to take every call, and its Finish. What the
    // target threw stops it, not the run: Failure() tells it after Finish.
    void Finish() override;
    std::exception_ptr Failure() const { return failure_; }

private:
    struct Queue;
    void Record(char kind, const LineFacts* facts, std::string_view text);
    void Hand();
    void Play(std::string_view records);

    ListingLineSink& target_;
    std::unique_ptr<Queue> queue_;
    std::string chunk_;
    std::exception_ptr failure_;  // the target's, on the thread
    bool finished_ = false;
};

}  // namespace capdecode
