#pragma once
// Debug report switches: 21 on/off switches from the settings' [logfiles]
// reports text, which turn extra lines of the main log on.

#include <cstdint>
#include <string>

namespace capdecode {

struct ReportSwitches {
    std::string SwitchText;
    uint32_t Switches = 0;  // switch n in bit n
};

inline constexpr int kReportSwitchCount = 21;

extern ReportSwitches ReportConfig;

// Module start: every switch is off.
void StartReports();

// Sets SwitchText and Switches from the settings' text ("?" counts as empty).
void SetReportSwitches(std::string text);

// True when switch n (0 to 20) is on.
bool ReportSwitchOn(int n);

}  // namespace capdecode
