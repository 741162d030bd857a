/*
 * Parses a test script, one command per line, into Command values and runs such a command against
 * a Session. ParseScript walks each line with a Cursor, checks the arguments and collects errors
 * with line and column, going on after a bad line. RunCommand is separate and looks up target
 * windows only when a command runs, so a script can name windows that its earlier commands create.
 */
#include "platform/ui/test/script.h"

#include <cstring>

#include "platform/ui/input.h"
#include "platform/ui/test/session.h"
#include "platform/win32/paths.h"

namespace ui::test {
namespace {

constexpr std::size_t kMaxLine = 4096;
constexpr std::int64_t kMaxAdvance = 86400000;  // a day of test time

// A reading position in one line. Word returns an empty view at the end of the line, which the
// argument readers turn into their own error.
struct Cursor {
    std::string_view s;
    std::size_t pos = 0;
    void Blanks() {
        while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\t')) ++pos;
    }
    // A '#' counts as a comment only where a word would start, and only for callers that ask here.
    // Word itself does not know comments, which is how Target can read "#3" as an ordinal.
    bool AtEnd() {
        Blanks();
        return pos >= s.size() || s[pos] == '#';
    }
    std::string_view Word() {
        Blanks();
        const std::size_t b = pos;
        while (pos < s.size() && s[pos] != ' ' && s[pos] != '\t') ++pos;
        return s.substr(b, pos - b);
    }
};

// Reads a whole word as decimal or 0x hexadecimal: "0x1F" gives 1 * 16 + 15 = 31. No sign is
// accepted, so Point handles the minus itself. Use v only when the result is true, since a bad
// digit leaves a partial value in it.
bool Number(std::string_view w, std::int64_t& v) {
    if (w.empty() || w.size() > 18) return false;
    int base = 10;
    std::size_t i = 0;
    if (w.size() > 2 && w[0] == '0' && (w[1] == 'x' || w[1] == 'X')) {
        base = 16;
        i = 2;
    }
    v = 0;
    for (; i < w.size(); ++i) {
        const char c = w[i];
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else return false;
        v = v * base + d;
    }
    return true;
}

// Reads a quoted text and leaves the cursor just after the closing quote. out is written only on
// success. On failure the cursor stays where the error is, and ParseScript takes the reported
// column from it.
bool Text(Cursor& c, std::u16string& out, std::string& why) {
    c.Blanks();
    if (c.pos >= c.s.size() || c.s[c.pos] != '"') {
        why = "a text in double quotes expected";
        return false;
    }
    // Bytes are gathered first and converted together, because one UTF-8 character may span
    // several of them.
    std::string bytes;
    const std::size_t open = c.pos;
    for (++c.pos; c.pos < c.s.size(); ++c.pos) {
        char ch = c.s[c.pos];
        if (ch == '"') {
            ++c.pos;
            out = win32::Utf16FromUtf8(bytes);
            return true;
        }
        if (ch == '\\') {
            if (c.pos + 1 >= c.s.size() || (c.s[c.pos + 1] != '"' && c.s[c.pos + 1] != '\\')) {
                why = "only \\\" and \\\\ escape";
                return false;
            }
            ch = c.s[++c.pos];
        }
        bytes += ch;
    }
    why = "the text has no closing quote";
    // Back to the opening quote, so the error points there and not at the end of the line.
    c.pos = open;
    return false;
}

// Folds ASCII letters only, independent of the locale.
bool Iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
        if (x != y) return false;
    }
    return true;
}

// A target: a control id or #ordinal.
bool Target(Cursor& c, Command& cmd, std::string& why, std::size_t& whyAt) {
    c.Blanks();
    // Set before the word is read, so that an error names the column where the word begins.
    whyAt = c.pos;
    std::string_view t = c.Word();
    if (!t.empty() && t[0] == '#') {
        cmd.byOrdinal = true;
        t.remove_prefix(1);
    }
    // A lone "#" fails here too, as Number refuses the empty rest.
    if (!Number(t, cmd.number) || cmd.number > 0xFFFFFFFFll) {
        why = "a control id or #ordinal expected";
        return false;
    }
    return true;
}

// X Y of a client point, each from -32768 to 32767.
bool Point(Cursor& c, Command& cmd, std::string& why, std::size_t& whyAt) {
    std::int64_t v[2];
    for (std::int64_t& n : v) {
        whyAt = (c.Blanks(), c.pos);
        std::string_view w = c.Word();
        const bool neg = !w.empty() && w[0] == '-';
        // Number takes no sign, so "-12" is read as 12 and negated after the range check.
        if (neg) w.remove_prefix(1);
        if (!Number(w, n) || n > 32767) {
            why = "a point X Y expected";
            return false;
        }
        if (neg) n = -n;
    }
    cmd.at = true;
    cmd.x = static_cast<int>(v[0]);
    cmd.y = static_cast<int>(v[1]);
    return true;
}

}  // namespace

// Finds a virtual key by trying table names, then a single letter or digit, then F1 to F24, then a
// plain number; 0 means unknown. The order decides ambiguous names: "5" is the digit key, 0x35,
// while "0x05" is virtual key 5, and "F" is the letter while "F5" is VK_F1 + 4.
UINT KeyByName(std::string_view n) {
    static const struct {
        const char* name;
        UINT vk;
    } kKeys[] = {{"BACK", VK_BACK}, {"TAB", VK_TAB}, {"RETURN", VK_RETURN}, {"ENTER", VK_RETURN},
                 {"SHIFT", VK_SHIFT}, {"CONTROL", VK_CONTROL}, {"CTRL", VK_CONTROL}, {"MENU", VK_MENU},
                 {"ALT", VK_MENU}, {"ESCAPE", VK_ESCAPE}, {"ESC", VK_ESCAPE}, {"SPACE", VK_SPACE},
                 {"PRIOR", VK_PRIOR}, {"NEXT", VK_NEXT}, {"END", VK_END}, {"HOME", VK_HOME}, {"LEFT", VK_LEFT},
                 {"UP", VK_UP}, {"RIGHT", VK_RIGHT}, {"DOWN", VK_DOWN}, {"PRINT", VK_PRINT},
                 {"INSERT", VK_INSERT}, {"DELETE", VK_DELETE}, {"APPS", VK_APPS}};
    if (n.size() > 3 && (n.substr(0, 3) == "VK_" || n.substr(0, 3) == "vk_")) n.remove_prefix(3);
    for (const auto& k : kKeys)
        if (Iequals(n, k.name)) return k.vk;
    if (n.size() == 1) {
        char c = n[0];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return static_cast<UINT>(c);
    }
    if (!n.empty() && (n[0] == 'F' || n[0] == 'f') && n.size() <= 3) {
        std::int64_t f;
        if (Number(n.substr(1), f) && f >= 1 && f <= 24) return static_cast<UINT>(VK_F1 + f - 1);
    }
    std::int64_t v;
    if (Number(n, v) && v > 0 && v < 256) return static_cast<UINT>(v);
    return 0;
}

// Appends each good command to out even when other lines fail, so callers must check the result
// before running the list. errors may already hold entries from earlier calls; the result reflects
// only those added by this one.
bool ParseScript(std::string_view script, std::vector<Command>& out, std::vector<std::string>& errors) {
    const std::size_t before = errors.size();
    int lineNo = 0;
    std::size_t start = 0;
    // With <=, the empty piece after a final newline still counts as a line; it holds no command
    // and is skipped.
    while (start <= script.size()) {
        std::size_t end = script.find('\n', start);
        if (end == std::string_view::npos) end = script.size();
        std::string_view line = script.substr(start, end - start);
        ++lineNo;
        const bool last = end == script.size();
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        auto error = [&](std::size_t column, const std::string& why) {
            // Columns are counted in bytes, from zero inside the parser and from one in the
            // message.
            errors.push_back("line " + std::to_string(lineNo) + ", column " + std::to_string(column + 1) + ": " + why);
        };
        if (line.size() > kMaxLine) {
            error(kMaxLine, "the line is longer than " + std::to_string(kMaxLine) + " bytes");
            if (last) break;
            continue;
        }
        if (line.find('\0') != std::string_view::npos) {
            error(line.find('\0'), "a zero byte");
            if (last) break;
            continue;
        }
        Cursor c{line};
        if (c.AtEnd()) {
            if (last) break;
            continue;
        }
        // The comma expression skips the blanks first, so the saved column is that of the word
        // itself. The same form is used before the arguments below.
        const std::size_t wordAt = (c.Blanks(), c.pos);
        const std::string_view word = c.Word();
        Command cmd;
        cmd.line = lineNo;
        std::string why;
        std::size_t whyAt = c.pos;
        bool ok = true;
        if (word == "Click") {
            cmd.op = Command::Op::Click;
            ok = Target(c, cmd, why, whyAt);
            // The options may come in either order but once each: "Click 5 at 10 20 right" is
            // accepted, while a second "at" finds cmd.at already set and is refused.
            while (ok && !c.AtEnd()) {
                whyAt = (c.Blanks(), c.pos);
                const std::string_view m = c.Word();
                if (m == "right" && !cmd.right) cmd.right = true;
                else if (m == "at" && !cmd.at) ok = Point(c, cmd, why, whyAt);
                else ok = false, why = "only \"right\" or \"at X Y\" may follow the target";
            }
        } else if (word == "Press" || word == "Move" || word == "Release" || word == "Select") {
            cmd.op = word == "Press" ? Command::Op::Press : word == "Move" ? Command::Op::Move
                     : word == "Release" ? Command::Op::Release : Command::Op::Select;
            ok = Target(c, cmd, why, whyAt);
            if (ok && cmd.op == Command::Op::Select) {
                whyAt = (c.Blanks(), c.pos);
                // The limit is the largest int, since RunCommand casts the index to one.
                if (!Number(c.Word(), cmd.index) || cmd.index > 0x7FFFFFFF) ok = false, why = "an item index expected";
            } else if (ok) {
                ok = Point(c, cmd, why, whyAt);
            }
        } else if (word == "Key") {
            cmd.op = Command::Op::Key;
            whyAt = (c.Blanks(), c.pos);
            cmd.vk = KeyByName(c.Word());
            if (!cmd.vk) ok = false, why = "unknown key";
            // Modifiers are case-sensitive and are combined as bits, so repeating one changes
            // nothing.
            while (ok && !c.AtEnd()) {
                whyAt = (c.Blanks(), c.pos);
                const std::string_view m = c.Word();
                if (m == "Shift") cmd.modifiers |= kShift;
                else if (m == "Ctrl") cmd.modifiers |= kCtrl;
                else if (m == "Alt") cmd.modifiers |= kAlt;
                else ok = false, why = "a modifier is Shift, Ctrl or Alt";
            }
        } else if (word == "Type" || word == "Note") {
            cmd.op = word == "Type" ? Command::Op::Type : Command::Op::Note;
            whyAt = (c.Blanks(), c.pos);
            ok = Text(c, cmd.text, why);
            if (!ok) whyAt = c.pos;
            // Counted after conversion, in UTF-16 units: a character outside the basic plane
            // counts as two.
            if (ok && cmd.text.size() > 1024) ok = false, why = "at most 1024 characters";
        } else if (word == "Advance") {
            cmd.op = Command::Op::Advance;
            whyAt = (c.Blanks(), c.pos);
            if (!Number(c.Word(), cmd.number) || cmd.number > kMaxAdvance)
                ok = false, why = "milliseconds from 0 to " + std::to_string(kMaxAdvance) + " expected";
        } else if (word == "RunUntilIdle" || word == "Dump") {
            cmd.op = word == "Dump" ? Command::Op::Dump : Command::Op::RunUntilIdle;
        } else if (word == "Respond") {
            cmd.op = Command::Op::Respond;
            whyAt = (c.Blanks(), c.pos);
            ok = Text(c, cmd.text, why);
            if (!ok) whyAt = c.pos;
            if (ok) {
                whyAt = (c.Blanks(), c.pos);
                // The action may be quoted, to hold blanks, or a bare word. A quoted empty action
                // is accepted, a missing one is an error.
                if (c.pos < line.size() && line[c.pos] == '"') {
                    ok = Text(c, cmd.action, why);
                    if (!ok) whyAt = c.pos;
                } else {
                    const std::string_view a = c.Word();
                    if (a.empty()) ok = false, why = "an action expected";
                    else cmd.action = win32::Utf16FromUtf8(a);
                }
            }
        } else {
            ok = false;
            whyAt = wordAt;
            why = "unknown command \"" + std::string(word.substr(0, 40)) + "\"";
        }
        // Catches leftovers for all commands in one place; a trailing comment passes because AtEnd
        // treats it as the end.
        if (ok && !c.AtEnd()) {
            ok = false;
            whyAt = (c.Blanks(), c.pos);
            why = "unexpected text after the command";
        }
        if (ok) out.push_back(std::move(cmd));
        else error(whyAt, why);
        if (last) break;
    }
    return errors.size() == before;
}

// Runs one command. ParseScript has already checked the ranges, so the casts here rely on commands
// that came from it.
void RunCommand(Session& s, const Command& c) {
    switch (c.op) {
        case Command::Op::Click:
        case Command::Op::Press:
        case Command::Op::Move:
        case Command::Op::Release:
        case Command::Op::Select: {
            // Ids from 0x80000000 up become negative in the cast to int: 0xFFFFFFFF is looked up
            // as -1.
            HWND h = c.byOrdinal ? s.WindowByOrdinal(static_cast<std::uint64_t>(c.number))
                                 : s.WindowById(static_cast<int>(c.number));
            // A missing window is reported through the session with the script line, and the
            // command does nothing more.
            if (!h) {
                s.Fail("line " + std::to_string(c.line) + ": " + (c.op == Command::Op::Click ? "Click: " : "") +
                       "no such window");
                return;
            }
            const POINT p{c.x, c.y};
            // Only a Click with "at" uses the point; a plain Click leaves the position to the
            // session.
            if (c.op == Command::Op::Click && c.at) s.ClickAt(h, p, c.right);
            else if (c.op == Command::Op::Click) s.Click(h, c.right);
            else if (c.op == Command::Op::Press) s.Press(h, p);
            else if (c.op == Command::Op::Move) s.MoveTo(h, p);
            else if (c.op == Command::Op::Release) s.Release(h, p);
            else if (!s.Select(h, static_cast<int>(c.index)))
                s.Fail("line " + std::to_string(c.line) + ": Select: no item " + std::to_string(c.index));
            return;
        }
        case Command::Op::Key: s.Key(c.vk, c.modifiers); return;
        case Command::Op::Type: s.Type(c.text); return;
        case Command::Op::Advance: s.Advance(static_cast<ULONGLONG>(c.number)); return;
        case Command::Op::RunUntilIdle: s.RunUntilIdle(); return;
        case Command::Op::Respond: s.Respond(c.text, c.action); return;
        case Command::Op::Dump: s.AppendDump(); return;
        case Command::Op::Note: {
            std::string t;
            win32::Utf8FromUtf16(c.text, t);
            s.Note(t);
            return;
        }
    }
}

}  // namespace ui::test
