/*
 * Turns the program's arguments into one CliOptions, or into one error text for the first thing
 * found wrong. A single pass from left to right stores the switches and collects capture names; a
 * repeated value option overwrites its earlier value, while captures add up. Combinations are
 * judged only after that pass, so the order of the switches plays no part in them. A request for
 * help, version or the field list returns before those checks. Whether output files clash is left
 * to OutputClashError.
 */
#include "cli/cli_options.h"

#include "env/environment.h"

#include <algorithm>
#include <charconv>

namespace capdecode {

// Limits, defaults and exit statuses stand here as plain text, so a change to an option's values
// or to a forbidden combination has to be made here by hand as well.
const char* const kCliUsage =
    "Aufruf: capdecode-cli [/i=EINSTELLUNGEN] [/m=TYP] [--types=LISTE] [--drive] [--doors] [--vcd]\n"
    "                      [--events=jsonl|csv] [--jobs N] [--stdout | --summary[=json] | --where BEDINGUNG]\n"
    "                      [--out-dir ORDNER]\n"
    "                      [--] CAPTURE...\n"
    "       capdecode-cli --list-fields | --version | --help\n"
    "\n"
    "Dekodiert jede CAPTURE-Datei in ihre Liste (Name mit TXT statt der letzten drei Zeichen)\n"
    "neben der Capture-Datei und gibt den vollen Namen jeder geschriebenen Liste aus.\n"
    "CAPTURE - liest die Standardeingabe (nur mit --stdout oder --out-dir; Liste stdin.TXT).\n"
    "\n"
    "  /i=DATEI        Einstellungsdatei (Vorgabe: capdecode.INI im Arbeitsordner, sonst in\n"
    "                  $XDG_CONFIG_HOME/capdecode oder ~/.config/capdecode, dann /etc/capdecode)\n"
    "  /m=TYP          Maschinentyp\n"
    "  --types=LISTE   Ereignistypen, durch Kommas getrennt: Zahlen 0-15, Bereiche wie\n"
    "                  1-9 und die Namen RD, KB, TA, PORTS, KOPIERUNG, EINFAHRT, PANIC\n"
    "                  (Vorgabe: 1-9)\n"
    "  --drive         Antrieb/Filter auf jede Liste anwenden\n"
    "  --doors         PORT-C3/TUEREN auf jede Liste anwenden (nach --drive)\n"
    "  --vcd           dazu die Portbits als VCD-Datei neben die Liste schreiben\n"
    "                  (Name der Liste mit vcd statt TXT)\n"
    "  --events=jsonl  dazu jede Zeile der Liste (ohne Kopf) als Datensatz, ein JSON-Objekt je Zeile,\n"
    "                  in eine Datei neben der Liste (Name mit jsonl statt TXT); mit --stdout statt\n"
    "                  der Liste auf die Standardausgabe\n"
    "  --events=csv    dasselbe als CSV (RFC 4180, eine Kopfzeile, Name mit csv statt TXT)\n"
    "  --list-fields   die Felder der Datensätze mit Typ und Bedeutung ausgeben\n"
    "  --where BEDINGUNG  keine Liste schreiben, nur jede Zeile ausgeben, an der eine Strecke beginnt,\n"
    "                  auf der die Bedingung gilt, als LISTE:N:TEXT (LISTE der volle Name, den die\n"
    "                  Liste hätte, N ihre Zeile ab 1); Exit-Status 0 mit und ohne Treffer.\n"
    "                  Terme durch Leerzeichen getrennt, alle müssen gelten: PORT.BIT=WERT mit PORT\n"
    "                  A1, B2 oder C3, BIT 0-7, WERT 1, 0, ^ (steigt in der Zeile) oder v (fällt),\n"
    "                  etwa --where \"B2.3=1 C3.0=^\"; ein Bit vor der ersten Zeile seines Ports ist\n"
    "                  unbekannt (kein Term darauf gilt), sein erster bekannter Pegel keine Flanke\n"
    "  --jobs N        N Dateien gleichzeitig dekodieren (Vorgabe: Anzahl der Kerne);\n"
    "                  die Namen der Listen erscheinen in der Reihenfolge der Argumente\n"
    "  --stdout        die Listen auf die Standardausgabe schreiben, nacheinander, statt\n"
    "                  neben die Capture-Dateien; keine Namen ausgeben\n"
    "  --out-dir ORDNER  die Listen in ORDNER schreiben\n"
    "  --summary       nach jeder Liste ihre Übersicht ausgeben statt ihres Namens: Zeilen nach\n"
    "                  Art, PANIC-, fehlerhafte und RD/KB/TA-Zeilen in Gruppen mit erster und\n"
    "                  letzter Zeile, Zeitspanne, Flanken jedes Portbits\n"
    "  --summary=json  dasselbe als ein JSON-Objekt je Capture in einer Zeile (JSON Lines)\n"
    "  --version       Version ausgeben\n"
    "  --help, -h      diese Hilfe\n"
    "  --              alle folgenden Argumente sind Capture-Dateien, auch mit - am Anfang\n"
    "                  (nur /i= und /m= bleiben Schalter)\n"
    "\n"
    "Die Standardausgabe trägt genau eine Art Ausgabe: die Namen der geschriebenen Dateien\n"
    "(Vorgabe), die Listen (--stdout), die Datensätze (--events mit --stdout), die Übersichten\n"
    "(--summary) oder die Zeilen von --where; zwei davon zusammen\n"
    "sind ein Aufruffehler. Meldungen gehen auf die Standardfehlerausgabe.\n"
    "\n"
    "Exit-Status: 0 alles dekodiert, 1 eine Datei oder der Start schlug fehl, 2 Aufruffehler\n"
    "(auch Ausgaben, die einander oder einen anderen Capture überschreiben würden).\n"
    "Strg+C oder SIGTERM: die begonnenen Dateien werden fertig, dann endet das Programm durch\n"
    "das Signal (Shell: 130, 143); ein zweites beendet sofort. Listen erscheinen ganz oder gar\n"
    "nicht: jede entsteht als temporäre Datei daneben und ersetzt die alte erst, wenn sie fertig ist.\n";

const char* const kCliUsageHint = "Aufruf: capdecode-cli [OPTIONEN] CAPTURE...  (alle Optionen: capdecode-cli --help)\n";

namespace {

// Both --jobs messages in ParseCliOptions spell this bound out as 1024, so they change with it.
constexpr unsigned kMaxJobs = 1024;

// Accepts decimal digits alone, over the whole text: std::from_chars skips no leading space and
// takes no sign for an unsigned type, so " 4", "+4" and "-1" fail, and "4x" fails because the scan
// stops before the end. jobs is written on success only.
bool ParseJobs(const std::string& text, unsigned& jobs) {
    unsigned value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A number too large for unsigned sets ec and leaves value at 0; 1025 parses but is over the
    // bound. 0 is refused too, as in CliOptions it stands for one job per core.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value < 1 || value > kMaxJobs) {
        return false;
    }
    jobs = value;
    return true;
}

}  // namespace

// The first error found ends the parse, so an unknown option is reported even when --help stands
// beside it. A nullopt always comes with error set; on success error stays as the caller passed
// it.
std::optional<CliOptions> ParseCliOptions(const std::vector<std::string>& args, std::string& error) {
    CliOptions options;
    bool optionsEnded = false;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg.empty()) {
            error = "leerer Name als Capture-Datei";
            return std::nullopt;
        }
        if (IsEnvironmentSwitch(arg)) continue;
        // After "--" every argument is a capture, also one whose name begins
        // with "-"; the settings switches are the environment's, wherever they stand.
        if (arg == "--" && !optionsEnded) {
            // Only the first one ends the options; a second "--" is taken as a capture of that
            // name.
            optionsEnded = true;
            continue;
        }
        if (optionsEnded) {
            // A lone "-" still means standard input here, because the checks below go by the name
            // alone.
            options.captures.push_back(arg);
            continue;
        }
        // "--jobs N" and "--jobs=N" alike; the same for --out-dir and --types.
        auto valueOf = [&](std::string_view option, std::string& value) {
            // Takes the next argument whatever it looks like: "--jobs --stdout" tries "--stdout"
            // as the number. The increment moves the loop's own i past the value, while arg still
            // refers to the option. At the end of args it returns false and value stays empty, by
            // which --jobs and --events choose their message.
            if (arg == option) {
                if (i + 1 == args.size()) return false;
                value = args[++i];
                return true;
            }
            if (arg.size() > option.size() && arg.compare(0, option.size(), option) == 0 &&
                arg[option.size()] == '=') {
                // Cut at the first "=", so "--out-dir=a=b" gives "a=b". "--out-dir=" succeeds with
                // an empty value, which each caller has to judge for itself.
                value = arg.substr(option.size() + 1);
                return true;
            }
            return false;
        };
        std::string value;
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--version") {
            options.version = true;
        } else if (arg == "--stdout") {
            options.toStdout = true;
        } else if (arg == "--jobs" || arg.rfind("--jobs=", 0) == 0) {
            if (!valueOf("--jobs", value) || !ParseJobs(value, options.jobs)) {
                error = value.empty() ? "--jobs braucht eine Anzahl (1 bis 1024)"
                                      : "ungültige Anzahl für --jobs: " + value + " (1 bis 1024)";
                return std::nullopt;
            }
        } else if (arg == "--out-dir" || arg.rfind("--out-dir=", 0) == 0) {
            // An empty outDir stands for "beside each capture" in CliOptions, so an empty value
            // cannot be let through as a folder.
            if (!valueOf("--out-dir", value) || value.empty()) {
                error = "--out-dir braucht einen Ordner";
                return std::nullopt;
            }
            options.outDir = value;
        } else if (arg == "--drive") {
            options.drive = true;
        } else if (arg == "--doors") {
            options.doors = true;
        } else if (arg == "--summary" || arg == "--summary=text") {
            // Takes no separate value: in "--summary json" the second word becomes a capture.
            options.summary = CliOptions::SummaryForm::Text;
        } else if (arg == "--summary=json") {
            options.summary = CliOptions::SummaryForm::Json;
        } else if (arg.rfind("--summary=", 0) == 0) {
            error = "--summary kennt nur --summary und --summary=json: " + arg;
            return std::nullopt;
        } else if (arg == "--events" || arg.rfind("--events=", 0) == 0) {
            if (!valueOf("--events", value) || (value != "jsonl" && value != "csv")) {
                error = "--events braucht jsonl oder csv" + (value.empty() ? std::string() : ": " + value);
                return std::nullopt;
            }
            options.events = value == "jsonl" ? CliOptions::EventsForm::Jsonl : CliOptions::EventsForm::Csv;
        } else if (arg == "--where" || arg.rfind("--where=", 0) == 0) {
            ConditionError conditionError;
            // Only a missing argument is caught here; an empty condition, as in "--where=", goes
            // on to ParseCondition, which decides about it.
            if (!valueOf("--where", value)) {
                error = "--where braucht eine Bedingung, etwa B2.3=1";
                return std::nullopt;
            }
            options.where = ParseCondition(value, conditionError);
            if (!options.where) {
                error = "--where: " + conditionError.Text();
                return std::nullopt;
            }
        } else if (arg == "--list-fields") {
            options.listFields = true;
        } else if (arg == "--vcd") {
            options.vcd = true;
        } else if (arg == "--types" || arg.rfind("--types=", 0) == 0) {
            if (!valueOf("--types", value) || value.empty()) {
                error = "--types braucht eine Typenliste";
                return std::nullopt;
            }
            auto filter = ParseEventTypeList(value);
            if (!filter) {
                error = "ungültige Typenliste: " + value;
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
    // These need no capture, so they leave before the checks; captures may then be empty, and
    // forbidden combinations go unreported. The caller has to look at these three flags before it
    // uses the rest.
    if (options.help || options.version || options.listFields) return options;
    if (options.captures.empty()) {
        error = "keine Capture-Datei angegeben";
        return std::nullopt;
    }
    // Standard output carries one stream: the names written, or what one option asks for.
    std::vector<std::string> streams;
    // With --events the records take the listings' place on standard output, so both switches
    // together count as one stream under a joint name: "--stdout --events=csv" passes, and adding
    // --summary is refused.
    if (options.toStdout) streams.emplace_back(options.events == CliOptions::EventsForm::None ? "--stdout" : "--events mit --stdout");
    if (options.summary != CliOptions::SummaryForm::None) streams.emplace_back("--summary");
    if (options.where) streams.emplace_back("--where");
    if (streams.size() > 1) {
        error = "nur eine Ausgabe auf die Standardausgabe: " + streams[0] + " und " + streams[1];
        return std::nullopt;
    }
    // --where only reads: it writes no listing, so nothing beside one either.
    if (options.where && (options.vcd || options.events != CliOptions::EventsForm::None)) {
        // --events can only mean a file here, since --where with --stdout was refused above. With
        // both given, --vcd is named.
        error = std::string("--where schreibt keine Liste und nichts daneben, also kein ") +
                (options.vcd ? "--vcd" : "--events");
        return std::nullopt;
    }
    if (options.toStdout && options.vcd) {
        error = "--vcd braucht eine Liste auf der Platte, nicht --stdout";
        return std::nullopt;
    }
    // ListingTarget looks at toStdout first and would pass over the folder in silence.
    if (options.toStdout && !options.outDir.empty()) {
        error = "--stdout und --out-dir schließen einander aus";
        return std::nullopt;
    }
    const auto stdinCount = std::count(options.captures.begin(), options.captures.end(), "-");
    // A listing's default place is beside its capture, and standard input has no folder. As
    // --where excludes --stdout, --where on "-" is possible with --out-dir only, which then
    // supplies the name its lines begin with.
    if (stdinCount > 0 && !options.toStdout && options.outDir.empty()) {
        error = "- (Standardeingabe) braucht --stdout oder --out-dir";
        return std::nullopt;
    }
    // Both captures would read the one stream, and under --out-dir both listings would be named
    // stdin.TXT.
    if (stdinCount > 1) {
        error = "- (Standardeingabe) mehrfach angegeben";
        return std::nullopt;
    }
    return options;
}

}  // namespace capdecode
