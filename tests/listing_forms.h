#pragma once
// The forms the tests reach the program's rules through, whole lists of
// lines and single lines, each made of the pieces the program itself runs.

#include "app/signal_chart.h"
#include "decoder/line_decoder.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace capdecode::test {

// "Antrieb/Filter" over lines, from LastB2Bits and LastA1Bits, which it sets
// when done, as the window's run does.
void AnnotateDrive(std::vector<std::string>& lines, const std::string& driveLegend);
// "PORT-C3/TUEREN" over lines; the number it changed.
size_t AnnotateDoors(std::vector<std::string>& lines);
// The chart of lines, their header found as the view finds it.
SignalChart BuildSignalChart(const std::vector<std::string>& lines);
// DecodeCaptureLine: the listing line for one capture line, with run's
// state (the shaft-copying text a run remembers).
std::string DecodeCaptureLine(std::string_view line, DecodeRunState& run);
// The same with a state of its own.
std::string DecodeCaptureLine(std::string_view line);

}  // namespace capdecode::test
