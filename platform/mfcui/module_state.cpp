/*
 * Keeps one pointer per thread to the module state in force and answers instance and resource
 * handles from it. A guard saves and replaces the pointer, so guards must end on their own thread,
 * in reverse order.
 */
#include "platform/mfcui/module_state.h"

#include "platform/win32/module.h"

namespace {
thread_local AFX_MODULE_STATE* t_current = nullptr;

HINSTANCE Executable() { return reinterpret_cast<HINSTANCE>(::GetModuleHandleW(nullptr)); }
}  // namespace

AFX_MODULE_STATE* AfxGetAppModuleState() {
    static AFX_MODULE_STATE state;
    return &state;
}

AFX_MODULE_STATE* AfxGetModuleState() { return t_current ? t_current : AfxGetAppModuleState(); }

AFX_MAINTAIN_STATE2::AFX_MAINTAIN_STATE2(AFX_MODULE_STATE* state) : m_pPrevModuleState(t_current) {
    t_current = state;
}

AFX_MAINTAIN_STATE2::~AFX_MAINTAIN_STATE2() { t_current = m_pPrevModuleState; }

HINSTANCE AfxGetInstanceHandle() {
    HINSTANCE h = AfxGetModuleState()->m_hCurrentInstanceHandle;
    return h ? h : Executable();
}

HINSTANCE AfxGetResourceHandle() {
    HINSTANCE h = AfxGetModuleState()->m_hCurrentResourceHandle;
    return h ? h : Executable();
}

// With no guard open this changes the program's state, which is shared by threads outside a guard.
void AfxSetResourceHandle(HINSTANCE hInstResource) { AfxGetModuleState()->m_hCurrentResourceHandle = hInstResource; }
