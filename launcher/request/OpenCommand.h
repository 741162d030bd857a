// Open requests: the one command form the launcher accepts, and the framing
// in which a command crosses the launcher's socket.
//
// Frame (little-endian): u32 N, the command's length in UTF-16 units
// (1..kMaxCommandUnits), then the N units. The answer is one u16: 0x8000
// when the command was taken, 0 when it was refused.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace launcher {

// Room for "Open(\"" ")\"" around a path of PATH_MAX bytes.
inline constexpr std::size_t kMaxCommandUnits = PATH_MAX + 8;
inline constexpr std::uint16_t kAcknowledged = 0x8000;

struct OpenRequest {
    std::string path;         // the file, as given (UTF-8)
    std::u16string command;   // rebuilt from the path: Open("<path>")
};

// Accepts exactly Open("<path>") ("Open(" in any case), nothing before or
// after, the path without a double quote, control character or NUL, valid
// UTF-16, ending in ".lyr" (any case) and naming an existing regular file.
// Otherwise nothing, with *error (optional) saying why.
std::optional<OpenRequest> ParseOpenCommand(std::u16string_view command, std::string* error = nullptr);

// The frame of a command.
std::vector<std::uint8_t> EncodeRequestFrame(std::u16string_view command);

// Reads one frame from the front of `bytes`. Nothing while the frame is
// incomplete (*used = 0); a length out of range is an error (*error set,
// nothing returned, *used = 0 and the caller drops the peer).
struct FrameResult {
    std::optional<std::u16string> command;
    std::size_t used = 0;
    std::string error;
};
FrameResult DecodeRequestFrame(const std::uint8_t* bytes, std::size_t size);

}  // namespace launcher
