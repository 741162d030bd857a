// The server of the cadastral engine: its object map of seventeen classes,
// the language module and the entry points.
#pragma once

#include "platform/com/server.h"

namespace cadastral {

com::Server& CadrixServer();
// The module whose string table gives the message texts: the language
// module unless the user's language is English.
HINSTANCE ServerResourceInstance();
// Counts a live object of the server (constructor and destructor).
struct ServerObjectCount {
    ServerObjectCount() { CadrixServer().ObjectMade(); }
    ~ServerObjectCount() { CadrixServer().ObjectGone(); }
    ServerObjectCount(const ServerObjectCount&) = delete;
    ServerObjectCount& operator=(const ServerObjectCount&) = delete;
};

}  // namespace cadastral

// The server's entry points.
extern "C" {
HRESULT CadrixGetClassObject(REFCLSID clsid, REFIID riid, void** ppv);
HRESULT CadrixCanUnloadNow();
HRESULT CadrixRegisterServer();
HRESULT CadrixUnregisterServer();
}
