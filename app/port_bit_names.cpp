/*
 * Holds the terminal and meaning of the eight bits of ports A1, B2 and C3 and derives plain names
 * from them. PortBitNames picks a port's table, where the array index is the bit number, so the
 * order of the entries must not change. PortBitWireName joins the result of PortName, the bit and
 * the meaning into one ASCII word.
 */
#include "app/port_bit_names.h"

namespace capdecode {
namespace {

// Windows-1252: \xFC is ü, \xDC Ü, \xE4 ä, \xF6 ö, \xDF ß. A hex escape
// ends the literal where a hex digit follows.
constexpr std::array<PortBitName, 8> kPortA1{{
    {"X300.28 [334]", "Innendr\xFC" "cker Freigabe"},
    {"FP.5", "Fahrtprog/UMFP Umgehung"},
    {"FP.6", "Fahrtprog/TUFP T\xFCr Umgehung"},
    {"FP.7", "Fahrtprog/INRU Inspektion/R\xFC" "ckholung"},
    {"FP.8", "Fahrtprog/V0FP V0"},
    {"FP.9", "Fahrtprog/V1FP V1"},
    {"108 K107", "Laufzeit \xDC" "berwachung ein"},
    {"203", "24V enable"},
}};

constexpr std::array<PortBitName, 8> kPortB2{{
    {"104 K103 FP.10", "Antrieb/Schnell (verkn\xFCpft mit KO+KU)"},
    {"113 K106", "Kurve"},
    {"105 K102", "Antrieb/AB"},
    {"106 K101", "Antrieb/AUF"},
    {"110 K113", "Umgehung"},
    {"103 K104", "Antrieb/Seil: Langsam, Hydr: Stern"},
    {"102 K105", "Antrieb/Seil: Bremse, Hydr: Dreieck"},
    {"107 K100", "Antrieb/Sch\xFCtze, Hydr: Freigabe"},
}};

constexpr std::array<PortBitName, 8> kPortC3{{
    {"117 K109", "T\xFCr-A: AUF"},
    {"118 K108", "T\xFCr-A: ZU"},
    {"120 K111", "T\xFCr-B: AUF"},
    {"121 K110", "T\xFCr-B: ZU"},
    {"231", "Zonen Freigabe"},
    {"X401.04", "EWG-Gong Trigger"},
    {"228 X300.40", "Kabinen Licht"},
    {"X300.08 [363]", "Gong+Zwangsschliessung"},
}};

// Letters, digits and these stay; anything else separates words. A "-"
// would read as a range where sigrok-cli picks channels by name (-C).
bool KeepsInWireName(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '.';
}

}  // namespace

// C3 leaves the switch by break so that every path returns a reference. None, which callers must
// not pass, would get C3's table.
const std::array<PortBitName, 8>& PortBitNames(PortId port) {
    switch (port) {
    case PortId::A1: return kPortA1;
    case PortId::B2: return kPortB2;
    case PortId::C3:
    case PortId::None: break;
    }
    return kPortC3;
}

std::string_view PortName(PortId port) {
    const std::string_view tag = PortTag(port);
    // The name is the two characters from offset 5 of the tag. The empty tag is returned as it is,
    // since substr(5) on it would throw.
    return tag.empty() ? tag : tag.substr(5, 2);
}

// bit must be 0 to 7, as the array access is unchecked. B2 bit 0, "Antrieb/Schnell (verknüpft mit
// KO+KU)", gives "B2.0_Antrieb_Schnell_verknuepft_mit_KO+KU": a run such as " (" yields one "_",
// and the closing ")" yields none because no word follows.
std::string PortBitWireName(PortId port, int bit) {
    std::string name = std::string(PortName(port)) + "." + std::to_string(bit);
    bool separate = true;
    for (const char c : PortBitNames(port)[static_cast<size_t>(bit)].meaning) {
        std::string_view part;
        // Where char is signed, \xFC is negative and would match no case without the cast.
        switch (static_cast<unsigned char>(c)) {
        case 0xE4: part = "ae"; break;
        case 0xF6: part = "oe"; break;
        case 0xFC: part = "ue"; break;
        case 0xC4: part = "Ae"; break;
        case 0xD6: part = "Oe"; break;
        case 0xDC: part = "Ue"; break;
        case 0xDF: part = "ss"; break;
        default:
            if (KeepsInWireName(c)) part = std::string_view(&c, 1);
        }
        if (part.empty()) {
            separate = true;
            continue;
        }
        if (separate) name += '_';
        name += part;
        separate = false;
    }
    return name;
}

}  // namespace capdecode
