/*
 * Turns broken-down local time into text through strftime patterns; the clock and the patterns are
 * two replaceable globals, looked up at the time of use.
 */
#include "env/date_time.h"

#include <langinfo.h>

namespace capdecode {
namespace {

std::function<std::tm()> g_clock;
DateTimeFormats g_formats;

// A result that does not fit in the 256 bytes with its closing null makes strftime return 0, so
// the text is then empty.
std::string Format(const std::string& pattern, const std::tm& when) {
    char buffer[256];
    size_t n = std::strftime(buffer, sizeof buffer, pattern.c_str(), &when);
    return std::string(buffer, n);
}

// One empty pattern is enough to have both taken from the locale, which is asked at first use and
// not at start.
const DateTimeFormats& Formats() {
    if (g_formats.shortDate.empty() || g_formats.longTime.empty()) g_formats = LocaleDateTimeFormats();
    return g_formats;
}

}  // namespace

DateTimeFormats LocaleDateTimeFormats() {
    return {nl_langinfo(D_FMT), nl_langinfo(T_FMT)};
}

void SetClock(std::function<std::tm()> clock) {
    g_clock = std::move(clock);
}

void SetDateTimeFormats(DateTimeFormats formats) {
    g_formats = std::move(formats);
}

std::tm LocalNow() {
    if (g_clock) return g_clock();
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

std::string ShortDateText(const std::tm& when) {
    return Format(Formats().shortDate, when);
}

std::string LongTimeText(const std::tm& when) {
    return Format(Formats().longTime, when);
}

std::string DateTimeText(const std::tm& when) {
    std::string text = ShortDateText(when);
    // 00:00:00 gives the date alone, 00:00:01 the date, a blank and the time.
    if (when.tm_hour != 0 || when.tm_min != 0 || when.tm_sec != 0) text += " " + LongTimeText(when);
    return text;
}

std::string DateTimeText() {
    return DateTimeText(LocalNow());
}

std::string FullDateTimeText(const std::tm& when) {
    return ShortDateText(when) + " " + LongTimeText(when);
}

std::string FullDateTimeText() {
    return FullDateTimeText(LocalNow());
}

}  // namespace capdecode
