#pragma once
// Port, shaft-copying and approach events: formatted from their bytes alone.
// Each formatter appends to out, the caller's line buffer.

#include <cstdint>
#include <string>

namespace capdecode {

// "[" + bits 7..0 as "1"/"0" + "]", e.g. 0x12 gives "[00010010]".
void BitText(std::string& out, uint8_t value);
// The same ten characters written at at; returns the place after them.
char* PutBitText(char* at, uint8_t value);

// "  PORT[B2]   [00010010]": port number in hex, then the bit text of b2.
void FormatPortEvent(std::string& out, uint8_t b1, uint8_t b2);

// Twelve blanks, ">[ 5]< ", then the letters of bits 5..0 of b2. A text equal
// to lastCopyText is a repeat: out is left as it was and the result is false;
// otherwise the text is appended, replaces lastCopyText, and the result is true.
bool FormatShaftCopy(std::string& out, uint8_t b1, uint8_t b2, std::string& lastCopyText);

// "  EINFAHRT  >[ 3]< " + "<AB>" for bit 7 + "<AUF>" for bit 6 of b2.
void FormatApproach(std::string& out, uint8_t b2);

}  // namespace capdecode
