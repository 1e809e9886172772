#pragma once
// Drive annotation: stamps four lines on top of a listing and writes, into
// fixed columns of every line, a letter for each drive signal that the last
// port B2 and port A1 lines above it showed as set.

#include "annotate/listing_layout.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace capdecode {

// Bit texts of the last B2 and A1 port lines that "Antrieb/Filter" saw, kept
// for the whole program run, held together so that one assignment resets them.
struct DriveAnnotationValues {
    std::string LastB2Bits;
    std::string LastA1Bits;
};
extern DriveAnnotationValues DriveAnnotation;

inline std::string& LastB2Bits = DriveAnnotation.LastB2Bits;
inline std::string& LastA1Bits = DriveAnnotation.LastA1Bits;

// Back to the state at program start.
void ResetDriveAnnotation();

// The bit text that a port line shows for tag ("PORT[B2]"): up to eight
// characters after the first "[" that follows, searched from the second
// character after the tag's "]". Empty optional when there is none.
std::optional<std::string_view> PortBitText(std::string_view line, std::string_view tag);

// The thirteen letters, in the order of their keys V0, V1, V2, INRU, TUFP,
// UMFP, K1, DREIECK, STERN, UMGEHUNG, AUF, AB, KURVE; '\0' for a key whose
// value is empty, which writes no letter.
using DriveLetters = std::array<char, 13>;

// The letters from [umcode] of IniStore, or "." for all when no settings
// file was found at start-up.
DriveLetters ReadDriveLetters();

// The four lines put on top: rule, kDriveStampText + date-time, legend, rule.
inline constexpr std::string_view kDriveStampText = "\xFC" "berarbeitet von PORTA1B2 : ";  // ü is 0xFC
std::array<std::string, 4> DriveStampLines(const std::string& driveLegend, const std::string& dateTime);

// A lettered line is widened to kLetteredLength characters; its letters
// stand from column kFirstLetterColumn (1-based) on.
inline constexpr size_t kFirstLetterColumn = 58;
inline constexpr size_t kLetteredLength = 90;
// Whether a letter may stand in that 1-based column.
bool IsDriveLetterColumn(size_t column);

// One line's step of the walk: takes the bit texts of its B2 and A1 tags
// into b2Bits and a1Bits, then letters the line when any flag is set.
void LetterLine(std::string& line, const DriveLetters& letters, std::string& b2Bits, std::string& a1Bits);

// One run of "Antrieb/Filter" over a listing, the same in the window and in
// the batch: the stamp it puts on top, and the walk over the lines after the
// listing's header, from the drive state it is given. Reads the letters
// and the date when made.
class DriveWalk {
public:
    DriveWalk(const std::string& driveLegend, std::string b2Bits, std::string a1Bits);

    const std::array<std::string, 4>& StampLines() const { return stamp_; }
    // Letters line idx (0-based, the stamp counted) where the walk handles
    // it, from kFirstAnnotatedIndex on; true when the line changed.
    bool AnnotateLine(std::string& line, size_t idx);
    // The drive state after the lines walked so far.
    const std::string& B2Bits() const { return b2Bits_; }
    const std::string& A1Bits() const { return a1Bits_; }

private:
    DriveLetters letters_;
    std::array<std::string, 4> stamp_;
    std::string b2Bits_;
    std::string a1Bits_;
    std::string before_;  // one buffer for the whole walk
};

}  // namespace capdecode
