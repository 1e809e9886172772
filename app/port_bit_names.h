#pragma once
// What each bit of the ports A1, B2 and C3 means and where it is wired: the
// one table behind the port picture windows and the signal chart.

#include "app/line_classifier.h"

#include <array>
#include <string>
#include <string_view>

namespace capdecode {

struct PortBitName {
    std::string_view terminal;  // Klemme, Windows-1252
    std::string_view meaning;   // Erklärung, Windows-1252
};

// The names of port's eight bits, bit 0 first. port must not be None.
const std::array<PortBitName, 8>& PortBitNames(PortId port);

// "A1", "B2" or "C3"; empty for None.
std::string_view PortName(PortId port);

// A name for tools that take no blanks or umlauts, port and bit first:
// "B2.3_Antrieb_AUF", "C3.1_Tuer_A_ZU" (plain ASCII, no "-").
std::string PortBitWireName(PortId port, int bit);

}  // namespace capdecode
