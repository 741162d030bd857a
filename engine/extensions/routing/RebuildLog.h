// The message log of a network rebuild: every entry goes at once to the
// run's messenger as a message with a level (0 information, 1 warning,
// 2 error) and an engine code; nothing is written or kept.
#pragma once

#include "engine/core/runtime/MyUnknown.h"
#include "engine/extensions/Messages.h"
#include "engine/network/build/driver/BuildLog.h"

namespace routingext {

// The build's log sink, as the build defines it.
using CLogFileI = netbuild::CLogFileI;

class CRTLogFileImpl final : public CLogFileI {
public:
    // The messenger is not counted: the run holds it for the whole run.
    explicit CRTLogFileImpl(ext::CIBMessanger* messenger) : m_messenger(messenger) {}

    int Note(const WCHAR* text, int) override { return Status(text); }
    int Message(const WCHAR* text, int code) override { return Post(2, code, text); }
    int MessageDefault(const WCHAR* text) override { return Message(text, 33); }
    int Status(const WCHAR* text) override { return Post(0, 0, text); }
    int Warning(const WCHAR* text, int code) override { return Post(1, code, text); }
    int WarningDefault(const WCHAR* text) override { return Warning(text, 33); }
    int GetMessageLimit() override { return 10; }
    CMyUnknownI* GetCountedMember() override { return &m_member; }

private:
    int Post(int level, int code, const WCHAR* text);

    ext::CIBMessanger* m_messenger;
    CMyUnkMember<CRTLogFileImpl> m_member{this, FALSE};
};

}  // namespace routingext
