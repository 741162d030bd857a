// The recursive-descent parser: reads source text and builds program graph
// nodes as it goes (no token stream).
#include <cmath>
#include <cstdlib>

#include "engine/Bixx/vexlan/VxlComp.h"
#include "engine/Bixx/vexlan/VxlFiles.h"
#include "engine/Bixx/vexlan/VxlText.h"

// Parses the text held in the compiler and adds nodes and symbols directly to it; the parser
// itself keeps only the reference. Statements call Expression, which descends through Simple, Term
// and Factor, from the loosest binding to the tightest. Methods returning bool give false after
// recording an error, except the testing ones (Peek, Symbol, IsKeyword, Keyword, Ident,
// VariableName), where false just means "not here". Nodes refer to each other by index, with -1
// for an absent child.
class TTVxlParser {
public:
    explicit TTVxlParser(TTVxlComp& c) : c_(c) {}

    void MainProgram() {
        c_.m_module = u"main";
        if (!Uses()) return;
        // Created after the libraries are loaded, so the entry is not node 0 when any are used.
        // Body needs the node to exist before it parses.
        const int body = c_.AddNode(1);
        c_.m_entry = body;
        if (!Body(body, true)) return;
        EndOfProgram();
    }

    // The library's name (empty when it has none) and its kind-14 body.
    void Library(std::u16string* name) {
        name->clear();
        if (Keyword(u"library")) {
            if (!Ident(name)) return void(Fail(kVxlVariableName));
            // The library file keeps 8 characters of the name.
            if (name->size() > 8) return void(Fail(kVxlSaveLibrary));
            if (!Symbol(u";")) return void(Fail(kVxlSemicolon));
            c_.m_module = *name;
        }
        if (!Uses()) return;
        // Kind 14 instead of 1 marks this body as one to run before the main program.
        const int body = c_.AddNode(14);
        c_.m_entry = body;
        if (!Body(body, true)) return;
        EndOfProgram();
    }

private:
    // Counts nesting for as long as it lives, so every return path gives its level back.
    // Statement, Expression and Factor each hold one, so a pair of parentheses costs two levels.
    // In a top-level expression statement, 98 nested pairs reach level 199 and pass; 99 reach 201
    // and report 16.
    struct Depth {
        explicit Depth(TTVxlParser& p) : p_(p) { ++p_.c_.m_parseDepth; }
        ~Depth() { --p_.c_.m_parseDepth; }
        bool TooDeep() const { return p_.c_.m_parseDepth > TTVxlComp::kMaxParseDepth; }
        TTVxlParser& p_;
    };

    bool Fail(int code) {
        // The first error wins. Callers further out may report their own code while unwinding, and
        // that must not hide the original cause.
        if (c_.m_error == 0) c_.m_error = code;
        return false;
    }
    const std::u16string& Src() const { return c_.m_source; }
    int& Pos() { return c_.m_position; }
    bool AtEnd() { return Pos() >= static_cast<int>(Src().size()); }
    char16_t Cur() { return AtEnd() ? 0 : Src()[static_cast<std::size_t>(Pos())]; }
    char16_t At(int offset) {
        const std::size_t i = static_cast<std::size_t>(Pos() + offset);
        return i < Src().size() ? Src()[i] : 0;
    }

    // Skips blanks and comments; false inside an unterminated comment.
    bool SkipQuiet() {
        for (;;) {
            while (!AtEnd() && vxl::IsBlank(Cur())) ++Pos();
            if (Cur() == u'/' && At(1) == u'*') {
                const std::size_t end = Src().find(u"*/", static_cast<std::size_t>(Pos()) + 2);
                if (end == std::u16string::npos) {
                    // Moving to the end makes callers that ignore the result see the end of the
                    // text.
                    Pos() = static_cast<int>(Src().size());
                    return false;
                }
                Pos() = static_cast<int>(end) + 2;
            } else if (Cur() == u'/' && At(1) == u'/') {
                // Only CR LF ends a line comment; a lone LF stays part of it.
                const std::size_t end = Src().find(u"\r\n", static_cast<std::size_t>(Pos()) + 2);
                Pos() = end == std::u16string::npos ? static_cast<int>(Src().size()) : static_cast<int>(end) + 2;
            } else {
                return true;
            }
        }
    }
    // Skips blanks and comments; reaching the end of the text reports 8.
    bool More() {
        if (!SkipQuiet() || AtEnd()) return Fail(kVxlUnexpectedEnd);
        return true;
    }
    bool Peek(const char16_t* s) {
        // Blanks and comments are skipped for good, even when the symbol doesn't match.
        SkipQuiet();
        return Src().compare(static_cast<std::size_t>(Pos()), std::char_traits<char16_t>::length(s), s) == 0;
    }
    // Matches a bare prefix without regard to what follows, so callers must try ">=" before ">".
    bool Symbol(const char16_t* s) {
        if (!Peek(s)) return false;
        Pos() += static_cast<int>(std::char_traits<char16_t>::length(s));
        return true;
    }
    bool IsKeyword(const char16_t* kw) {
        SkipQuiet();
        const int n = static_cast<int>(std::char_traits<char16_t>::length(kw));
        for (int i = 0; i < n; ++i)
            if (vxl::Lower(At(i)) != kw[i]) return false;
        // The word must end here; otherwise "done" would be read as "do".
        return !vxl::IsIdentChar(At(n));
    }
    bool Keyword(const char16_t* kw) {
        if (!IsKeyword(kw)) return false;
        Pos() += static_cast<int>(std::char_traits<char16_t>::length(kw));
        return true;
    }
    bool Ident(std::u16string* out) {
        SkipQuiet();
        if (AtEnd() || !(vxl::IsLetter(Cur()) || Cur() == u'_')) return false;
        const int start = Pos();
        while (!AtEnd() && vxl::IsIdentChar(Cur())) ++Pos();
        *out = Src().substr(static_cast<std::size_t>(start), static_cast<std::size_t>(Pos() - start));
        return true;
    }
    TTNode& N(int i) { return *c_.m_nodes[static_cast<std::size_t>(i)]; }
    // Called once a construct is fully parsed, so a node's position is the place just behind its
    // text.
    int Done(int node) {
        N(node).position = Pos();
        return node;
    }

    void EndOfProgram() {
        if (!SkipQuiet()) return void(Fail(kVxlUnexpectedEnd));
        // The program is one statement. With x declared, "x := 1;" reports 15 for the semicolon;
        // several statements need a block in braces.
        if (!AtEnd()) Fail(kVxlProgramEnd);
    }

    // Accepts any number of "uses" clauses, each a comma list of quoted paths. They must come
    // first, before any declaration.
    bool Uses() {
        while (Keyword(u"uses")) {
            for (;;) {
                SkipQuiet();
                if (Cur() != u'"') return Fail(kVxlFileName);
                const std::size_t end = Src().find(u'"', static_cast<std::size_t>(Pos()) + 1);
                if (end == std::u16string::npos) return Fail(kVxlFileName);
                const std::u16string path = Src().substr(static_cast<std::size_t>(Pos()) + 1,
                                                         end - static_cast<std::size_t>(Pos()) - 1);
                Pos() = static_cast<int>(end) + 1;
                const int saved = c_.m_level;
                const int status = TTVxlFiles::LoadLibrary(c_, path);
                c_.m_level = saved;
                if (status != 0) return Fail(status);
                if (!Symbol(u",")) break;
            }
            if (!Symbol(u";")) return Fail(kVxlSemicolon);
        }
        return true;
    }

    bool Declare(const std::u16string& name, int bodyNode, bool topLevel) {
        TTSymbol s;
        s.name = name;
        s.level = c_.m_level;
        s.module = c_.m_module;
        if (topLevel) {
            const int cell = c_.AddNode(15);
            // This cell is the variable itself, so a global takes no slot in any frame.
            N(cell).constant = std::make_unique<TTResult>();
            s.kind = TTSymbol::kGlobal;
            s.node = cell;
            s.visibility = c_.m_private ? TTSymbol::kPrivate : TTSymbol::kPublic;
        } else {
            s.kind = TTSymbol::kLocal;
            s.node = bodyNode;
            // The body's value is the frame size so far and thus the next free slot. Two
            // parameters and one local get slots 0, 1 and 2 and leave a frame size of 3.
            s.slot = N(bodyNode).value;
            if (s.slot >= TTVxlComp::kMaxFrame) return Fail(kVxlTooDeep);
        }
        const int status = c_.AddSymbol(s);
        if (status != 0) return Fail(status);
        // The frame grows only after the symbol was accepted.
        if (!topLevel) ++N(bodyNode).value;
        return true;
    }

    // Reads declarations in any order and number, then exactly one statement.
    bool Body(int bodyNode, bool topLevel) {
        for (;;) {
            if (!More()) return false;
            if (Keyword(u"private")) {
                if (!IsKeyword(u"var") && !IsKeyword(u"proc")) return Fail(kVxlVarOrProc);
                // The flag waits for the declaration that must follow. Inside a procedure the word
                // is accepted but has no effect.
                if (topLevel) c_.m_private = true;
                continue;
            }
            if (Keyword(u"var")) {
                for (;;) {
                    std::u16string name;
                    if (!Ident(&name)) return Fail(kVxlVariableName);
                    if (!Declare(name, bodyNode, topLevel)) return false;
                    if (!Symbol(u",")) break;
                }
                // Cleared only after the whole list, so "private var a, b" hides both names.
                c_.m_private = false;
                if (!Symbol(u";")) return Fail(kVxlSemicolon);
                continue;
            }
            if (Keyword(u"proc")) {
                if (!Procedure(topLevel)) return false;
                if (!Symbol(u";")) return Fail(kVxlSemicolon);
                continue;
            }
            break;
        }
        int statement = -1;
        if (!Statement(&statement)) return false;
        N(bodyNode).children = {statement};
        Done(bodyNode);
        return true;
    }

    bool Procedure(bool topLevel) {
        std::u16string name;
        if (!Ident(&name)) return Fail(kVxlVariableName);
        const int body = c_.AddNode(1);
        std::vector<std::pair<std::u16string, char16_t>> params;
        // A procedure without parameters is declared without parentheses: an empty pair here
        // reports 21. Calls always need the pair.
        if (Symbol(u"(")) {
            for (;;) {
                const char16_t letter = Symbol(u"&") ? u'r' : u'v';
                std::u16string p;
                if (!Ident(&p)) return Fail(kVxlVariableName);
                params.emplace_back(p, letter);
                if (Symbol(u",")) continue;
                if (!Symbol(u")")) return Fail(kVxlCloseParen);
                break;
            }
        }
        if (!Symbol(u";")) return Fail(kVxlSemicolon);
        TTSymbol s;
        s.kind = TTSymbol::kProcedure;
        s.level = c_.m_level;
        s.name = name;
        s.node = body;
        s.module = c_.m_module;
        s.visibility = topLevel && c_.m_private ? TTSymbol::kPrivate : TTSymbol::kPublic;
        // One letter per parameter, "r" for one marked with & and "v" for the rest; "proc f(a,
        // &b)" gives "vr".
        for (const auto& p : params) s.signature += p.second;
        s.parameterCount = static_cast<int>(params.size());
        c_.m_private = false;
        // Registered before its body is parsed, so the procedure can call itself.
        int status = c_.AddSymbol(s);
        if (status != 0) return Fail(status);
        const int level = c_.m_level++;
        N(body).count = static_cast<int>(params.size());
        // Parameters are declared before any local and so take slots 0 up to their count, in
        // argument order.
        for (const auto& p : params)
            if (!Declare(p.first, body, false)) return false;
        const bool ok = Body(body, false);
        // Drops parameters, locals and inner procedures. The procedure's own symbol sits at the
        // outer level and stays.
        c_.RemoveSymbolsAbove(level);
        c_.m_level = level;
        return ok;
    }

    bool Statement(int* out) {
        Depth depth(*this);
        if (depth.TooDeep()) return Fail(kVxlTooDeep);
        if (!More()) return false;
        if (Symbol(u"{")) return Block(out);
        if (Keyword(u"if")) return If(out);
        if (Keyword(u"while")) return While(out);
        if (Keyword(u"repeat")) return Repeat(out);
        if (Keyword(u"for")) return For(out);
        // A statement starting with a variable may be an assignment or an expression. The name is
        // read on trial; unless ":=" or "[" follows, the position goes back and the text is parsed
        // as an expression. The trial adds no nodes, so nothing needs undoing.
        const int save = Pos();
        int symbol = -1;
        if (VariableName(&symbol)) {
            SkipQuiet();
            if (Peek(u":=") || Peek(u"[")) return Assignment(symbol, out);
        }
        if (c_.m_error != 0) return false;
        Pos() = save;
        return Expression(out);
    }

    bool Block(int* out) {
        const int node = c_.AddNode(7);
        for (;;) {
            if (!More()) return false;
            if (Symbol(u"}")) break;
            // Stray semicolons are skipped, and the last statement needs none: "{a := 1;; b := 2}"
            // gives two children.
            if (Symbol(u";")) continue;
            int s = -1;
            if (!Statement(&s)) return false;
            N(node).children.push_back(s);
            if (Symbol(u";")) continue;
            if (Symbol(u"}")) break;
            return Fail(kVxlCloseBrace);
        }
        *out = Done(node);
        return true;
    }

    bool Assignment(int symbol, int* out) {
        int target = -1;
        // At most one index is read, so "x[1][2] := 3" stops at the second bracket and reports 9.
        if (!VariableNode(symbol, 10, &target)) return false;
        // An indexed variable that is not assigned is no statement.
        if (!Symbol(u":=")) return Fail(kVxlExpression);
        int value = -1;
        if (!Expression(&value)) return false;
        const int node = c_.AddNode(8);
        N(node).children = {target, value};
        *out = Done(node);
        return true;
    }

    bool If(int* out) {
        int cond = -1, then = -1, other = -1;
        if (!Expression(&cond)) return false;
        if (!Keyword(u"then")) return Fail(kVxlThen);
        if (!Statement(&then)) return false;
        // The else goes to the nearest open "if". A semicolon before it ends the statement, and
        // the else no longer belongs to it.
        const bool hasElse = SkipQuiet() && Keyword(u"else");
        if (hasElse && !Statement(&other)) return false;
        const int node = c_.AddNode(9);
        N(node).value = hasElse ? 3 : 2;
        N(node).children = {cond, then, other};
        *out = Done(node);
        return true;
    }

    // An optional statement or expression after "do" / "until" / ")": none
    // before ";", "}", "else" or the end (which reports 20).
    bool OptionalPart(bool expression, int* out, bool* present) {
        *present = false;
        if (!SkipQuiet() || AtEnd()) return Fail(kVxlSemicolon);
        // "until" is tested as well so that a loop without a body can stand directly in a repeat:
        // "repeat while a do until b".
        if (Peek(u";") || Peek(u"}") || IsKeyword(u"else") || IsKeyword(u"until")) return true;
        *present = true;
        return expression ? Expression(out) : Statement(out);
    }

    bool While(int* out) {
        int cond = -1, body = -1;
        // The condition may be missing: "while do s" has value 2, body only.
        const bool hasCond = !IsKeyword(u"do");
        if (hasCond && !Expression(&cond)) return false;
        if (!Keyword(u"do")) return Fail(kVxlDo);
        bool hasBody = false;
        if (!OptionalPart(false, &body, &hasBody)) return false;
        const int node = c_.AddNode(12);
        N(node).value = (hasCond ? 1 : 0) | (hasBody ? 2 : 0);
        N(node).children = {cond, body};
        *out = Done(node);
        return true;
    }

    bool Repeat(int* out) {
        int cond = -1, body = -1;
        const bool hasBody = !IsKeyword(u"until");
        if (hasBody && !Statement(&body)) return false;
        if (!Keyword(u"until")) return Fail(kVxlUntil);
        bool hasCond = false;
        if (!OptionalPart(true, &cond, &hasCond)) return false;
        const int node = c_.AddNode(13);
        // Here bit 1 means the body and bit 2 the condition, the reverse of "while"; the children
        // are ordered to match.
        N(node).value = (hasBody ? 1 : 0) | (hasCond ? 2 : 0);
        N(node).children = {body, cond};
        *out = Done(node);
        return true;
    }

    bool For(int* out) {
        if (!Symbol(u"(")) return Fail(kVxlOpenParen);
        int parts[4] = {-1, -1, -1, -1};
        int flags = 0;
        // Tested before each part so that text ending inside the header reports 20 rather than the
        // 8 that Statement or Expression would give.
        auto endOfText = [&] { return !SkipQuiet() || AtEnd(); };
        if (endOfText()) return Fail(kVxlSemicolon);
        if (!Peek(u";")) {
            if (!Statement(&parts[0])) return false;
            flags |= 1;
        }
        if (!Symbol(u";")) return Fail(kVxlSemicolon);
        if (endOfText()) return Fail(kVxlSemicolon);
        if (!Peek(u";")) {
            if (!Expression(&parts[1])) return false;
            flags |= 2;
        }
        if (!Symbol(u";")) return Fail(kVxlSemicolon);
        if (endOfText()) return Fail(kVxlSemicolon);
        if (!Peek(u")")) {
            if (!Statement(&parts[2])) return false;
            flags |= 4;
        }
        if (!Symbol(u")")) return Fail(kVxlCloseParen);
        bool hasBody = false;
        if (!OptionalPart(false, &parts[3], &hasBody)) return false;
        if (hasBody) flags |= 8;
        const int node = c_.AddNode(11);
        N(node).value = flags;
        // All four places are filled even when parts are absent, so each part keeps its index.
        // "for (;;) s" has flags 8 and children -1, -1, -1, s; a loop with every part has flags
        // 15.
        N(node).children = {parts[0], parts[1], parts[2], parts[3]};
        *out = Done(node);
        return true;
    }

    int Builtin(const char16_t* name) {
        int index = -1;
        // Naming the module keeps a user symbol from being taken for an operator, since a variable
        // could be called "or".
        c_.FindSymbol(&index, name, u"system");
        return index;
    }
    // Operators have no node kind of their own; each becomes a built-in call, with the operator
    // text as the built-in's name.
    int Call(const char16_t* op, std::vector<int> args) {
        const int node = c_.AddNode(5);
        N(node).value = Builtin(op);
        N(node).children = std::move(args);
        return Done(node);
    }

    // Allows a single comparison: after "a < b" a second "<" is left for the caller, which doesn't
    // expect it.
    bool Expression(int* out) {
        Depth depth(*this);
        if (depth.TooDeep()) return Fail(kVxlTooDeep);
        int left = -1;
        if (!Simple(&left)) return false;
        // Longer symbols come first. If ">" were tried before ">=", "a >= b" would stop at the
        // "=".
        static const char16_t* const kRelations[] = {u">=", u"<=", u"<>", u"=", u">", u"<"};
        for (const char16_t* rel : kRelations) {
            if (!Symbol(rel)) continue;
            int right = -1;
            if (!Simple(&right)) return false;
            left = Call(rel, {left, right});
            break;
        }
        *out = left;
        return true;
    }

    bool Simple(int* out) {
        if (!More()) return false;
        const bool negate = Symbol(u"-");
        if (!negate) Symbol(u"+");
        int left = -1;
        if (!Term(&left)) return false;
        // The sign covers the first term only, so "-a * b + c" is (-(a * b)) + c. A sign can't
        // follow an operator: "a * -b" reports 9 and needs parentheses.
        if (negate) left = Call(u"--", {left});
        // Building on `left` groups from the left: "10 - 4 - 3" is (10 - 4) - 3, so 3. "or" binds
        // like "+", tighter than a comparison, so comparisons joined by "or" need parentheses.
        for (;;) {
            const char16_t* op = nullptr;
            if (Symbol(u"+")) op = u"+";
            else if (Symbol(u"-")) op = u"-";
            else if (Keyword(u"or")) op = u"or";
            else break;
            int right = -1;
            if (!Term(&right)) return false;
            left = Call(op, {left, right});
        }
        *out = left;
        return true;
    }

    bool Term(int* out) {
        int left = -1;
        if (!Factor(&left)) return false;
        // "and" ranks with "*" and "/", and it too binds tighter than a comparison.
        for (;;) {
            const char16_t* op = nullptr;
            if (Symbol(u"*")) op = u"*";
            else if (Peek(u"/") && !Peek(u"//") && !Peek(u"/*") && Symbol(u"/")) op = u"/";
            else if (Keyword(u"and")) op = u"and";
            else break;
            int right = -1;
            if (!Factor(&right)) return false;
            left = Call(op, {left, right});
        }
        *out = left;
        return true;
    }

    int Constant(const TTResult& value) {
        const int node = c_.AddNode(3);
        N(node).constant = std::make_unique<TTResult>();
        N(node).constant->Assign(value);
        return Done(node);
    }

    bool Quoted(char16_t quote, int error, std::u16string* text) {
        const int start = Pos() + 1;
        for (int i = start;; ++i) {
            const char16_t c = i < static_cast<int>(Src().size()) ? Src()[static_cast<std::size_t>(i)] : 0;
            if (c == 0 && i >= static_cast<int>(Src().size())) return Fail(error);
            // A quoted text can't span lines and has no escapes, so the next quote character
            // always ends it. On failure the position stays at the opening quote.
            if (c == u'\r' || c == u'\n') return Fail(error);
            if (c == quote) {
                *text = Src().substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start));
                Pos() = i + 1;
                return true;
            }
        }
    }

    bool Number(int* out) {
        const int start = Pos();
        auto digits = [&] {
            const int from = Pos();
            while (Cur() >= u'0' && Cur() <= u'9') ++Pos();
            return Pos() > from;
        };
        if (!digits()) return Fail(kVxlNumberExpected);
        if (Cur() == u'.') {
            ++Pos();
            // Digits after the point are optional, so "5." is a number.
            digits();
        }
        if ((Cur() == u'e' || Cur() == u'E')) {
            const int mark = Pos();
            ++Pos();
            if (Cur() == u'+' || Cur() == u'-') ++Pos();
            // Without digits the "e" isn't an exponent and is given back: "2em" yields 2 and
            // leaves "em".
            if (!digits()) Pos() = mark;
        }
        const std::string text = vxl::Narrow(Src().substr(static_cast<std::size_t>(start),
                                                          static_cast<std::size_t>(Pos() - start)).c_str());
        const double v = std::strtod(text.c_str(), nullptr);
        // Written as a negated comparison so that infinity, as from "1e999", and NaN also report
        // 6.
        if (!(v < 1.797693e308)) return Fail(kVxlBadNumber);
        TTResult value;
        // The value decides the type, not the spelling: "2.0" and "1e3" become integers, "2.5" and
        // "1e19" reals. The upper bound is strict because 2 to the 63rd doesn't fit a signed
        // 64-bit integer.
        if (v == std::floor(v) && v > -9223372036854775808.0 && v < 9223372036854775808.0)
            value.SetInt(static_cast<std::int64_t>(v));
        else
            value.SetReal(v);
        *out = Constant(value);
        return true;
    }

    // A name, optionally module.name, that is a variable; false (no error)
    // for anything else.
    bool VariableName(int* symbol) {
        std::u16string name, module;
        if (!Ident(&name)) return false;
        int index = -1;
        // The point must touch both names, as blanks are not skipped here.
        if (Cur() == u'.' && (vxl::IsLetter(At(1)) || At(1) == u'_')) {
            ++Pos();
            module = name;
            Ident(&name);
            // The position has already moved past the name when this gives false, so the caller
            // must rewind or fail.
            if (c_.FindSymbol(&index, name, module) != 0) return false;
        } else if (c_.FindSymbol(&index, name) != 0) {
            return false;
        }
        const int kind = c_.m_symbols[static_cast<std::size_t>(index)].kind;
        if (kind != TTSymbol::kLocal && kind != TTSymbol::kGlobal) return false;
        *symbol = index;
        return true;
    }

    bool VariableNode(int symbol, int kind, int* out) {
        const TTSymbol s = c_.m_symbols[static_cast<std::size_t>(symbol)];
        const int node = c_.AddNode(kind);
        // For a local this is the body that declared it, which may be an outer procedure of the
        // one being parsed; the slot then counts in that body's frame.
        N(node).value = s.node;
        N(node).count = s.kind == TTSymbol::kLocal ? s.slot : 0;
        if (Symbol(u"[")) {
            int index = -1;
            if (!Expression(&index)) return false;
            if (!Symbol(u"]")) return Fail(kVxlCloseBracket);
            N(node).indexCount = 1;
            N(node).children = {index};
        }
        *out = Done(node);
        return true;
    }

    bool Arguments(const TTSymbol& callee, std::vector<int>* args) {
        if (!Symbol(u"(")) return Fail(kVxlOpenParen);
        if (callee.signature.empty()) {
            if (!Symbol(u")")) return Fail(kVxlOpenParen);
            return true;
        }
        // The signature drives the parse, so the number of arguments must match exactly. With
        // "vr", the call f(a + 1, x[2]) yields an expression and a kind-10 node that refers to the
        // element.
        for (std::size_t i = 0; i < callee.signature.size(); ++i) {
            if (i > 0 && !Symbol(u",")) return Fail(kVxlComma);
            int arg = -1;
            if (callee.signature[i] == u'v') {
                if (!Expression(&arg)) return false;
            } else if (callee.signature[i] == u'r') {
                int symbol = -1;
                // An error already recorded is kept; otherwise an argument that is not a variable
                // reports 23.
                if (!VariableName(&symbol)) return Fail(c_.m_error != 0 ? c_.m_error : kVxlLeftValue);
                if (!VariableNode(symbol, 10, &arg)) return false;
            } else {
                return Fail(kVxlBadFunction);
            }
            args->push_back(arg);
        }
        if (!Symbol(u")")) return Fail(kVxlCloseParen);
        return true;
    }

    bool Factor(int* out) {
        Depth depth(*this);
        if (depth.TooDeep()) return Fail(kVxlTooDeep);
        if (!More()) return false;
        TTResult value;
        // The constant words and "not" are tested before names, so a variable with such a name
        // can't be read.
        if (Keyword(u"null")) {
            value.SetNull();
            return *out = Constant(value), true;
        }
        if (Keyword(u"true")) {
            value.SetBool(true);
            return *out = Constant(value), true;
        }
        if (Keyword(u"false")) {
            value.SetBool(false);
            return *out = Constant(value), true;
        }
        if (Cur() == u'\'') {
            std::u16string text;
            if (!Quoted(u'\'', kVxlStringEnd, &text)) return false;
            value.SetString(text.c_str());
            return *out = Constant(value), true;
        }
        if (Cur() == u'"') {
            std::u16string text;
            if (!Quoted(u'"', kVxlFieldEnd, &text)) return false;
            const int node = c_.AddNode(4);
            N(node).constant = std::make_unique<TTResult>();
            N(node).constant->SetString(text.c_str());
            return *out = Done(node), true;
        }
        if (vxl::IsDigit(Cur())) return Number(out);
        if (Symbol(u"@")) {
            std::u16string name;
            int index = -1;
            if (!Ident(&name) || c_.FindSymbol(&index, name) != 0 ||
                c_.m_symbols[static_cast<std::size_t>(index)].kind != TTSymbol::kProcedure)
                return Fail(kVxlVariableName);
            const int node = c_.AddNode(16);
            N(node).constant = std::make_unique<TTResult>();
            // Stored as a node index, which the library loader shifts along with the other
            // references.
            N(node).constant->SetInt(c_.m_symbols[static_cast<std::size_t>(index)].node);
            return *out = Done(node), true;
        }
        if (Keyword(u"not")) {
            int operand = -1;
            // Takes a whole expression, not just the next factor: "not a and b" means not (a and
            // b), and "not a = b" means not (a = b).
            if (!Expression(&operand)) return false;
            return *out = Call(u"not", {operand}), true;
        }
        if (vxl::IsLetter(Cur()) || Cur() == u'_') return Name(out);
        if (Symbol(u"(")) {
            if (!Expression(out)) return false;
            if (!Symbol(u")")) return Fail(kVxlCloseParen);
            return true;
        }
        return Fail(kVxlExpression);
    }

    bool Name(int* out) {
        std::u16string name, module;
        // Can't fail, because Factor has already seen a letter or underscore.
        Ident(&name);
        int index = -1;
        int status;
        if (Cur() == u'.' && (vxl::IsLetter(At(1)) || At(1) == u'_')) {
            ++Pos();
            module = name;
            Ident(&name);
            status = c_.FindSymbol(&index, name, module);
        } else {
            status = c_.FindSymbol(&index, name);
        }
        if (status != 0) return Fail(status);
        const TTSymbol s = c_.m_symbols[static_cast<std::size_t>(index)];
        if (s.kind == TTSymbol::kBuiltin || s.kind == TTSymbol::kProcedure) {
            std::vector<int> args;
            if (!Arguments(s, &args)) return false;
            const int node = c_.AddNode(s.kind == TTSymbol::kBuiltin ? 5 : 2);
            // A built-in is kept by its symbol index and a procedure by its body node, because the
            // symbols of procedures are removed after compiling.
            N(node).value = s.kind == TTSymbol::kBuiltin ? index : s.node;
            N(node).children = std::move(args);
            return *out = Done(node), true;
        }
        if (!VariableNode(index, 6, out)) return false;
        // A variable read at the very end of the text reports 8.
        return More();
    }

    TTVxlComp& c_;
};

int TTVxlComp::Compile(const char16_t* source) {
    EnsureInitialized();
    ClearProgram();
    // A null source is treated as empty text, which then reports 8.
    m_source = source != nullptr ? source : u"";
    m_position = 0;
    m_error = 0;
    // Top-level names start at level 3, above built-ins at 0 and library symbols at 2.
    m_level = 3;
    m_private = false;
    m_parseDepth = 0;
    TTVxlParser(*this).MainProgram();
    // Done after failures too, so the next compilation doesn't meet names from this one. Built-ins
    // at level 0 remain, as call nodes refer to them by index.
    RemoveSymbolsAbove(0);
    // The graph is checked before Prune walks it.
    if (m_error == 0 && !ValidateGraph(0, true)) m_error = kVxlBadFunction;
    if (m_error != 0) {
        ClearProgram();
        return m_error;
    }
    m_error = Prune();
    if (m_error != 0) ClearProgram();
    return m_error;
}

int TTVxlComp::CompileLibrary(const char16_t* source, const std::u16string& path) {
    EnsureInitialized();
    ClearProgram();
    m_source = source != nullptr ? source : u"";
    m_position = 0;
    m_error = 0;
    m_level = 3;
    m_private = false;
    m_parseDepth = 0;
    // Names declared in an unnamed library carry an empty module, which WriteLibrary replaces with
    // the name made from the file. A "library" clause sets the module itself.
    m_module = u"";
    std::u16string name;
    TTVxlParser(*this).Library(&name);
    if (m_error == 0 && !ValidateGraph(0, true)) m_error = kVxlBadFunction;
    // Must come before the symbols are removed, since the export list is taken from them. Prune is
    // not called here, so procedures that the library body never calls are written as well.
    if (m_error == 0) m_error = TTVxlFiles::WriteLibrary(*this, path, name);
    RemoveSymbolsAbove(0);
    // The graph served only to write the file. No program is left to run; the library comes back
    // through "uses".
    ClearProgram();
    m_module = u"main";
    return m_error;
}
