// True when f raises a class-library exception (deleted here).
#pragma once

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

}  // namespace buildtest
