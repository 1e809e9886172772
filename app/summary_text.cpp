/*
 * Builds a listing summary's two outputs from the same fields: the German block by appending
 * strings, the JSON object through a rapidjson writer. Both take event labels and port bit names
 * from the same small helpers. The block leaves out empty groups and idle bits, while the JSON
 * keeps its keys and writes null or an empty array for what is absent. Groups and bits come out in
 * the order the summary holds them, since nothing is sorted here.
 */
#include "app/summary_text.h"

#include "app/port_bit_names.h"
#include "app/view_text.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace capdecode {
namespace {

// The views point at string literals, so they stay valid after the return. A label outside the
// three cases gives an empty text, not an error.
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

// ChannelBit counts within the channel's own port, so it indexes that port's table. The meanings
// are held in Windows-1252 and need converting like the listing's texts.
std::string BitMeaning(int channel) {
    return Cp1252ToUtf8(PortBitNames(ChannelPort(channel))[static_cast<size_t>(ChannelBit(channel))].meaning);
}

// A listing's text for a terminal: control characters would move its cursor.
std::string Readable(std::string_view cp1252) {
    // Converting comes first: in UTF-8 the bytes of a multi-byte character are 0x80 or above, so
    // the loop can replace single bytes without breaking one.
    std::string text = Cp1252ToUtf8(cp1252);
    for (char& c : text) {
        // Without the cast, a signed char would make a byte such as 0xC3 negative, thus below
        // 0x20, and umlauts would turn into question marks. A tab (0x09) is replaced too.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    }
    return text;
}

// Names only the ends of the range; the count printed beside it tells how many lines belong. First
// 12, last 40 and count 3 give "3x  Zeilen 12 bis 40" in GroupLine.
std::string Lines(const LineGroup& group) {
    if (group.first == group.last) return "Zeile " + std::to_string(group.first.Value());
    return "Zeilen " + std::to_string(group.first.Value()) + " bis " + std::to_string(group.last.Value());
}

// Cleans the group's text but not head, so callers pass listing text for head through Readable
// first.
std::string GroupLine(std::string_view head, const LineGroup& group) {
    std::string line = "    " + std::string(head) + "  " + std::to_string(group.count) + "x  " + Lines(group);
    if (!group.text.empty()) line += ": " + Readable(group.text);
    return line + "\n";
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
        // The separator goes before each kind but the first one shown, so skipped kinds leave no
        // stray comma: counts 0, 5, 2 list two kinds with one comma.
        kinds += (kinds.empty() ? "" : ", ") + std::string(SummaryKindTitle(kind)) + " " +
                 std::to_string(summary.Count(kind));
    }
    text += "  Arten: ";
    text += kinds.empty() ? std::string("keine") : kinds;
    text += '\n';
    if (!summary.panics.empty()) {
        text += "  PANIC:\n";
        for (const PanicGroup& group : summary.panics) {
            std::string head = Readable(group.module);
            if (!group.code.empty()) head.append(1, ' ').append(Readable(group.code));
            text += GroupLine(head, group.lines);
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
        // A bit that stays at 1 has no edges but is still shown: 0 rises, 0 falls and 40 ones
        // print "0 steigend, 0 fallend, auf 1 in 40 Zeilen".
        if (bit.rises + bit.falls == 0 && bit.ones == 0) continue;
        bits += "    " + BitName(bit.channel) + " " + BitMeaning(bit.channel) + ": " + std::to_string(bit.rises) +
                " steigend, " + std::to_string(bit.falls) + " fallend";
        if (bit.firstEdge) bits += ", erste Flanke Zeile " + std::to_string(bit.firstEdge->Value());
        bits += ", auf 1 in " + std::to_string(bit.ones) + (bit.ones == 1 ? " Zeile\n" : " Zeilen\n");
    }
    // The bits were gathered apart so that the heading appears only when at least one passed the
    // filter.
    if (!bits.empty()) text += "  Portbits:\n" + bits;
    return text;
}

std::string SummaryJson(const ListingSummary& summary, const std::string& capture, const std::string& listing) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> json(buffer);
    // The text needs no Readable here: the writer escapes control characters, which also keeps the
    // object on one line.
    const auto text = [&json](const std::string& utf8) {
        json.String(utf8.data(), static_cast<rapidjson::SizeType>(utf8.size()));
    };
    const auto key = [&json](std::string_view name) {
        json.Key(name.data(), static_cast<rapidjson::SizeType>(name.size()));
    };
    // Writes into the object that is open, so it must be called between StartObject and EndObject;
    // the caller adds any text key itself.
    const auto lines = [&](const LineGroup& group) {
        key("count");
        json.Uint64(group.count);
        key("first");
        json.Uint64(group.first.Value());
        key("last");
        json.Uint64(group.last.Value());
    };
    json.StartObject();
    key("capture");
    text(AsUtf8(capture));
    key("listing");
    text(AsUtf8(listing));
    key("lines");
    json.Uint64(summary.lines);
    key("header");
    json.Uint64(summary.headerLines);
    key("time");
    if (summary.time) {
        json.StartObject();
        key("first");
        text(summary.time->first);
        key("last");
        text(summary.time->last);
        key("seconds");
        json.Int64(summary.time->seconds);
        json.EndObject();
    } else {
        json.Null();
    }
    key("kinds");
    json.StartObject();
    // Kinds with a count of 0 are written too, so a tool finds the same keys in each object.
    for (SummaryKind kind : kAllSummaryKinds) {
        key(SummaryKindKey(kind));
        json.Uint64(summary.Count(kind));
    }
    json.EndObject();
    key("panics");
    json.StartArray();
    for (const PanicGroup& group : summary.panics) {
        json.StartObject();
        key("module");
        text(Cp1252ToUtf8(group.module));
        key("code");
        if (group.code.empty()) {
            json.Null();
        } else {
            text(Cp1252ToUtf8(group.code));
        }
        key("text");
        text(Cp1252ToUtf8(group.lines.text));
        lines(group.lines);
        json.EndObject();
    }
    json.EndArray();
    key("malformed");
    json.StartArray();
    for (const MalformedGroup& group : summary.malformed) {
        json.StartObject();
        key("prefix");
        text(Cp1252ToUtf8(group.prefix));
        lines(group.lines);
        json.EndObject();
    }
    json.EndArray();
    key("events");
    json.StartArray();
    for (const EventGroup& group : summary.events) {
        json.StartObject();
        key("class");
        text(std::string(LabelText(group.label)));
        key("text");
        text(Cp1252ToUtf8(group.lines.text));
        lines(group.lines);
        json.EndObject();
    }
    json.EndArray();
    key("bits");
    json.StartArray();
    for (const BitSummary& bit : summary.bits) {
        json.StartObject();
        key("bit");
        text(BitName(bit.channel));
        key("name");
        text(BitMeaning(bit.channel));
        key("rises");
        json.Uint64(bit.rises);
        key("falls");
        json.Uint64(bit.falls);
        key("first");
        if (bit.firstEdge) {
            json.Uint64(bit.firstEdge->Value());
        } else {
            json.Null();
        }
        key("ones");
        json.Uint64(bit.ones);
        json.EndObject();
    }
    json.EndArray();
    json.EndObject();
    // The buffer is local and owns the characters, so they are copied out.
    return std::string(buffer.GetString(), buffer.GetSize());
}

}  // namespace capdecode
