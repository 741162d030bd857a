// The catalogue of the network build's messages: for each code the level at
// which the build reports it and its text (a wide printf format), which the
// build's message map gives for the code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace netbuild {

enum EBuildMessageLevel : int {
    kBuildStatus = 0,    // a status line: the text alone is logged
    kBuildWarning = 1,   // logged with its code at warning level
    kBuildError = 2,     // logged with its code at error level
    kBuildProgress = 3,  // the progress indicator's text only
};

struct SBuildMessage {
    std::int32_t code;
    EBuildMessageLevel level;
    const char16_t* text;  // empty: the code has no text
};

// The entry of a build code; null for a code the build does not report.
const SBuildMessage* FindBuildMessage(std::int32_t code) noexcept;

// The text of a build code, at most 255 characters (empty when it has none).
std::u16string BuildCodeText(std::int32_t code);

// Every entry, by increasing code.
const SBuildMessage* BuildMessages(std::size_t* count) noexcept;

}  // namespace netbuild
