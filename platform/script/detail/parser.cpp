/*
 * Turns source text of the Basic dialect into the statement and expression trees that the
 * interpreter walks. The lexer cuts the text into tokens on demand, and a recursive-descent parser
 * holds one token of lookahead, choosing each construct from it and shifting to the next. Both
 * classes report an error by throwing a Failure, which the two entry points at the end turn into a
 * CompileError and a false result. The text is viewed, not copied, so it must outlive the parse,
 * while names are copied into the tree. Two limits, on recursion depth and on tree height, keep
 * hostile or careless input from exhausting the stack.
 */
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <unordered_set>

#include "platform/script/detail/syntax.h"

namespace script::detail {

// Upper-cases ASCII letters and leaves other characters as they are. Identifiers in the lexer
// consist of ASCII letters, digits and underscores, so this is enough to make names compare
// without regard to case.
std::u16string Fold(std::u16string_view s) {
    std::u16string r(s);
    for (char16_t& c : r)
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
    return r;
}

namespace {

// Deepest nesting of blocks and expressions: bounds the recursion of the
// parser and of the interpreter over the tree.
constexpr int kMaxNesting = 48;
// Tallest expression tree: operator chains such as 1+1+...+1 build trees
// without recursing in the parser, and the interpreter walks them
// recursively.
constexpr int kMaxHeight = 64;

// Newline stands for a line break and for ':' alike, since both end a statement. The one-line If
// tells them apart by the token's text, which is ":" for a colon and empty for a line break.
enum class Tok { End, Newline, Ident, Number, String, Punct };

// One lexical unit. Which fields are filled depends on kind; a default token is End, which the
// lexer returns again on further calls once the text is used up.
struct Token {
    Tok kind = Tok::End;
    Pos pos;
    std::u16string text;    // identifier as written, punctuation
    std::u16string folded;  // identifier upper case
    Value value;            // number or string
};

// The exception that carries a syntax error from any depth of the lexer or parser to ParseModule
// or ParseExpression. The position is kept apart from the description as well as written into it,
// because the entry points report both.
struct Failure {
    std::u16string description;
    Pos pos;
};

// Widens a narrow string one byte to one UTF-16 unit. The cast through unsigned char keeps bytes
// above 127 from being sign-extended.
std::u16string Ascii(const char* s) {
    std::u16string r;
    for (; *s; ++s) r.push_back(static_cast<unsigned char>(*s));
    return r;
}

std::u16string PosText(Pos p) {
    return Ascii((" (line " + std::to_string(p.line) + ", column " + std::to_string(p.column) + ")").c_str());
}

// Does not return, so callers need no return or else after it. The position text is appended here;
// descriptions passed in must not contain it already.
[[noreturn]] void Fail(const std::u16string& what, Pos p) { throw Failure{what + PosText(p), p}; }

[[noreturn]] void Unsupported(const std::u16string& construct, Pos p) {
    Fail(u"Unsupported construct '" + construct + u"'", p);
}

// Names that reach beyond the objects a host adds: they do not exist in
// this dialect.
const std::unordered_set<std::u16string>& Forbidden() {
    // Entries are upper case because they are looked up by folded name. CheckName consults the set
    // when a name is declared, assigned or used as the start of an expression; a member name after
    // a dot is not looked up, so a host object may have a method called Open.
    static const std::unordered_set<std::u16string> names = {
        u"CREATEOBJECT", u"GETOBJECT", u"EXECUTE", u"EXECUTEGLOBAL", u"EVAL", u"GETREF", u"LOADPICTURE",
        u"SHELL", u"ENVIRON", u"KILL", u"MKDIR", u"RMDIR", u"CHDIR", u"DIR", u"FILECOPY", u"OPEN",
        u"REGREAD", u"REGWRITE", u"REGDELETE", u"SENDKEYS", u"APPACTIVATE", u"WSCRIPT"};
    return names;
}

// Keywords of the full language that this dialect does not have.
const std::unordered_set<std::u16string>& UnsupportedWords() {
    // Some of these words are valid in one place, and the grammar tests for them there before
    // CheckName can refuse them: While after Do or Loop, Resume and GoTo after On Error, and
    // Preserve after ReDim.
    static const std::unordered_set<std::u16string> words = {
        u"WHILE", u"WEND", u"WITH", u"CLASS", u"PROPERTY", u"PRIVATE", u"PUBLIC", u"RANDOMIZE", u"ERASE",
        u"STOP", u"GOTO", u"GOSUB", u"LET", u"NEW", u"XOR", u"EQV", u"IMP", u"OPTIONAL", u"RESUME",
        u"DEFAULT", u"PRESERVE"};
    return words;
}

// Cuts the text into tokens in a single forward pass. Characters are consumed through Advance so
// that line and column stay in step with the index.
class Lexer {
public:
    explicit Lexer(std::u16string_view s) : s_(s) {}

    // Skips what carries no meaning, records the position, then picks the token kind from the
    // first character. The order of the tests matters: numbers come before the '.' operator, radix
    // literals before '&', and two-character operators before single ones.
    Token Next() {
        // Repeats because blanks, continuations and comments can follow one another. A comment is
        // skipped up to its line break but not past it, so the break still ends the statement.
        for (;;) {
            // Blanks and line continuations.
            while (i_ < s_.size() && (s_[i_] == u' ' || s_[i_] == u'\t')) Advance();
            if (i_ < s_.size() && s_[i_] == u'_' && ContinuationAt(i_)) {
                Advance();
                while (i_ < s_.size() && (s_[i_] == u' ' || s_[i_] == u'\t')) Advance();
                // CR, LF and CR LF are each swallowed as one break, so no Newline token is made
                // and the statement goes on in the next line.
                if (i_ < s_.size() && s_[i_] == u'\r') Advance();
                if (i_ < s_.size() && s_[i_] == u'\n') Advance();
                continue;
            }
            if (i_ < s_.size() && s_[i_] == u'\'') {
                while (i_ < s_.size() && s_[i_] != u'\n' && s_[i_] != u'\r') Advance();
                continue;
            }
            break;
        }
        Token t;
        // Taken after the blanks are skipped, so an error points at the token itself.
        t.pos = {line_, col_};
        if (i_ >= s_.size()) return t;
        const char16_t c = s_[i_];
        if (c == u'\r' || c == u'\n' || c == u':') {
            // CR LF gives one Newline token, not two.
            if (c == u'\r' && i_ + 1 < s_.size() && s_[i_ + 1] == u'\n') Advance();
            Advance();
            t.kind = Tok::Newline;
            if (c == u':') t.text = u":";
            return t;
        }
        if (IsLetter(c)) {
            const std::size_t a = i_;
            while (i_ < s_.size() && (IsLetter(s_[i_]) || IsDigit(s_[i_]) || s_[i_] == u'_')) Advance();
            t.kind = Tok::Ident;
            t.text = std::u16string(s_.substr(a, i_ - a));
            t.folded = Fold(t.text);
            if (t.folded == u"REM") {
                while (i_ < s_.size() && s_[i_] != u'\n' && s_[i_] != u'\r') Advance();
                // Recurses one level at most, since the text now stands at a line break or at its
                // end and neither is another Rem.
                return Next();
            }
            // Type suffixes and bracketed names are not in the dialect.
            if (i_ < s_.size() && (s_[i_] == u'$' || s_[i_] == u'%' || s_[i_] == u'!'))
                Unsupported(std::u16string(1, s_[i_]), {line_, col_});
            return t;
        }
        // A '.' starts a number when a digit follows it, as in .5; otherwise it is the member
        // operator and is handled with the punctuation below.
        if (IsDigit(c) || (c == u'.' && i_ + 1 < s_.size() && IsDigit(s_[i_ + 1]))) return NumberToken(t);
        // An '&' with neither H nor O directly after it falls through to the punctuation and
        // becomes concatenation.
        if (c == u'&' && i_ + 1 < s_.size() && (s_[i_ + 1] == u'H' || s_[i_ + 1] == u'h' || s_[i_ + 1] == u'O' || s_[i_ + 1] == u'o'))
            return RadixToken(t);
        if (c == u'"') {
            Advance();
            std::u16string text;
            for (;;) {
                // A string cannot span lines. The error is placed at the opening quote, where the
                // string began, not at the line end where the problem was noticed.
                if (i_ >= s_.size() || s_[i_] == u'\n' || s_[i_] == u'\r') Fail(u"Unterminated string constant", t.pos);
                if (s_[i_] == u'"') {
                    Advance();
                    // A doubled quote inside a string stands for one quote character: the source
                    // "a""b" yields the three characters a"b. A quote followed by something else
                    // closes the string.
                    if (i_ < s_.size() && s_[i_] == u'"') {
                        text.push_back(u'"');
                        Advance();
                        continue;
                    }
                    break;
                }
                text.push_back(s_[i_]);
                Advance();
            }
            t.kind = Tok::String;
            t.value = Value::Str(text);
            return t;
        }
        static const char16_t* const kTwo[] = {u"<>", u"<=", u">="};
        // Tried before the single characters, or "<=" would come out as "<" and then "=". The two
        // characters must touch; "< =" is two tokens.
        for (const char16_t* two : kTwo)
            if (i_ + 1 < s_.size() && s_[i_] == two[0] && s_[i_ + 1] == two[1]) {
                Advance();
                Advance();
                t.kind = Tok::Punct;
                t.text = two;
                return t;
            }
        if (std::u16string_view(u"+-*/\\^&=<>(),.").find(c) != std::u16string_view::npos) {
            Advance();
            t.kind = Tok::Punct;
            t.text = std::u16string(1, c);
            return t;
        }
        // Characters that belong to syntax the dialect leaves out get the message that names the
        // construct; what remains is reported as an invalid character.
        if (c == u'#' || c == u'[' || c == u'{' || c == u';' || c == u'!' || c == u'?')
            Unsupported(std::u16string(1, c), t.pos);
        Fail(u"Invalid character", t.pos);
    }

    // The text of line n (1-based), for error reports.
    std::u16string LineText(int n) const {
        // Counts LF characters just as Advance does, so the line numbers of tokens and of this
        // search agree. For "a\nb" and n = 2 the start stops at index 2 and the result is "b". A
        // number past the last line gives an empty string.
        std::size_t a = 0;
        for (int l = 1; l < n && a < s_.size(); ++a)
            if (s_[a] == u'\n') ++l;
        std::size_t b = a;
        while (b < s_.size() && s_[b] != u'\n' && s_[b] != u'\r') ++b;
        return std::u16string(s_.substr(a, b - a));
    }

private:
    static bool IsLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
    static bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

    // "_" ends a line (only blanks follow) after a blank: a continuation.
    bool ContinuationAt(std::size_t at) const {
        // Without the blank the underscore would belong to a preceding name. At the very start of
        // the text nothing precedes it, so it is accepted there.
        if (at > 0 && s_[at - 1] != u' ' && s_[at - 1] != u'\t') return false;
        std::size_t j = at + 1;
        while (j < s_.size() && (s_[j] == u' ' || s_[j] == u'\t')) ++j;
        return j >= s_.size() || s_[j] == u'\r' || s_[j] == u'\n';
    }

    // Moves past one character. The caller must have checked that i_ is inside the text, as the
    // character is read to see whether it ends a line.
    void Advance() {
        if (s_[i_] == u'\n') {
            ++line_;
            col_ = 1;
        } else {
            ++col_;
        }
        ++i_;
    }

    // Reads a decimal literal into t and picks the smallest fitting type. The digits are gathered
    // as narrow text first and converted in one go by strtod. A leading '.' works because the
    // first digit loop may run zero times.
    Token& NumberToken(Token& t) {
        std::string digits;
        bool real = false;
        while (i_ < s_.size() && IsDigit(s_[i_])) {
            digits.push_back(static_cast<char>(s_[i_]));
            Advance();
        }
        if (i_ < s_.size() && s_[i_] == u'.') {
            real = true;
            digits.push_back('.');
            Advance();
            while (i_ < s_.size() && IsDigit(s_[i_])) {
                digits.push_back(static_cast<char>(s_[i_]));
                Advance();
            }
        }
        if (i_ < s_.size() && (s_[i_] == u'e' || s_[i_] == u'E')) {
            // Looks ahead before consuming the 'e': it is an exponent when a digit follows, with
            // or without a sign. Otherwise it stays in the text and the letter check below rejects
            // it, as in 2else.
            std::size_t j = i_ + 1;
            if (j < s_.size() && (s_[j] == u'+' || s_[j] == u'-')) ++j;
            if (j < s_.size() && IsDigit(s_[j])) {
                real = true;
                digits.push_back('e');
                Advance();
                if (s_[i_] == u'+' || s_[i_] == u'-') {
                    digits.push_back(static_cast<char>(s_[i_]));
                    Advance();
                }
                int n = 0;
                while (i_ < s_.size() && IsDigit(s_[i_])) {
                    // Caps the exponent at five digits, which is well past the range of a double;
                    // shorter exponents that are still too large, such as 1e400, become infinite
                    // and are caught after the conversion.
                    if (++n > 5) Fail(u"Invalid number", t.pos);
                    digits.push_back(static_cast<char>(s_[i_]));
                    Advance();
                }
            }
        }
        // A number must not run straight into a letter or a suffix character, so 12abc is an error
        // and not the number 12 followed by a name.
        if (i_ < s_.size() && (IsLetter(s_[i_]) || s_[i_] == u'#' || s_[i_] == u'@' || s_[i_] == u'!'))
            Fail(u"Expected end of statement", {line_, col_});
        const double d = std::strtod(digits.c_str(), nullptr);
        if (!std::isfinite(d)) Fail(u"Overflow in number", t.pos);
        t.kind = Tok::Number;
        // The type follows from size and spelling: 32767 is I2, 32768 is I4 and 2147483648 is R8.
        // A literal with a point or an exponent is R8 however small, so 1.0 and 1 have different
        // types.
        if (!real && d <= 32767) t.value = Value::I2(static_cast<SHORT>(d));
        else if (!real && d <= 2147483647.0) t.value = Value::I4(static_cast<LONG>(d));
        else t.value = Value::R8(d);
        return t;
    }

    // Reads &H and &O literals. The caller has checked that the letter after '&' is present, so
    // both leading characters can be consumed without a bounds test.
    Token& RadixToken(Token& t) {
        Advance();
        const unsigned base = (s_[i_] == u'H' || s_[i_] == u'h') ? 16 : 8;
        Advance();
        unsigned long long v = 0;
        int n = 0;
        for (; i_ < s_.size(); Advance(), ++n) {
            const char16_t c = s_[i_];
            unsigned d;
            if (IsDigit(c)) d = c - u'0';
            else if (c >= u'a' && c <= u'f') d = c - u'a' + 10;
            else if (c >= u'A' && c <= u'F') d = c - u'A' + 10;
            else break;
            // A digit too large for the base ends the literal instead of failing, so an octal
            // literal stops before an 8.
            if (d >= base) break;
            v = v * base + d;
            // Checked after each digit, which keeps v within 32 bits before the next
            // multiplication and so keeps the 64-bit arithmetic from wrapping.
            if (v > 0xFFFFFFFFull) Fail(u"Overflow in number", t.pos);
        }
        if (n == 0) Fail(u"Invalid number", t.pos);
        // The closing '&' is optional and has no effect on the type.
        if (i_ < s_.size() && s_[i_] == u'&') Advance();
        t.kind = Tok::Number;
        // The value is taken as a bit pattern, so the top bit becomes the sign: &HFFFF is I2 -1,
        // &H10000 is I4 65536 and &HFFFFFFFF is I4 -1. The casts go through the unsigned type of
        // the same width to reinterpret the bits.
        if (v <= 0xFFFF) t.value = Value::I2(static_cast<SHORT>(static_cast<USHORT>(v)));
        else t.value = Value::I4(static_cast<LONG>(static_cast<ULONG>(v)));
        return t;
    }

    // A view of the caller's text, not a copy.
    std::u16string_view s_;
    std::size_t i_ = 0;
    // Both count from 1. A column is one UTF-16 unit, and a tab counts as one.
    int line_ = 1, col_ = 1;
};

// Recursive descent over one token of lookahead. A method for a construct expects tok_ at the
// construct's first token and leaves it at the first token after the construct. After a Failure
// the counters are not restored in full, so the object must be dropped, as the entry points do.
class Parser {
public:
    // Loads the first token, so construction can already throw a Failure and has to take place
    // inside the try block.
    explicit Parser(std::u16string_view s) : lex_(s) { Shift(); }

    // Sorts top-level code into two lists: procedures, and the loose statements in source order.
    // Neither a procedure nor the Option branch needs the EndOfStatement at the foot of the loop,
    // because each consumes its own.
    void ModuleBody(Module& m) {
        module_ = &m;
        for (;;) {
            SkipNewlines();
            if (tok_.kind == Tok::End) return;
            if (IsWord(u"SUB") || IsWord(u"FUNCTION")) {
                m.procedures.push_back(ProcedureDecl());
                continue;
            }
            if (IsWord(u"OPTION")) {
                const Pos p = tok_.pos;
                Shift();
                if (!IsWord(u"EXPLICIT")) Unsupported(u"Option", p);
                Shift();
                m.optionExplicit = true;
                EndOfStatement();
                continue;
            }
            m.code.push_back(Statement());
            EndOfStatement();
        }
    }

    // Parses text that must hold one expression and nothing else. A single trailing line break or
    // colon is tolerated.
    ExprPtr WholeExpression() {
        ExprPtr e = Expression();
        if (tok_.kind == Tok::Newline) Shift();
        if (tok_.kind != Tok::End) Fail(u"Expected end of statement", tok_.pos);
        return e;
    }

private:
    // Counts one level of recursion for as long as it lives. Put one in a method that can re-enter
    // itself through others. A literal in k pairs of parentheses on the right of a top-level
    // assignment takes 3 + 2k levels, from Statement, then Expression and Primary per pair: 22
    // pairs reach 47 and pass, 23 need 49 and fail.
    struct Nest {
        explicit Nest(Parser& p) : p_(p) {
            if (++p_.depth_ > kMaxNesting) Fail(u"Nesting too deep", p_.tok_.pos);
        }
        ~Nest() { --p_.depth_; }
        Parser& p_;
    };

    // Overwrites tok_, so text, position or value still needed must be copied or moved out first.
    void Shift() { tok_ = lex_.Next(); }
    // Compares with the folded name, so w has to be written in upper case.
    bool IsWord(const char16_t* w) const { return tok_.kind == Tok::Ident && tok_.folded == w; }
    bool IsPunct(const char16_t* p) const { return tok_.kind == Tok::Punct && tok_.text == p; }
    bool AtEnd() const { return tok_.kind == Tok::Newline || tok_.kind == Tok::End; }
    void SkipNewlines() {
        while (tok_.kind == Tok::Newline) Shift();
    }
    // Requires a separator or the end of the text after a statement. End is left in place for the
    // caller's loop to see.
    void EndOfStatement() {
        if (tok_.kind == Tok::End) return;
        if (tok_.kind != Tok::Newline) Fail(u"Expected end of statement", tok_.pos);
        Shift();
    }
    void Expect(const char16_t* word) {
        if (!IsWord(word)) Fail(u"Expected '" + std::u16string(word) + u"'", tok_.pos);
        Shift();
    }
    void ExpectPunct(const char16_t* p) {
        if (!IsPunct(p)) Fail(u"Expected '" + std::u16string(p) + u"'", tok_.pos);
        Shift();
    }
    // A name the script may declare or assign.
    Token Identifier() {
        if (tok_.kind != Tok::Ident) Fail(u"Expected identifier", tok_.pos);
        // Runs first so that a name the dialect withholds gets its own message instead of the
        // general one below.
        CheckName(tok_);
        if (IsReserved(tok_.folded)) Fail(u"Expected identifier", tok_.pos);
        Token t = std::move(tok_);
        Shift();
        return t;
    }
    static bool IsReserved(const std::u16string& f) {
        static const std::unordered_set<std::u16string> words = {
            u"DIM", u"REDIM", u"CONST", u"SET", u"IF", u"THEN", u"ELSE", u"ELSEIF", u"END", u"SELECT", u"CASE",
            u"FOR", u"EACH", u"IN", u"TO", u"STEP", u"NEXT", u"DO", u"LOOP", u"UNTIL", u"EXIT", u"CALL", u"SUB",
            u"FUNCTION", u"BYVAL", u"BYREF", u"ON", u"ERROR", u"AND", u"OR", u"NOT", u"MOD", u"IS", u"TRUE",
            u"FALSE", u"NOTHING", u"EMPTY", u"NULL", u"OPTION"};
        return words.count(f) != 0;
    }
    static void CheckName(const Token& t) {
        if (Forbidden().count(t.folded)) Fail(u"'" + t.text + u"' is not available in this script dialect", t.pos);
        if (UnsupportedWords().count(t.folded)) Unsupported(t.text, t.pos);
    }

    // Parses from Sub or Function through the matching End line. The parentheses may be left out
    // or be empty, but after a comma another parameter must follow.
    std::unique_ptr<Procedure> ProcedureDecl() {
        auto p = std::make_unique<Procedure>();
        p->pos = tok_.pos;
        p->isFunction = IsWord(u"FUNCTION");
        const char16_t* endWord = p->isFunction ? u"FUNCTION" : u"SUB";
        Shift();
        Token name = Identifier();
        p->name = name.text;
        p->folded = name.folded;
        if (IsPunct(u"(")) {
            Shift();
            if (!IsPunct(u")"))
                for (;;) {
                    Param a;
                    if (IsWord(u"BYVAL")) {
                        a.byVal = true;
                        Shift();
                    } else if (IsWord(u"BYREF")) {
                        // ByRef is consumed without setting anything, so it means the same as
                        // giving no keyword.
                        Shift();
                    }
                    Token n = Identifier();
                    a.name = n.text;
                    a.folded = n.folded;
                    // Empty parentheses after a parameter, as in a(), are accepted and leave no
                    // trace in the tree.
                    if (IsPunct(u"(")) {
                        Shift();
                        ExpectPunct(u")");
                    }
                    // Compares folded names, so a and A in one list count as the same name.
                    for (const Param& q : p->params)
                        if (q.folded == a.folded) Fail(u"Name redefined: '" + a.name + u"'", n.pos);
                    p->params.push_back(std::move(a));
                    if (!IsPunct(u",")) break;
                    Shift();
                }
            ExpectPunct(u")");
        }
        EndOfStatement();
        // Set before the body is parsed, because Exit Sub and Exit Function are checked against it
        // while the body is read. A plain value is enough, since procedures cannot nest.
        inProcedure_ = p->isFunction ? 2 : 1;
        // Nested blocks consume their own End, so the first End seen at this level is the
        // procedure's.
        p->body = BlockUntil([&] { return IsWord(u"END"); });
        inProcedure_ = 0;
        Expect(u"END");
        Expect(endWord);
        EndOfStatement();
        return p;
    }

    template <class Stop>
    Block BlockUntil(Stop stop) {
        Nest n(*this);
        Block b;
        for (;;) {
            SkipNewlines();
            if (tok_.kind == Tok::End) Fail(u"Unexpected end of code", tok_.pos);
            if (stop()) return b;
            // Refusing this keeps the loop counters at zero whenever a procedure begins, so a body
            // cannot exit a loop outside it.
            if (IsWord(u"SUB") || IsWord(u"FUNCTION")) Fail(u"Procedure inside a procedure or block", tok_.pos);
            b.push_back(Statement());
            EndOfStatement();
        }
    }

    std::unique_ptr<Stmt> NewStmt(StmtKind k, Pos p) {
        auto s = std::make_unique<Stmt>();
        s->kind = k;
        s->pos = p;
        return s;
    }

    // Parses one statement, chosen by its first word, and leaves the separator after it to the
    // caller. What does not begin with a known keyword is an assignment or a call.
    std::unique_ptr<Stmt> Statement() {
        Nest n(*this);
        const Pos p = tok_.pos;
        if (tok_.kind != Tok::Ident) Fail(u"Expected statement", p);
        // A copy, because Shift replaces the token while w is still being compared.
        const std::u16string w = tok_.folded;
        if (w == u"DIM") {
            Shift();
            auto s = NewStmt(StmtKind::Dim, p);
            DimList(*s, false);
            return s;
        }
        if (w == u"REDIM") {
            Shift();
            auto s = NewStmt(StmtKind::ReDim, p);
            // Tested before DimList, whose Identifier call would refuse Preserve as an unsupported
            // word.
            if (IsWord(u"PRESERVE")) {
                s->preserve = true;
                Shift();
            }
            DimList(*s, true);
            return s;
        }
        if (w == u"CONST") {
            Shift();
            auto s = NewStmt(StmtKind::Const, p);
            for (;;) {
                Token name = Identifier();
                DimItem item;
                item.name = name.text;
                item.folded = name.folded;
                ExpectPunct(u"=");
                // The parser takes a full expression here, not just a literal; Const A = 1, B = A
                // + 1 gives two items.
                item.init = Expression();
                s->items.push_back(std::move(item));
                if (!IsPunct(u",")) break;
                Shift();
            }
            return s;
        }
        if (w == u"SET") {
            Shift();
            auto s = NewStmt(StmtKind::Set, p);
            s->target = Target();
            ExpectPunct(u"=");
            if (IsWord(u"NEW")) Unsupported(u"New", tok_.pos);
            s->value = Expression();
            return s;
        }
        if (w == u"IF") return IfStatement(p);
        if (w == u"SELECT") return SelectStatement(p);
        if (w == u"FOR") return ForStatement(p);
        if (w == u"DO") return DoStatement(p);
        if (w == u"EXIT") {
            Shift();
            auto s = NewStmt(StmtKind::Exit, p);
            if (IsWord(u"DO")) s->exit = ExitKind::Do;
            else if (IsWord(u"FOR")) s->exit = ExitKind::For;
            else if (IsWord(u"SUB") && inProcedure_ == 1) s->exit = ExitKind::Sub;
            else if (IsWord(u"FUNCTION") && inProcedure_ == 2) s->exit = ExitKind::Function;
            else Fail(u"Invalid 'Exit' statement", p);
            // The two loop kinds are counted separately, so Exit Do is accepted inside a For that
            // itself stands inside a Do.
            if ((s->exit == ExitKind::Do && !inDo_) || (s->exit == ExitKind::For && !inFor_))
                Fail(u"Invalid 'Exit' statement", p);
            Shift();
            return s;
        }
        if (w == u"CALL") {
            Shift();
            auto s = NewStmt(StmtKind::Call, p);
            s->target = Target();
            return s;
        }
        if (w == u"ON") {
            Shift();
            Expect(u"ERROR");
            if (IsWord(u"RESUME")) {
                Shift();
                Expect(u"NEXT");
                return NewStmt(StmtKind::OnErrorResume, p);
            }
            if (IsWord(u"GOTO")) {
                Shift();
                // The type is tested before iVal is read, as that member is meaningful for VT_I2
                // alone. The literal 0 is I2 and passes; 0.0 is R8 and is refused.
                if (tok_.kind != Tok::Number || tok_.value.vt() != VT_I2 || tok_.value.v.iVal != 0)
                    Unsupported(u"On Error GoTo label", p);
                Shift();
                return NewStmt(StmtKind::OnErrorGoto0, p);
            }
            Fail(u"Expected 'Resume' or 'GoTo'", tok_.pos);
        }
        if (w == u"OPTION") Fail(u"'Option Explicit' must come before other statements", p);
        if (IsReserved(w)) Fail(u"Unexpected '" + tok_.text + u"'", p);
        // An assignment or a call.
        ExprPtr target = Target();
        // The target is parsed without operators, so the first '=' of a statement is the
        // assignment and later ones compare: a = b = c stores in a the result of b = c.
        if (IsPunct(u"=")) {
            Shift();
            auto s = NewStmt(StmtKind::Assign, p);
            s->target = std::move(target);
            s->value = Expression();
            return s;
        }
        auto s = NewStmt(StmtKind::Call, p);
        // Else also ends a call without arguments, so that in If a Then F Else G the word is left
        // for the If.
        if (!AtEnd() && !IsWord(u"ELSE")) {
            // Arguments without parentheses.
            if (target->hasArgs) Fail(u"Cannot use parentheses when calling a Sub", p);
            target->hasArgs = true;
            ArgumentList(target->args, true);
        }
        s->target = std::move(target);
        return s;
    }

    // Shared by Dim and ReDim. In Dim a(5), b(), c the first item is an array with a bound, the
    // second an array without one, and the third a plain variable; ReDim needs a bound for each
    // item.
    void DimList(Stmt& s, bool redim) {
        for (;;) {
            Token name = Identifier();
            DimItem item;
            item.name = name.text;
            item.folded = name.folded;
            if (IsPunct(u"(")) {
                Shift();
                item.array = true;
                if (!IsPunct(u")")) {
                    item.bound = Expression();
                    if (IsPunct(u",")) Unsupported(u"arrays of more than one dimension", tok_.pos);
                }
                ExpectPunct(u")");
            }
            if (redim && !item.bound) Fail(u"Expected array bound", tok_.pos);
            s.items.push_back(std::move(item));
            if (!IsPunct(u",")) break;
            Shift();
        }
    }

    // Statements of a one-line If, up to Else or the end of the line.
    Block LineBlock() {
        // A line block recurses through Statement when one-line Ifs are chained, so it counts as a
        // level like other blocks.
        Nest n(*this);
        Block b;
        for (;;) {
            b.push_back(Statement());
            // ':' continues the line; a line break ends it.
            if (tok_.kind != Tok::Newline || tok_.text != u":") return b;
            Shift();
            // A colon may be the last thing on the line or stand right before Else; neither starts
            // another statement.
            if (AtEnd() || IsWord(u"ELSE")) return b;
        }
    }

    // Fills conditions and blocks in parallel: block i belongs to condition i, and with hasElse
    // set one more block follows at the end. If, one ElseIf and Else thus give two conditions and
    // three blocks.
    std::unique_ptr<Stmt> IfStatement(Pos p) {
        Shift();
        auto s = NewStmt(StmtKind::If, p);
        s->conditions.push_back(Expression());
        Expect(u"THEN");
        // What follows Then decides the form. A line break, a comment or a colon there means the
        // block form with End If; another token means the one-line form, which has no End If.
        if (tok_.kind != Tok::Newline && tok_.kind != Tok::End) {
            // One-line form.
            s->blocks.push_back(LineBlock());
            if (IsWord(u"ELSE")) {
                Shift();
                s->hasElse = true;
                s->blocks.push_back(LineBlock());
            }
            // Catches a one-line If closed with End If, as in If a Then x = 1 End If.
            if (IsWord(u"END")) Fail(u"Unexpected 'End'", tok_.pos);
            return s;
        }
        s->blocks.push_back(BlockUntil([&] { return IsWord(u"ELSEIF") || IsWord(u"ELSE") || IsWord(u"END"); }));
        while (IsWord(u"ELSEIF")) {
            Shift();
            s->conditions.push_back(Expression());
            Expect(u"THEN");
            EndOfStatement();
            s->blocks.push_back(BlockUntil([&] { return IsWord(u"ELSEIF") || IsWord(u"ELSE") || IsWord(u"END"); }));
        }
        if (IsWord(u"ELSE")) {
            Shift();
            EndOfStatement();
            s->hasElse = true;
            s->blocks.push_back(BlockUntil([&] { return IsWord(u"END"); }));
        }
        Expect(u"END");
        Expect(u"IF");
        return s;
    }

    // Pairs cases with blocks by index, as If does with its conditions; Case 1, 2 is one entry
    // with two values. The Else block comes last and has no entry in cases.
    std::unique_ptr<Stmt> SelectStatement(Pos p) {
        Shift();
        Expect(u"CASE");
        auto s = NewStmt(StmtKind::Select, p);
        s->value = Expression();
        EndOfStatement();
        SkipNewlines();
        while (IsWord(u"CASE")) {
            Shift();
            if (IsWord(u"ELSE")) {
                Shift();
                EndOfStatement();
                s->hasElse = true;
                s->blocks.push_back(BlockUntil([&] { return IsWord(u"END"); }));
                // Nothing but End Select may follow Case Else, so the loop is left at once.
                break;
            }
            if (IsWord(u"IS")) Unsupported(u"Case Is", tok_.pos);
            std::vector<ExprPtr> values;
            for (;;) {
                values.push_back(Expression());
                if (IsWord(u"TO")) Unsupported(u"Case To", tok_.pos);
                if (!IsPunct(u",")) break;
                Shift();
            }
            s->cases.push_back(std::move(values));
            s->blocks.push_back(BlockUntil([&] { return IsWord(u"CASE") || IsWord(u"END"); }));
        }
        Expect(u"END");
        Expect(u"SELECT");
        return s;
    }

    std::unique_ptr<Stmt> ForStatement(Pos p) {
        Shift();
        std::unique_ptr<Stmt> s;
        if (IsWord(u"EACH")) {
            Shift();
            s = NewStmt(StmtKind::ForEach, p);
            // The loop variable is a plain name; a member or an array element is not accepted here
            // or in the counting form below.
            s->target = NameExpr(Identifier());
            Expect(u"IN");
            s->value = Expression();
        } else {
            s = NewStmt(StmtKind::For, p);
            s->target = NameExpr(Identifier());
            ExpectPunct(u"=");
            s->value = Expression();
            Expect(u"TO");
            s->limit = Expression();
            if (IsWord(u"STEP")) {
                Shift();
                s->step = Expression();
            }
        }
        EndOfStatement();
        // Raised after the header and lowered after the body, so Exit For is valid in the body
        // alone. It is a count because loops nest.
        ++inFor_;
        s->body = BlockUntil([&] { return IsWord(u"NEXT"); });
        --inFor_;
        Shift();
        // The name is optional and is not kept in the tree. Reserved words are left alone, so an
        // Else after Next still reaches an enclosing one-line If.
        if (tok_.kind == Tok::Ident && !IsReserved(tok_.folded)) Shift();  // Next i
        return s;
    }

    // The condition may stand after Do or after Loop, but not both; testAfter records the second
    // place. With neither, test stays None and the loop has no condition of its own.
    std::unique_ptr<Stmt> DoStatement(Pos p) {
        Shift();
        auto s = NewStmt(StmtKind::Do, p);
        if (IsWord(u"WHILE") || IsWord(u"UNTIL")) {
            s->test = IsWord(u"WHILE") ? LoopTest::While : LoopTest::Until;
            Shift();
            s->value = Expression();
        }
        EndOfStatement();
        ++inDo_;
        s->body = BlockUntil([&] { return IsWord(u"LOOP"); });
        --inDo_;
        Shift();
        if (IsWord(u"WHILE") || IsWord(u"UNTIL")) {
            if (s->test != LoopTest::None) Fail(u"Loop condition given twice", tok_.pos);
            s->test = IsWord(u"WHILE") ? LoopTest::While : LoopTest::Until;
            s->testAfter = true;
            Shift();
            s->value = Expression();
        }
        return s;
    }

    // Takes the token by value so that callers can move tok_ in; they must Shift afterwards to
    // refill it.
    static ExprPtr NameExpr(Token t) {
        auto e = std::make_unique<Expr>();
        e->kind = ExprKind::Name;
        e->pos = t.pos;
        e->name = std::move(t.text);
        e->folded = std::move(t.folded);
        return e;
    }

    // name [(args)] { .member [(args)] }: the left side of an assignment or
    // a call.
    ExprPtr Target() {
        Nest n(*this);
        if (tok_.kind != Tok::Ident) Fail(u"Expected identifier", tok_.pos);
        CheckName(tok_);
        if (IsReserved(tok_.folded)) Fail(u"Expected identifier", tok_.pos);
        ExprPtr e = NameExpr(std::move(tok_));
        Shift();
        return Postfix(std::move(e));
    }

    // Wraps e in the argument lists and member accesses that follow it. In a.b(1).c the node for c
    // holds b, which has the argument, and b holds a. The loop does not recurse, so it is the
    // height check in Measure that bounds a long chain of members.
    ExprPtr Postfix(ExprPtr e) {
        for (;;) {
            if (IsPunct(u"(")) {
                // A node has room for one argument list, so f(1)(2) is refused, while f(1).g(2) is
                // fine because g is a new node.
                if (e->hasArgs) Unsupported(u"calls of a call's result", tok_.pos);
                Shift();
                e->hasArgs = true;
                // Empty parentheses are kept away from ArgumentList, which would turn them into
                // one omitted argument.
                if (!IsPunct(u")")) ArgumentList(e->args, false);
                ExpectPunct(u")");
                Measure(*e);
                continue;
            }
            if (IsPunct(u".")) {
                const Pos p = tok_.pos;
                Shift();
                if (tok_.kind != Tok::Ident) Fail(u"Expected identifier", tok_.pos);
                auto m = std::make_unique<Expr>();
                m->kind = ExprKind::Member;
                m->pos = p;
                // A member name may be any identifier, reserved words included, so x.Next and
                // x.End parse.
                m->name = tok_.text;
                m->folded = tok_.folded;
                m->kids.push_back(std::move(e));
                Measure(*m);
                e = std::move(m);
                Shift();
                continue;
            }
            return e;
        }
    }

    // Comma-separated arguments; an empty place is an omitted argument.
    void ArgumentList(std::vector<ExprPtr>& args, bool statement) {
        for (;;) {
            if (IsPunct(u",") || IsPunct(u")") || (statement && AtEnd())) {
                auto m = std::make_unique<Expr>();
                m->kind = ExprKind::Missing;
                m->pos = tok_.pos;
                args.push_back(std::move(m));
            } else {
                args.push_back(Expression());
            }
            if (!IsPunct(u",")) return;
            Shift();
            // Checked while the list grows, so an overlong one fails before the rest of it is
            // built.
            if (args.size() > 1024) Fail(u"Too many arguments", tok_.pos);
        }
    }

    // Sets e's height from its operands and arguments.
    static void Measure(Expr& e) {
        int h = 0;
        for (const auto& k : e.kids) h = std::max(h, k->height);
        for (const auto& a : e.args) h = std::max(h, a->height);
        e.height = h + 1;
        if (e.height > kMaxHeight) Fail(u"Expression too complex", e.pos);
    }

    ExprPtr Binary(Op op, ExprPtr a, ExprPtr b, Pos p) {
        auto e = std::make_unique<Expr>();
        e->kind = ExprKind::Binary;
        e->op = op;
        e->pos = p;
        e->kids.push_back(std::move(a));
        e->kids.push_back(std::move(b));
        Measure(*e);
        return e;
    }
    ExprPtr Unary(Op op, ExprPtr a, Pos p) {
        auto e = std::make_unique<Expr>();
        e->kind = ExprKind::Unary;
        e->op = op;
        e->pos = p;
        e->kids.push_back(std::move(a));
        Measure(*e);
        return e;
    }

    // Entry to the precedence chain, from loosest to tightest: Or, And, Not, comparison, &, + and
    // -, Mod, \, * and /, sign, ^. Each level parses its operands with the next tighter one.
    // Binary operators loop instead of recursing, which groups them to the left: 1 - 2 - 3 is (1 -
    // 2) - 3 = -4.
    ExprPtr Expression() {
        Nest n(*this);
        ExprPtr e = AndExpr();
        while (IsWord(u"OR")) {
            const Pos p = tok_.pos;
            Shift();
            e = Binary(Op::Or, std::move(e), AndExpr(), p);
        }
        // Names an operator such as Xor in the error instead of leaving the caller to complain
        // about the end of the statement. Words that may rightly follow an expression, such as
        // Then, To, Step and Else, are not in the set.
        if (tok_.kind == Tok::Ident && UnsupportedWords().count(tok_.folded)) Unsupported(tok_.text, tok_.pos);
        return e;
    }
    ExprPtr AndExpr() {
        ExprPtr e = NotExpr();
        while (IsWord(u"AND")) {
            const Pos p = tok_.pos;
            Shift();
            e = Binary(Op::And, std::move(e), NotExpr(), p);
        }
        return e;
    }
    ExprPtr NotExpr() {
        if (IsWord(u"NOT")) {
            // Not can repeat and recurses here without passing through Expression, so it needs a
            // level of its own. Not a = b negates the comparison, as Not binds looser than '='.
            Nest n(*this);
            const Pos p = tok_.pos;
            Shift();
            return Unary(Op::Not, NotExpr(), p);
        }
        return Compare();
    }
    ExprPtr Compare() {
        ExprPtr e = Concat();
        for (;;) {
            // Operators are matched against the whole token text, so "<" does not match "<=" and
            // the order of the table is free.
            static const struct {
                const char16_t* text;
                Op op;
            } kOps[] = {{u"=", Op::Eq}, {u"<>", Op::Ne}, {u"<", Op::Lt}, {u">", Op::Gt}, {u"<=", Op::Le}, {u">=", Op::Ge}};
            const Pos p = tok_.pos;
            bool found = false;
            for (const auto& o : kOps)
                if (IsPunct(o.text)) {
                    Shift();
                    e = Binary(o.op, std::move(e), Concat(), p);
                    found = true;
                    break;
                }
            if (!found && IsWord(u"IS")) {
                Shift();
                e = Binary(Op::Is, std::move(e), Concat(), p);
                found = true;
            }
            // Comparisons chain to the left: 1 < 2 < 3 compares the result of 1 < 2 with 3.
            if (!found) return e;
        }
    }
    // Binds looser than addition, so "a" & 1 + 2 adds first.
    ExprPtr Concat() {
        ExprPtr e = Additive();
        while (IsPunct(u"&")) {
            const Pos p = tok_.pos;
            Shift();
            e = Binary(Op::Cat, std::move(e), Additive(), p);
        }
        return e;
    }
    ExprPtr Additive() {
        ExprPtr e = ModExpr();
        while (IsPunct(u"+") || IsPunct(u"-")) {
            const Op op = IsPunct(u"+") ? Op::Add : Op::Sub;
            const Pos p = tok_.pos;
            Shift();
            e = Binary(op, std::move(e), ModExpr(), p);
        }
        return e;
    }
    ExprPtr ModExpr() {
        ExprPtr e = IntDivExpr();
        while (IsWord(u"MOD")) {
            const Pos p = tok_.pos;
            Shift();
            e = Binary(Op::Mod, std::move(e), IntDivExpr(), p);
        }
        return e;
    }
    ExprPtr IntDivExpr() {
        ExprPtr e = Multiplicative();
        while (IsPunct(u"\\")) {
            const Pos p = tok_.pos;
            Shift();
            e = Binary(Op::IntDiv, std::move(e), Multiplicative(), p);
        }
        return e;
    }
    ExprPtr Multiplicative() {
        ExprPtr e = Negation();
        while (IsPunct(u"*") || IsPunct(u"/")) {
            const Op op = IsPunct(u"*") ? Op::Mul : Op::Div;
            const Pos p = tok_.pos;
            Shift();
            e = Binary(op, std::move(e), Negation(), p);
        }
        return e;
    }
    // A sign applies to a whole power: -2 ^ 2 is -(2 ^ 2) = -4. A minus adds a node over a
    // positive literal; a plus adds none and gives back its operand.
    ExprPtr Negation() {
        if (IsPunct(u"-") || IsPunct(u"+")) {
            Nest n(*this);
            const bool neg = IsPunct(u"-");
            const Pos p = tok_.pos;
            Shift();
            ExprPtr a = Negation();
            return neg ? Unary(Op::Neg, std::move(a), p) : std::move(a);
        }
        return Power();
    }
    // Groups to the left, so 2 ^ 3 ^ 2 is (2 ^ 3) ^ 2 = 64. A sign is allowed on the exponent, and
    // from there Negation takes in the rest: 2 ^ -3 ^ 2 is 2 ^ (-(3 ^ 2)).
    ExprPtr Power() {
        ExprPtr e = Primary();
        while (IsPunct(u"^")) {
            const Pos p = tok_.pos;
            Shift();
            ExprPtr b;
            if (IsPunct(u"-") || IsPunct(u"+")) {
                Nest n(*this);
                b = Negation();
            } else {
                b = Primary();
            }
            e = Binary(Op::Pow, std::move(e), std::move(b), p);
        }
        return e;
    }
    // Parses an operand: a literal, a parenthesised expression, a constant word or a name with its
    // arguments and members.
    ExprPtr Primary() {
        Nest n(*this);
        const Pos p = tok_.pos;
        if (tok_.kind == Tok::Number || tok_.kind == Tok::String) {
            auto e = std::make_unique<Expr>();
            e->kind = ExprKind::Literal;
            e->pos = p;
            e->value = std::move(tok_.value);
            Shift();
            return e;
        }
        if (IsPunct(u"(")) {
            Shift();
            ExprPtr e = Expression();
            ExpectPunct(u")");
            // The inner tree is returned as it is, with no mark of the parentheses, and without
            // Postfix, so no member access or argument list can follow them.
            return e;
        }
        if (tok_.kind == Tok::Ident) {
            // A reference into tok_, so it must not be used once the token is moved from or
            // shifted.
            const std::u16string& w = tok_.folded;
            Value constant;
            bool isConstant = true;
            // The constant words are reserved, so they have to be recognised before the IsReserved
            // test below would reject them.
            if (w == u"TRUE") constant = Value::Bool(true);
            else if (w == u"FALSE") constant = Value::Bool(false);
            else if (w == u"NOTHING") constant = Value::Object(nullptr);
            else if (w == u"NULL") constant = Value::Null();
            else if (w == u"EMPTY") constant = Value();
            else isConstant = false;
            if (isConstant) {
                auto e = std::make_unique<Expr>();
                e->kind = ExprKind::Literal;
                e->pos = p;
                e->value = std::move(constant);
                Shift();
                return e;
            }
            CheckName(tok_);
            if (IsReserved(w)) Fail(u"Unexpected '" + tok_.text + u"'", p);
            ExprPtr e = NameExpr(std::move(tok_));
            Shift();
            return Postfix(std::move(e));
        }
        if (tok_.kind == Tok::End || tok_.kind == Tok::Newline) Fail(u"Expected expression", p);
        Fail(u"Unexpected '" + tok_.text + u"'", p);
    }

    Lexer lex_;
    Token tok_;
    Module* module_ = nullptr;
    int depth_ = 0;
    int inProcedure_ = 0;  // 1 Sub, 2 Function
    // How many loops of each kind enclose the current token.
    int inDo_ = 0, inFor_ = 0;
};

}  // namespace

// Fills out as it goes, so after a failure it may hold the procedures and statements read before
// the error; use it only when the result is true. Exceptions other than Failure, such as
// std::bad_alloc, pass through.
bool ParseModule(std::u16string_view code, Module& out, CompileError& error) {
    try {
        Parser p(code);
        p.ModuleBody(out);
        return true;
    } catch (const Failure& f) {
        error.description = f.description;
        error.pos = f.pos;
        // The parser is gone by the time the handler runs, so a fresh lexer is made over the same
        // text just to find the line.
        error.lineText = Lexer(code).LineText(f.pos.line);
        return false;
    }
}

// Assigns out only once the whole text has parsed, so a failure leaves it unchanged. The error
// carries the complete text instead of a single line.
bool ParseExpression(std::u16string_view text, ExprPtr& out, CompileError& error) {
    try {
        Parser p(text);
        out = p.WholeExpression();
        return true;
    } catch (const Failure& f) {
        error.description = f.description;
        error.pos = f.pos;
        error.lineText = std::u16string(text);
        return false;
    }
}

}  // namespace script::detail
