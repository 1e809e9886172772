#pragma once
// A run's lines as the desktop view has them, for what reads a listing while
// it is written (the VCD, --where): a lone LF ends a line there too, a line
// too long to hold is read through its stand-in (LineSketch), and the header
// is decided from the first lines, as the view decides it.

#include "app/long_lines.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace capdecode {

class ViewLineFollower {
public:
    // start is told the header's lines once they are decided; line then each
    // view line in order, the header's included.
    ViewLineFollower(std::function<void(size_t headerLines)> start, std::function<void(std::string_view line)> line);

    // A line as the run writes it; it may hold LFs.
    void Text(std::string_view text);
    // A line too long to hold, in parts.
    void BeginLong();
    void LongPart(std::string_view part);
    void EndLong();
    // After the last line: the header is decided now, if it was not.
    void Finish();
    bool HeaderDecided() const { return decided_; }

private:
    void ViewLine(std::string_view line);
    void EndViewLine();
    void DecideHeader();

    std::function<void(size_t)> start_;
    std::function<void(std::string_view)> line_;
    bool decided_ = false;
    std::vector<std::string> top_;  // the first lines, until they decide where the header ends
    std::string held_;              // a long line's bytes while they are few
    std::optional<LineSketch> sketch_;  // else its sketch
};

}  // namespace capdecode
