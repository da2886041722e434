/*
 * Puts an EntryState into words at two lengths: DescribeState writes full sentences, StateSource a
 * short label that is empty when there is nothing to report. Both name the model and the textures
 * together when they come from one source and apart when they do not, then add what a rebuild of
 * txd.img would change.
 */
#include "models/gamestate.h"

// The state in words, for the window and the command line.

namespace kerb {

// The mark keeps an own model apart from a catalogue entry of the same name.
std::string SourceName(const Loaded& l) { return l.entryIsOwnModel ? l.entryName + " (own model)" : l.entryName; }

namespace {
std::string Whose(const Loaded& l, const EntryState& e, const std::string& kind) {
    switch (l.origin) {
        case Origin::Own:
            return e.sName + "'s own " + kind;
        case Origin::Entry:
            return SourceName(l) + "'s " + kind;
        case Origin::Other:
            // Only "model" takes an article; "textures" is plural and goes without.
            return (kind == "model" ? "a model" : kind) + " of no catalogue entry";
        case Origin::Nothing:
            return "no " + kind;
    }
    return {};
}
std::string Short(const Loaded& l, const EntryState& e) {
    switch (l.origin) {
        case Origin::Own:
            return e.sName;
        case Origin::Entry:
            return SourceName(l);
        case Origin::Other:
            return "*";
        case Origin::Nothing:
            return "nothing";
    }
    // Reached only by a value outside the four origins.
    return {};
}
}  // namespace

std::string DescribeState(const EntryState& e) {
    std::string text;
    if (e.model.SameSource(e.textures)) {
        // With one source for both, the model's origin speaks for the textures too.
        switch (e.model.origin) {
            case Origin::Own:
                text = "The game loads " + e.sName + "'s own model and textures.";
                break;
            case Origin::Entry:
                text = "The game loads " + SourceName(e.model) + "'s model and textures for " + e.sName + ".";
                break;
            case Origin::Other:
                text = "The game loads a model and textures of no catalogue entry for " + e.sName + ".";
                break;
            case Origin::Nothing:
                text = "The game finds no model and no textures for " + e.sName + ".";
                break;
        }
    } else {
        // For example "For A the game loads B's model and A's own textures."
        text = "For " + e.sName + " the game loads " + Whose(e.model, e, "model") + " and " +
               Whose(e.textures, e, "textures") + ".";
    }
    if (e.CacheDrift()) text += " After a rebuild of txd.img: " + Whose(e.rebuilt, e, "textures") + ".";
    if (e.beforeRebuild)
        text += " txd.img holds " + Whose(*e.beforeRebuild, e, "textures") +
                ", but the game rebuilds it at its next start (" + e.rebuildReason + ").";
    return text;
}

std::string StateSource(const EntryState& e) {
    // An entry that loads its own files but would lose them in a rebuild still gets a label,
    // beginning with its own name.
    if (e.IsOwn() && !e.CacheDrift()) return {};
    std::string s = Short(e.model, e);
    // B's model with textures of no catalogue entry gives "B (textures: *)"; drift adds a second
    // bracket after it.
    if (!e.model.SameSource(e.textures)) s += " (textures: " + Short(e.textures, e) + ")";
    if (e.CacheDrift()) s += " (after a rebuild of txd.img: " + Short(e.rebuilt, e) + ")";
    return s;
}

}  // namespace kerb
