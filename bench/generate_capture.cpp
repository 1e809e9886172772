// Writes a realistic large capture with example-style settings, decoder and
// error-text files into a folder:
//   generate_capture LINES FOLDER
// All event types in plausible proportions, a time record every few lines,
// repeats, comments and a few malformed lines. Deterministic for a given LINES.

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

namespace {

constexpr int kGroups = 100;  // sections per event class in the decoder file

// Ends the program with code 1 on failure, so main needs no checks. The close is tested too, as
// buffered data may fail to reach the disk only then. Binary mode keeps the CR LF ends as written.
void WriteFile(const std::string& name, const std::string& text) {
    FILE* file = std::fopen(name.c_str(), "wb");
    if (file == nullptr || std::fwrite(text.data(), 1, text.size(), file) != text.size() || std::fclose(file) != 0) {
        std::perror(name.c_str());
        std::exit(1);
    }
}

// Two digits of the low byte only: 300 is 0x12C and gives "2C".
std::string Hex(unsigned value) {
    char text[3];
    std::snprintf(text, sizeof text, "%02X", value & 0xFF);
    return text;
}

std::string DecoderFile() {
    std::string text = "; generated decoder file\r\n[test]\r\nkennung=version-3\r\n";
    // The escape \xE4 ends before the "n", which is no hex digit, and puts the single Windows-1252
    // byte for "ä" in the file.
    const char* templates[] = {"<>=Ruf Etage [dd]", "<>=Code [hh]", "<>=Eing\xE4nge [bbbbbbbb]", "<>=Last [ddd]"};
    for (int cls = 1; cls <= 3; ++cls) {
        for (int group = 0; group < kGroups; ++group) {
            text += "[" + std::to_string(cls) + ":" + std::to_string(group) + "]\r\n";
            for (int value = 0; value < 4; ++value) {
                text += std::to_string(value) + "=Zustand " + std::to_string(value) + " der Gruppe\r\n";
            }
            text += std::string(templates[(cls + group) % 4]) + "\r\n";
        }
    }
    return text;
}

std::string ErrorTextFile() {
    std::string text = "; generated error-text file\r\n";
    for (int module = 0; module < 7; ++module) {
        for (int number = 0; number < 40; ++number) {
            text += "[" + std::to_string(module) + ":" + std::to_string(number) + "]\r\n";
            // These % marks are plain text for the file; nothing here formats them.
            text += "1=Modul %m meldet Fehler %n, Satz %1\r\n<>=%t %n/%o roh %2d\r\n%t=Modul " +
                    std::to_string(module) + "\r\n";
        }
        text += "[" + std::to_string(module) + "]\r\n<>=Allgemeiner Fehler %n\r\n";
    }
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: generate_capture LINES FOLDER\n");
        return 2;
    }
    const long lines = std::atol(argv[1]);
    const std::string folder = argv[2];
    WriteFile(folder + "/capdecode.INI",
              "[files]\r\nDataDir=" + folder + "\r\ndecodefile=" + folder + "/decoder.ini\r\nFehler=fehlertexte.ini\r\n");
    WriteFile(folder + "/decoder.ini", DecoderFile());
    WriteFile(folder + "/fehlertexte.ini", ErrorTextFile());

    // A fixed seed and a plain remainder give the same numbers with every standard library, which
    // a distribution class would not promise. The order of the draws matters too: one more call of
    // pick changes the lines after it.
    std::mt19937 random(20261215);
    auto pick = [&random](unsigned n) { return static_cast<unsigned>(random() % n); };
    FILE* capture = std::fopen((folder + "/bench.cap").c_str(), "wb");
    if (capture == nullptr) return 1;
    std::string previous = "; start\r\n";
    unsigned seconds = 0;
    unsigned step = 0;
    for (long i = 0; i < lines; ++i) {
        std::string line;
        const unsigned roll = pick(1000);
        if (i % 7 == 0) {
            seconds += 1 + pick(3);
            // The low byte goes first: 300 seconds give "FE,2C,01,00". Beyond 65535 the two bytes
            // start again from 0.
            line = "FE," + Hex(seconds) + "," + Hex(seconds >> 8) + ",00\r\n";
        } else if (roll < 100) {
            // The copy includes the step byte, and step does not advance for it.
            line = previous;  // the controller repeats itself often
        } else if (roll < 105) {
            line = "; Kommentar " + std::to_string(i) + "\r\n";
        } else if (roll < 110) {
            line = pick(2) ? "0" + Hex(pick(256)).substr(0, 1) + ";zz;" + Hex(i) + "\r\n" : "gestoert\r\n";
        } else {
            step = (step + 1) & 0xFF;
            // Drawn evenly, so an entry's repeats are its weight: type 6 comes up 4 times in 15,
            // type 3 once.
            static const unsigned kTypes[] = {6, 6, 6, 6, 1, 1, 2, 2, 3, 7, 7, 8, 9, 4, 5};
            const unsigned type = kTypes[pick(sizeof kTypes / sizeof kTypes[0])];
            static const unsigned kPorts[] = {0xB2, 0xA1, 0xC3, 0xB2, 0xA1};
            // Groups run to 119 while the decoder file's sections end at 99, so about one in six
            // of these events finds no section.
            const unsigned b1 = type == 6 ? kPorts[pick(5)] : type == 9 ? pick(9) : pick(kGroups + 20);
            const unsigned b2 = type == 9 ? pick(50) : pick(256);
            line = Hex(type) + "," + Hex(b1) + "," + Hex(b2) + "," + Hex(step) + "\r\n";
        }
        std::fwrite(line.data(), 1, line.size(), capture);
        previous = line;
    }
    return std::fclose(capture) == 0 ? 0 : 1;
}
