#include "app/summary_text.h"

#include "app/port_bit_names.h"
#include "app/view_text.h"

#include <nlohmann/json.hpp>

namespace capdecode {
namespace {

std::string_view LabelText(EventLabel label) {
    switch (label) {
    case EventLabel::Rd: return "RD";
    case EventLabel::Kb: return "KB";
    case EventLabel::Ta: return "TA";
    default: return "";
    }
}

std::string BitName(int channel) {
    const PortId port = ChannelPort(channel);
    return std::string(PortName(port)) + "." + std::to_string(ChannelBit(channel));
}

std::string BitMeaning(int channel) {
    return Cp1252ToUtf8(PortBitNames(ChannelPort(channel))[static_cast<size_t>(ChannelBit(channel))].meaning);
}

// A listing's text for a terminal: control characters would move its cursor.
std::string Readable(std::string_view cp1252) {
    std::string text = Cp1252ToUtf8(cp1252);
    for (char& c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    }
    return text;
}

std::string Lines(const LineGroup& group) {
    if (group.first == group.last) return "Zeile " + std::to_string(group.first.Value());
    return "Zeilen " + std::to_string(group.first.Value()) + " bis " + std::to_string(group.last.Value());
}

std::string GroupLine(std::string_view head, const LineGroup& group) {
    std::string line = "    " + std::string(head) + "  " + std::to_string(group.count) + "x  " + Lines(group);
    if (!group.text.empty()) line += ": " + Readable(group.text);
    return line + "\n";
}

nlohmann::ordered_json GroupJson(const LineGroup& group) {
    return {{"count", group.count}, {"first", group.first.Value()}, {"last", group.last.Value()}};
}

}  // namespace

std::string SummaryText(const ListingSummary& summary, const std::string& capture, const std::string& listing) {
    std::string text = AsUtf8(capture) + "\n";
    text += "  Liste: " + AsUtf8(listing) + "\n";
    text += "  Zeilen: " + std::to_string(summary.lines) + ", davon Kopf: " + std::to_string(summary.headerLines) + "\n";
    if (summary.time) {
        text += "  Zeit: " + summary.time->first + " bis " + summary.time->last + ", " +
                std::to_string(summary.time->seconds) + " s\n";
    } else {
        text += "  Zeit: keine Zeitzeile\n";
    }
    std::string kinds;
    for (SummaryKind kind : kAllSummaryKinds) {
        if (summary.Count(kind) == 0) continue;
        kinds += (kinds.empty() ? "" : ", ") + std::string(SummaryKindTitle(kind)) + " " +
                 std::to_string(summary.Count(kind));
    }
    text += "  Arten: " + (kinds.empty() ? std::string("keine") : kinds) + "\n";
    if (!summary.panics.empty()) {
        text += "  PANIC:\n";
        for (const PanicGroup& group : summary.panics) {
            text += GroupLine(Readable(group.module) + (group.code.empty() ? "" : " " + Readable(group.code)), group.lines);
        }
    }
    if (!summary.malformed.empty()) {
        text += "  fehlerhafte Zeilen:\n";
        for (const MalformedGroup& group : summary.malformed) text += GroupLine(Readable(group.prefix), group.lines);
    }
    if (!summary.events.empty()) {
        text += "  RD/KB/TA:\n";
        for (const EventGroup& group : summary.events) text += GroupLine(LabelText(group.label), group.lines);
    }
    std::string bits;
    for (const BitSummary& bit : summary.bits) {
        if (bit.rises + bit.falls == 0 && bit.ones == 0) continue;
        bits += "    " + BitName(bit.channel) + " " + BitMeaning(bit.channel) + ": " + std::to_string(bit.rises) +
                " steigend, " + std::to_string(bit.falls) + " fallend";
        if (bit.firstEdge) bits += ", erste Flanke Zeile " + std::to_string(bit.firstEdge->Value());
        bits += ", auf 1 in " + std::to_string(bit.ones) + (bit.ones == 1 ? " Zeile\n" : " Zeilen\n");
    }
    if (!bits.empty()) text += "  Portbits:\n" + bits;
    return text;
}

std::string SummaryJson(const ListingSummary& summary, const std::string& capture, const std::string& listing) {
    nlohmann::ordered_json json;
    json["capture"] = AsUtf8(capture);
    json["listing"] = AsUtf8(listing);
    json["lines"] = summary.lines;
    json["header"] = summary.headerLines;
    if (summary.time) {
        json["time"] = {{"first", summary.time->first}, {"last", summary.time->last}, {"seconds", summary.time->seconds}};
    } else {
        json["time"] = nullptr;
    }
    nlohmann::ordered_json kinds = nlohmann::ordered_json::object();
    for (SummaryKind kind : kAllSummaryKinds) kinds[std::string(SummaryKindKey(kind))] = summary.Count(kind);
    json["kinds"] = kinds;
    nlohmann::ordered_json panics = nlohmann::ordered_json::array();
    for (const PanicGroup& group : summary.panics) {
        nlohmann::ordered_json entry = GroupJson(group.lines);
        entry["module"] = Cp1252ToUtf8(group.module);
        entry["code"] = group.code.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(Cp1252ToUtf8(group.code));
        entry["text"] = Cp1252ToUtf8(group.lines.text);
        panics.push_back(std::move(entry));
    }
    json["panics"] = panics;
    nlohmann::ordered_json malformed = nlohmann::ordered_json::array();
    for (const MalformedGroup& group : summary.malformed) {
        nlohmann::ordered_json entry = GroupJson(group.lines);
        entry["prefix"] = Cp1252ToUtf8(group.prefix);
        malformed.push_back(std::move(entry));
    }
    json["malformed"] = malformed;
    nlohmann::ordered_json events = nlohmann::ordered_json::array();
    for (const EventGroup& group : summary.events) {
        nlohmann::ordered_json entry = GroupJson(group.lines);
        entry["class"] = LabelText(group.label);
        entry["text"] = Cp1252ToUtf8(group.lines.text);
        events.push_back(std::move(entry));
    }
    json["events"] = events;
    nlohmann::ordered_json bits = nlohmann::ordered_json::array();
    for (const BitSummary& bit : summary.bits) {
        bits.push_back({{"bit", BitName(bit.channel)},
                        {"name", BitMeaning(bit.channel)},
                        {"rises", bit.rises},
                        {"falls", bit.falls},
                        {"first", bit.firstEdge ? nlohmann::ordered_json(bit.firstEdge->Value()) : nlohmann::ordered_json(nullptr)},
                        {"ones", bit.ones}});
    }
    json["bits"] = bits;
    return json.dump();
}

}  // namespace capdecode
