/*
 * Turns RTF bytes into plain text in one pass from left to right, without building a document
 * tree. A stack holds one skip flag per open group: an opening brace copies the flag of the group
 * around it and a closing brace drops it, so a skipped group also silences the groups nested in
 * it. Characters, escapes and the few control words that stand for white space are appended only
 * while the top flag is false.
 */
#include "app/rtf_text.h"

#include <cctype>
#include <vector>

namespace capdecode {
namespace {

bool IsSkippedDestination(std::string_view word) {
    static constexpr std::string_view kSkipped[] = {"fonttbl", "colortbl", "stylesheet", "info",
                                                    "pict",    "header",   "footer",     "listtable"};
    for (std::string_view skipped : kSkipped) {
        if (word == skipped) return true;
    }
    return false;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

}  // namespace

bool LooksLikeRtf(std::string_view bytes) {
    return bytes.substr(0, 5) == "{\\rtf";
}

std::string RtfToPlainText(std::string_view rtf) {
    std::string text;
    // The bottom flag stands for text outside all groups and is not popped, so back() stays valid
    // even with more closing than opening braces.
    std::vector<bool> skipStack{false};
    bool groupStart = false;
    size_t i = 0;
    while (i < rtf.size()) {
        const char c = rtf[i];
        const bool skipping = skipStack.back();
        if (c == '{') {
            skipStack.push_back(skipping);
            groupStart = true;
            ++i;
            continue;
        }
        if (c == '}') {
            if (skipStack.size() > 1) skipStack.pop_back();
            groupStart = false;
            ++i;
            continue;
        }
        // A destination counts only as the first token of its group: "{\info" skips the group, a
        // later "\info" does not.
        const bool atGroupStart = groupStart;
        groupStart = false;
        if (c == '\r' || c == '\n') {
            ++i;
            continue;
        }
        if (c != '\\') {
            if (!skipping) text.push_back(c);
            ++i;
            continue;
        }
        // A control symbol or control word.
        if (i + 1 >= rtf.size()) break;
        const char next = rtf[i + 1];
        if (next == '\\' || next == '{' || next == '}') {
            if (!skipping) text.push_back(next);
            i += 2;
            continue;
        }
        if (next == '\'') {
            // A digit that is cut off or not hexadecimal gives -1 and adds no byte. "\'e4" gives
            // 14 * 16 + 4 = 228.
            const int high = i + 2 < rtf.size() ? HexValue(rtf[i + 2]) : -1;
            const int low = i + 3 < rtf.size() ? HexValue(rtf[i + 3]) : -1;
            if (high >= 0 && low >= 0 && !skipping) text.push_back(static_cast<char>(high * 16 + low));
            i += 4;
            continue;
        }
        if (next == '*') {
            if (atGroupStart) skipStack.back() = true;
            i += 2;
            continue;
        }
        if (!std::isalpha(static_cast<unsigned char>(next))) {
            i += 2;  // other control symbols carry no text
            continue;
        }
        size_t end = i + 1;
        while (end < rtf.size() && std::isalpha(static_cast<unsigned char>(rtf[end]))) ++end;
        const std::string_view word = rtf.substr(i + 1, end - i - 1);
        // A numeric parameter is passed over with its word: "\fs24 Text" leaves "Text".
        if (end < rtf.size() && (rtf[end] == '-' || std::isdigit(static_cast<unsigned char>(rtf[end])))) {
            ++end;
            while (end < rtf.size() && std::isdigit(static_cast<unsigned char>(rtf[end]))) ++end;
        }
        if (end < rtf.size() && rtf[end] == ' ') ++end;  // the delimiting blank belongs to the word
        i = end;
        if (atGroupStart && IsSkippedDestination(word)) skipStack.back() = true;
        // Reads the flag again, as the line above may just have set it.
        if (skipStack.back()) continue;
        if (word == "par" || word == "line") text.push_back('\n');
        if (word == "tab") text.push_back('\t');
    }
    return text;
}

}  // namespace capdecode
