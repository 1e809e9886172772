/*
 * Fills two shared values at start-up: DecoderIni, with its validity flag, and IniStore, which
 * ErrorTextStore lends out without giving up ownership.
 */
#include "decoder/decoder_startup.h"

#include "decoder/decoder_values.h"
#include "decoder/port_events.h"
#include "env/environment.h"

namespace capdecode {

void StartDecoder() {
    OpenDecoderFile();
    // Both names are read through the settings before the store changes.
    std::string errorFileName = GetErrorFileName();
    // The assignment destroys the previous store, so pointers from an earlier ErrorTextStore call
    // dangle.
    IniStore = std::make_unique<MemIniStore>(MemIniStore::FromFileOrEmpty(errorFileName));
}

void OpenDecoderFile() {
    DecoderIni = DecoderFile(GetDecodeFileName());
    DecoderIniValid = DecoderIni.ReadString("test", "kennung", "") == kDecoderIdentity;
}

const MemIniStore* ErrorTextStore() {
    return IniStore.get();
}

std::string DecoderVersionText() {
    return "unit26.040402";
}

}  // namespace capdecode
