/*
 * Turns script text into one flat list of tokens, doing the work of a C preprocessor on the way. A
 * file's comments are blanked, then its lines are taken in order: a directive changes macros,
 * conditionals or the input, and other lines in an active region are lexed and pass through macro
 * expansion onto the token list. An include runs the same path at the place where it stands, so
 * macros, open conditionals and tokens are shared by the files of one load. Conditions borrow the
 * end of the token list as scratch space. LoadText closes the list with an end token, and failures
 * leave as an Error exception.
 */
#include "tools/rc/Script.h"

#include <cctype>
#include <fstream>
#include <functional>
#include <sstream>

namespace rc {

namespace {

// The script itself is depth 0. A file at depth 32 is still read, but an include inside it is
// refused, which ends a file that includes itself.
constexpr int kMaxIncludeDepth = 32;
// Macro bodies are expanded when used, not when defined, so a macro that names itself, directly or
// through others, would recurse until this bound turns it into an error.
constexpr int kMaxExpansionDepth = 64;

std::string Lower(std::string s) {
    // The character functions are undefined for negative values, and a UTF-8 byte held in a plain
    // char may be negative, hence the cast here and in the tests below.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool IsIdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsIdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The folder that quoted includes are looked up in: "res/app.rc" gives "res", "app.rc" gives ".",
// and "/app.rc" gives an empty text, which still makes a right path once "/" and a name are added.
std::string Folder(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// Binary mode keeps the bytes as they are, so a carriage return survives and the line code has to
// allow for it. An empty file counts as read and gives an empty text.
bool ReadFile(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    text = s.str();
    return !in.bad();
}

// Comments become spaces, newlines stay, so lines and columns hold.
std::string StripComments(const std::string& file, const std::string& s) {
    std::string out = s;
    int line = 1;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const char c = out[i];
        if (c == '\n') {
            ++line;
        } else if (c == '"') {
            for (++i; i < out.size() && out[i] != '\n'; ++i) {
                if (out[i] == '\\' && i + 1 < out.size() && out[i + 1] != '\n') ++i;
                else if (out[i] == '"') {
                    if (i + 1 < out.size() && out[i + 1] == '"') ++i;  // "" inside a text
                    else break;
                }
            }
            // An unclosed text stops at its newline, which the outer loop then steps over, so it
            // has to be counted here. LexLine reports the missing quote if the line is lexed.
            if (i < out.size() && out[i] == '\n') ++line;
        } else if (c == '/' && i + 1 < out.size() && out[i + 1] == '/') {
            while (i < out.size() && out[i] != '\n') out[i++] = ' ';
            if (i < out.size()) ++line;
        } else if (c == '/' && i + 1 < out.size() && out[i + 1] == '*') {
            const int startLine = line;
            out[i] = out[i + 1] = ' ';
            std::size_t j = i + 2;
            for (; j + 1 < out.size() && !(out[j] == '*' && out[j + 1] == '/'); ++j) {
                if (out[j] == '\n') ++line;
                else out[j] = ' ';
            }
            if (j + 1 >= out.size()) throw Error(file, startLine, 1, "comment not closed");
            out[j] = out[j + 1] = ' ';
            i = j + 1;
        }
    }
    return out;
}

// Appends a code point as UTF-16.
void PutCodePoint(std::u16string& out, std::uint32_t cp) {
    if (cp >= 0x10000) {
        // Above 0xFFFF a surrogate pair is needed. 0x1F600 less 0x10000 is 0xF600; its upper bits,
        // 0x3D, give 0xD83D and its low ten bits, 0x200, give 0xDE00.
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
        out.push_back(static_cast<char16_t>(cp));
    }
}

// UTF-8 bytes as UTF-16; false at the first byte that is not UTF-8.
bool DecodeUtf8(const std::string& bytes, std::u16string& out) {
    for (std::size_t i = 0; i < bytes.size();) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        // Here n is the number of continuation bytes the lead byte announces, or -1 for a byte
        // that cannot start a sequence.
        int n = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
        // The last byte of the sequence is at i + n, so a sequence cut off by the end of the text
        // fails before it is read.
        if (n < 0 || i + n >= bytes.size()) return false;
        // The mask keeps the payload of the lead byte: 0x1F, 0x0F or 0x07 for n of 1, 2 or 3. For
        // the bytes C3 A9 it leaves 3, and the loop makes 3 << 6 | 0x29, which is 0xE9.
        std::uint32_t cp = n == 0 ? b : b & (0x3F >> n);
        for (int k = 1; k <= n; ++k) {
            const auto c = static_cast<unsigned char>(bytes[i + k]);
            if ((c & 0xC0) != 0x80) return false;
            cp = cp << 6 | (c & 0x3F);
        }
        // The smallest code point for each length. Anything lower is an overlong form, such as C0
        // 80 for 0, and is refused, as are surrogates and values above 0x10FFFF. What was decoded
        // before a failure stays in the output, so the caller must drop it.
        static constexpr std::uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        PutCodePoint(out, cp);
        i += n + 1;
    }
    return true;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

Error::Error(const std::string& file, int line, int column, const std::string& text)
    : std::runtime_error(file + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + text) {}

// Keywords match in any case, unlike macro names, which are looked up exactly as written.
bool Token::IsWord(const char* word) const { return kind == Kind::Ident && Lower(text) == Lower(word); }

// What a directive needs to know of the file it stands in: the path, for error places and for
// finding quoted includes beside it.
struct Script::Source {
    std::string path;
};

Script::Script(std::vector<std::string> includeDirs, std::map<std::string, std::string> defines)
    : includeDirs_(std::move(includeDirs)) {
    // Values are lexed just like the body of a #define, so an empty value still defines the name,
    // and the name then expands to nothing.
    for (const auto& [name, value] : defines) macros_[name] = LexLine("<command line>", value, 1, 1);
}

void Script::Load(const std::string& path) {
    std::string text;
    if (!ReadFile(path, text)) throw Error(path, 0, 0, "cannot be read");
    LoadText(path, text);
}

void Script::LoadText(const std::string& path, const std::string& text) {
    Process(path, text, 0);
    // Conditionals are checked once, after the script and its includes have been processed,
    // because they share one stack.
    if (!conditionals_.empty()) throw Error(path, 0, 0, "#if without #endif");
    Token end;
    end.file = path;
    end.line = tokens_.empty() ? 1 : tokens_.back().line;
    tokens_.push_back(end);
}

// The innermost entry is enough: a branch is only made active when the region around it was active
// too.
bool Script::Active() const { return conditionals_.empty() || conditionals_.back().active; }

void Script::Process(const std::string& path, const std::string& raw, int depth) {
    files_.push_back(path);
    Source src{path};
    std::string text = StripComments(path, raw);
    // A byte order mark is blanked, not removed, so columns on the first line still count the
    // file's bytes.
    if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.replace(0, 3, "   ");
    std::size_t at = 0;
    int lineNo = 0;
    // The test includes at == size so that a last line without a newline is handled, and an empty
    // text counts as one empty line.
    while (at <= text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        ++lineNo;
        const int firstLine = lineNo;
        // A directive continues over lines that end with a backslash.
        std::size_t first = line.find_first_not_of(" \t\r");
        const bool directive = first != std::string::npos && line[first] == '#';
        while (directive && !line.empty() && (line.back() == '\\' || (line.back() == '\r' && line.size() > 1 &&
                                                                      line[line.size() - 2] == '\\'))) {
            // Erasing from the last backslash also takes a carriage return after it. The next line
            // is then joined on, while firstLine keeps the place where the directive began, and
            // that is the line reported for its tokens and errors.
            line.erase(line.find_last_of('\\'));
            at = end + 1;
            if (at > text.size()) break;
            end = text.find('\n', at);
            if (end == std::string::npos) end = text.size();
            line += text.substr(at, end - at);
            ++lineNo;
        }
        if (directive) {
            // Directives are run in skipped regions as well, since nested conditionals must be
            // tracked there. The column passed is that of the character after '#': with '#' at
            // index 0 it is 2.
            Directive(src, line.substr(first + 1), firstLine, static_cast<int>(first) + 2, depth);
        } else if (Active()) {
            // Lines in a skipped region are not even lexed, so text there that is no valid script
            // raises no error.
            for (const Token& t : LexLine(path, line, firstLine, 1)) Emit(t, 0);
        }
        at = end + 1;
    }
}

void Script::Emit(const Token& t, int depth) {
    if (t.kind == Token::Kind::Ident) {
        auto it = macros_.find(t.text);
        if (it != macros_.end()) {
            if (depth > kMaxExpansionDepth) throw Error(t.file, t.line, t.column, "macro " + t.text + " expands without end");
            // Each token of the body is expanded in turn, so a body may name macros defined after
            // it. The copies take the place of the use, and errors then point at the script's own
            // line, not at the #define.
            for (Token expanded : it->second) {
                expanded.file = t.file;
                expanded.line = t.line;
                expanded.column = t.column;
                Emit(expanded, depth + 1);
            }
            return;
        }
    }
    tokens_.push_back(t);
}

void Script::Directive(Source& src, const std::string& line, int lineNo, int column0, int depth) {
    std::size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos) return;  // a lone '#'
    std::size_t j = i;
    while (j < line.size() && IsIdentChar(line[j])) ++j;
    const std::string name = line.substr(i, j - i);
    std::string rest = line.substr(j);
    const int column = column0 + static_cast<int>(i);
    // Lexing the rest is put off until a directive asks for it, because an include path or a
    // condition in a skipped region need not be valid tokens.
    auto restTokens = [&] { return LexLine(src.path, rest, lineNo, column0 + static_cast<int>(j)); };
    // The name is taken as written, without expansion, since #ifdef and #undef are about the macro
    // itself and not its value.
    auto wordOf = [&](const char* what) {
        std::vector<Token> t = restTokens();
        if (t.size() != 1 || t[0].kind != Token::Kind::Ident) throw Error(src.path, lineNo, column, std::string("#") + what + " needs one name");
        return t[0].text;
    };

    if (name == "ifdef" || name == "ifndef") {
        const bool parent = Active();
        const bool defined = macros_.count(wordOf(name.c_str())) != 0;
        const bool take = parent && (name == "ifdef" ? defined : !defined);
        // An entry is pushed even in a skipped region, so that the matching #endif closes this
        // conditional and not an outer one.
        conditionals_.push_back({take, take, parent, false});
        return;
    }
    if (name == "if") {
        const bool parent = Active();
        // The condition is evaluated only if the surrounding region is active; a skipped #if may
        // hold anything.
        const bool take = parent && EvalCondition(restTokens()) != 0;
        conditionals_.push_back({take, take, parent, false});
        return;
    }
    if (name == "elif" || name == "else") {
        if (conditionals_.empty() || conditionals_.back().sawElse)
            throw Error(src.path, lineNo, column, "#" + name + " without #if");
        Conditional& c = conditionals_.back();
        bool take = false;
        // At most one branch is taken. With #if 0, #elif 1, #else, the second sets taken and the
        // #else stays inactive. Once a branch was taken, or if the parent is skipped, an #elif
        // condition is not evaluated.
        if (c.parent && !c.taken) take = name == "else" || EvalCondition(restTokens()) != 0;
        c.active = take;
        c.taken = c.taken || take;
        c.sawElse = name == "else";
        return;
    }
    if (name == "endif") {
        if (conditionals_.empty()) throw Error(src.path, lineNo, column, "#endif without #if");
        conditionals_.pop_back();
        return;
    }
    // From here on directives have effects beyond the conditional stack, so in a skipped region
    // they are ignored, unknown ones included.
    if (!Active()) return;
    if (name == "define") {
        std::size_t k = rest.find_first_not_of(" \t");
        if (k == std::string::npos || !IsIdentStart(rest[k])) throw Error(src.path, lineNo, column, "#define needs a name");
        std::size_t e = k;
        while (e < rest.size() && IsIdentChar(rest[e])) ++e;
        const std::string macro = rest.substr(k, e - k);
        // Only a parenthesis directly after the name marks a macro with parameters; "#define X
        // (1)" has a space and is an ordinary body.
        if (e < rest.size() && rest[e] == '(')
            throw Error(src.path, lineNo, column, "function-like macro " + macro + " is not supported");
        // The body is stored unexpanded, and a later #define of the same name replaces it. Without
        // a body the list is empty, yet the name counts as defined.
        macros_[macro] = LexLine(src.path, rest.substr(e), lineNo, column0 + static_cast<int>(j + e));
        return;
    }
    if (name == "undef") {
        macros_.erase(wordOf("undef"));
        return;
    }
    if (name == "include") {
        std::size_t k = rest.find_first_not_of(" \t");
        const char open = k == std::string::npos ? '\0' : rest[k];
        const char close = open == '<' ? '>' : '"';
        // The path is cut from the raw text, not from tokens, so backslashes are no escapes in it
        // and macros are not expanded.
        const std::size_t e = open == '"' || open == '<' ? rest.find(close, k + 1) : std::string::npos;
        if (e == std::string::npos) throw Error(src.path, lineNo, column, "#include needs \"file\"");
        const std::string file = rest.substr(k + 1, e - k - 1);
        if (depth >= kMaxIncludeDepth) throw Error(src.path, lineNo, column, "includes nested too deep at " + file);
        std::vector<std::string> candidates;
        if (!file.empty() && file[0] == '/') candidates.push_back(file);
        else {
            // The quoted form looks beside the including file first; the angle form uses the
            // include folders alone. The first candidate that can be read wins.
            if (open == '"') candidates.push_back(Folder(src.path) + "/" + file);
            for (const std::string& d : includeDirs_) candidates.push_back(d + "/" + file);
        }
        for (const std::string& c : candidates) {
            std::string text;
            if (ReadFile(c, text)) {
                // The included file is processed before the next line of this one, so its tokens
                // and macros are in place for what follows.
                Process(c, text, depth + 1);
                return;
            }
        }
        throw Error(src.path, lineNo, column, "included file " + file + " not found");
    }
    if (name == "pragma") {
        const std::vector<Token> t = restTokens();
        if (!t.empty() && t[0].IsWord("code_page"))
            throw Error(src.path, lineNo, column, "code page statements are refused: scripts are UTF-8");
        throw Error(src.path, lineNo, column, "unknown #pragma");
    }
    throw Error(src.path, lineNo, column, "unknown directive #" + name);
}

// Cuts one line into tokens without expanding macros. The column of s[0] is column0, so a caller
// passing part of a line still gets true columns.
std::vector<Token> Script::LexLine(const std::string& file, const std::string& s, int line, int column0) {
    std::vector<Token> out;
    std::size_t i = 0;
    while (i < s.size()) {
        const char c = s[i];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
            ++i;
            continue;
        }
        Token t;
        t.file = file;
        t.line = line;
        t.column = column0 + static_cast<int>(i);
        // The prefix counts only directly before the quote; otherwise the letter begins an
        // ordinary name.
        const bool wide = (c == 'L' || c == 'l') && i + 1 < s.size() && s[i + 1] == '"';
        if (c == '"' || wide) {
            t.kind = Token::Kind::String;
            t.wide = wide;
            i += wide ? 2 : 1;
            std::string bytes;       // narrow: UTF-8 and escaped bytes
            std::u16string units;    // wide: decoded as it goes
            std::string pending;     // wide: UTF-8 not yet decoded
            // Wide texts collect source bytes in pending and decode them in runs, as a character
            // may span several bytes.
            auto flush = [&] {
                if (!DecodeUtf8(pending, units)) throw Error(file, line, t.column, "text is not UTF-8");
                pending.clear();
            };
            bool closed = false;
            while (i < s.size()) {
                char d = s[i];
                if (d == '"') {
                    if (i + 1 < s.size() && s[i + 1] == '"') {
                        (wide ? pending : bytes).push_back('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                if (d != '\\') {
                    (wide ? pending : bytes).push_back(d);
                    ++i;
                    continue;
                }
                // A backslash at the end of the line leaves closed false, so the text is reported
                // as not closed.
                if (++i >= s.size()) break;
                d = s[i++];
                std::uint32_t v = 0;
                switch (d) {
                    case 'n': v = '\n'; break;
                    case 't': v = '\t'; break;
                    case 'r': v = '\r'; break;
                    case 'a': v = '\a'; break;
                    case 'b': v = '\b'; break;
                    case 'f': v = '\f'; break;
                    case 'v': v = '\v'; break;
                    case '\\': v = '\\'; break;
                    case '"': v = '"'; break;
                    case '\'': v = '\''; break;
                    case 'x': {
                        // A wide escape fills a 16-bit unit, a narrow one a byte. "\x41B" is
                        // therefore the byte 0x41 and then the letter B, while L"\x41B" is the
                        // single unit 0x41B.
                        const int most = wide ? 4 : 2;
                        int n = 0;
                        while (n < most && i < s.size() && HexDigit(s[i]) >= 0) v = v * 16 + HexDigit(s[i++]), ++n;
                        if (n == 0) throw Error(file, line, column0 + static_cast<int>(i), "\\x without hex digits");
                        break;
                    }
                    default:
                        if (d >= '0' && d <= '7') {
                            v = d - '0';
                            for (int n = 1; n < 3 && i < s.size() && s[i] >= '0' && s[i] <= '7'; ++n) v = v * 8 + (s[i++] - '0');
                            break;
                        }
                        // Both characters of the escape are already consumed, so going back two
                        // gives the column of the backslash.
                        throw Error(file, line, column0 + static_cast<int>(i) - 2, std::string("unknown escape \\") + d);
                }
                if (wide) {
                    // A wide escape is a finished UTF-16 unit and must not go through the decoder.
                    // The bytes before it are decoded first to keep the order.
                    flush();
                    units.push_back(static_cast<char16_t>(v));
                } else {
                    // A narrow escape is a raw byte that takes part in decoding later: "\xC3\xA9"
                    // becomes the one character 0xE9, whereas L"\xC3\xA9" stays two units.
                    bytes.push_back(static_cast<char>(v & 0xFF));
                }
            }
            if (!closed) throw Error(file, line, t.column, "text not closed on its line");
            if (wide) {
                flush();
                t.units = std::move(units);
            } else {
                // Data statements take the bytes; texts must be UTF-8.
                t.bytes = bytes;
                // Bytes that are not UTF-8 are no error at this point, as the text may be meant as
                // data. The units decoded so far are dropped and the token is marked, which leaves
                // the decision to its user.
                if (!DecodeUtf8(bytes, t.units)) {
                    t.units.clear();
                    t.utf8 = false;
                }
            }
            out.push_back(std::move(t));
            continue;
        }
        if (std::isdigit(static_cast<unsigned char>(c))) {
            t.kind = Token::Kind::Number;
            std::size_t j = i;
            // Values are kept to 32 bits at each digit, so 0x100000001 gives 1. A leading zero
            // does not mean octal: 010 is 10.
            std::uint64_t v = 0;
            if (c == '0' && j + 1 < s.size() && (s[j + 1] == 'x' || s[j + 1] == 'X')) {
                j += 2;
                const std::size_t digits = j;
                while (j < s.size() && HexDigit(s[j]) >= 0) v = (v * 16 + HexDigit(s[j++])) & 0xFFFFFFFFull;
                if (j == digits) throw Error(file, line, t.column, "0x without hex digits");
            } else {
                while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) v = (v * 10 + (s[j++] - '0')) & 0xFFFFFFFFull;
            }
            // Suffixes may be combined in any order, but only L leaves a mark on the token.
            while (j < s.size() && (s[j] == 'L' || s[j] == 'l' || s[j] == 'U' || s[j] == 'u')) {
                if (s[j] == 'L' || s[j] == 'l') t.isLong = true;
                ++j;
            }
            // A name character right after the digits or suffix, as in 12ab, is refused so that it
            // does not split into a number and a name.
            if (j < s.size() && IsIdentChar(s[j])) throw Error(file, line, t.column, "malformed number");
            t.value = static_cast<std::uint32_t>(v);
            t.text = s.substr(i, j - i);
            i = j;
            out.push_back(std::move(t));
            continue;
        }
        if (IsIdentStart(c)) {
            std::size_t j = i;
            while (j < s.size() && IsIdentChar(s[j])) ++j;
            t.kind = Token::Kind::Ident;
            t.text = s.substr(i, j - i);
            i = j;
            out.push_back(std::move(t));
            continue;
        }
        // The first match wins, so the operators of two characters must stay ahead of those of
        // one; otherwise "<<" would be read as two "<".
        static const char* const kPunct[] = {"&&", "||", "==", "!=", "<=", ">=", "<<", ">>", ",", "|", "&", "+", "-",
                                             "~", "(", ")", "*", "/", "%", "!", "<", ">", "^", "{", "}"};
        bool matched = false;
        for (const char* p : kPunct) {
            const std::size_t n = std::char_traits<char>::length(p);
            if (s.compare(i, n, p) == 0) {
                t.kind = Token::Kind::Punct;
                t.text = p;
                i += n;
                matched = true;
                break;
            }
        }
        if (!matched) throw Error(file, line, t.column, std::string("unexpected character '") + c + "'");
        out.push_back(std::move(t));
    }
    return out;
}

// Evaluates in two passes: the raw tokens are first reduced to numbers and punctuation, then
// parsed. The table of named constants is not consulted, so a window style that no macro defines
// counts as 0 here.
std::int64_t Script::EvalCondition(const std::vector<Token>& raw) {
    // defined(X) and defined X first, then macros expanded; names left over
    // are 0, as the C preprocessor has it.
    std::vector<Token> tokens;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i].kind == Token::Kind::Ident && raw[i].text == "defined") {
            std::size_t k = i + 1;
            const bool paren = k < raw.size() && raw[k].Is("(");
            if (paren) ++k;
            if (k >= raw.size() || raw[k].kind != Token::Kind::Ident)
                throw Error(raw[i].file, raw[i].line, raw[i].column, "defined needs a name");
            // The result takes the place of the word "defined", so a later error in the condition
            // still has a position.
            Token n = raw[i];
            n.kind = Token::Kind::Number;
            n.value = macros_.count(raw[k].text) ? 1 : 0;
            tokens.push_back(n);
            // This leaves i on the last token used, the name or the closing parenthesis, and the
            // loop's own step moves past it.
            i = k + (paren ? 1 : 0);
            if (paren && (i >= raw.size() || !raw[i].Is(")")))
                throw Error(raw[k].file, raw[k].line, raw[k].column, "defined( without )");
            continue;
        }
        // Emit only writes to the script's token list, so the expansion is appended there, copied
        // out and cut off again. Without the resize below, condition tokens would end up among the
        // script's statements.
        const std::size_t before = tokens_.size();
        Emit(raw[i], 0);
        for (std::size_t k = before; k < tokens_.size(); ++k) {
            Token t = tokens_[k];
            if (t.kind == Token::Kind::Ident) {
                t.kind = Token::Kind::Number;
                t.value = 0;
            }
            tokens.push_back(t);
        }
        tokens_.resize(before);
    }
    // A condition whose macros all expand to nothing ends here as well. The parser below relies on
    // at least one token being present.
    if (tokens.empty()) throw Error(raw.empty() ? "" : raw[0].file, raw.empty() ? 0 : raw[0].line, 0, "#if without a condition");
    std::size_t at = 0;
    // Precedence climbing over the C operators a condition uses.
    struct Op {
        const char* text;
        int prec;
    };
    // A higher number binds tighter. Punctuation not listed, such as a closing parenthesis, ends
    // an expression.
    static const Op kOps[] = {{"||", 1}, {"&&", 2}, {"|", 3}, {"^", 4}, {"&", 5}, {"==", 6}, {"!=", 6},
                              {"<", 7},  {">", 7},  {"<=", 7}, {">=", 7}, {"<<", 8}, {">>", 8}, {"+", 9},
                              {"-", 9},  {"*", 10}, {"/", 10}, {"%", 10}};
    const Token& last = tokens.back();
    auto fail = [&](const Token& t, const std::string& why) { throw Error(t.file, t.line, t.column, why); };
    // The two parsers call each other through parentheses, so expr is declared first and filled in
    // after unary. Both share the position at.
    std::function<std::int64_t(int)> expr;
    std::function<std::int64_t()> unary = [&]() -> std::int64_t {
        if (at >= tokens.size()) fail(last, "condition ends early");
        const Token& t = tokens[at++];
        if (t.Is("-")) return -unary();
        if (t.Is("+")) return unary();
        if (t.Is("~")) return ~unary();
        if (t.Is("!")) return !unary();
        if (t.Is("(")) {
            const std::int64_t v = expr(1);
            if (at >= tokens.size() || !tokens[at].Is(")")) fail(t, "( without )");
            ++at;
            return v;
        }
        // The token's 32-bit unsigned value is widened to 64 bits signed, so 0xFFFFFFFF is
        // 4294967295 and does not equal -1.
        if (t.kind == Token::Kind::Number) return t.value;
        fail(t, "unexpected " + t.text + " in condition");
        // Not reached, since fail throws; it gives the lambda a value on each path.
        return 0;
    };
    // Parses an operand, then takes in operators as long as they bind at least as tightly as
    // minPrec.
    expr = [&](int minPrec) -> std::int64_t {
        std::int64_t lhs = unary();
        for (;;) {
            if (at >= tokens.size() || tokens[at].kind != Token::Kind::Punct) return lhs;
            const Op* op = nullptr;
            for (const Op& o : kOps)
                if (tokens[at].text == o.text) op = &o;
            if (op == nullptr || op->prec < minPrec) return lhs;
            const Token& opToken = tokens[at++];
            // Asking for one level more makes equal operators group to the left: in 10 - 4 - 3 the
            // right side stops at 4, giving 6 and then 3. In 1 + 2 * 3 the product binds tighter,
            // so the right side is 6.
            const std::int64_t rhs = expr(op->prec + 1);
            const std::string o = op->text;
            if ((o == "/" || o == "%") && rhs == 0) fail(opToken, "division by zero in condition");
            // Comparisons and logical operators give 0 or 1. Shift counts are masked to 0 to 63
            // because C++ leaves larger or negative ones undefined.
            lhs = o == "||" ? (lhs || rhs) : o == "&&" ? (lhs && rhs) : o == "|" ? (lhs | rhs) : o == "^" ? (lhs ^ rhs)
                : o == "&" ? (lhs & rhs) : o == "==" ? (lhs == rhs) : o == "!=" ? (lhs != rhs) : o == "<" ? (lhs < rhs)
                : o == ">" ? (lhs > rhs) : o == "<=" ? (lhs <= rhs) : o == ">=" ? (lhs >= rhs)
                : o == "<<" ? (lhs << (rhs & 63)) : o == ">>" ? (lhs >> (rhs & 63)) : o == "+" ? (lhs + rhs)
                : o == "-" ? (lhs - rhs) : o == "*" ? (lhs * rhs) : o == "/" ? (lhs / rhs) : (lhs % rhs);
        }
    };
    const std::int64_t v = expr(1);
    // A complete expression followed by more tokens, as in "1 2" or a stray closing parenthesis,
    // is an error, not ignored.
    if (at != tokens.size()) fail(tokens[at], "unexpected " + tokens[at].text + " in condition");
    return v;
}

}  // namespace rc
