#include "decoder/panic_events.h"

#include "decoder/decoder_startup.h"
#include "decoder/number_text.h"

#include <algorithm>
#include <cstring>

using namespace std::string_view_literals;  // literal appends need no strlen

namespace capdecode {
namespace {

constexpr std::string_view kModuleLabels[] = {"  MN ", "  ED ", "  RD ", "  IP ", "  KB ", "  TA ", "  BG "};
constexpr unsigned kFirstRecordModule = 7;
constexpr std::string_view kModuleNames[] = {"MN", "ED", "RD", "IP", "KB", "TA", "BG"};

// A value of "?" counts as missing, like an absent key.
constexpr std::string_view kMissing = "?";

// The value of key in the section as it stands in the store; null when it
// is missing or "?".
const std::string* PanicValue(const MemIniStore::Section& section, std::string_view key) {
    const std::string* value = section.Find(key);
    return value != nullptr && *value != kMissing ? value : nullptr;
}

// Replaces the first "%t" from start with typeText (null: it stays).
void FillTypeText(std::string& text, size_t start, const std::string* typeText) {
    if (size_t at = text.find("%t", start); at != std::string::npos) {
        text.replace(at, 2, typeText ? std::string_view(*typeText) : "%t"sv);
    }
}

// Replaces the first "%m", "%n", "%o", then "%1".."%8" from start, each on
// the text as changed before.
void FillNumbers(std::string& text, size_t start, const PanicRecord& record) {
    auto replaceFirst = [&](std::string_view placeholder, unsigned value) {
        if (size_t at = text.find(placeholder, start); at != std::string::npos) {
            text.replace(at, placeholder.size(), DecimalText(value));
        }
    };
    replaceFirst("%m", record.P[1]);
    replaceFirst("%n", record.P[2]);
    replaceFirst("%o", record.P[3]);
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

}  // namespace

std::string_view PanicModuleName(uint8_t b1) {
    return b1 < kFirstRecordModule ? kModuleNames[b1] : std::string_view("REC");
}

bool PanicHasCode(uint8_t b1) {
    return b1 < kFirstRecordModule;
}

PanicRecord MakePanicRecord(uint8_t b1, uint8_t b2, uint8_t b3) {
    return PanicRecord{{0xF7, b1, b2, b3, 0, 0, 0, 0}};
}

std::string ExpandPanicText(std::string message, const std::string& section, const PanicRecord& record) {
    if (message.find('%') == std::string::npos) return message;
    const MemIniStore* store = ErrorTextStore();
    const MemIniStore::Section* entries = store ? store->FindSection(section) : nullptr;
    FillTypeText(message, 0, entries ? PanicValue(*entries, "%t") : nullptr);
    FillNumbers(message, 0, record);
    return message;
}

PanicMessage::PanicMessage(std::string_view message, const std::string* typeText) : text_(message) {
    if (text_.find('%') == std::string::npos) return;
    FillTypeText(text_, 0, typeText);
    if (text_.find("%%") != std::string::npos) {
        inOrder_ = true;
        return;
    }
    // Without "%%" no filled number touches a "%", so each placeholder filled
    // is one that stands in the text now, and the first of its name. Numbers
    // bring digits and upper-case hex only, so the "d" that makes a decimal
    // field is the one that stands there now too.
    static constexpr struct {
        char name;
        uint8_t byte;  // of the record
        bool parameter;
    } kPlaceholders[] = {{'m', 1, false}, {'n', 2, false}, {'o', 3, false}, {'1', 0, true}, {'2', 1, true},
                         {'3', 2, true},  {'4', 3, true},  {'5', 4, true},  {'6', 5, true}, {'7', 6, true},
                         {'8', 7, true}};
    for (const auto& placeholder : kPlaceholders) {
        const char text[] = {'%', placeholder.name};
        const size_t at = text_.find(std::string_view(text, 2));
        if (at == std::string::npos) continue;
        // "%m", "%n" and "%o" are always decimal; "%1".."%8" when a "d" follows.
        const bool hex = placeholder.parameter && !(at + 2 < text_.size() && text_[at + 2] == 'd');
        fields_.push_back({at, placeholder.parameter && !hex ? 3u : 2u, placeholder.byte, hex});
    }
    std::sort(fields_.begin(), fields_.end(), [](const Field& a, const Field& b) { return a.at < b.at; });
}

void PanicMessage::AppendExpanded(std::string& out, const PanicRecord& record) const {
    if (inOrder_) {
        const size_t start = out.size();
        out += text_;
        FillNumbers(out, start, record);
        return;
    }
    size_t done = 0;
    for (const Field& field : fields_) {
        out.append(text_, done, field.at - done);
        if (field.hex) {
            AppendHex2(out, record.P[field.byte]);
        } else {
            AppendDecimal(out, record.P[field.byte]);
        }
        done = field.at + field.size;
    }
    out.append(text_, done);
}

void PanicTexts::Format(std::string& out, uint8_t b1, uint8_t b2, uint8_t b3) {
    if (b1 < kFirstRecordModule) {
        // "  MN  PANIC  [bbb:sss]     " built aside and appended at once.
        char head[28];
        std::memcpy(head, kModuleLabels[b1].data(), 5);
        char* at = PutText(head + 5, " PANIC  [");
        at = PutRightAligned(at, b2, 3);
        *at++ = ':';
        at = PutRightAligned(at, b3, 3);
        at = PutText(at, "]     ");
        out.append(head, static_cast<size_t>(at - head));
    } else {
        out += "  REC "sv;
    }
    if (const PanicMessage* message = MessageFor(b1, b2, b3)) {
        message->AppendExpanded(out, MakePanicRecord(b1, b2, b3));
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

// The message of section "b1:b2" under key b3, else of section "b1" under
// key b2; either under "<>" when the key has none. Null when there is none
// or it expands to nothing.
const PanicMessage* PanicTexts::MessageFor(uint8_t b1, uint8_t b2, uint8_t b3) {
    if (store_ == nullptr) return nullptr;
    auto& row = sectionOf_[b1];
    if (!row) {
        row = std::make_unique<std::array<int32_t, 257>>();
        row->fill(kUnknown);
    }
    uint8_t key = b3;
    int32_t& own = (*row)[b2];
    if (own == kUnknown) own = FindSection(DecimalText(b1) + ':' + DecimalText(b2));
    int32_t index = own;
    if (index == kNone) {
        key = b2;
        int32_t& module = (*row)[256];
        if (module == kUnknown) module = FindSection(DecimalText(b1));
        index = module;
        if (index == kNone) return nullptr;
    }
    const Section& section = sections_[static_cast<size_t>(index)];
    const int16_t message = section.messageOf[key];
    return message == kNone ? nullptr : &section.messages[static_cast<size_t>(message)];
}

// The index of the section of that name, or kNone: only one with entries
// counts. Its messages are prepared now, so that each key's costs one look.
int32_t PanicTexts::FindSection(const std::string& name) {
    const MemIniStore::Section* entries = store_->FindSection(name);
    if (entries == nullptr || entries->lineCount == 0) return kNone;
    Section& section = sections_.emplace_back();
    const std::string* typeText = PanicValue(*entries, "%t");
    // A key without a message of its own takes the section's "<>"; an empty
    // message ends the search: it does not lead on to "<>".
    section.messageOf.fill(Prepare(section, PanicValue(*entries, "<>"), typeText));
    for (const auto& [key, message] : entries->values) {
        const unsigned value = DecimalByteKey(key);
        if (value < 256 && message != kMissing) section.messageOf[value] = Prepare(section, &message, typeText);
    }
    return static_cast<int32_t>(sections_.size() - 1);
}

int16_t PanicTexts::Prepare(Section& section, const std::string* message, const std::string* typeText) {
    if (message == nullptr || message->empty()) return kNone;
    PanicMessage prepared(*message, typeText);
    if (prepared.Empty()) return kNone;  // else the caller writes the numbers
    section.messages.push_back(std::move(prepared));
    return static_cast<int16_t>(section.messages.size() - 1);  // at most 257 per section
}

}  // namespace capdecode
