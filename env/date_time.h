#pragma once
// Local date and time as the user's short date and long time formats write
// them. The clock and the formats can be replaced so that tests are exact.

#include <ctime>
#include <functional>
#include <string>

namespace capdecode {

struct DateTimeFormats {
    std::string shortDate;  // strftime pattern, e.g. "%d.%m.%Y"
    std::string longTime;   // strftime pattern with seconds, e.g. "%H:%M:%S"
};

// The formats of the user's locale (LC_TIME).
DateTimeFormats LocaleDateTimeFormats();

// Replaces the clock (local broken-down time) and the formats; an empty
// clock restores the system clock, empty formats restore the locale's.
void SetClock(std::function<std::tm()> clock);
void SetDateTimeFormats(DateTimeFormats formats);

std::tm LocalNow();
std::string ShortDateText(const std::tm& when);
std::string LongTimeText(const std::tm& when);

// "date time", with the time left out at exactly midnight.
std::string DateTimeText(const std::tm& when);
std::string DateTimeText();
// "date time", the time also at midnight: the drive stamp's form.
std::string FullDateTimeText(const std::tm& when);
std::string FullDateTimeText();

}  // namespace capdecode
