// The tokens of a resource script after preprocessing.
//
// Scripts are UTF-8. The preprocessor knows #include "file" (beside the
// including file, then the include folders), object-like #define and #undef,
// #ifdef, #ifndef, #if / #elif over integer expressions with defined(),
// #else and #endif. Anything else that starts with '#' is an error, and so
// are function-like macros and "#pragma code_page": texts are UTF-8 always.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace rc {

// A script error with where it is: "<file>:<line>:<column>: <text>".
class Error : public std::runtime_error {
public:
    Error(const std::string& file, int line, int column, const std::string& text);
};

struct Token {
    enum class Kind { End, Number, String, Ident, Punct };
    Kind kind = Kind::End;
    std::string text;     // an identifier or punctuator as written
    std::u16string units; // a string's text, escapes resolved
    std::string bytes;    // a narrow string's bytes (UTF-8 and escaped bytes)
    bool utf8 = true;     // false: the bytes are not UTF-8 and `units` is empty
    bool wide = false;    // L"..."
    std::uint32_t value = 0;
    bool isLong = false;  // a number with the L suffix
    std::string file;
    int line = 0;
    int column = 0;

    bool Is(const char* punct) const { return kind == Kind::Punct && text == punct; }
    // Keywords ignore case, as the resource language does.
    bool IsWord(const char* word) const;
};

class Script {
public:
    Script(std::vector<std::string> includeDirs, std::map<std::string, std::string> defines);

    // Preprocesses the file and everything it includes into tokens.
    void Load(const std::string& path);
    // Preprocesses a script given as text (named `path` in messages; its
    // includes are looked up beside it).
    void LoadText(const std::string& path, const std::string& text);

    const std::vector<Token>& Tokens() const { return tokens_; }
    // Every file read, the script first (for build dependencies).
    const std::vector<std::string>& Files() const { return files_; }

private:
    struct Source;
    void Process(const std::string& path, const std::string& text, int depth);
    void Directive(Source& src, const std::string& line, int lineNo, int column0, int depth);
    std::vector<Token> LexLine(const std::string& file, const std::string& text, int line, int column0);
    void Emit(const Token& t, int depth);
    bool Active() const;
    std::int64_t EvalCondition(const std::vector<Token>& tokens);

    std::vector<std::string> includeDirs_;
    std::map<std::string, std::vector<Token>> macros_;
    std::vector<Token> tokens_;
    std::vector<std::string> files_;
    struct Conditional {
        bool active;      // this branch is taken
        bool taken;       // some branch was taken
        bool parent;      // the enclosing branch is active
        bool sawElse;
    };
    std::vector<Conditional> conditionals_;
};

}  // namespace rc
