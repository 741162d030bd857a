/*
 * Turns a command line into handler calls by looking options up in a table of rows, and builds the
 * help text from the same table. Parse walks the arguments once, and IsOption decides whether each
 * goes to the row lookup or to the operand handler. Results reach the caller through the variables
 * that handlers such as those of Set and Collect capture by reference, so these must outlive the
 * handlers.
 */
#include "tools/support/Options.h"

#include <cctype>
#include <cstdio>

#include "engine/core/runtime/Version.h"

namespace cli {
namespace {

bool IsOption(const std::string& a, Dashes dashes) {
    switch (dashes) {
        case Dashes::Any: return !a.empty() && a[0] == '-';
        case Dashes::NotAlone: return !a.empty() && a[0] == '-' && a != "-";
        case Dashes::Double: return a.rfind("--", 0) == 0;
        case Dashes::Lettered:
            // The cast is needed because std::isalpha is undefined for negative char values.
            return a.rfind("--", 0) == 0 ||
                   (a.size() > 1 && a[0] == '-' && std::isalpha(static_cast<unsigned char>(a[1])));
    }
    return false;
}

std::string Label(const Option& o) {
    std::string label;
    for (const std::string& n : o.names) label += (label.empty() ? "" : ", ") + n;
    if (o.takes == Takes::Next) label += " " + o.value;
    if (o.takes == Takes::Joined) label += "=" + o.value;
    return label;
}

}  // namespace

Outcome Options::Parse(const std::vector<std::string>& args, std::size_t from) const {
    for (std::size_t i = from; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (!IsOption(a, dashes)) {
            // Tests whether a code is present, not its value, so exit code 0 also stops the
            // reading.
            if (Outcome out = operand(a)) return out;
            continue;
        }
        const Option* found = nullptr;
        std::string value;
        for (const Option& o : rows) {
            for (const std::string& n : o.names) {
                // With the name "--log", "--log=x" gives "x" and "--log=" an empty value, but
                // "--logs=x" does not match. A Next option in last place matches no row and so
                // reaches unknown.
                if (o.takes == Takes::Joined ? a.size() > n.size() && a.compare(0, n.size(), n) == 0 && a[n.size()] == '='
                                             : a == n && (o.takes == Takes::Nothing || i + 1 < args.size())) {
                    found = &o;
                    if (o.takes == Takes::Joined) value = a.substr(n.size() + 1);
                    // Takes the next argument even if it starts with '-', and moves i so that it
                    // isn't read twice.
                    if (o.takes == Takes::Next) value = args[++i];
                    break;
                }
            }
            if (found) break;
        }
        if (Outcome out = found ? found->handler(value) : unknown(a)) return out;
    }
    return std::nullopt;
}

std::string Options::Help(std::size_t width) const {
    std::string text;
    for (const Option& o : rows) {
        if (o.help.empty()) continue;
        const std::string label = Label(o);
        // With width 10, a 7-character label gets 3 spaces; one of 10 or more gets a single space.
        text += "  " + label + std::string(label.size() < width ? width - label.size() : 1, ' ');
        for (char c : o.help) text += c == '\n' ? "\n" + std::string(2 + width, ' ') : std::string(1, c);
        text += "\n";
    }
    return text;
}

// With argc 0 nothing is skipped, which keeps the range empty instead of starting past its end.
std::vector<std::string> Arguments(int argc, char** argv) { return std::vector<std::string>(argv + (argc > 0), argv + argc); }

Option Unlisted(Option row) {
    row.help.clear();
    return row;
}

Handler Exit(int code) {
    return [code](const std::string&) { return Outcome(code); };
}

Handler Set(bool& flag, bool to) {
    return [&flag, to](const std::string&) {
        flag = to;
        return Outcome();
    };
}

Handler Collect(std::vector<std::string>& values) {
    return [&values](const std::string& value) {
        values.push_back(value);
        return Outcome();
    };
}

void PrintVersion(const char* program) { std::printf("%s %s\n", program, quillon::kVersion); }

}  // namespace cli
