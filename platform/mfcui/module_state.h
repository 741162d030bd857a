// Module states: which module's resources and instance the class library
// uses on the calling thread. A library with its own resources keeps an
// AFX_MODULE_STATE and opens each entry point with AFX_MANAGE_STATE(&state):
// for the guard's scope AfxGetResourceHandle answers that module's handle,
// and the guard's end gives back the state it found (guards nest).
#pragma once

#pragma GCC visibility push(default)

#include "platform/ui/messages.h"

struct AFX_MODULE_STATE {
    explicit AFX_MODULE_STATE(HINSTANCE instance = nullptr)
        : m_hCurrentInstanceHandle(instance), m_hCurrentResourceHandle(instance) {}
    HINSTANCE m_hCurrentInstanceHandle;
    HINSTANCE m_hCurrentResourceHandle;  // null: the executable's
};

// The program's own state.
AFX_MODULE_STATE* AfxGetAppModuleState();
// The state the innermost guard of this thread selected, else the program's.
AFX_MODULE_STATE* AfxGetModuleState();

// Selects a state for its lifetime (null: the program's) and restores the
// one before it.
class AFX_MAINTAIN_STATE2 {
public:
    explicit AFX_MAINTAIN_STATE2(AFX_MODULE_STATE* state);
    ~AFX_MAINTAIN_STATE2();
    AFX_MAINTAIN_STATE2(const AFX_MAINTAIN_STATE2&) = delete;
    AFX_MAINTAIN_STATE2& operator=(const AFX_MAINTAIN_STATE2&) = delete;

private:
    AFX_MODULE_STATE* m_pPrevModuleState;
};
using AFX_MAINTAIN_STATE = AFX_MAINTAIN_STATE2;
#define AFX_MANAGE_STATE(p) AFX_MAINTAIN_STATE2 _ctlState(p)

// The current state's instance (null: the executable's handle).
HINSTANCE AfxGetInstanceHandle();
// The current state's resource handle; where dialog and page templates are
// found by id (the executable's when none was set).
HINSTANCE AfxGetResourceHandle();
// Sets the current state's resource handle.
void AfxSetResourceHandle(HINSTANCE hInstResource);

#pragma GCC visibility pop
