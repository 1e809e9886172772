#pragma once
// The decoder's program-wide values, held together so that one assignment
// resets them all; the names below are the domain's for them.

#include "decoder/decoder_file.h"
#include "decoder/event_types.h"

#include <string>

namespace capdecode {

struct DecoderValues {
    // The event types to list; the front end writes it, the decoder reads it.
    EventTypeSet EventFilter = kDefaultEventTypes;
    DecoderFile DecoderIni;
    bool DecoderIniValid = false;
};
extern DecoderValues Decoder;

inline EventTypeSet& EventFilter = Decoder.EventFilter;
inline DecoderFile& DecoderIni = Decoder.DecoderIni;
inline bool& DecoderIniValid = Decoder.DecoderIniValid;

// Back to the state at program start.
void ResetDecoder();

}  // namespace capdecode
