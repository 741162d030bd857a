// The server of the mobile tools: its object map of three classes (the
// function factory, a singleton, and the two tools), its registration and
// the entry points.
#pragma once

#include "platform/com/server.h"

namespace vantorq {

com::Server& VantorqServer();

}  // namespace vantorq

extern "C" {
HRESULT VantorqGetClassObject(REFCLSID clsid, REFIID riid, void** ppv);
HRESULT VantorqCanUnloadNow();
HRESULT VantorqRegisterServer();
HRESULT VantorqUnregisterServer();
}
