#include "app/view_lines.h"

#include "app/line_classifier.h"
#include "app/line_walker.h"

namespace capdecode {
namespace {

// The lines that decide where the header ends: it holds at most a few
// drive stamps, so past these its end is decided.
constexpr size_t kHeaderLookAhead = 64;
// A line longer than this is read through a sketch, not held.
constexpr size_t kHeldBytes = size_t{1} << 20;

}  // namespace

ViewLineFollower::ViewLineFollower(std::function<void(size_t)> start, std::function<void(std::string_view)> line)
    : start_(std::move(start)), line_(std::move(line)) {}

void ViewLineFollower::DecideHeader() {
    decided_ = true;
    start_(HeaderLineCount([this](size_t idx) { return top_[idx]; }, top_.size()));
    for (const std::string& line : top_) line_(line);
    std::vector<std::string>().swap(top_);
}

void ViewLineFollower::ViewLine(std::string_view line) {
    if (decided_) {
        line_(line);
        return;
    }
    top_.emplace_back(line);
    if (top_.size() > kHeaderLookAhead) DecideHeader();
}

void ViewLineFollower::Text(std::string_view text) {
    for (LineWalker lines(text); lines.Next();) ViewLine(lines.Line());
}

void ViewLineFollower::BeginLong() {
    held_.clear();
    sketch_.reset();
}

void ViewLineFollower::LongPart(std::string_view part) {
    // A listing line holds no CR: its LFs end lines in the view.
    for (;;) {
        const size_t end = FindLineEnd(part.data(), part.size());
        const size_t lf = end == part.size() ? std::string_view::npos : end;
        const std::string_view piece = part.substr(0, lf);
        if (sketch_) {
            sketch_->Add(piece);
        } else if (held_.size() + piece.size() > kHeldBytes) {
            sketch_.emplace();
            sketch_->Add(held_);
            sketch_->Add(piece);
            std::string().swap(held_);
        } else {
            held_ += piece;
        }
        if (lf == std::string_view::npos) break;
        EndViewLine();
        part.remove_prefix(lf + 1);
    }
}

void ViewLineFollower::EndViewLine() {
    if (sketch_) {
        ViewLine(sketch_->StandIn());
    } else {
        ViewLine(held_);
    }
    held_.clear();
    sketch_.reset();
}

void ViewLineFollower::EndLong() {
    EndViewLine();
}

void ViewLineFollower::Finish() {
    if (!decided_) DecideHeader();
}

}  // namespace capdecode
