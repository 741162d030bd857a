// True when f raises a class-library exception (deleted here).
#pragma once

#include <string>
#include <utility>

#include "engine/core/runtime/CIMError.h"
#include "platform/mfc/exceptions.h"

namespace buildtest {

template <class F>
bool Raises(F f) {
    try {
        f();
    } catch (CException* e) {
        e->Delete();
        return true;
    }
    return false;
}

// Code and text of the engine error f raises ({0, ""} when it returns).
template <class F>
std::pair<LONG, std::u16string> ErrorOf(F&& f) {
    try {
        f();
    } catch (CIMExceptionEx* e) {
        std::pair<LONG, std::u16string> out{e->Code(), e->Text1() ? e->Text1() : u""};
        e->Delete();
        return out;
    }
    return {0, {}};
}

}  // namespace buildtest
