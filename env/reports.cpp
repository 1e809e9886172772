/*
 * Turns a text of '0' and '1' characters into a bit mask that ReportSwitchOn tests.
 */
#include "env/reports.h"

namespace capdecode {

ReportSwitches ReportConfig;

void StartReports() {
    ReportConfig = ReportSwitches();
}

void SetReportSwitches(std::string text) {
    if (text == "?") text.clear();
    if (text.size() < kReportSwitchCount) text.resize(kReportSwitchCount, '0');
    ReportConfig.Switches = 0;
    for (int n = 0; n < kReportSwitchCount; ++n) {
        // "101" sets bits 0 and 2, so Switches becomes 5; characters past the last switch stay in
        // SwitchText but set nothing.
        if (text[static_cast<size_t>(n)] == '1') ReportConfig.Switches |= uint32_t{1} << n;
    }
    ReportConfig.SwitchText = std::move(text);
}

bool ReportSwitchOn(int n) {
    return n >= 0 && n < kReportSwitchCount && (ReportConfig.Switches >> n & 1u) != 0;
}

}  // namespace capdecode
