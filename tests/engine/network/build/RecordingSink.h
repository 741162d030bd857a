// A build log sink that keeps every report: {level, code, text}.
#pragma once

#include <string>
#include <tuple>
#include <vector>

#include "engine/network/build/driver/BuildLog.h"
#include "platform/mfc/exceptions.h"

namespace buildtest {

class RecordingSink : public netbuild::CLogFileI {
public:
    using Post = std::tuple<int, int, std::u16string>;

    int Note(const WCHAR* t, int) override { return Status(t); }
    int Message(const WCHAR* t, int code) override { return Add(2, code, t); }
    int MessageDefault(const WCHAR* t) override { return Message(t, 33); }
    int Status(const WCHAR* t) override { return Add(0, 0, t); }
    int Warning(const WCHAR* t, int code) override { return Add(1, code, t); }
    int WarningDefault(const WCHAR* t) override { return Warning(t, 33); }
    int GetMessageLimit() override { return limit; }
    CMyUnknownI* GetCountedMember() override { return &m_member; }

    bool fail = false;  // each report raises the not-supported exception
    int limit = 10;
    std::vector<Post> posts;

private:
    int Add(int level, int code, const WCHAR* t) {
        if (fail) AfxThrowNotSupportedException();
        posts.emplace_back(level, code, t);
        return 1;
    }
    CMyUnknownSmpl m_member;
};

// Installs a recording sink as the build log for the scope of a test.
struct LogScope {
    RecordingSink sink;
    LogScope() { netbuild::SetBuildLog(&sink); }
    ~LogScope() { netbuild::SetBuildLog(nullptr); }
};

}  // namespace buildtest
