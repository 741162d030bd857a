// A task stand-in: every IDDATask operation answers a fixed value; the
// count is a plain integer the tests read.
#pragma once

#include "engine/extensions/dda/DDA.h"

namespace dda_test {

template <class I>
struct TaskOf : I {
    void AddRef() override { ++refs; }
    void Release() override { --refs; }
    const WCHAR* GetTypeName() override { return u""; }
    void SetName(const WCHAR*) override {}
    const WCHAR* GetName() override { return u""; }
    void Run(dda::IDDATrackCancel*) override {}
    int GetStatus() override { return 0; }
    void SetEnabled(bool) override {}
    bool IsEnabled() override { return true; }
    void SetMarked(bool) override {}
    bool IsMarked() override { return false; }
    const WCHAR* GetStatusText() override { return u""; }
    int GetPriority() override { return 0; }
    void SetPriority(int) override {}
    int refs = 1;
};

}  // namespace dda_test
