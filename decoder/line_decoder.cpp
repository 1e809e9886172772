#include "line_decoder.h"

#include "decoder_file.h"
#include "number_text.h"
#include "panic_events.h"
#include "port_events.h"

namespace capdecode {

uint16_t EventFilter = kDefaultEventFilter;

namespace {

constexpr size_t kFilledLength = 11;

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;  // lower case is not accepted either
}

std::string Marked(std::string_view mark, std::string_view line) {
    std::string out(mark);
    out += line;
    return out;
}

std::string ClassText(uint8_t type, uint8_t b1, uint8_t b2, uint8_t b3) {
    std::string prefix;
    AppendDecimal(prefix, type);
    prefix += ':';
    AppendDecimal(prefix, b1);
    prefix += ',';
    AppendDecimal(prefix, b2);

    switch (type) {
        case 1: return "  RD " + DecoderEventText(1, b2, b1);  // RD: group from b2, value from b1
        case 2: return "  KB " + DecoderEventText(2, b1, b2);
        case 3: return "  TA " + DecoderEventText(3, b1, b2);
        case 4: return "  T-1" + prefix;
        case 5: return "  T-2" + prefix;
        case 6: return FormatPortEvent(b1, b2);
        case 7: return FormatShaftCopy(b1, b2);
        case 8: return FormatApproach(b2);
        case 9: return FormatPanic(b1, b2, b3);
        default: return prefix;
    }
}

}  // namespace

std::string DecodeCaptureLine(std::string_view input) {
    std::string line(input);
    if (line.size() < kFilledLength) line.resize(kFilledLength, ' ');
    if (line.back() == '\n') line.pop_back();  // after the fill, so short lines keep theirs

    auto at = [&line](size_t pos1) { return pos1 <= line.size() ? line[pos1 - 1] : '\0'; };
    if (at(3) != ',' && at(6) != ',' && at(9) != ',') return Marked("--", line);

    static constexpr size_t kDigitColumns[] = {1, 2, 4, 5, 7, 8, 10, 11};
    int digits[8];
    for (int i = 0; i < 8; ++i) {
        digits[i] = HexDigitValue(at(kDigitColumns[i]));
        if (digits[i] < 0) return Marked("??", line);
    }
    const uint8_t type = static_cast<uint8_t>(digits[0] * 16 + digits[1]);
    const uint8_t b1 = static_cast<uint8_t>(digits[2] * 16 + digits[3]);
    const uint8_t b2 = static_cast<uint8_t>(digits[4] * 16 + digits[5]);
    const uint8_t b3 = static_cast<uint8_t>(digits[6] * 16 + digits[7]);

    if (type == kTimeRecordType) return FormatTimeRecord(b1, b2);
    if (type > 15 || (EventFilter >> type & 1u) == 0) return {};

    std::string classText = ClassText(type, b1, b2, b3);
    if (classText.empty()) return {};
    std::string result = " ";
    AppendRightAligned(result, b3 * 8u, 4);
    result += ' ';
    result += classText;
    return result;
}

std::string FormatTimeRecord(uint8_t b1, uint8_t b2) {
    const unsigned t = b1 + 256u * b2;
    const unsigned r = t % 1800;
    std::string text = "--";
    AppendRightAligned(text, t / 1800, 2);
    text += ':';
    AppendRightAligned(text, r / 30, 2);
    text += ':';
    AppendRightAligned(text, (r % 30) * 2, 2);
    return text;
}

bool IsTimeLine(std::string_view text) {
    return text.size() >= 5 && text[0] == '-' && text[1] == '-' && text[4] == ':';
}

}  // namespace capdecode
