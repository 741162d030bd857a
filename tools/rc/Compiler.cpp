#include "tools/rc/Compiler.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "platform/win32/bytes.h"
#include "platform/win32/resource_layouts.h"
#include "tools/rc/Constants.h"

namespace rc {

namespace {

using win32::ResourceEntry;
using win32::ResourceId;
using Kind = Token::Kind;

// Memory flags as windres gives them per kind.
constexpr std::uint16_t kMoveablePureDiscardable = 0x1030;
constexpr std::uint16_t kMoveableDiscardable = 0x1010;

// Style defaults of the control statements: class ordinal and style.
constexpr std::uint32_t kChildVisible = 0x50000000;
constexpr std::uint32_t kTabStop = 0x10000;
constexpr std::uint32_t kGroup = 0x20000;
constexpr std::uint32_t kBorder = 0x800000;

struct ControlForm {
    const char* keyword;
    std::uint16_t classAtom;
    std::uint32_t style;      // when the statement gives no style
    std::uint32_t baseStyle;  // what a given style is applied to
    bool hasText;
};

// The statements that make one control, with the class and styles windres
// gives each.
constexpr ControlForm kControlForms[] = {
    {"LTEXT", 0x82, kChildVisible | kGroup | 0x0, kChildVisible | 0x0, true},
    {"RTEXT", 0x82, kChildVisible | kGroup | 0x2, kChildVisible | 0x2, true},
    {"CTEXT", 0x82, kChildVisible | kGroup | 0x1, kChildVisible | 0x1, true},
    {"PUSHBUTTON", 0x80, kChildVisible | kTabStop | 0x0, kChildVisible | kTabStop | 0x0, true},
    {"DEFPUSHBUTTON", 0x80, kChildVisible | kTabStop | 0x1, kChildVisible | kTabStop | 0x1, true},
    {"CHECKBOX", 0x80, kChildVisible | kTabStop | 0x2, kChildVisible | kTabStop | 0x2, true},
    {"AUTOCHECKBOX", 0x80, kChildVisible | kTabStop | 0x3, kChildVisible | kTabStop | 0x3, true},
    {"RADIOBUTTON", 0x80, kChildVisible | kTabStop | 0x4, kChildVisible | 0x4, true},
    {"STATE3", 0x80, kChildVisible | kTabStop | 0x5, kChildVisible | 0x5, true},
    {"AUTO3STATE", 0x80, kChildVisible | kTabStop | 0x6, kChildVisible | 0x6, true},
    {"GROUPBOX", 0x80, kChildVisible | 0x7, kChildVisible | 0x7, true},
    {"AUTORADIOBUTTON", 0x80, kChildVisible | kTabStop | 0x9, kChildVisible | 0x9, true},
    {"PUSHBOX", 0x80, kChildVisible | kTabStop | 0xC, kChildVisible | 0xC, true},
    {"EDITTEXT", 0x81, kChildVisible | kBorder | kTabStop, kChildVisible | kBorder | kTabStop, false},
    {"LISTBOX", 0x83, kChildVisible | kBorder | 0x1, kChildVisible | kBorder | 0x1, false},
    {"SCROLLBAR", 0x84, kChildVisible, kChildVisible, false},
    {"COMBOBOX", 0x85, kChildVisible | kTabStop | 0x1, kChildVisible, false},
};

struct FlagWord {
    const char* word;
    std::uint32_t value;
};
constexpr FlagWord kMenuFlags[] = {{"CHECKED", 0x8},        {"GRAYED", 0x1},    {"INACTIVE", 0x2},
                                   {"MENUBARBREAK", 0x20}, {"MENUBREAK", 0x40}, {"HELP", 0x4000}};
constexpr FlagWord kAcceleratorFlags[] = {{"VIRTKEY", 0x1}, {"ASCII", 0x0}, {"NOINVERT", 0x2},
                                          {"SHIFT", 0x4},   {"CONTROL", 0x8}, {"ALT", 0x10}};
constexpr FlagWord kMemoryWords[] = {{"MOVEABLE", 0x10}, {"FIXED", 0},    {"PURE", 0x20}, {"IMPURE", 0},
                                     {"PRELOAD", 0x40},  {"LOADONCALL", 0}, {"DISCARDABLE", 0x1000}};

std::u16string Upper(std::u16string s) {
    for (char16_t& c : s)
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
    return s;
}

std::u16string Wide(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

struct Value {
    std::uint32_t value = 0;
    bool isLong = false;
};

class Parser {
public:
    Parser(const Script& script, std::string scriptPath, std::vector<std::string> includeDirs)
        : t_(script.Tokens()), includeDirs_(std::move(includeDirs)) {
        (void)scriptPath;
    }

    Compiled Run() {
        while (Peek().kind != Kind::End) Statement();
        Finish();
        return std::move(out_);
    }

private:
    // ---- tokens ----
    const Token& Peek(std::size_t ahead = 0) const {
        const std::size_t i = std::min(at_ + ahead, t_.size() - 1);
        return t_[i];
    }
    const Token& Next() {
        const Token& t = t_[at_];
        if (at_ + 1 < t_.size()) ++at_;
        return t;
    }
    [[noreturn]] void Fail(const Token& t, const std::string& why) const {
        throw Error(t.file, t.line, t.column, why);
    }
    static std::string Show(const Token& t) {
        switch (t.kind) {
            case Kind::End: return "the end of the script";
            case Kind::String: return "a text";
            case Kind::Number: return t.text;
            default: return "'" + t.text + "'";
        }
    }
    bool Comma() {
        if (Peek().Is(",")) {
            Next();
            return true;
        }
        return false;
    }
    void ExpectComma() {
        if (!Comma()) Fail(Peek(), "',' expected before " + Show(Peek()));
    }
    bool AtBegin() const { return Peek().IsWord("BEGIN") || Peek().Is("{"); }
    bool AtEnd() const { return Peek().IsWord("END") || Peek().Is("}"); }
    void ExpectBegin() {
        if (!AtBegin()) Fail(Peek(), "BEGIN expected before " + Show(Peek()));
        Next();
    }
    void ExpectEnd() {
        if (!AtEnd()) Fail(Peek(), "END expected before " + Show(Peek()));
        Next();
    }
    const Token& ExpectString() {
        if (Peek().kind != Kind::String) Fail(Peek(), "a text expected before " + Show(Peek()));
        return Next();
    }
    std::u16string Text(const Token& t) const {
        if (!t.utf8) Fail(t, "text is not UTF-8");
        return t.units;
    }
    // Whether the next token can start an expression.
    bool AtExpression() const {
        const Token& t = Peek();
        return t.kind == Kind::Number || t.Is("(") || t.Is("-") || t.Is("~") || t.Is("+") ||
               (t.kind == Kind::Ident && FindConstant(t.text) != nullptr);
    }

    // ---- expressions: | & + - * / % over numbers and named constants ----
    Value Primary() {
        const Token& t = Next();
        if (t.kind == Kind::Number) return {t.value, t.isLong};
        if (t.Is("(")) {
            Value v = Expr();
            if (!Peek().Is(")")) Fail(Peek(), "')' expected before " + Show(Peek()));
            Next();
            return v;
        }
        if (t.Is("-")) {
            Value v = Primary();
            v.value = 0u - v.value;
            return v;
        }
        if (t.Is("+")) return Primary();
        if (t.Is("~")) {
            Value v = Primary();
            v.value = ~v.value;
            return v;
        }
        if (t.kind == Kind::Ident) {
            if (const Constant* c = FindConstant(t.text)) return {c->value, true};
            Fail(t, "unknown name " + t.text);
        }
        Fail(t, "a number expected, not " + Show(t));
    }
    Value Binary(int level) {
        static const char* const kLevels[][3] = {{"|", nullptr, nullptr}, {"&", nullptr, nullptr},
                                                 {"+", "-", nullptr},     {"*", "/", "%"}};
        if (level == 4) return Primary();
        Value lhs = Binary(level + 1);
        for (;;) {
            const char* op = nullptr;
            for (const char* o : kLevels[level])
                if (o != nullptr && Peek().Is(o)) op = o;
            if (op == nullptr) return lhs;
            const Token& opToken = Next();
            const Value rhs = Binary(level + 1);
            const std::string o = op;
            if ((o == "/" || o == "%") && rhs.value == 0) Fail(opToken, "division by zero");
            lhs.value = o == "|" ? lhs.value | rhs.value : o == "&" ? lhs.value & rhs.value
                      : o == "+" ? lhs.value + rhs.value : o == "-" ? lhs.value - rhs.value
                      : o == "*" ? lhs.value * rhs.value : o == "/" ? lhs.value / rhs.value : lhs.value % rhs.value;
            lhs.isLong = lhs.isLong || rhs.isLong;
        }
    }
    Value Expr() { return Binary(0); }
    std::uint32_t Number() { return Expr().value; }
    std::int16_t Coordinate() { return static_cast<std::int16_t>(Number()); }

    // A style: terms joined by '|', each may be "NOT term", applied in order
    // to `style`.
    std::uint32_t Style(std::uint32_t style) {
        for (;;) {
            if (Peek().IsWord("NOT")) {
                Next();
                style &= ~Binary(1).value;
            } else {
                style |= Binary(1).value;
            }
            if (!Peek().Is("|")) return style;
            Next();
        }
    }

    // ---- names, types, options ----
    ResourceId NameOf(const Token& t) {
        if (t.kind == Kind::Number) return ResourceId::Ordinal(static_cast<std::uint16_t>(t.value));
        if (t.kind == Kind::Ident) return ResourceId::Text(Upper(Wide(t.text)));
        if (t.kind == Kind::String) return ResourceId::Text(Upper(Text(t)));
        Fail(t, "a resource name expected, not " + Show(t));
    }
    // A name or id that may be an expression: an ordinal, else a text.
    ResourceId IdOrName() {
        if (AtExpression()) return ResourceId::Ordinal(static_cast<std::uint16_t>(Number()));
        return NameOf(Next());
    }

    std::uint16_t MemoryFlags(std::uint16_t flags) {
        for (;;) {
            const FlagWord* hit = nullptr;
            for (const FlagWord& m : kMemoryWords)
                if (Peek().IsWord(m.word)) hit = &m;
            if (hit == nullptr) return flags;
            Next();
            const std::string w = hit->word;
            if (w == "FIXED") flags &= ~0x10;
            else if (w == "IMPURE") flags &= ~0x20;
            else if (w == "LOADONCALL") flags &= ~0x40;
            else flags |= static_cast<std::uint16_t>(hit->value);
        }
    }

    // LANGUAGE, CHARACTERISTICS and VERSION before a resource's body.
    bool CommonOption(std::uint16_t& language) {
        if (Peek().IsWord("LANGUAGE")) {
            Next();
            language = LanguageArgs();
            return true;
        }
        if (Peek().IsWord("CHARACTERISTICS") || Peek().IsWord("VERSION")) {
            Next();
            Number();
            return true;
        }
        return false;
    }
    // A resource's memory flags (from `flags`) and its LANGUAGE,
    // CHARACTERISTICS and VERSION options, before its body.
    std::pair<std::uint16_t, std::uint16_t> Head(std::uint16_t flags) {
        std::uint16_t language = language_;
        flags = MemoryFlags(flags);
        while (CommonOption(language)) {
        }
        return {language, flags};
    }

    // "x, y, cx, cy".
    void Rectangle(std::int16_t& x, std::int16_t& y, std::int16_t& cx, std::int16_t& cy) {
        x = Coordinate();
        ExpectComma();
        y = Coordinate();
        ExpectComma();
        cx = Coordinate();
        ExpectComma();
        cy = Coordinate();
    }

    std::uint16_t LanguageArgs() {
        const std::uint32_t primary = Number();
        ExpectComma();
        const std::uint32_t sub = Number();
        return static_cast<std::uint16_t>((sub << 10) | (primary & 0x3FF));
    }

    // ---- files ----
    std::vector<std::uint8_t> ReadData(const Token& t) {
        const std::string name(t.bytes);
        std::vector<std::string> candidates;
        if (!name.empty() && name[0] == '/') candidates.push_back(name);
        else {
            const std::size_t slash = t.file.find_last_of('/');
            candidates.push_back((slash == std::string::npos ? std::string(".") : t.file.substr(0, slash)) + "/" + name);
            for (const std::string& d : includeDirs_) candidates.push_back(d + "/" + name);
        }
        for (const std::string& c : candidates) {
            std::ifstream in(c, std::ios::binary);
            if (!in) continue;
            std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (in.bad()) Fail(t, "file " + name + " cannot be read");
            out_.files.push_back(c);
            return bytes;
        }
        Fail(t, "file " + name + " not found");
    }

    void Add(ResourceId type, ResourceId name, std::uint16_t language, std::uint16_t flags,
             std::vector<std::uint8_t> data) {
        ResourceEntry e;
        e.type = std::move(type);
        e.name = std::move(name);
        e.language = language;
        e.memoryFlags = flags;
        e.data = std::move(data);
        out_.resources.push_back(std::move(e));
    }

    // ---- statements ----
    void Statement() {
        const Token& first = Peek();
        if (first.IsWord("LANGUAGE")) {
            Next();
            language_ = LanguageArgs();
            return;
        }
        if (first.IsWord("STRINGTABLE")) {
            Next();
            StringTable();
            return;
        }
        const Token& nameToken = Peek();
        if (nameToken.kind != Kind::Number && nameToken.kind != Kind::Ident && nameToken.kind != Kind::String &&
            !AtExpression())
            Fail(nameToken, "a resource statement expected, not " + Show(nameToken));
        const ResourceId name = IdOrName();
        const Token& kind = Next();
        if (kind.IsWord("DIALOGEX")) return Dialog(name);
        if (kind.IsWord("DIALOG")) Fail(kind, "DIALOG templates are not supported: use DIALOGEX");
        if (kind.IsWord("MENU")) return MenuStatement(name, false);
        if (kind.IsWord("MENUEX")) return MenuStatement(name, true);
        if (kind.IsWord("ACCELERATORS")) return Accelerators(name);
        if (kind.IsWord("ICON")) return Icon(name);
        if (kind.IsWord("BITMAP")) return Bitmap(name);
        if (kind.IsWord("VERSIONINFO")) return VersionInfo(name);
        if (kind.IsWord("RCDATA")) return UserData(name, ResourceId::Ordinal(win32::kResourceData));
        if (kind.IsWord("DLGINIT")) return UserData(name, ResourceId::Ordinal(win32::kResourceDialogInit));
        static const char* const kUnsupported[] = {"CURSOR", "FONT", "MESSAGETABLE", "TOOLBAR", "HTML", "MANIFEST",
                                                   "PLUGPLAY", "VXD", "ANICURSOR", "ANIICON", "TEXTINCLUDE"};
        for (const char* u : kUnsupported)
            if (kind.IsWord(u)) Fail(kind, std::string(u) + " resources are not supported");
        if (kind.kind == Kind::Number) return UserData(name, ResourceId::Ordinal(static_cast<std::uint16_t>(kind.value)));
        if (kind.kind == Kind::Ident || kind.kind == Kind::String) return UserData(name, NameOf(kind));
        Fail(kind, "a resource kind expected after the name, not " + Show(kind));
    }

    void StringTable() {
        const auto [language, flags] = Head(kMoveablePureDiscardable);
        ExpectBegin();
        while (!AtEnd()) {
            const Token& at = Peek();
            const std::uint32_t id = Number() & 0xFFFF;
            Comma();
            const std::u16string text = Text(ExpectString());
            auto key = std::make_pair(language, static_cast<std::uint16_t>(id / 16 + 1));
            auto& block = strings_[key];
            if (!block.texts[id % 16].empty() || seen_.count({language, id}))
                Fail(at, "string " + std::to_string(id) + " is defined twice");
            seen_.insert({language, id});
            block.texts[id % 16] = text;
            if (std::find(stringOrder_.begin(), stringOrder_.end(), key) == stringOrder_.end()) {
                stringOrder_.push_back(key);
                stringFlags_[key] = flags;
            }
        }
        ExpectEnd();
        // Blocks are written once the whole script is read, since a later
        // STRINGTABLE may add to an earlier block.
    }

    void Dialog(const ResourceId& name) {
        std::uint16_t language = language_;
        const std::uint16_t flags = MemoryFlags(kMoveablePureDiscardable);
        win32::DialogTemplate d;
        Rectangle(d.x, d.y, d.cx, d.cy);
        if (Comma()) d.helpId = Number();
        bool styled = false;
        bool caption = false;
        std::uint32_t style = 0;
        for (;;) {
            const Token& opt = Peek();
            if (CommonOption(language)) continue;
            if (opt.IsWord("STYLE")) {
                Next();
                style = Style(0);
                styled = true;
            } else if (opt.IsWord("EXSTYLE")) {
                Next();
                d.exStyle = Style(0);
            } else if (opt.IsWord("CAPTION")) {
                Next();
                d.title = Text(ExpectString());
                caption = true;
            } else if (opt.IsWord("CLASS")) {
                Next();
                d.windowClass = IdOrName();
            } else if (opt.IsWord("MENU")) {
                Next();
                d.menu = IdOrName();
            } else if (opt.IsWord("FONT")) {
                Next();
                d.hasFont = true;
                d.pointSize = static_cast<std::uint16_t>(Number());
                ExpectComma();
                d.face = Text(ExpectString());
                d.weight = 0;
                d.italic = 0;
                d.charset = 1;
                if (Comma()) {
                    d.weight = static_cast<std::uint16_t>(Number());
                    if (Comma()) {
                        d.italic = static_cast<std::uint8_t>(Number());
                        if (Comma()) d.charset = static_cast<std::uint8_t>(Number());
                    }
                }
            } else {
                break;
            }
        }
        if (!styled) style = 0x80880000;  // WS_POPUP | WS_BORDER | WS_SYSMENU
        if (caption) style |= 0x00C00000;  // WS_CAPTION
        if (d.hasFont) style |= win32::kDialogSetFont;
        d.style = style;
        ExpectBegin();
        while (!AtEnd()) d.items.push_back(Control());
        ExpectEnd();
        if (d.items.size() > 0xFFFF) Fail(Peek(), "more than 65535 controls in one dialog");
        Add(ResourceId::Ordinal(win32::kResourceDialog), name, language, flags, win32::WriteDialogTemplate(d));
    }

    // The optional trailing style, extended style and help id of a control.
    void ControlTail(win32::DialogItem& item, std::uint32_t style, std::uint32_t baseStyle) {
        item.style = style;
        if (!Comma()) return;
        item.style = Style(baseStyle);
        if (!Comma()) return;
        item.exStyle = Number();
        if (Comma()) item.helpId = Number();
    }

    ResourceId ControlText() {
        const Token& t = Peek();
        if (t.kind == Kind::String) return ResourceId::Text(Text(Next()));
        return ResourceId::Ordinal(static_cast<std::uint16_t>(Number()));
    }

    win32::DialogItem Control() {
        const Token& kw = Next();
        win32::DialogItem item;
        if (kw.IsWord("CONTROL")) {
            item.title = ControlText();
            ExpectComma();
            item.id = Number();
            ExpectComma();
            // The class by name, upper-cased as windres stores it (class
            // names match ignoring case).
            const Token& cls = Next();
            if (cls.kind != Kind::String) Fail(cls, "a window class name expected, not " + Show(cls));
            item.windowClass = ResourceId::Text(Upper(Text(cls)));
            ExpectComma();
            item.style = Style(kChildVisible);
            ExpectComma();
            Rectangle(item.x, item.y, item.cx, item.cy);
            if (Comma()) {
                item.exStyle = Number();
                if (Comma()) item.helpId = Number();
            }
            return item;
        }
        if (kw.IsWord("ICON")) {
            item.title = Peek().kind == Kind::String || AtExpression() ? ControlText() : NameOf(Next());
            ExpectComma();
            item.id = Number();
            ExpectComma();
            item.windowClass = ResourceId::Ordinal(0x82);
            item.x = Coordinate();
            ExpectComma();
            item.y = Coordinate();
            item.style = kChildVisible | 0x3;  // SS_ICON
            // A given width and height are read and not kept: the icon
            // sizes the control.
            if (Comma()) {
                Coordinate();
                ExpectComma();
                Coordinate();
                ControlTail(item, item.style, item.style);
            }
            return item;
        }
        for (const ControlForm& f : kControlForms) {
            if (!kw.IsWord(f.keyword)) continue;
            if (f.hasText) {
                item.title = ControlText();
                ExpectComma();
            }
            item.id = Number();
            ExpectComma();
            item.windowClass = ResourceId::Ordinal(f.classAtom);
            Rectangle(item.x, item.y, item.cx, item.cy);
            ControlTail(item, f.style, f.baseStyle);
            return item;
        }
        Fail(kw, "a control statement expected, not " + Show(kw));
    }

    void MenuStatement(const ResourceId& name, bool extended) {
        const auto [language, flags] = Head(kMoveablePureDiscardable);
        win32::Menu menu;
        menu.extended = extended;
        menu.items = MenuItems(extended, 0);
        Add(ResourceId::Ordinal(win32::kResourceMenu), name, language, flags, win32::WriteMenu(menu));
    }

    std::vector<win32::MenuItem> MenuItems(bool extended, int depth) {
        if (depth > 32) Fail(Peek(), "menu nested deeper than 32 levels");
        ExpectBegin();
        std::vector<win32::MenuItem> items;
        while (!AtEnd()) {
            const Token& kw = Next();
            win32::MenuItem m;
            if (kw.IsWord("POPUP")) {
                m.popup = true;
                m.text = Text(ExpectString());
                if (extended) ExtendedNumbers(m, true);
                else m.type = PlainFlags();
                m.items = MenuItems(extended, depth + 1);
            } else if (kw.IsWord("MENUITEM")) {
                if (Peek().IsWord("SEPARATOR")) {
                    Next();
                    if (extended) m.type = 0x800;
                } else {
                    m.text = Text(ExpectString());
                    if (extended) {
                        ExtendedNumbers(m, false);
                    } else {
                        ExpectComma();
                        m.id = Number();
                        m.type = PlainFlags();
                    }
                }
            } else {
                Fail(kw, "MENUITEM or POPUP expected, not " + Show(kw));
            }
            items.push_back(std::move(m));
        }
        ExpectEnd();
        return items;
    }

    // Options of a plain menu item: [,] CHECKED GRAYED ... in any order.
    std::uint32_t PlainFlags() {
        std::uint32_t flags = 0;
        for (;;) {
            Comma();
            const FlagWord* hit = nullptr;
            for (const FlagWord& f : kMenuFlags)
                if (Peek().IsWord(f.word)) hit = &f;
            if (hit == nullptr) return flags;
            Next();
            flags |= hit->value;
        }
    }

    // An extended item's [, id [, type [, state [, helpid]]]].
    void ExtendedNumbers(win32::MenuItem& m, bool popup) {
        if (!Comma()) return;
        m.id = Number();
        if (!Comma()) return;
        m.type = Number();
        if (!Comma()) return;
        m.state = Number();
        if (popup && Comma()) m.helpId = Number();
    }

    void Accelerators(const ResourceId& name) {
        const auto [language, flags] = Head(kMoveablePureDiscardable);
        ExpectBegin();
        std::vector<win32::Accelerator> table;
        while (!AtEnd()) {
            win32::Accelerator a;
            const Token& event = Peek();
            bool control = false;
            if (event.kind == Kind::String) {
                Next();
                const std::u16string s = Text(event);
                if (s.size() == 2 && s[0] == u'^') {
                    // "^C": the key C with CONTROL, as a virtual key.
                    a.key = static_cast<std::uint16_t>(s[1] >= u'a' && s[1] <= u'z' ? s[1] - 32 : s[1]);
                    control = true;
                } else if (s.size() == 1) {
                    a.key = s[0];
                } else {
                    Fail(event, "an accelerator's key is one character or ^ and one");
                }
            } else {
                a.key = static_cast<std::uint16_t>(Number());
            }
            ExpectComma();
            a.command = static_cast<std::uint16_t>(Number());
            while (Comma()) {
                const Token& w = Next();
                const FlagWord* hit = nullptr;
                for (const FlagWord& f : kAcceleratorFlags)
                    if (w.IsWord(f.word)) hit = &f;
                if (hit == nullptr) Fail(w, "an accelerator option expected, not " + Show(w));
                a.flags |= static_cast<std::uint16_t>(hit->value);
            }
            if (control) a.flags |= 0x9;  // VIRTKEY | CONTROL
            table.push_back(a);
        }
        ExpectEnd();
        Add(ResourceId::Ordinal(win32::kResourceAccelerator), name, language, flags, win32::WriteAccelerators(table));
    }

    // An icon file (ICONDIR: uint16 0, uint16 1, uint16 count; entries of 16
    // bytes: w, h, colors, reserved, uint16 planes, bitCount, uint32 bytes,
    // uint32 offset) as one RT_ICON per image and the group.
    void Icon(const ResourceId& name) {
        const auto [language, flags] = Head(kMoveableDiscardable);
        const Token& file = ExpectString();
        const std::vector<std::uint8_t> bytes = ReadData(file);
        win32::ByteReader r(bytes.data(), bytes.size());
        r.U16();
        const std::uint16_t type = r.U16();
        const std::uint16_t count = r.U16();
        if (!r.Ok() || type != 1) Fail(file, "file " + file.bytes + " is not an icon file");
        std::vector<win32::IconGroupEntry> group;
        for (std::uint16_t i = 0; i < count; ++i) {
            win32::IconGroupEntry g;
            win32::GetIconEntryHead(r, g);
            const std::uint32_t offset = r.U32();
            if (!r.Ok() || offset > bytes.size() || g.bytesInRes > bytes.size() - offset)
                Fail(file, "icon file " + file.bytes + ": image " + std::to_string(i) + " runs past the file's end");
            g.iconId = ++iconCounter_;
            Add(ResourceId::Ordinal(win32::kResourceIcon), ResourceId::Ordinal(g.iconId), language, flags,
                std::vector<std::uint8_t>(bytes.begin() + offset, bytes.begin() + offset + g.bytesInRes));
            group.push_back(g);
        }
        groups_.push_back({name, language, flags, win32::WriteIconGroup(group)});
    }

    void Bitmap(const ResourceId& name) {
        const auto [language, flags] = Head(kMoveablePureDiscardable);
        const Token& file = ExpectString();
        std::vector<std::uint8_t> bytes = ReadData(file);
        // The resource is the file without its 14-byte file header.
        if (bytes.size() < 14 || bytes[0] != 'B' || bytes[1] != 'M')
            Fail(file, "file " + file.bytes + " is not a bitmap file");
        bytes.erase(bytes.begin(), bytes.begin() + 14);
        Add(ResourceId::Ordinal(win32::kResourceBitmap), name, language, flags, std::move(bytes));
    }

    // Data from a file, or numbers (16 bits; 32 with L) and texts (their
    // units or bytes, no terminator) between BEGIN and END.
    void UserData(const ResourceId& name, ResourceId type) {
        const auto [language, flags] = Head(kMoveablePureDiscardable);
        if (Peek().kind == Kind::String) {
            Add(std::move(type), name, language, flags, ReadData(Next()));
            return;
        }
        ExpectBegin();
        win32::ByteWriter w;
        while (!AtEnd()) {
            const Token& t = Peek();
            if (t.kind == Kind::String) {
                Next();
                if (t.wide) {
                    for (char16_t c : t.units) w.U16(c);
                } else {
                    w.Bytes(t.bytes.data(), t.bytes.size());
                }
            } else {
                const Value v = Expr();
                if (v.isLong) w.U32(v.value);
                else w.U16(static_cast<std::uint16_t>(v.value));
            }
            if (!AtEnd()) ExpectComma();
        }
        ExpectEnd();
        Add(std::move(type), name, language, flags, w.Take());
    }

    void VersionInfo(const ResourceId& name) {
        std::uint16_t language = language_;
        std::uint32_t fixed[13] = {0xFEEF04BD, 0x00010000};
        for (;;) {
            const Token& kw = Peek();
            if (CommonOption(language)) continue;
            if (kw.IsWord("FILEVERSION") || kw.IsWord("PRODUCTVERSION")) {
                Next();
                std::uint32_t part[4] = {0, 0, 0, 0};
                part[0] = Number();
                for (int i = 1; i < 4 && Comma(); ++i) part[i] = Number();
                const int at = kw.IsWord("FILEVERSION") ? 2 : 4;
                fixed[at] = (part[0] << 16) | (part[1] & 0xFFFF);
                fixed[at + 1] = (part[2] << 16) | (part[3] & 0xFFFF);
                continue;
            }
            static const char* const kFields[] = {"FILEFLAGSMASK", "FILEFLAGS", "FILEOS", "FILETYPE", "FILESUBTYPE"};
            int field = -1;
            for (int i = 0; i < 5; ++i)
                if (kw.IsWord(kFields[i])) field = i;
            if (field < 0) break;
            Next();
            fixed[6 + field] = Number();
        }
        win32::VersionNode root;
        root.key = u"VS_VERSION_INFO";
        root.text = false;
        win32::ByteWriter fw;
        for (std::uint32_t v : fixed) fw.U32(v);
        root.value = fw.Take();
        root.valueLength = static_cast<std::uint16_t>(root.value.size());
        root.children = VersionBlock(0);
        std::vector<std::uint8_t> bytes = win32::WriteVersionNode(root);
        if (bytes.size() > 0xFFFF) Fail(Peek(), "version information longer than 65535 bytes");
        Add(ResourceId::Ordinal(win32::kResourceVersion), name, language, 0, std::move(bytes));
    }

    std::vector<win32::VersionNode> VersionBlock(int depth) {
        if (depth > 8) Fail(Peek(), "version blocks nested too deep");
        ExpectBegin();
        std::vector<win32::VersionNode> nodes;
        while (!AtEnd()) {
            const Token& kw = Next();
            win32::VersionNode node;
            if (kw.IsWord("BLOCK")) {
                node.key = Text(ExpectString());
                node.text = true;
                node.children = VersionBlock(depth + 1);
            } else if (kw.IsWord("VALUE")) {
                node.key = Text(ExpectString());
                win32::ByteWriter w;
                bool text = false;
                std::size_t units = 0;
                while (Comma()) {
                    if (Peek().kind == Kind::String) {
                        text = true;
                        const std::u16string s = Text(Next());
                        for (char16_t c : s) w.U16(c);
                        w.U16(0);
                        units += s.size() + 1;
                    } else {
                        const Value v = Expr();
                        if (v.isLong) w.U32(v.value);
                        else w.U16(static_cast<std::uint16_t>(v.value));
                    }
                }
                node.text = text;
                node.value = w.Take();
                node.valueLength = static_cast<std::uint16_t>(text ? units : node.value.size());
            } else {
                Fail(kw, "BLOCK or VALUE expected, not " + Show(kw));
            }
            nodes.push_back(std::move(node));
        }
        ExpectEnd();
        return nodes;
    }

    // String blocks and icon groups go last, as windres orders them after
    // the resources they are made of; the loader does not depend on order.
    void Finish() {
        for (const auto& key : stringOrder_)
            Add(ResourceId::Ordinal(win32::kResourceString), ResourceId::Ordinal(key.second), key.first,
                stringFlags_[key], win32::WriteStringBlock(strings_[key]));
        for (Group& g : groups_)
            Add(ResourceId::Ordinal(win32::kResourceGroupIcon), g.name, g.language, g.flags, std::move(g.data));
        groups_.clear();
        stringOrder_.clear();
    }

    struct Group {
        ResourceId name;
        std::uint16_t language;
        std::uint16_t flags;
        std::vector<std::uint8_t> data;
    };

    const std::vector<Token>& t_;
    std::size_t at_ = 0;
    std::vector<std::string> includeDirs_;
    std::uint16_t language_ = 0x0409;
    std::uint16_t iconCounter_ = 0;
    std::map<std::pair<std::uint16_t, std::uint16_t>, win32::StringBlock> strings_;
    std::map<std::pair<std::uint16_t, std::uint16_t>, std::uint16_t> stringFlags_;
    std::vector<std::pair<std::uint16_t, std::uint16_t>> stringOrder_;
    std::set<std::pair<std::uint16_t, std::uint32_t>> seen_;
    std::vector<Group> groups_;
    Compiled out_;
};

}  // namespace

Compiled Compile(const Script& script, const std::string& scriptPath, const std::vector<std::string>& includeDirs) {
    Parser p(script, scriptPath, includeDirs);
    Compiled c = p.Run();
    std::vector<std::string> files = script.Files();
    files.insert(files.end(), c.files.begin(), c.files.end());
    c.files = std::move(files);
    return c;
}

std::string TableSource(const std::vector<std::uint8_t>& table, const std::string& symbol, const std::string& from) {
    std::string s = "// Compiled by quillon-rc from " + from + "; do not edit.\n";
    s += "alignas(4) static const unsigned char " + symbol + "[] = {";
    char hex[8];
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (i % 16 == 0) s += "\n   ";
        std::snprintf(hex, sizeof hex, " 0x%02x,", table[i]);
        s += hex;
    }
    s += "\n};\nstatic const unsigned long " + symbol + "Size = " + std::to_string(table.size()) + ";\n";
    return s;
}

}  // namespace rc
