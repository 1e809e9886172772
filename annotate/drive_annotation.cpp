/*
 * Picks the flag characters out of port B2 and A1 lines and writes a configurable letter into a
 * fixed column for flags that are set. DriveWalk fetches letters and stamp once, then AnnotateLine
 * hands each line to LetterLine, which updates the carried bit texts before it letters. A port
 * line thus shows its own state, and later lines repeat it until the next port line, so lines must
 * be walked from top to bottom. The walk works on its own copies of the bit texts, not on
 * DriveAnnotation.
 */
#include "annotate/drive_annotation.h"

#include "env/date_time.h"
#include "env/environment.h"

#include <algorithm>
#include <iterator>
#include <string_view>

namespace capdecode {

DriveAnnotationValues DriveAnnotation;

void ResetDriveAnnotation() {
    // Assigns into the existing object, so the references LastB2Bits and LastA1Bits in the header
    // stay bound to its members.
    DriveAnnotation = DriveAnnotationValues();
}

namespace {

// The values index kLetterKeys, kLetterDefaults and DriveLetters, so all of them must keep the
// same order and length.
enum Letter { V0, V1, V2, INRU, TUFP, UMFP, K1, DREIECK, STERN, UMGEHUNG, AUF, AB, KURVE };

constexpr const char* kLetterKeys[] = {"V0",      "V1",    "V2",       "INRU", "TUFP", "UMFP", "K1",
                                       "DREIECK", "STERN", "UMGEHUNG", "AUF",  "AB",   "KURVE"};
constexpr const char* kLetterDefaults[] = {"0", "1", "2", "i", "f", "u", "k", "d", "s", "u", "F", "B", "K"};

enum class Port { B2, A1 };

struct Placement {
    size_t column;  // 1-based
    Letter letter;
    Port port;
    size_t flag;  // 1-based character of the port's bit text
};

// A1 flags 6 and 7 (TUFP, UMFP) letter a line but have no column of their own.
constexpr Placement kPlacements[] = {
    {58, INRU, Port::A1, 5},  {60, V2, Port::B2, 8},      {62, V1, Port::A1, 3},
    {64, V0, Port::A1, 4},    {66, STERN, Port::B2, 3},   {68, DREIECK, Port::B2, 2},
    {70, AUF, Port::B2, 5},   {72, AB, Port::B2, 6},      {75, K1, Port::B2, 1},
    {77, KURVE, Port::B2, 7}, {82, UMGEHUNG, Port::B2, 4},
};

constexpr size_t kSearchSpan = 255;

bool FlagSet(const std::string& bits, size_t flag) {
    // Text that is empty or shorter than the flag number counts as not set.
    return flag >= 1 && flag <= bits.size() && bits[flag - 1] == '1';
}

bool AnyFlagSet(const std::string& b2Bits, const std::string& a1Bits) {
    for (size_t k = 1; k <= 8; ++k) {
        if (FlagSet(b2Bits, k)) return true;
    }
    for (size_t k = 3; k <= 7; ++k) {
        if (FlagSet(a1Bits, k)) return true;
    }
    return false;
}

void TakeBits(std::string_view line, std::string_view tag, std::string& bits) {
    // A line without the tag leaves bits alone, which is what carries a port's state on to the
    // lines below it.
    if (const auto found = PortBitText(line, tag)) bits.assign(found->data(), found->size());
}

}  // namespace

std::optional<std::string_view> PortBitText(std::string_view line, std::string_view tag) {
    const size_t tagIdx = line.find(tag);
    if (tagIdx == std::string_view::npos) return std::nullopt;
    // Skips the eight characters of the tag and one more, so the tag's own "[" is not found: a tag
    // at index 10 is searched from index 19.
    const size_t regionIdx = tagIdx + 9;
    if (regionIdx >= line.size()) return std::nullopt;
    const std::string_view region = line.substr(regionIdx, kSearchSpan);
    const size_t open = region.find('[');
    if (open == std::string_view::npos) return std::nullopt;
    // The text is cut short at the line's end; a "[" in last place gives an empty text, which
    // reads as no flag set.
    return line.substr(regionIdx + open + 1, 8);
}

DriveLetters ReadDriveLetters() {
    DriveLetters letters;
    for (size_t i = 0; i < letters.size(); ++i) {
        if (!SettingsFileFound) {
            letters[i] = '.';
            continue;
        }
        const std::string value = ReadIniString("umcode", kLetterKeys[i], kLetterDefaults[i]);
        letters[i] = value.empty() ? '\0' : value.front();
    }
    return letters;
}

std::array<std::string, 4> DriveStampLines(const std::string& driveLegend, const std::string& dateTime) {
    const std::string rule(kDriveStampRuleLength, '-');
    return {rule, std::string(kDriveStampText) + dateTime, driveLegend, rule};
}

bool IsDriveLetterColumn(size_t column) {
    return std::any_of(std::begin(kPlacements), std::end(kPlacements),
                       [column](const Placement& placement) { return placement.column == column; });
}

void LetterLine(std::string& line, const DriveLetters& letters, std::string& b2Bits, std::string& a1Bits) {
    TakeBits(line, "PORT[B2]", b2Bits);
    TakeBits(line, "PORT[A1]", a1Bits);
    if (!AnyFlagSet(b2Bits, a1Bits)) return;

    // Widening to 90 keeps the highest column, 82, inside the line; a longer line is not cut.
    if (line.size() < kLetteredLength) line.resize(kLetteredLength, ' ');
    for (const Placement& place : kPlacements) {
        const std::string& bits = place.port == Port::B2 ? b2Bits : a1Bits;
        const char letter = letters[place.letter];
        // Column 58 is index 57. An unset flag leaves the character that stands there, it does not
        // blank it.
        if (letter != '\0' && FlagSet(bits, place.flag)) line[place.column - 1] = letter;
    }
}

DriveWalk::DriveWalk(const std::string& driveLegend, std::string b2Bits, std::string a1Bits)
    : letters_(ReadDriveLetters()),
      stamp_(DriveStampLines(driveLegend, FullDateTimeText())),
      b2Bits_(std::move(b2Bits)),
      a1Bits_(std::move(a1Bits)) {}

bool DriveWalk::AnnotateLine(std::string& line, size_t idx) {
    if (idx < kFirstAnnotatedIndex) return false;
    // LetterLine edits in place, so the copy is needed to tell whether anything changed; a line
    // that already bears its letters returns false.
    before_ = line;
    LetterLine(line, letters_, b2Bits_, a1Bits_);
    return line != before_;
}

}  // namespace capdecode
