#pragma once
// Where things stand in a listing: the header the decode run writes, and
// the stamp each drive annotation puts on top of it.

#include <cstddef>

namespace capdecode {

inline constexpr size_t kListingHeaderLines = 9;
// "Antrieb/Filter" puts a stamp of this many lines on top.
inline constexpr size_t kDriveStampLines = 4;
// The rules of the drive stamp are this many minus signs.
inline constexpr size_t kDriveStampRuleLength = 66;

// Index of the first line the drive walk handles once a stamp is on top:
// the first line after a listing's header.
inline constexpr size_t kFirstAnnotatedIndex = kDriveStampLines + kListingHeaderLines;

}  // namespace capdecode
