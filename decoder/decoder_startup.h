#pragma once
// Start-up of the decoder: the decoder file and its identity, and the switch
// of IniStore from the settings file to the error-text file.

#include "env/ini_store.h"

#include <string>

namespace capdecode {

inline constexpr const char* kDecoderIdentity = "version-3";

// Empties LastCopyText, opens the decoder file, then replaces IniStore by the
// error-text file. Never fails: a file that cannot be read counts as
// missing, with a warning when it exists (AddWarning).
void StartDecoder();

// Opens DecoderIni on GetDecodeFileName() and sets DecoderIniValid.
void OpenDecoderFile();

std::string DecoderVersionText();

// The error-text file as the decoder reads it: IniStore once StartDecoder has
// run (before that, the settings). Null when there is none.
const MemIniStore* ErrorTextStore();

}  // namespace capdecode
