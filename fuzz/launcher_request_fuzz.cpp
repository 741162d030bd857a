// The launcher's socket input: a stream of request frames, each command
// through the open-command parser. "%D" in a command stands for the scratch
// folder, which holds the layer file "roads.lyr", a text file "notes.txt"
// and a folder "dir.lyr".
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "fuzz/FuzzTarget.h"
#include "launcher/request/OpenCommand.h"
#include "platform/win32/paths.h"

namespace {

// Cuts the input into request frames, parses each command and aborts if an accepted one breaks the
// rules restated in Check. Commands carry "%D" in place of the folder, so stored inputs do not
// depend on where the scratch folder lies; Check expands it before parsing. The folder's contents
// are made once, on first use, since the static is initialised a single time.
const std::u16string& Scratch() {
    static const std::u16string folder = [] {
        const std::string& d = fuzz::ScratchFolder();
        fuzz::PutFile("roads.lyr", reinterpret_cast<const std::uint8_t*>("x"), 1);
        fuzz::PutFile("notes.txt", reinterpret_cast<const std::uint8_t*>("x"), 1);
        ::mkdir((d + "/dir.lyr").c_str(), 0700);
        return win32::Utf16FromUtf8(d);
    }();
    return folder;
}

// A refusal is a good answer for any command; only an accepted one is tested further.
void Check(std::u16string command) {
    for (std::size_t at = command.find(u"%D"); at != std::u16string::npos; at = command.find(u"%D", at + 1))
        command.replace(at, 2, Scratch());
    const auto r = launcher::ParseOpenCommand(command);
    if (!r) return;
    const std::u16string path = win32::Utf16FromUtf8(r->path);
    // The length test keeps size() - 4 from wrapping on a short path. ASCII capitals are then
    // lowered, so ".LYR" counts as ".lyr".
    std::u16string tail = path.size() >= 4 ? path.substr(path.size() - 4) : u"";
    for (char16_t& c : tail)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    const bool lyr = tail == u".lyr";
    struct stat st {};
    // The command is compared with the input by length only, so "open" in small letters may be
    // accepted, while a second Open behind the first makes the lengths differ and aborts.
    if (r->command != u"Open(\"" + path + u"\")" || command.size() != r->command.size() || !lyr ||
        ::stat(r->path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || path.find(u'"') != std::u16string::npos)
        std::abort();
    for (char16_t c : path)
        if (c < 0x20 || c == 0x7F) std::abort();
}

}  // namespace

QUILLON_FUZZ_SEEDS(launcher_request) {
    for (const char16_t* c : {u"Open(\"%D/roads.lyr\")", u"open(\"%D/ROADS.LYR\")", u"Open(\"%D/notes.txt\")",
                              u"Open(\"%D/dir.lyr\")", u"Open(\"%D/roads.lyr\")][X(\"%D/roads.lyr\")",
                              u"Open(\"%D/roads.lyr\") Open(\"%D/roads.lyr\")", u"Open(\"%D/$(id).lyr\")"}) {
        const std::vector<std::uint8_t> frame = launcher::EncodeRequestFrame(c);
        w.Put("launcher_request", frame);
    }
    // Two frames back to back take the target past the end of the first one.
    std::vector<std::uint8_t> two = launcher::EncodeRequestFrame(u"Open(\"%D/roads.lyr\")");
    const std::vector<std::uint8_t> more = launcher::EncodeRequestFrame(u"Open(\"%D/notes.txt\")");
    two.insert(two.end(), more.begin(), more.end());
    w.Put("launcher_request", two);
}

QUILLON_FUZZ_TARGET(launcher_request) {
    std::size_t at = 0;
    while (at < size) {
        const launcher::FrameResult r = launcher::DecodeRequestFrame(data + at, size - at);
        // Without a command the rest of the input is dropped. Each decoded command must report a
        // used count above zero, or this loop would not advance.
        if (!r.command) break;
        Check(*r.command);
        at += r.used;
    }
    return 0;
}
