#include "decoder/line_decoder.h"

#include "decoder/decoder_file.h"
#include "decoder/number_text.h"
#include "decoder/panic_events.h"
#include "decoder/port_events.h"

#include <array>
#include <cstring>

using namespace std::string_view_literals;  // literal appends need no strlen

namespace capdecode {

DecoderValues Decoder;

void ResetDecoder() {
    Decoder = DecoderValues();
}

namespace {

constexpr size_t kFilledLength = 11;

// Value of each byte as a hex digit, -1 for all others (lower case too). A
// table, because digits of random data make the comparisons mispredict.
constexpr std::array<int8_t, 256> kHexDigitValue = [] {
    std::array<int8_t, 256> table{};
    table.fill(-1);
    for (int c = '0'; c <= '9'; ++c) table[c] = static_cast<int8_t>(c - '0');
    for (int c = 'A'; c <= 'F'; ++c) table[c] = static_cast<int8_t>(c - 'A' + 10);
    return table;
}();

int HexDigitValue(char c) {
    return kHexDigitValue[static_cast<unsigned char>(c)];
}

// The step field " ssss " of an event, b3 * 8 right-aligned in four places,
// for each b3: every event line starts with one.
constexpr std::array<std::array<char, 6>, 256> kStepFields = [] {
    std::array<std::array<char, 6>, 256> table{};
    for (unsigned b3 = 0; b3 < 256; ++b3) {
        std::array<char, 6>& field = table[b3];
        field.fill(' ');
        const unsigned step = b3 * 8;
        PutDigits(field.data() + 5 - DecimalPlaces(step), step, DecimalPlaces(step));
    }
    return table;
}();

// The two places of a time field, 0 to 59, blank-filled.
constexpr std::array<std::array<char, 2>, 60> kTimeFields = [] {
    std::array<std::array<char, 2>, 60> table{};
    for (unsigned value = 0; value < 60; ++value) {
        table[value] = {value >= 10 ? static_cast<char>('0' + value / 10) : ' ', static_cast<char>('0' + value % 10)};
    }
    return table;
}();

// The first eleven columns of text: "--" without a comma where one goes,
// "??" with a column that is no hex digit, else empty with the eight digits.
std::string_view CheckColumns(const char* text, int (&digits)[8]) {
    auto at = [text](size_t pos1) { return text[pos1 - 1]; };
    if (at(3) != ',' && at(6) != ',' && at(9) != ',') return "--"sv;
    static constexpr size_t kDigitColumns[] = {1, 2, 4, 5, 7, 8, 10, 11};
    int anyBad = 0;
    for (int i = 0; i < 8; ++i) {
        digits[i] = HexDigitValue(at(kDigitColumns[i]));
        anyBad |= digits[i];  // negative when any column fails
    }
    return anyBad < 0 ? "??"sv : std::string_view();
}

// Appends the class text; false when there is none (a repeated shaft copy).
bool AppendClassText(std::string& out, uint8_t type, uint8_t b1, uint8_t b2, uint8_t b3, DecodeRunState& run) {
    switch (type) {
        case 1:  // RD: group from b2, value from b1
            out += "  RD "sv;
            DecoderEventText(out, 1, b2, b1);
            return true;
        case 2:
            out += "  KB "sv;
            DecoderEventText(out, 2, b1, b2);
            return true;
        case 3:
            out += "  TA "sv;
            DecoderEventText(out, 3, b1, b2);
            return true;
        case 4:
            out += "  T-1"sv;
            AppendPlainNumbers(out, type, b1, b2);
            return true;
        case 5:
            out += "  T-2"sv;
            AppendPlainNumbers(out, type, b1, b2);
            return true;
        case 6: FormatPortEvent(out, b1, b2); return true;
        case 7: return FormatShaftCopy(out, b1, b2, run.lastCopyText);
        case 8: FormatApproach(out, b2); return true;
        case 9: run.panicTexts.Format(out, b1, b2, b3); return true;
        default: AppendPlainNumbers(out, type, b1, b2); return true;
    }
}

}  // namespace

void AppendDecodedLine(std::string_view input, std::string& out, DecodeRunState& run, CaptureEvent* event) {
    const size_t start = out.size();
    std::string_view line = input;
    char filled[kFilledLength];
    if (line.size() < kFilledLength) {
        std::memset(filled, ' ', kFilledLength);
        line.copy(filled, line.size());
        line = std::string_view(filled, kFilledLength);
    }
    if (line.back() == '\n') line.remove_suffix(1);  // after the fill, so short lines keep theirs

    // Eleven columns stand behind text: only a line that lost its LF after
    // the fill is shorter, and its eleventh column, that LF, is no hex digit
    // as a missing one is not.
    int digits[8];
    if (const std::string_view prefix = CheckColumns(line.data(), digits); !prefix.empty()) {
        out += prefix;
        out += line;
        if (event != nullptr) event->malformed = true;
        return;
    }
    const uint8_t type = static_cast<uint8_t>(digits[0] * 16 + digits[1]);
    const uint8_t b1 = static_cast<uint8_t>(digits[2] * 16 + digits[3]);
    const uint8_t b2 = static_cast<uint8_t>(digits[4] * 16 + digits[5]);
    const uint8_t b3 = static_cast<uint8_t>(digits[6] * 16 + digits[7]);
    if (event != nullptr) *event = {false, type, b1, b2, b3};

    if (type == kTimeRecordType) {
        FormatTimeRecord(out, b1, b2);
        return;
    }
    if (!EventFilter.Contains(type)) return;

    out.append(kStepFields[b3].data(), kStepFields[b3].size());
    if (!AppendClassText(out, type, b1, b2, b3, run)) out.resize(start);
}

std::string_view MalformedLinePrefix(std::string_view line) {
    int digits[8];
    return line.size() < kFilledLength ? std::string_view() : CheckColumns(line.data(), digits);
}

void FormatTimeRecord(std::string& out, uint8_t b1, uint8_t b2) {
    const unsigned t = b1 + 256u * b2;
    const unsigned r = t % 1800;
    // Each field fits its two places (the hours reach 36): the frame goes in
    // from a literal and the digits are written in place.
    const unsigned fields[3] = {t / 1800, r / 30, (r % 30) * 2};
    out += "--  :  :  "sv;
    char* const text = out.data() + out.size() - 10;
    for (int i = 0; i < 3; ++i) std::memcpy(text + 2 + 3 * i, kTimeFields[fields[i]].data(), 2);
}

}  // namespace capdecode
