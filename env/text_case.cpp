/*
 * Changes case and compares text byte by byte in code page 1252, through two 256-entry tables
 * built on first use. Comparison and search fold both sides to lower case, and nothing here
 * depends on the process locale.
 */
#include "env/text_case.h"

#include <array>

namespace capdecode {
namespace {

struct CaseTables {
    std::array<char, 256> lower{};
    std::array<char, 256> upper{};

    CaseTables() {
        for (int c = 0; c < 256; ++c) {
            lower[c] = static_cast<char>(c);
            upper[c] = static_cast<char>(c);
        }
        auto pair = [this](int up, int low) {
            lower[up] = static_cast<char>(low);
            upper[low] = static_cast<char>(up);
        };
        for (int c = 'A'; c <= 'Z'; ++c) pair(c, c + 32);
        // 0xC4 (Ä) pairs with 0xE4 (ä). 0xDF (ß) lies outside the range and, like × and ÷, keeps
        // its own value in both tables.
        for (int c = 0xC0; c <= 0xDE; ++c) {
            if (c != 0xD7) pair(c, c + 32);  // × has no lower case
        }
        pair(0x8A, 0x9A);  // Š š
        pair(0x8C, 0x9C);  // Œ œ
        pair(0x8E, 0x9E);  // Ž ž
        pair(0x9F, 0xFF);  // Ÿ ÿ
    }
};

const CaseTables& Tables() {
    static const CaseTables tables;
    return tables;
}

}  // namespace

// Where char is signed, the byte 0xC4 is -60; the cast turns it into the index 196.
char LowerCp1252(char c) { return Tables().lower[static_cast<unsigned char>(c)]; }
char UpperCp1252(char c) { return Tables().upper[static_cast<unsigned char>(c)]; }

std::string LowerText(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = LowerCp1252(c);
    return out;
}

std::string UpperText(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = UpperCp1252(c);
    return out;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (LowerCp1252(a[i]) != LowerCp1252(b[i])) return false;
    }
    return true;
}

size_t FindIgnoringCase(std::string_view text, std::string_view needle) {
    if (needle.size() > text.size()) return std::string_view::npos;
    // An empty needle matches at 0, even in an empty text.
    for (size_t i = 0; i + needle.size() <= text.size(); ++i) {
        if (EqualsIgnoringCase(text.substr(i, needle.size()), needle)) return i;
    }
    return std::string_view::npos;
}

}  // namespace capdecode
