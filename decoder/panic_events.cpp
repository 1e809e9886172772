#include "panic_events.h"

#include "../env/environment.h"
#include "number_text.h"

using namespace std::string_view_literals;  // literal appends need no strlen

namespace capdecode {
namespace {

constexpr std::string_view kModuleLabels[] = {"  MN ", "  ED ", "  RD ", "  IP ", "  KB ", "  TA ", "  BG "};
constexpr unsigned kFirstRecordModule = 7;

// A value of "?" counts as missing, like an absent key.
constexpr std::string_view kMissing = "?";

bool ReplaceFirst(std::string& text, std::string_view placeholder, std::string_view replacement) {
    size_t at = text.find(placeholder);
    if (at == std::string::npos) return false;
    text.replace(at, placeholder.size(), replacement);
    return true;
}

// The value of key in section as it stands in the store; null when it is
// missing or "?".
const std::string* PanicValue(const MemIniStore& store, std::string_view section, std::string_view key) {
    const std::string* value = store.Find(section, key);
    return value != nullptr && *value != kMissing ? value : nullptr;
}

// Appends the message for the event; false when there is none. Reads the
// store in place: a panic line must not cost a copy of every text it touches.
bool AppendPanicText(std::string& out, uint8_t b1, uint8_t b2, uint8_t b3) {
    const MemIniStore* store = IniStore.get();
    if (store == nullptr) return false;
    // Short names: built in place, no allocation.
    std::string section;
    std::string key;
    AppendDecimal(section, b1);
    section += ':';
    AppendDecimal(section, b2);
    AppendDecimal(key, b3);
    if (!store->SectionHasEntries(section)) {
        section.clear();
        AppendDecimal(section, b1);
        key.clear();
        AppendDecimal(key, b2);
        if (!store->SectionHasEntries(section)) return false;
    }
    // The key's message, else the section's "<>"; an empty value ends the
    // search: it does not lead on to "<>".
    const std::string* message = PanicValue(*store, section, key);
    if (message == nullptr) message = PanicValue(*store, section, "<>");
    if (message == nullptr || message->empty()) return false;
    if (message->find('%') == std::string::npos) {
        out += *message;
        return true;
    }
    const std::string expanded = ExpandPanicText(*message, section, MakePanicRecord(b1, b2, b3));
    out += expanded;
    return !expanded.empty();  // then the caller writes the numbers
}

}  // namespace

PanicRecord MakePanicRecord(uint8_t b1, uint8_t b2, uint8_t b3) {
    return PanicRecord{{0xF7, b1, b2, b3, 0, 0, 0, 0}};
}

std::string LookupPanicText(uint8_t b1, uint8_t b2, uint8_t b3) {
    std::string message;
    AppendPanicText(message, b1, b2, b3);
    return message;
}

std::string ExpandPanicText(std::string message, const std::string& section, const PanicRecord& record) {
    if (message.find('%') == std::string::npos) return message;
    // The section's "%t" text is read only for a message that asks for it.
    if (size_t at = message.find("%t"); at != std::string::npos) {
        const std::string* text = IniStore ? IniStore->Find(section, "%t") : nullptr;
        message.replace(at, 2, text ? std::string_view(*text) : "%t"sv);
    }
    ReplaceFirst(message, "%m", DecimalText(record.P[1]));
    ReplaceFirst(message, "%n", DecimalText(record.P[2]));
    ReplaceFirst(message, "%o", DecimalText(record.P[3]));
    for (int k = 1; k <= 8; ++k) {
        // Replacements bring no "%" of their own: without one nothing is left to do.
        if (message.find('%') == std::string::npos) break;
        const char placeholder[] = {'%', static_cast<char>('0' + k)};
        size_t at = message.find(std::string_view(placeholder, 2));
        if (at == std::string::npos) continue;
        const uint8_t value = record.P[static_cast<size_t>(k - 1)];
        if (at + 2 < message.size() && message[at + 2] == 'd') {
            message.replace(at, 3, DecimalText(value));
        } else {
            std::string hex;
            AppendHex2(hex, value);
            message.replace(at, 2, hex);
        }
    }
    return message;
}

void AppendPanic(std::string& out, uint8_t b1, uint8_t b2, uint8_t b3) {
    if (b1 < kFirstRecordModule) {
        out += kModuleLabels[b1];
        out += " PANIC  ["sv;
        AppendRightAligned(out, b2, 3);
        out += ':';
        AppendRightAligned(out, b3, 3);
        out += "]     "sv;
    } else {
        out += "  REC "sv;
    }
    if (AppendPanicText(out, b1, b2, b3)) return;
    out += "       ["sv;
    AppendDecimal(out, b1);
    out += ':';
    AppendDecimal(out, b2);
    out += ':';
    AppendDecimal(out, b3);
    out += ']';
}

std::string FormatPanic(uint8_t b1, uint8_t b2, uint8_t b3) {
    std::string text;
    AppendPanic(text, b1, b2, b3);
    return text;
}

}  // namespace capdecode
