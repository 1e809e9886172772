#pragma once
// Start-up of the decoder: the decoder file and its identity, and the switch
// of IniStore from the settings file to the error-text file.

#include "env/ini_store.h"

#include <string>

namespace capdecode {

inline constexpr const char* kDecoderIdentity = "version-3";

// Opens the decoder file, then replaces IniStore by the
// error-text file. A file that cannot be read counts as missing, with a
// warning when it exists (AddWarning). Throws FileError only when a relative
// file name meets a working folder that is gone, or the main log (report
// switch 0) cannot be written.
void StartDecoder();

// Opens DecoderIni on GetDecodeFileName() and sets DecoderIniValid.
void OpenDecoderFile();

std::string DecoderVersionText();

// The error-text file as the decoder reads it: IniStore once StartDecoder has
// run (before that, the settings; null when there are none). After the start
// an empty store stands for a missing file.
const MemIniStore* ErrorTextStore();

}  // namespace capdecode
