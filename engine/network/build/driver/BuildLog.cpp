/*
 * Formats the build's reports and passes them to one process-wide sink. The variadic entry points
 * open their argument lists and go through Report, which formats the text, picks the sink's method
 * by kind and turns an exception into 0. SetBuildLog has to run before the first report that must
 * be kept.
 */
#include "engine/network/build/driver/BuildLog.h"

#include <cstdarg>

#include "platform/mfc/exceptions.h"
#include "platform/win32/format.h"

namespace netbuild {

namespace {

CLogFileI* g_sink = nullptr;

enum class Kind { kMessage, kStatus, kWarning };

// A null format is not refused: it gives an empty text, which still reaches the sink with its
// code.
int Report(Kind kind, int code, const WCHAR* format, va_list args) {
    try {
        std::u16string formatted;
        if (format && !FormatBuildText(formatted, format, args)) return 0;  // a format the rules refuse
        const WCHAR* text = formatted.c_str();
        const int n = static_cast<int>(formatted.size());
        if (!g_sink) return n;
        switch (kind) {
        case Kind::kMessage: return g_sink->Message(text, code);
        case Kind::kStatus: return g_sink->Status(text);
        case Kind::kWarning: return g_sink->Warning(text, code);
        }
        return 0;
    } catch (CException* e) {
        e->Delete();
        return 0;
    } catch (...) {
        return 0;
    }
}

}  // namespace

bool FormatBuildText(std::u16string& out, const WCHAR* format, va_list args) {
    va_list count;
    // Measuring uses up an argument list, so it works on a copy and args is still unread for the
    // formatting below.
    va_copy(count, args);
    const int length = _vscwprintf(format, count);
    va_end(count);
    if (length < 0) return false;
    WCHAR text[1024];
    text[0] = 0;
    _vsnwprintf(text, 1023, format, args);
    // _vsnwprintf writes no terminator when the text fills the limit, so one is set here: a length
    // of 2000 ends at index 1023, a length of 5 at index 5.
    text[length < 1023 ? length : 1023] = 0;
    out = text;
    return true;
}

void SetBuildLog(CLogFileI* sink) { g_sink = sink; }
CLogFileI* GetBuildLog() { return g_sink; }

int CBuildLog::Message(const WCHAR* format, int code, ...) {
    va_list args;
    va_start(args, code);
    const int r = Report(Kind::kMessage, code, format, args);
    va_end(args);
    return r;
}

int CBuildLog::Status(const WCHAR* format, ...) {
    va_list args;
    va_start(args, format);
    const int r = Report(Kind::kStatus, 0, format, args);
    va_end(args);
    return r;
}

int CBuildLog::Warning(const WCHAR* format, int code, ...) {
    va_list args;
    va_start(args, code);
    const int r = Report(Kind::kWarning, code, format, args);
    va_end(args);
    return r;
}

int CBuildLog::GetMessageLimit() {
    if (!g_sink) return -1;
    try {
        return g_sink->GetMessageLimit();
    } catch (CException* e) {
        e->Delete();
        return -1;
    }
}

}  // namespace netbuild
