#include "decoder/panic_events.h"

#include "decoder/decoder_startup.h"
#include "decoder/number_text.h"

using namespace std::string_view_literals;  // literal appends need no strlen

namespace capdecode {
namespace {

constexpr std::string_view kModuleLabels[] = {"  MN ", "  ED ", "  RD ", "  IP ", "  KB ", "  TA ", "  BG "};
constexpr unsigned kFirstRecordModule = 7;

// A value of "?" counts as missing, like an absent key.
constexpr std::string_view kMissing = "?";

// Replaces the first placeholder at or after start.
bool ReplaceFirst(std::string& text, size_t start, std::string_view placeholder, std::string_view replacement) {
    size_t at = text.find(placeholder, start);
    if (at == std::string::npos) return false;
    text.replace(at, placeholder.size(), replacement);
    return true;
}

// The value of key in the section as it stands in the store; null when it
// is missing or "?".
const std::string* PanicValue(const MemIniStore::Section& section, std::string_view key) {
    const std::string* value = section.Find(key);
    return value != nullptr && *value != kMissing ? value : nullptr;
}

const MemIniStore::Section* SectionWithEntries(const MemIniStore& store, std::string_view name) {
    const MemIniStore::Section* section = store.FindSection(name);
    return section != nullptr && section->lineCount > 0 ? section : nullptr;
}

// ExpandPanicText in place on the part of text from start, with the section
// already found (null: none): the message is expanded where it stands in the
// line, without a copy of its own.
void ExpandAt(std::string& text, size_t start, const MemIniStore::Section* section, const PanicRecord& record) {
    if (text.find('%', start) == std::string::npos) return;
    // The section's "%t" text is read only for a message that asks for it.
    if (size_t at = text.find("%t", start); at != std::string::npos) {
        const std::string* value = section ? PanicValue(*section, "%t") : nullptr;
        text.replace(at, 2, value ? std::string_view(*value) : "%t"sv);
    }
    ReplaceFirst(text, start, "%m", DecimalText(record.P[1]));
    ReplaceFirst(text, start, "%n", DecimalText(record.P[2]));
    ReplaceFirst(text, start, "%o", DecimalText(record.P[3]));
    for (int k = 1; k <= 8; ++k) {
        // Replacements bring no "%" of their own: without one nothing is left to do.
        if (text.find('%', start) == std::string::npos) break;
        const char placeholder[] = {'%', static_cast<char>('0' + k)};
        size_t at = text.find(std::string_view(placeholder, 2), start);
        if (at == std::string::npos) continue;
        const uint8_t value = record.P[static_cast<size_t>(k - 1)];
        if (at + 2 < text.size() && text[at + 2] == 'd') {
            text.replace(at, 3, DecimalText(value));
        } else {
            char hex[2];
            PutHex2(hex, value);
            text.replace(at, 2, hex, 2);
        }
    }
}

// Appends the message for the event; false when there is none. Reads the
// store in place and searches the section once: a panic line must not cost
// a copy of every text it touches.
bool AppendPanicText(std::string& out, uint8_t b1, uint8_t b2, uint8_t b3) {
    const MemIniStore* store = ErrorTextStore();
    if (store == nullptr) return false;
    // Short names: built in place, no allocation.
    std::string name;
    std::string key;
    AppendDecimal(name, b1);
    name += ':';
    AppendDecimal(name, b2);
    AppendDecimal(key, b3);
    const MemIniStore::Section* section = SectionWithEntries(*store, name);
    if (section == nullptr) {
        name.clear();
        AppendDecimal(name, b1);
        key.clear();
        AppendDecimal(key, b2);
        section = SectionWithEntries(*store, name);
        if (section == nullptr) return false;
    }
    // The key's message, else the section's "<>"; an empty value ends the
    // search: it does not lead on to "<>".
    const std::string* message = PanicValue(*section, key);
    if (message == nullptr) message = PanicValue(*section, "<>");
    if (message == nullptr || message->empty()) return false;
    const size_t start = out.size();
    out += *message;
    ExpandAt(out, start, section, MakePanicRecord(b1, b2, b3));
    return out.size() > start;  // else the caller writes the numbers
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
    const MemIniStore* store = ErrorTextStore();
    ExpandAt(message, 0, store ? store->FindSection(section) : nullptr, record);
    return message;
}

void FormatPanic(std::string& out, uint8_t b1, uint8_t b2, uint8_t b3) {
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

}  // namespace capdecode
