/*
 * Loads numbered texts from a string table, fills in inserts and hands the result out as a raw
 * buffer, a string or a BSTR. The three formatting entry points share Format, which tells a number
 * without text apart from inserts that fail, and they turn those two cases into their own answers.
 * LoadMessage bypasses Format and gives the text with its insert marks unfilled. The table is that
 * of the current job's resource instance if it has one, otherwise that of the module
 * ResourceModule registers on first use.
 */
#include "cadastral/store/MessageText.h"

#include <cstdio>
#include <vector>

#include "cadastral/store/Job.h"
#include "cadastral/store/Text.h"
#include "platform/win32/error.h"

// The message texts compiled from res/Cadrix.rc.
bool RegisterCadrixResources(HMODULE module);

namespace cadastral {

HINSTANCE ResourceModule() {
    // The initializer of a local static runs once, even with several threads calling, so the
    // resources are registered before any caller gets the handle.
    static HINSTANCE module = [] {
        HMODULE m = win32::RegisterModule(kResourceModuleName);
        RegisterCadrixResources(m);
        return static_cast<HINSTANCE>(m);
    }();
    return module;
}

namespace {
HINSTANCE MessageInstance() {
    CadastralJob* job = CurrentJob();
    if (job != nullptr && job->resourceInstance != nullptr) return static_cast<HINSTANCE>(job->resourceInstance);
    return ResourceModule();
}

// 0 and the formatted text; 1 for no text; 2 when the inserts fail.
int Format(unsigned number, std::size_t limit, MessageInserts inserts, std::u16string& out) {
    char16_t pattern[1024];
    int n = LoadStringW(MessageInstance(), number, pattern, 1024);
    if (n <= 0) return 1;
    std::vector<win32::MessageArg> args(inserts);
    if (!win32::FormatInserts(std::u16string_view(pattern, n), args.data(), args.size(), out)) return 2;
    // The limit cuts the finished text, inserts included, not the pattern.
    if (out.size() > limit) out.resize(limit);
    return 0;
}
}  // namespace

int LoadMessage(unsigned number, char16_t* buffer, int room) {
    if (buffer == nullptr || room <= 0) return 0;
    int n = LoadStringW(MessageInstance(), number, buffer, room);
    if (n < 0) n = 0;
    // With n at 0 this still leaves an ended, empty string in the buffer.
    buffer[n] = 0;
    return n;
}

char16_t* FormatMessageText(unsigned number, char16_t* buffer, std::size_t room, MessageInserts inserts) {
    std::u16string text;
    int rc = Format(number, 1023, inserts, text);
    if (rc == 1) return nullptr;
    CopyTextBounded(buffer, room, rc == 0 ? text.c_str() : u"FormatMessage failed!");
    return buffer;
}

std::u16string MessageString(unsigned number, MessageInserts inserts) {
    std::u16string text;
    int rc = Format(number, 1023, inserts, text);
    if (rc == 1) return {};
    return rc == 0 ? text : std::u16string(u"FormatMessage failed!");
}

int MessageToString(unsigned number, BSTR* out, MessageInserts inserts) {
    if (out == nullptr) return 1;
    std::u16string text;
    int rc = Format(number, 999, inserts, text);
    if (rc != 0) {
        char narrow[80];
        if (rc == 1) std::snprintf(narrow, sizeof narrow, "LoadString failed on string number %d", static_cast<int>(number));
        else std::snprintf(narrow, sizeof narrow, "FormatMessage failed! error=%u", static_cast<unsigned>(GetLastError()));
        text.assign(narrow, narrow + std::char_traits<char>::length(narrow));
    }
    *out = SysAllocString(text.c_str());
    return rc == 0 ? 0 : 1;
}

}  // namespace cadastral
