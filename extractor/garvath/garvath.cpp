// The export through which a caller gets a new extraction application.
#include "extractor/garvath/Exports.h"
#include "extractor/host/HostBridge.h"
#include "extractor/tasks/Application.h"

extern "C" QUILLON_EXPORT dda::IDDAApplication* CreateApplicationQO() {
    dda::InstallHostBridge();
    return dda::CreateApplicationQO();
}
