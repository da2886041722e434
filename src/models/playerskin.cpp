/*
 * Moves the player's skins folder and player.bmp out of the way when the player's model or head is
 * switched, and brings them back when it is restored. Plan only looks at the disk and records what
 * is to be done; Question puts that plan into words, and SetAside or PutBack carries it out, each
 * returning empty text if the plan is of another kind. Obstacles found while planning a switch are
 * thrown before anything moves. During the moves SetAside throws on failure, while PutBack reports
 * it in its text and through `failed`.
 */
#include "models/playerskin.h"

#include <system_error>
#include <vector>

#include "archive/fileop.h"
#include "core/error.h"
#include "core/faults.h"
#include "core/paths.h"
#include "core/platform.h"
#include "core/text.h"
#include "core/textfile.h"
#include "models/gamestate.h"

namespace fs = std::filesystem;

namespace kerb {

namespace {

// Used only in messages; the file itself is located through GameFile::PlayerPicture.
constexpr const char* kPictureText = "models\\generic\\player.bmp";

// If the link cannot be read the result is empty, and the message around it still reads as a
// sentence.
std::string LinkText(const fs::path& link) {
    std::error_code ec;
    const fs::path to = fs::read_symlink(link, ec);
    return ec ? std::string() : " (to " + PathText(to) + ")";
}

// symlink_status does not follow links, so a link whose target is gone still counts as present.
// Its name is taken all the same.
bool Exists(const fs::path& p) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
}

std::string Joined(const std::vector<std::string>& parts) {
    std::string s;
    for (std::size_t i = 0; i < parts.size(); ++i) s += (i == 0 ? "" : " and ") + parts[i];
    return s;
}

}  // namespace

// The model "player" concerns both the skins folder and the picture, the head "playerh" the
// picture alone. The list matters as well as the id: a head with the id player gives neither.
PlayerSkinFiles PlayerSkinFilesOf(const clsModel& target, bool head) {
    if (!head && EqualsNoCase(target.sId, "player")) return {true, true};
    if (head && EqualsNoCase(target.sId, "playerh")) return {false, true};
    return {};
}

const clsModel* PlayerSkinPartner(const clsModel& target, bool head, const ModelCollection& models,
                                  const ModelCollection& heads) {
    if (!PlayerSkinFilesOf(target, head).Any()) return nullptr;
    // The partner sits in the other list: for a head it is the model "player", for the model it is
    // the head "playerh". Null means that the target is not the player or that the other list has
    // no such entry.
    const char* id = head ? "player" : "playerh";
    for (const auto& item : head ? models : heads)
        if (EqualsNoCase(item.value.sId, id)) return &item.value;
    return nullptr;
}

PlayerSkinStep PlayerSkinStep::Plan(const GameFolder& game, const clsModel& target, const clsModel& replacement,
                                    bool head, const clsModel* partner) {
    const PlayerSkinFiles files = PlayerSkinFilesOf(target, head);
    if (!files.Any()) return {};
    // Replacing an entry by itself is a restore. The path is compared too, because an own model
    // may also have the id player while its files lie elsewhere; that is a switch.
    const bool restore = EqualsNoCase(target.sId, replacement.sId) && target.sPath == replacement.sPath;
    if (restore) return PlanPutBack(game, files, partner, !head);

    PlayerSkinStep p;
    p.kind_ = Kind::SetAside;
    std::error_code ec;
    p.skinsFolder_ = game.Path(GameFile::Skins);
    p.oldFolder_ = game.Path(GameFile::SkinsAside);
    const fs::path gameFolder = p.skinsFolder_.parent_path();
    if (files.skins && FolderExists(p.skinsFolder_)) {
        const bool skinsIsLink = fs::is_symlink(fs::symlink_status(p.skinsFolder_, ec));
        const bool oldIsLink = fs::is_symlink(fs::symlink_status(p.oldFolder_, ec));
        if (skinsIsLink) {
            // A linked skins folder is moved aside as the link it is: emptying
            // it would move the files of whatever it leads to.
            if (Exists(p.oldFolder_))
                throw Error("The skins folder " + PathText(p.skinsFolder_) + " is a link" + LinkText(p.skinsFolder_) +
                            ", and " + PathText(p.oldFolder_) +
                            " is already there. Kerbwright does not empty a linked folder: move the link away, "
                            "then switch again.");
            p.skins_ = Skins::MoveLink;
        } else {
            if (oldIsLink)
                throw Error("The folder " + PathText(p.oldFolder_) + " is a link" + LinkText(p.oldFolder_) +
                            ". Kerbwright does not move the skins into a linked folder: move the link away, then "
                            "switch again.");
            if (Exists(p.oldFolder_) && !FolderExists(p.oldFolder_))
                throw Error("Could not move the skins into " + PathText(p.oldFolder_) + ": it is not a folder.");
            if (!platform::CanChangeFolder(p.skinsFolder_))
                throw Error("Could not move the skins out of " + PathText(p.skinsFolder_) +
                            ": the folder cannot be changed (is it read-only?).");
            if (FolderExists(p.oldFolder_) && !platform::CanChangeFolder(p.oldFolder_))
                throw Error("Could not move the skins into " + PathText(p.oldFolder_) +
                            ": the folder cannot be changed (is it read-only?).");
            p.skins_ = Skins::MoveFiles;
        }
        // The game folder must be writable only if an entry in it has to change: the link is
        // renamed, or skins.old has yet to be made. If skins.old exists, the files just pass from
        // one folder to the other.
        if (!platform::CanChangeFolder(gameFolder) && (p.skins_ == Skins::MoveLink || !FolderExists(p.oldFolder_)))
            throw Error("Could not move the skins folder " + PathText(p.skinsFolder_) + " aside: the game folder " +
                        PathText(gameFolder) + " cannot be changed (is it read-only?).");
    }
    p.bmp_ = game.Path(GameFile::PlayerPicture);
    if (files.picture && FileExists(p.bmp_)) {
        // A rename alters the folder that holds the file and not the file's contents, so it is the
        // folder that is tested.
        if (!platform::CanChangeFolder(p.bmp_.parent_path()))
            throw Error("Could not rename " + PathText(p.bmp_) + ": its folder cannot be changed (is it read-only?).");
        p.picture_ = Picture::Rename;
    }
    // With nothing to set aside the kind drops to None, and Question and SetAside then return
    // empty text.
    if (p.skins_ == Skins::Leave && p.picture_ == Picture::Leave) p.kind_ = Kind::None;
    return p;
}

PlayerSkinStep PlayerSkinStep::PlanPutBack(const GameFolder& game, PlayerSkinFiles files, const clsModel* partner,
                                           bool partnerIsHead) {
    PlayerSkinStep p;
    p.kind_ = Kind::PutBack;
    p.skinsFolder_ = game.Path(GameFile::Skins);
    p.oldFolder_ = game.Path(GameFile::SkinsAside);
    p.bmp_ = game.Path(GameFile::PlayerPicture);
    p.oldBmp_ = game.Resolve(GameFileText(GameFile::PlayerPicture) + ".old");
    // Something new under the name wins: if both skins and skins.old exist, the new folder is kept
    // and the old one stays aside. Only skins.old alone is moved back.
    if (files.skins && Exists(p.oldFolder_)) p.skins_ = Exists(p.skinsFolder_) ? Skins::KeepNew : Skins::Back;
    std::error_code ec;
    // A folder named player.bmp.old is not taken for the picture. fs::status follows links, so a
    // link to a folder is ruled out as well.
    if (files.picture && Exists(p.oldBmp_) && !fs::is_directory(fs::status(p.oldBmp_, ec)))
        p.picture_ = Exists(p.bmp_) ? Picture::KeepNew : Picture::Back;
    if (p.picture_ == Picture::Back && partner) {
        // player.bmp covers both: back only once neither is switched.
        bool own = false;
        // The partner is put alone into a collection, so the state read holds it as the first
        // entry of its list. If the state cannot be read or comes back empty, `own` stays false
        // and the picture stays aside: not knowing is treated like a switched partner.
        try {
            ModelCollection one;
            one.Add(partner->sFullName, *partner);
            const ModelCollection none;
            const GameState s = ReadGameState(game, partnerIsHead ? none : one, partnerIsHead ? one : none);
            const auto& entries = partnerIsHead ? s.heads : s.models;
            own = !entries.empty() && entries[0].IsOwn();
        } catch (const Error&) {
        }
        if (!own) {
            p.picture_ = Picture::Leave;
            p.pictureHeld_ = PathText(p.oldBmp_) + " stays aside: the game does not load " + partner->sName +
                             "'s own files, and player.bmp would cover them.";
        }
    }
    // A held picture keeps the kind at PutBack though nothing will move, because Question and
    // PutBack must still tell the user why it stays aside.
    if (p.skins_ == Skins::Leave && p.picture_ == Picture::Leave && p.pictureHeld_.empty()) p.kind_ = Kind::None;
    return p;
}

std::string PlayerSkinStep::Question() const {
    std::vector<std::string> parts;
    if (kind_ == Kind::SetAside) {
        if (skins_ != Skins::Leave) parts.push_back("the skins folder (moved to skins.old)");
        if (picture_ != Picture::Leave) parts.push_back(std::string(kPictureText) + " (renamed to player.bmp.old)");
        // Joined puts " and " between the parts, and their number picks the pronoun: the skins
        // folder alone gives "it", skins folder and picture give "them".
        return "The game paints the player's skin over this model, so " + Joined(parts) +
               " will be set aside; restoring the model puts " + (parts.size() == 1 ? "it" : "them") + " back.";
    }
    if (kind_ != Kind::PutBack) return {};
    std::string text;
    if (skins_ == Skins::Back) parts.push_back("skins.old back to skins");
    if (picture_ == Picture::Back) parts.push_back(std::string(kPictureText) + ".old back to player.bmp");
    if (!parts.empty()) text = "The player's skin set aside by a switch will be put back: " + Joined(parts) + ".";
    if (skins_ == Skins::KeepNew)
        text += std::string(text.empty() ? "" : "\r\n") + "The skins folder made since is kept; skins.old stays.";
    if (picture_ == Picture::KeepNew)
        text += std::string(text.empty() ? "" : "\r\n") + "The " + kPictureText +
                " made since is kept; player.bmp.old stays.";
    if (!pictureHeld_.empty()) text += std::string(text.empty() ? "" : "\r\n") + pictureHeld_;
    return text;
}

// The skins go first and the picture second, so an error in the picture step leaves the skins
// already moved.
std::string PlayerSkinStep::SetAside(const GameFolder& game) const {
    if (kind_ != Kind::SetAside) return {};
    std::error_code ec;
    std::vector<std::string> done;
    if (skins_ == Skins::MoveLink) {
        faults::Check("move.link", skinsFolder_);
        // Renaming a link moves the link itself; the folder it leads to and the files in there are
        // not touched.
        fs::rename(skinsFolder_, oldFolder_, ec);
        if (ec)
            throw Error("Could not move the link " + PathText(skinsFolder_) + " to " + PathText(oldFolder_) + ": " +
                        platform::Reason(ec));
        (void)platform::SyncFolder(skinsFolder_.parent_path());
        game.Refresh();
        done.push_back(PathText(skinsFolder_) + " to " + PathText(oldFolder_));
    } else if (skins_ == Skins::MoveFiles) {
        try {
            // Also when skins.old already exists: its files are kept, newcomers take numbered names.
            MoveFolderFiles(skinsFolder_, oldFolder_);
        } catch (const FolderNotRemovedError&) {
            // Every file is out; what is left (a subfolder) is nothing the game loads.
        }
        game.Refresh();
        done.push_back("the files of " + PathText(skinsFolder_) + " to " + PathText(oldFolder_));
    }
    if (picture_ == Picture::Rename) {
        const fs::path folder = bmp_.parent_path();
        // player.bmp.old may be left from an earlier switch, and a rename can silently replace an
        // existing file. FreeName picks a name that is not in use.
        const fs::path aside = folder / FreeName(folder, GameFileName(GameFile::PlayerPicture) + ".old");
        faults::Check("player.rename", bmp_);
        fs::rename(bmp_, aside, ec);
        game.Refresh();
        if (ec) throw Error("Could not rename " + PathText(bmp_) + " to " + PathText(aside) + ": " + ec.message());
        // A throw here comes after the rename has succeeded, so the picture is aside by then. For
        // the link above, the result of the flush is ignored.
        if (auto e = platform::SyncFolder(folder))
            throw Error("Could not flush the rename of " + PathText(bmp_) + " to the disk: " + platform::Reason(e));
        done.push_back(PathText(bmp_) + " to " + PathText(aside));
    }
    return "The player's skin was set aside: " + Joined(done) + ".";
}

std::string PlayerSkinStep::PutBack(const GameFolder& game, bool* failed) const {
    if (failed) *failed = false;
    if (kind_ != Kind::PutBack) return {};
    std::vector<std::string> done, lines;
    // Renamed back only when nothing took the name since the plan was made.
    auto back = [&](const fs::path& from, const fs::path& to, const std::string& what) {
        std::error_code ec;
        // The disk may have changed since the plan, and a rename could replace a file that
        // appeared meanwhile. Keeping the newer one is not a failure, so `failed` stays as it is.
        if (Exists(to)) {
            lines.push_back(what + " " + PathText(to) + " was made after it was set aside: it is kept, and the one "
                            "set aside stays in " + PathText(from) + ".");
            return;
        }
        // fs::rename reports through `ec` here, so the catch serves faults::Check. Either way the
        // problem becomes a line of text, and the other item still gets its turn.
        try {
            faults::Check("skins.back", from);
            fs::rename(from, to, ec);
        } catch (const Error& e) {
            lines.push_back("Could not put " + PathText(from) + " back: " + e.what());
            if (failed) *failed = true;
            return;
        }
        game.Refresh();
        if (ec) {
            lines.push_back("Could not put " + PathText(from) + " back to " + PathText(to) + ": " +
                            platform::Reason(ec));
            if (failed) *failed = true;
            return;
        }
        (void)platform::SyncFolder(to.parent_path());
        done.push_back(PathText(from) + " to " + PathText(to));
    };
    // KeepNew goes through `back` as well. Normally the name is still taken and only the
    // explanation is added; if the newer folder has gone since the plan, skins.old is moved back
    // after all.
    if (skins_ != Skins::Leave) back(oldFolder_, skinsFolder_, "A skins folder");
    if (picture_ == Picture::Back || picture_ == Picture::KeepNew) back(oldBmp_, bmp_, "A player.bmp");
    std::string text;
    if (!done.empty()) text = "The player's skin set aside by a switch was put back: " + Joined(done) + ".";
    if (!pictureHeld_.empty()) lines.push_back(pictureHeld_);
    // What was put back comes first, then one line for each thing kept, failed or held. The text
    // is empty if there is nothing to tell.
    for (const std::string& l : lines) text += (text.empty() ? "" : "\r\n") + l;
    return text;
}

}  // namespace kerb
