#pragma once
// Start-up of the decoder: the decoder file and its identity, and the switch
// of IniStore from the settings file to the error-text file.

#include <string>

namespace capdecode {

inline constexpr const char* kDecoderIdentity = "version-3";

// Empties LastCopyText, opens the decoder file, then replaces IniStore by the
// error-text file. Throws FileError when the error-text file exists but
// cannot be read.
void StartDecoder();

// Opens DecoderIni on GetDecodeFileName() and sets DecoderIniValid.
void OpenDecoderFile();

std::string DecoderVersionText();

}  // namespace capdecode
