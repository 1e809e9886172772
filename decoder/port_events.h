#pragma once
// Port, shaft-copying and approach events: formatted from their bytes alone.
// The Append forms write into a caller's buffer for the decode run's hot path.

#include <cstdint>
#include <string>

namespace capdecode {

// The last shaft-copying class text returned; a repeat of it lists nothing.
extern std::string LastCopyText;

// "[" + bits 7..0 as "1"/"0" + "]", e.g. 0x12 gives "[00010010]".
std::string BitText(uint8_t value);
void AppendBitText(std::string& out, uint8_t value);

// "  PORT[B2]   [00010010]": port number in hex, then the bit text of b2.
std::string FormatPortEvent(uint8_t b1, uint8_t b2);
void AppendPortEvent(std::string& out, uint8_t b1, uint8_t b2);

// Twelve blanks, ">[ 5]< ", then the letters of bits 5..0 of b2; the empty
// text when it equals LastCopyText, which it otherwise replaces.
std::string FormatShaftCopy(uint8_t b1, uint8_t b2);
// Appends the text and returns true, or returns false for a repeat.
bool AppendShaftCopy(std::string& out, uint8_t b1, uint8_t b2);

// "  EINFAHRT  >[ 3]< " + "<AB>" for bit 7 + "<AUF>" for bit 6 of b2.
std::string FormatApproach(uint8_t b2);
void AppendApproach(std::string& out, uint8_t b2);

}  // namespace capdecode
