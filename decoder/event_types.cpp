/*
 * Turns a list into an EventTypeSet by cutting it at commas and items at their first dash, with
 * ParseType trying each end as a label before a number; one bad item rejects the whole list.
 */
#include "decoder/event_types.h"

#include "env/text_case.h"

#include <charconv>

namespace capdecode {

std::optional<unsigned> FilterTypeOfLabel(std::string_view label) {
    for (const FilterType& filterType : kFilterTypes) {
        if (EqualsIgnoringCase(label, filterType.label)) return filterType.type;
    }
    return std::nullopt;
}

namespace {

std::optional<unsigned> ParseType(std::string_view text) {
    if (const auto type = FilterTypeOfLabel(text)) return type;
    unsigned value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first non-digit, so the comparison of end is what refuses "3x".
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value > 15) return std::nullopt;
    return value;
}

}  // namespace

std::optional<EventTypeSet> ParseEventTypeList(std::string_view list) {
    if (list.empty()) return std::nullopt;
    EventTypeSet types;
    size_t pos = 0;
    // With <= a trailing comma still yields an empty item: for "1," pos becomes 2, the size, and
    // ParseType refuses it.
    while (pos <= list.size()) {
        size_t comma = list.find(',', pos);
        if (comma == std::string_view::npos) comma = list.size();
        const std::string_view item = list.substr(pos, comma - pos);
        pos = comma + 1;

        const size_t dash = item.find('-');
        const auto first = ParseType(dash == std::string_view::npos ? item : item.substr(0, dash));
        const auto last = dash == std::string_view::npos ? first : ParseType(item.substr(dash + 1));
        if (!first || !last || *first > *last) return std::nullopt;
        for (unsigned type = *first; type <= *last; ++type) types = types.With(type);
    }
    return types;
}

}  // namespace capdecode
