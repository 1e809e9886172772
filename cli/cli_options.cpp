#include "cli/cli_options.h"

#include "env/environment.h"

#include <charconv>

namespace capdecode {

const char* const kCliUsage =
    "Aufruf: capdecode-cli [/i=EINSTELLUNGEN] [/m=TYP] [--types=LISTE] [--drive] [--doors] [--vcd] CAPTURE...\n"
    "\n"
    "Dekodiert jede CAPTURE-Datei in ihre Liste (Name mit TXT statt der letzten drei Zeichen)\n"
    "neben der Capture-Datei und gibt den vollen Namen jeder geschriebenen Liste aus.\n"
    "\n"
    "  /i=DATEI        Einstellungsdatei (Vorgabe: capdecode.INI im Arbeitsordner)\n"
    "  /m=TYP          Maschinentyp\n"
    "  --types=LISTE   Ereignistypen: Zahlen 0-15, Bereiche wie 1-9 und die Namen\n"
    "                  RD, KB, TA, PORTS, KOPIERUNG, EINFAHRT, PANIC (Vorgabe: 1-9)\n"
    "  --drive         Antrieb/Filter auf jede Liste anwenden\n"
    "  --doors         PORT-C3/TUEREN auf jede Liste anwenden (nach --drive)\n"
    "  --vcd           dazu die Portbits als VCD-Datei neben die Liste schreiben\n"
    "                  (Name der Liste mit vcd statt TXT)\n"
    "  --help          diese Hilfe\n"
    "\n"
    "Exit-Status: 0 alles dekodiert, 1 eine Datei oder der Start schlug fehl, 2 Aufruffehler.\n";

std::optional<CliOptions> ParseCliOptions(const std::vector<std::string>& args, std::string& error) {
    CliOptions options;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (IsEnvironmentSwitch(arg)) continue;
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--drive") {
            options.drive = true;
        } else if (arg == "--doors") {
            options.doors = true;
        } else if (arg == "--vcd") {
            options.vcd = true;
        } else if (arg.rfind("--types=", 0) == 0) {
            auto filter = ParseEventTypeList(std::string_view(arg).substr(8));
            if (!filter) {
                error = "ungültige Typenliste: " + arg.substr(8);
                return std::nullopt;
            }
            options.eventFilter = *filter;
        } else if (arg.size() > 1 && arg.front() == '-') {
            error = "unbekannte Option: " + arg;
            return std::nullopt;
        } else {
            options.captures.push_back(arg);
        }
    }
    if (!options.help && options.captures.empty()) {
        error = "keine Capture-Datei angegeben";
        return std::nullopt;
    }
    return options;
}

}  // namespace capdecode
