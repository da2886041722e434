/*
 * Turns brace-nested text of keys and values into a tree of VdfNode, writes such a tree back as
 * text, and picks library folder paths out of one. ParseVdf checks the size, then Reader builds
 * the tree: ReadEntries calls itself for each nested object and draws tokens from Next. The
 * characters of a token travel in the shared member text_, so they must be taken before Next is
 * called again. Unreadable text ends in an Error naming the file and the current line_. WriteVdf
 * walks the tree the same way, escaping the four characters that ReadQuoted unescapes.
 */
#include "vdf.h"

#include "error.h"
#include "text.h"

namespace kerb {

// Looks at direct children only. The result points into the children vector, so it must not be
// used after that vector changes or the node is gone.
const VdfNode* VdfNode::Find(std::string_view wanted) const {
    for (const VdfNode& c : children)
        if (EqualsNoCase(c.key, wanted)) return &c;
    return nullptr;
}

namespace {

enum class Tok { End, Open, Close, Text };

class Reader {
public:
    Reader(std::string_view text, const std::string& fileName) : s_(text), file_(fileName) {
        // Left in place, the UTF-8 byte order mark would be read as a bare key with the first
        // quoted key as its value.
        if (s_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
    }

    // The entries of an object up to its closing brace (or the end of the text
    // at the top level).
    void ReadEntries(VdfNode& into, int depth) {
        // The root is depth 0, so eight nested objects pass and a ninth fails. This also bounds
        // the recursion.
        if (depth > kVdfMaxDepth)
            Fail("the entries are nested more than " + std::to_string(kVdfMaxDepth) + " levels deep");
        while (true) {
            Tok t = Next();
            if (t == Tok::End) {
                if (depth > 0) Fail("a closing brace is missing");
                return;
            }
            if (t == Tok::Close) {
                if (depth == 0) Fail("a closing brace has no opening one");
                return;
            }
            if (t == Tok::Open) Fail("an opening brace where a key was expected");
            VdfNode node;
            // Taken now because reading the value overwrites text_.
            node.key = std::move(text_);
            const int keyLine = line_;
            Tok v = Next();
            if (v == Tok::Open) {
                node.object = true;
                ReadEntries(node, depth + 1);
            } else if (v == Tok::Text) {
                node.value = std::move(text_);
            } else {
                // The missing value may be noticed many lines further down; the message should
                // point at the key.
                line_ = keyLine;
                Fail("the key \"" + EscapedControls(node.key) + "\" has no value");
            }
            into.children.push_back(std::move(node));
        }
    }

private:
    [[noreturn]] void Fail(const std::string& what) const {
        throw Error(EscapedControls(file_) + ", line " + std::to_string(line_) + ": " + EscapedControls(what) + ".");
    }

    bool AtEnd() const { return pos_ >= s_.size(); }
    // Past the end this gives '\0', which a NUL byte in the text gives too, so the loops test
    // AtEnd as well.
    char Peek(std::size_t ahead = 0) const { return pos_ + ahead < s_.size() ? s_[pos_ + ahead] : '\0'; }
    // Needs a character at pos_. Lines are counted here, so skipped and quoted line ends count
    // too.
    void Advance() {
        if (s_[pos_] == '\n') ++line_;
        ++pos_;
    }

    // Blanks, line ends and // comments.
    void SkipSpace() {
        while (!AtEnd()) {
            char c = Peek();
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f') {
                Advance();
            } else if (c == '/' && Peek(1) == '/') {
                while (!AtEnd() && Peek() != '\n') Advance();
            } else {
                return;
            }
        }
    }

    // The next token; a bare [$CONDITION] is skipped: every entry is read,
    // whatever platform it is meant for.
    Tok Next() {
        while (true) {
            SkipSpace();
            if (AtEnd()) return Tok::End;
            char c = Peek();
            if (c == '{') {
                Advance();
                return Tok::Open;
            }
            if (c == '}') {
                Advance();
                return Tok::Close;
            }
            if (c == '"') {
                ReadQuoted();
                return Tok::Text;
            }
            // Without a closing bracket the skip ends with the line. A bracket inside bare text
            // starts no condition: a[b is one text.
            if (c == '[') {
                while (!AtEnd() && Peek() != ']' && Peek() != '\n') Advance();
                if (!AtEnd() && Peek() == ']') Advance();
                continue;
            }
            // Blanks, quotes and braces are handled above, so at least one character is consumed
            // and the parser moves on.
            ReadBare();
            return Tok::Text;
        }
    }

    void ReadQuoted() {
        const int startLine = line_;
        Advance();  // the opening quote
        text_.clear();
        while (true) {
            if (AtEnd()) {
                // An unclosed quote swallows everything to the end of the text; the line of the
                // opening quote is the useful one.
                line_ = startLine;
                Fail("a quoted text is not closed");
            }
            char c = Peek();
            Advance();
            if (c == '"') return;
            if (c == '\\' && !AtEnd()) {
                char e = Peek();
                Advance();
                switch (e) {
                    case '\\': text_ += '\\'; break;
                    case '"': text_ += '"'; break;
                    case 'n': text_ += '\n'; break;
                    case 't': text_ += '\t'; break;
                    // So C:\Games survives with a single backslash, while D:\temp becomes D:, a
                    // tab and emp.
                    default:  // not an escape: both characters stay
                        text_ += '\\';
                        text_ += e;
                }
                continue;
            }
            text_ += c;
        }
    }

    // Backslashes are plain characters here, and // within the text does not begin a comment.
    void ReadBare() {
        text_.clear();
        while (!AtEnd()) {
            char c = Peek();
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f' || c == '"' || c == '{' ||
                c == '}')
                return;
            text_ += c;
            Advance();
        }
    }

    std::string_view s_;
    const std::string& file_;
    std::size_t pos_ = 0;
    int line_ = 1;
    std::string text_;
};

// Doubling the backslash keeps paths intact: C:\new is written C:\\new, where a single one would
// read back as a line end. Other characters go out unchanged.
void Quote(std::string& out, const std::string& s) {
    out += '"';
    for (char c : s) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '"': out += "\\\""; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            default: out += c;
        }
    }
    out += '"';
}

// The key of the node passed in is not written, only its entries, which is why the unnamed root
// leaves no trace.
void WriteEntries(std::string& out, const VdfNode& node, int depth) {
    for (const VdfNode& c : node.children) {
        out.append(static_cast<std::size_t>(depth), '\t');
        Quote(out, c.key);
        if (c.object) {
            out += '\n';
            out.append(static_cast<std::size_t>(depth), '\t');
            out += "{\n";
            WriteEntries(out, c, depth + 1);
            out.append(static_cast<std::size_t>(depth), '\t');
            out += "}\n";
        } else {
            out += "\t\t";
            Quote(out, c.value);
            out += '\n';
        }
    }
}

bool AllDigits(const std::string& s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

VdfNode ParseVdf(std::string_view text, const std::string& fileName) {
    // Exactly kVdfMaxBytes is still accepted. The shift turns bytes into MiB for the message:
    // 1048576 >> 20 is 1.
    if (text.size() > kVdfMaxBytes)
        throw Error(EscapedControls(fileName) + ": it is " + std::to_string(text.size()) + " bytes long, more than the " +
                    std::to_string(kVdfMaxBytes >> 20) + " MiB a Steam file holds; it was not read.");
    VdfNode root;
    root.object = true;
    Reader(text, fileName).ReadEntries(root, 0);
    return root;
}

std::string WriteVdf(const VdfNode& root) {
    std::string out;
    WriteEntries(out, root, 0);
    return out;
}

// Both "1" "D:\\Games" and "1" { "path" "D:\\Games" } yield D:\Games. A text without the expected
// top object gives an empty list, not an error, and numbered entries with no usable path are
// passed over silently.
std::vector<std::string> VdfLibraryPaths(std::string_view text, const std::string& fileName) {
    const VdfNode root = ParseVdf(text, fileName);
    std::vector<std::string> out;
    // "libraryfolders" (new) or "LibraryFolders" (old); both are matched without regard to case.
    const VdfNode* top = root.Find("libraryfolders");
    if (!top || !top->object) return out;
    for (const VdfNode& entry : top->children) {
        if (!AllDigits(entry.key)) continue;  // "TimeNextStatsReport", "contentstatsid", ...
        if (entry.object) {
            const VdfNode* path = entry.Find("path");
            if (path && !path->object && !path->value.empty()) out.push_back(path->value);
        } else if (!entry.value.empty()) {
            out.push_back(entry.value);
        }
    }
    return out;
}

}  // namespace kerb
