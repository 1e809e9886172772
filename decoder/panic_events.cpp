#include "decoder/panic_events.h"

#include "env/environment.h"
#include "decoder/number_text.h"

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

// Message from key, else from "<>"; empty when both are missing.
std::string SectionMessage(const std::string& section, const std::string& key) {
    std::string message = ReadIniString(section, key, kMissing);
    if (message == kMissing) message = ReadIniString(section, "<>", kMissing);
    return message == kMissing ? std::string() : message;
}

}  // namespace

PanicRecord MakePanicRecord(uint8_t b1, uint8_t b2, uint8_t b3) {
    return PanicRecord{{0xF7, b1, b2, b3, 0, 0, 0, 0}};
}

std::string LookupPanicText(uint8_t b1, uint8_t b2, uint8_t b3) {
    std::string section = DecimalText(b1) + ":" + DecimalText(b2);
    std::string key = DecimalText(b3);
    if (!IniSectionHasEntries(section)) {
        section = DecimalText(b1);
        key = DecimalText(b2);
        if (!IniSectionHasEntries(section)) return {};
    }
    // An empty value ends the search: it does not lead on to "<>".
    std::string message = SectionMessage(section, key);
    if (message.empty()) return {};
    return ExpandPanicText(std::move(message), section, MakePanicRecord(b1, b2, b3));
}

std::string ExpandPanicText(std::string message, const std::string& section, const PanicRecord& record) {
    if (message.find('%') == std::string::npos) return message;
    // The section's "%t" text is read only for a message that asks for it.
    if (size_t at = message.find("%t"); at != std::string::npos) {
        // "?" counts as missing here too: the "%t" stays.
        const std::string text = ReadIniString(section, "%t", kMissing);
        if (text != kMissing) message.replace(at, 2, text);
    }
    ReplaceFirst(message, "%m", DecimalText(record.P[1]));
    ReplaceFirst(message, "%n", DecimalText(record.P[2]));
    ReplaceFirst(message, "%o", DecimalText(record.P[3]));
    for (int k = 1; k <= 8; ++k) {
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
    const std::string message = LookupPanicText(b1, b2, b3);
    if (!message.empty()) {
        out += message;
        return;
    }
    out += "       ["sv;
    AppendDecimal(out, b1);
    out += ':';
    AppendDecimal(out, b2);
    out += ':';
    AppendDecimal(out, b3);
    out += ']';
}

}  // namespace capdecode
