#include "launcher/request/OpenCommand.h"

#include <sys/stat.h>

#include "platform/win32/paths.h"

namespace launcher {
namespace {

char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }

bool EndsWithNoCase(std::u16string_view text, std::u16string_view tail) {
    if (text.size() < tail.size()) return false;
    for (std::size_t i = 0; i < tail.size(); ++i)
        if (Lower(text[text.size() - tail.size() + i]) != tail[i]) return false;
    return true;
}

std::optional<OpenRequest> Refuse(std::string* error, const std::string& why) {
    if (error) *error = why;
    return std::nullopt;
}

}  // namespace

std::optional<OpenRequest> ParseOpenCommand(std::u16string_view command, std::string* error) {
    if (command.size() > kMaxCommandUnits)
        return Refuse(error, "the command is longer than " + std::to_string(kMaxCommandUnits) + " characters");
    static constexpr std::u16string_view kHead = u"open(\"", kTail = u"\")";
    if (command.size() < kHead.size() + kTail.size())
        return Refuse(error, "not an Open(\"<file>\") command");
    for (std::size_t i = 0; i < kHead.size(); ++i)
        if (Lower(command[i]) != kHead[i]) return Refuse(error, "not an Open(\"<file>\") command");
    if (command.substr(command.size() - kTail.size()) != kTail)
        return Refuse(error, "not an Open(\"<file>\") command");
    const std::u16string_view path = command.substr(kHead.size(), command.size() - kHead.size() - kTail.size());
    if (path.empty()) return Refuse(error, "no file named");
    for (char16_t c : path) {
        if (c == u'"') return Refuse(error, "a double quote in the file name");
        if (c < 0x20 || c == 0x7F) return Refuse(error, "a control character in the file name");
    }
    if (!EndsWithNoCase(path, u".lyr")) return Refuse(error, "not a layer file (\".lyr\")");
    OpenRequest out;
    if (!win32::Utf8FromUtf16(path, out.path)) return Refuse(error, "the file name is not valid text");
    struct stat st {};
    if (::stat(out.path.c_str(), &st) != 0) return Refuse(error, out.path + ": No such file");
    if (!S_ISREG(st.st_mode)) return Refuse(error, out.path + ": not a regular file");
    out.command = u"Open(\"" + std::u16string(path) + u"\")";
    return out;
}

std::vector<std::uint8_t> EncodeRequestFrame(std::u16string_view command) {
    std::vector<std::uint8_t> out;
    out.reserve(4 + 2 * command.size());
    const auto n = static_cast<std::uint32_t>(command.size());
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(n >> shift));
    for (char16_t c : command) {
        out.push_back(static_cast<std::uint8_t>(c & 0xFF));
        out.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    return out;
}

FrameResult DecodeRequestFrame(const std::uint8_t* bytes, std::size_t size) {
    FrameResult r;
    if (size < 4) return r;
    const std::uint32_t n = static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
                            static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
    if (n == 0 || n > kMaxCommandUnits) {
        r.error = "a command of " + std::to_string(n) + " characters (at most " + std::to_string(kMaxCommandUnits) +
                  ")";
        return r;
    }
    if (size - 4 < 2 * static_cast<std::size_t>(n)) return r;
    std::u16string text(n, u'\0');
    for (std::uint32_t i = 0; i < n; ++i)
        text[i] = static_cast<char16_t>(bytes[4 + 2 * i] | bytes[5 + 2 * i] << 8);
    r.command = std::move(text);
    r.used = 4 + 2 * static_cast<std::size_t>(n);
    return r;
}

}  // namespace launcher
