// A fresh window layer for a test of the form routines: failures of the
// layer become test failures, and leftovers fail at the end of the scope.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "platform/forms/control.h"
#include "platform/ui/test/session.h"

namespace formstest {

// A control description placed at the given top, other fields default.
inline forms::ControlDesc Desc(forms::ControlKind kind, std::u16string name, float top = 120) {
    forms::ControlDesc d;
    d.kind = kind;
    d.name = std::move(name);
    d.left = 120;
    d.top = top;
    return d;
}

class WindowScope {
public:
    WindowScope() {
        ui::test::SetFailureReporter([](const std::string& s) { ADD_FAILURE() << s; });
        session_ = std::make_unique<ui::test::Session>();
    }
    ~WindowScope() {
        session_.reset();
        ui::test::SetFailureReporter(nullptr);
    }
    WindowScope(const WindowScope&) = delete;
    WindowScope& operator=(const WindowScope&) = delete;
    ui::test::Session& session() { return *session_; }

private:
    std::unique_ptr<ui::test::Session> session_;
};

}  // namespace formstest
