// Path texts: the parts of a path, roots, extensions and combinations.
// Nothing here touches the file system.
#include <vector>

#include "engine/core/io/Paths.h"
#include "engine/core/text/WideString.h"
#include "fuzz/FuzzTarget.h"

// Splits one text into two paths and passes them to the path functions with an output size of 0 to
// 255, so results that do not fit are tried as well. Return values are ignored.
QUILLON_FUZZ_TARGET(path) {
    fuzz::Input in{data, size};
    const std::size_t room = in.U8();
    const std::size_t split = in.U8();
    std::u16string all = in.Text();
    const std::u16string a = all.substr(0, split < all.size() ? split : all.size());
    const std::u16string b = all.substr(a.size());
    // The extra element keeps the buffer non-empty when room is 0.
    std::vector<WCHAR> out(room + 1);
    PathFindFileNamePart(a.c_str());
    PathFindExtensionPart(a.c_str());
    // This call edits its argument in place, so it gets a copy.
    std::u16string copy = a;
    PathRemoveFileNamePart(copy.data());
    PathGetFileTitle(a.c_str(), out.data(), room);
    int kind = 0;
    GetPathKind(a.c_str(), &kind);
    PathGetRoot(a.c_str(), out.data(), room);
    PathChangeExtension(out.data(), room, a.c_str(), b.c_str());
    PathCombine(out.data(), room, a.c_str(), b.c_str());
    PathCombineRelative(out.data(), room, a.c_str(), b.c_str());
    // The buffer is zero-filled, which terminates the copied text and leaves space for one added
    // backslash.
    std::vector<WCHAR> buffer(room + a.size() + 2);
    std::copy(a.begin(), a.end(), buffer.begin());
    PathSetTrailingBackslash(buffer.data(), buffer.size(), (room & 1) != 0);
    CWideString s;
    MakeBackslashPath(a.c_str(), s);
    PathCombineStr(s, a.c_str(), b.c_str());
    ComparePaths(a.c_str(), b.c_str());
    return 0;
}
