// The Kvo workspace factory of the host object model
// ("VoskDataSourcesFile.KVOWorkspaceFactory", CLSID_KvoWorkspaceFactory):
// workspaces over folders of Kvo tables, read through the engine's table
// reader. The host stand-in opens Kvo layers through its class table, so a
// program that reads them registers the factory first.
#pragma once

namespace kvoworkspace {

// Adds the factory to the host's class table; safe to call more than once.
void RegisterClasses();

}  // namespace kvoworkspace
