// Installs the host-bound operations of the extraction application (task
// building over host maps, writer tasks, map copies, geometries).
#pragma once

namespace dda {

void InstallHostBridge();

}  // namespace dda
