// The build log: a process-wide sink to which the build's steps hand their
// formatted reports with message codes (levels: 0 information, 1 warning,
// 2 error). One build runs per process; the caller keeps the sink alive for
// the whole build.
#pragma once

#include <cstdarg>
#include <string>

#include "engine/core/runtime/MyUnknown.h"
#include "platform/win32/types.h"

namespace netbuild {

// The sink. Results: 1 done, 0 a post raised a class-library exception
// (caught).
class CLogFileI {
public:
    virtual int Note(const WCHAR* text, int ignored) = 0;  // as Status
    virtual int Message(const WCHAR* text, int code) = 0;  // error level
    virtual int MessageDefault(const WCHAR* text) = 0;     // Message with code 33
    virtual int Status(const WCHAR* text) = 0;             // information, code 0
    virtual int Warning(const WCHAR* text, int code) = 0;  // warning level
    virtual int WarningDefault(const WCHAR* text) = 0;     // Warning with code 33
    // How many detail messages of one kind a step reports.
    virtual int GetMessageLimit() = 0;
    virtual ~CLogFileI() = default;
    virtual CMyUnknownI* GetCountedMember() = 0;
};

// The arguments formatted by the wide printf rules into at most 1,023
// characters (a longer text is cut); false for a format the rules refuse.
bool FormatBuildText(std::u16string& out, const WCHAR* format, va_list args);

// Installs the process-wide sink (null: reports are dropped).
void SetBuildLog(CLogFileI* sink);
CLogFileI* GetBuildLog();

class CBuildLog {
public:
    // Format the arguments (wide printf rules) into a text of at most 1023
    // characters and hand it to the sink: the sink's result, or without a
    // sink the number of characters formatted. Errors in formatting or in
    // the sink give 0 and never reach the caller.
    static int Message(const WCHAR* format, int code, ...);
    static int Status(const WCHAR* format, ...);
    static int Warning(const WCHAR* format, int code, ...);
    // The sink's limit of detail messages, -1 without a sink.
    static int GetMessageLimit();
};

}  // namespace netbuild
