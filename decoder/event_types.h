#pragma once
// Event types 0 to 15 as a set: what the decoder lists, what the filter
// panel and --types choose. The time record (254) is never filtered.

#include <cstdint>
#include <optional>
#include <string_view>

namespace capdecode {

class EventTypeSet {
public:
    constexpr EventTypeSet() = default;
    // Type n in bit n, as the filter is stored.
    constexpr explicit EventTypeSet(uint16_t bits) : bits_(bits) {}

    // Types first to last, both included (first <= last <= 15).
    static constexpr EventTypeSet Range(unsigned first, unsigned last) {
        EventTypeSet set;
        for (unsigned type = first; type <= last; ++type) set = set.With(type);
        return set;
    }

    constexpr bool Contains(unsigned type) const { return type < 16 && (bits_ >> type & 1u) != 0; }
    constexpr EventTypeSet With(unsigned type) const {
        return type < 16 ? EventTypeSet(static_cast<uint16_t>(bits_ | 1u << type)) : *this;
    }
    constexpr EventTypeSet Without(unsigned type) const {
        return type < 16 ? EventTypeSet(static_cast<uint16_t>(bits_ & ~(1u << type))) : *this;
    }
    constexpr uint16_t Bits() const { return bits_; }
    constexpr bool operator==(const EventTypeSet&) const = default;

private:
    uint16_t bits_ = 0;
};

// What "SET" chooses and both programs start with: types 1 to 9 (1022).
inline constexpr EventTypeSet kDefaultEventTypes = EventTypeSet::Range(1, 9);

// The types the filter panel offers, with their labels, in panel order.
struct FilterType {
    unsigned type;
    const char* label;
};
inline constexpr FilterType kFilterTypes[] = {
    {1, "RD"}, {2, "KB"}, {3, "TA"}, {6, "PORTS"}, {7, "KOPIERUNG"}, {8, "EINFAHRT"}, {9, "PANIC"},
};

// The type of a filter label, compared without case; nullopt for none.
std::optional<unsigned> FilterTypeOfLabel(std::string_view label);

// The types of a list such as "1-3,PORTS,9": numbers 0-15, ranges and filter
// labels in any case, separated by commas; nullopt for a bad list.
std::optional<EventTypeSet> ParseEventTypeList(std::string_view list);

}  // namespace capdecode
