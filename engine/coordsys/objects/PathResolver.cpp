/*
 * Measures the path before copying, so a null argument or too small a buffer fails with nothing
 * written.
 */
#include "engine/coordsys/objects/PathResolver.h"

#include <cstring>

bool CCountedCallback::ResolvePath(const WCHAR* path, WCHAR* out, int size) {
    if (!path || !out) return false;
    std::size_t n = 0;
    while (path[n]) ++n;
    if (size <= 0 || n >= static_cast<std::size_t>(size)) return false;
    std::memcpy(out, path, (n + 1) * sizeof(WCHAR));
    return true;
}
