// The command-line options of a front end, read from a table of rows.
//
// Arguments are taken in order: an option is looked up in the rows and its
// handler called with its value; any other argument goes to the operand
// handler. The first handler that gives an exit code ends the reading.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace cli {

// What a handler gives: nothing to read on, or the exit code to end with.
using Outcome = std::optional<int>;
using Handler = std::function<Outcome(const std::string& value)>;

// An option's value: none, the next argument ("-rows 256") or the text after
// '=' in the same argument ("--log=FILE").
enum class Takes { Nothing, Next, Joined };

// Which arguments are options: those that start with '-', those but "-"
// alone, those that start with "--", or those that start with "--" or with
// '-' and a letter (so that "-79.5 43 -78 44" or "-" stays a value).
enum class Dashes { Any, NotAlone, Double, Lettered };

struct Option {
    std::vector<std::string> names;
    Takes takes = Takes::Nothing;
    std::string value;  // the value's name in the help ("N", "DIR")
    std::string help;   // '\n' starts a further line; a row without help is not listed
    Handler handler;
};

struct Options {
    std::vector<Option> rows;
    Dashes dashes = Dashes::Any;
    Handler operand;
    // An option of no row, or one whose next argument is missing.
    Handler unknown;

    // Reads args from `from` on.
    Outcome Parse(const std::vector<std::string>& args, std::size_t from = 0) const;

    // One "  <names> <value>  <help>" line per listed row, the help at
    // column 2 + width (at least one space after the names).
    std::string Help(std::size_t width) const;
};

// The program's arguments after its name.
std::vector<std::string> Arguments(int argc, char** argv);

// The row without its help: read, but not listed.
Option Unlisted(Option row);

// Handlers that give `code`, set `flag` to `to`, or append the value to
// `values`.
Handler Exit(int code);
Handler Set(bool& flag, bool to = true);
Handler Collect(std::vector<std::string>& values);

// Prints "<program> <version>" on stdout.
void PrintVersion(const char* program);

}  // namespace cli
