// status: what the game loads for each catalogue entry.
#include <ostream>
#include <string>

#include "cli/commands/catalogue.h"
#include "cli/arguments.h"
#include "cli/terminal.h"

namespace kerb::cli {

namespace {

// Picks the flag a word belongs to and refuses it if already set: in "--json --json" the second
// word finds the flag true. An unknown word also lands on json's flag, but the first half of the
// condition throws before it is set.
void CheckWords(const Command&, const std::vector<std::string>& args) {
    bool all = false, json = false;
    for (const std::string& a : args) {
        bool& flag = a == "--all" ? all : json;
        if ((a != "--all" && a != "--json") || flag) throw UsageError{"status takes --all and --json, each once."};
        flag = true;
    }
}

// JSON text of 8-bit bytes: each byte above 127 as the character of that code
// (Latin-1, as the window shows names), control characters escaped.
std::string Json(const std::string& s) {
    static const char* hex = "0123456789abcdef";
    std::string out = "\"";
    for (char ch : s) {
        // A plain char may be signed, and a byte such as 0xE9 would then be negative and pass for
        // a control character in the test below.
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 0x20 || c == 0x7F) {
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else if (c >= 0x80) {
            // Two bytes of UTF-8 hold any code from 0x80 to 0xFF. For 0xE9 the top two bits give
            // 0xC0 | 3 = 0xC3 and the low six give 0x80 | 0x29 = 0xA9.
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += ch;
        }
    }
    return out + "\"";
}

// These words are part of the JSON output, so a change to one changes what its readers must look
// for.
const char* OriginWord(Origin o) {
    switch (o) {
        case Origin::Own: return "own";
        case Origin::Entry: return "entry";
        case Origin::Other: return "other";
        case Origin::Nothing: return "nothing";
    }
    return "";
}

// The keys depend on the origin: the entry's id, name and tab come only with "entry", ownModel
// only when true, and archive and record are left out for "nothing". A reader must look at origin
// first.
std::string JsonLoaded(const Loaded& l) {
    std::string out = "{\"origin\": \"" + std::string(OriginWord(l.origin)) + "\"";
    if (l.origin == Origin::Entry) {
        out += ", \"entry\": " + Json(l.entryId) + ", \"entryName\": " + Json(l.entryName) +
               ", \"entryTab\": \"" + (l.entryIsHead ? "heads" : "models") + "\"";
        if (l.entryIsOwnModel) out += ", \"ownModel\": true";
    }
    if (l.origin != Origin::Nothing)
        out += std::string(", \"archive\": \"") + (l.inTxdArchive ? "txd" : "gta3") +
               "\", \"record\": " + std::to_string(l.record);
    return out + "}";
}

// A line's words may not break the line: control characters become '?'.
std::string OneLine(std::string s) {
    for (char& c : s)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return s;
}

int Run(Context& cx) {
    bool all = false, json = false;
    // CheckWords has let through only the two words, so whatever is not --all is --json.
    for (const std::string& a : cx.args) (a == "--all" ? all : json) = true;
    ReadStateOrFail(cx);
    const GameState& game = cx.state.game;

    std::size_t shown = 0;
    if (json) {
        cx.out << "{\"txdArchive\": " << (game.txdArchive ? "true" : "false");
        if (!game.rebuildReason.empty()) cx.out << ", \"rebuildAtNextStart\": " << Json(game.rebuildReason);
        cx.out << ", \"entries\": [";
    } else if (!game.rebuildReason.empty()) {
        // The plain form tells of the rebuild on standard error, so that standard output holds
        // nothing but rows; the JSON form carries the reason as a key instead.
        cx.err << "The game builds txd.img anew at its next start (" << OneLine(game.rebuildReason)
               << "): the textures are told as it will load them then.\n";
    }
    for (const auto* list : {&game.models, &game.heads}) {
        for (const EntryState& e : *list) {
            // Without --all an entry that counts as own is still shown if it has drifted; only own
            // entries without drift are skipped.
            if (!all && e.IsOwn() && !e.Drift()) continue;
            const char* tab = e.head ? "heads" : "models";
            if (json) {
                // The count of entries shown also places the commas: the first entry gets a line
                // break alone, each later one a comma before it. It runs on across both lists, so
                // the first head after a model is parted from it as well.
                cx.out << (shown ? ",\n  " : "\n  ") << "{\"tab\": \"" << tab << "\", \"id\": " << Json(e.sId)
                       << ", \"name\": " << Json(e.sName) << ", \"own\": " << (e.IsOwn() ? "true" : "false")
                       << ", \"drift\": " << (e.Drift() ? "true" : "false") << ", \"model\": " << JsonLoaded(e.model)
                       << ", \"textures\": " << JsonLoaded(e.textures) << ", \"afterRebuild\": "
                       << JsonLoaded(e.rebuilt);
                if (e.beforeRebuild) cx.out << ", \"untilRebuild\": " << JsonLoaded(*e.beforeRebuild);
                cx.out << ", \"text\": " << Json(DescribeState(e)) << "}";
            } else {
                const std::string source = StateSource(e);
                // Four columns parted by tabs: tab, id, source, description. OneLine turns tabs
                // and line breaks inside a value into '?', which keeps the columns countable. An
                // empty source is written as "own".
                cx.out << tab << "\t" << OneLine(e.sId) << "\t" << OneLine(source.empty() ? "own" : source) << "\t"
                       << OneLine(DescribeState(e)) << "\n";
            }
            ++shown;
        }
    }
    // With no entries the array closes at once, as "[]"; otherwise the bracket goes on a line of
    // its own.
    if (json) cx.out << (shown ? "\n" : "") << "]}\n";
    // Said only when the filter was on: under --all an empty result would tell nothing about whose
    // files are loaded.
    if (!json && !all && shown == 0) cx.out << "The game loads the own files of every model and head.\n";
    return kExitDone;
}

}  // namespace

const Command& StatusCommand() {
    static const Command c{"status",
                           "  status [--all] [--json]       what the game loads in place of each entry (--all: "
                           "every entry)\n",
                           CheckWords, Run, {}, {}, true, kCatalogueData, true};
    return c;
}

}  // namespace kerb::cli
