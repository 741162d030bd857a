/*
 * Keeps one process-wide path in a function-local static, so it is constructed before its first
 * use.
 */
#include "gptools/GpUtils/MobileCorePath.h"

#include <utility>

namespace gputils {
namespace {
std::string& Stored() {
    static std::string path;
    return path;
}
}  // namespace

void SetMobileCoreLibraryPath(std::string path) { Stored() = std::move(path); }
const std::string& MobileCoreLibraryPath() { return Stored(); }

}  // namespace gputils
