#pragma once
// Debug report switches: 21 on/off switches from the settings' [logfiles]
// reports text, and the two routines through which a line reaches the main log.

#include <cstdint>
#include <functional>
#include <string>

namespace capdecode {

using ReportRoutine = std::function<void(const std::string&)>;

struct TReports {
    // Offered for modules' log and trace lines; nothing writes through them yet.
    ReportRoutine LogLine;
    ReportRoutine DebugLine;
    std::string SwitchText;
    uint32_t Switches = 0;  // switch n in bit n
};

inline constexpr int kReportSwitchCount = 21;

extern TReports ReportConfig;

// Accepts a line and drops it.
void IgnoreLine(const std::string& text);

// Module start: both routines ignore their lines and every switch is off.
void StartReports();

// Sets SwitchText and Switches from the settings' text ("?" counts as empty).
void SetReportSwitches(std::string text);

// True when switch n (0 to 20) is on.
bool ReportSwitchOn(int n);

}  // namespace capdecode
