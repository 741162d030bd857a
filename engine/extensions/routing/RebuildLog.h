// The message log of a network rebuild: every entry goes at once to the
// run's messenger as a message with a level (0 information, 1 warning,
// 2 error) and an engine code; nothing is written or kept.
#pragma once

#include "engine/core/runtime/MyUnknown.h"
#include "engine/extensions/Messages.h"

namespace routingext {

// The build's log sink. Results: 1 done, 0 the post raised a class-library
// exception (caught).
class CLogFileI {
public:
    virtual int Message(const WCHAR* text) = 0;
    virtual int ErrorWithCode(const WCHAR* text, int code) = 0;
    virtual int Error(const WCHAR* text) = 0;
    virtual int Information(const WCHAR* text) = 0;
    virtual int WarningWithCode(const WCHAR* text, int code) = 0;
    virtual int Warning(const WCHAR* text) = 0;
    virtual int Query() = 0;
    virtual ~CLogFileI() = default;
    virtual CMyUnknownI* GetCountedMember() = 0;
};

class CRTLogFileImpl final : public CLogFileI {
public:
    // The messenger is not counted: the run holds it for the whole run.
    explicit CRTLogFileImpl(ext::CIBMessanger* messenger) : m_messenger(messenger) {}

    int Message(const WCHAR* text) override { return Information(text); }
    int ErrorWithCode(const WCHAR* text, int code) override { return Post(2, code, text); }
    int Error(const WCHAR* text) override { return ErrorWithCode(text, 33); }
    int Information(const WCHAR* text) override { return Post(0, 0, text); }
    int WarningWithCode(const WCHAR* text, int code) override { return Post(1, code, text); }
    int Warning(const WCHAR* text) override { return WarningWithCode(text, 33); }
    int Query() override { return 10; }
    CMyUnknownI* GetCountedMember() override { return &m_member; }

private:
    int Post(int level, int code, const WCHAR* text);

    ext::CIBMessanger* m_messenger;
    CMyUnkMember<CRTLogFileImpl> m_member{this, FALSE};
};

}  // namespace routingext
