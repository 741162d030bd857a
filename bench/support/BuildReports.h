// The network build's reports for benchmarks: errors and warnings printed
// to stderr and counted, status lines handed to OnStatus; a packet that
// shows nothing and never cancels.
#pragma once

#include <cstdio>
#include <string>

#include "engine/network/build/driver/BuildLog.h"
#include "engine/network/build/driver/RouteBuilder.h"
#include "platform/mfc/exceptions.h"
#include "platform/win32/paths.h"

namespace quillon_bench {

// Errors and warnings both go through Print, each with its own counter, while notes take the same
// way as status lines. A benchmark reads the counters after a build or derives from this class to
// see the status lines.
class CountingBuildLog : public netbuild::CLogFileI {
public:
    int Note(const WCHAR* t, int) override { return Status(t); }
    int Message(const WCHAR* t, int code) override { return Print("error", code, t, errors); }
    int MessageDefault(const WCHAR* t) override { return Message(t, 33); }
    int Status(const WCHAR* t) override {
        OnStatus(t);
        return 1;
    }
    int Warning(const WCHAR* t, int code) override { return Print("warning", code, t, warnings); }
    int WarningDefault(const WCHAR* t) override { return Warning(t, 33); }
    int GetMessageLimit() override { return 10; }
    // Hands out the address of a member and adds no reference here, so the pointer is good only as
    // long as the log itself.
    CMyUnknownI* GetCountedMember() override { return &m_member; }
    // An override receives notes too, since Note forwards to Status.
    virtual void OnStatus(const WCHAR*) {}
    int errors = 0, warnings = 0;

private:
    // Takes the counter by reference, so one routine serves both kinds.
    static int Print(const char* kind, int code, const WCHAR* t, int& count) {
        ++count;
        std::fprintf(stderr, "%s %d: %s\n", kind, code, win32::HostPath(t).c_str());
        return 1;
    }
    CMyUnknownSmpl m_member;
};

class SilentBuildPacket final : public netbuild::IBuildPacket {
public:
    void SetPosition(int) override {}
    void SetText(const std::u16string&) override {}
    bool CancelRequested() override { return false; }
};

}  // namespace quillon_bench
