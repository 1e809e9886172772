#pragma once
// A listing's summary as capdecode-cli prints it: a block for people, in
// German, or one JSON object on one line (JSON Lines) for tools. Both are
// UTF-8; the listing's texts are converted from Windows-1252, file names
// are taken as UTF-8 where they are.

#include "app/listing_summary.h"

#include <string>

namespace capdecode {

// The block, lines ended by "\n", the last one too.
std::string SummaryText(const ListingSummary& summary, const std::string& capture, const std::string& listing);

// The JSON object, without a line end.
std::string SummaryJson(const ListingSummary& summary, const std::string& capture, const std::string& listing);

}  // namespace capdecode
