// The settings-file store: one settings file parsed and every question of
// the profile interface asked of it, with small and large buffers.
#include <new>
#include <vector>

#include "engine/expr/files/ParamStore.h"
#include "fuzz/FuzzTarget.h"
#include "platform/win32/paths.h"

// Drives one CParamStore through its list calls first and its single lookups after, since the
// section and key names it asks about are the ones the store itself reported. At most 64 sections,
// and 64 keys in each, are followed. No result is compared with an expected one, and running out
// of memory ends the run quietly.
QUILLON_FUZZ_TARGET(settings) {
    const std::u16string path = win32::FromHostPath(fuzz::PutFile("s.ini", data, size));
    // Points into path, so path has to live as long as the store is being asked.
    const WCHAR* file = path.c_str();
    try {
        expr::CParamStore store(2);
        std::vector<CWideString> sections, keys, lines;
        store.GetSectionNames(file, nullptr, sections);
        // Three characters hold "50" and its terminator but not "default", so the small buffer
        // meets the cut-off case.
        std::vector<WCHAR> small(3), large(4096);
        for (std::size_t s = 0; s < sections.size() && s < 64; ++s) {
            const WCHAR* section = sections[s].GetString();
            keys.clear();
            lines.clear();
            store.GetKeyNames(file, nullptr, section, keys);
            store.GetSectionLines(file, nullptr, section, lines);
            for (std::size_t k = 0; k < keys.size() && k < 64; ++k) {
                CWideString value;
                store.GetValue(file, nullptr, section, keys[k].GetString(), value);
                for (auto* b : {&small, &large})
                    store.GetProfileString(section, keys[k].GetString(), u"default", b->data(), static_cast<DWORD>(b->size()), file, nullptr);
            }
            for (auto* b : {&small, &large}) {
                // In the Windows profile interface a null key asks for the section's key names
                // instead of one value.
                store.GetProfileString(section, nullptr, u"", b->data(), static_cast<DWORD>(b->size()), file, nullptr);
                store.GetProfileSection(section, b->data(), static_cast<DWORD>(b->size()), file, nullptr);
            }
        }
        // Stands outside the section loop, so a file without sections is asked for its section
        // names too.
        for (auto* b : {&small, &large})
            store.GetProfileString(nullptr, nullptr, u"", b->data(), static_cast<DWORD>(b->size()), file, nullptr);
    } catch (const std::bad_alloc&) {
    }
    return 0;
}

QUILLON_FUZZ_SEEDS(settings) {
    // Speed appears twice and Main returns as main, so lookups meet repeated names and names that
    // differ only in case.
    w.PutText("settings",
              "key=before any section\n[Main]\nSpeed = 50 ; a note\n=empty name\nno equals sign\n  ; a comment\n"
              "Speed=60\n[Broken\nlost=1\n[Other]  trailing text\na = 1\n[main]\nwidth=3\n");
    w.PutText("settings", "\xEF\xBB\xBF[Turns]\r\nLeft=10\r\nRight=5\r\nUTurn=100\r\n[Levels]\r\nCount=3\r\n");
    // UTF-16 text: the literal's own bytes, zeros included.
    static const char wide[] = "[\0A\0]\0\n\0k\0=\0v\0\n\0";
    // The length is passed because the text holds zeros; minus 1 drops just the literal's own
    // terminator, leaving 16 bytes for 8 characters.
    w.PutText("settings", "\xFF\xFE" + std::string(wide, sizeof wide - 1));
}
