// The two command-bar definitions the host builds the explorer's bars
// from: the object list's left-column menu and the explorer toolbar. Their
// items are the command classes of a component category each, read again
// at every item count.
#pragma once

#include <vector>

#include "platform/host/HostMenuDefinition.h"
#include "platform/host/HostRootMenuMarker.h"
#include "platform/host/HostToolbarDefinition.h"
#include "survey/editor/Tessaly.h"

inline constexpr CLSID CLSID_ListViewLColMenu = TessalyGuid(0xEBF689EA, 0xDDC8, 0x11D4, 0xBAAD2E4AF0000000ull);
inline constexpr CLSID CLSID_SurveyExplorerTbr = TessalyGuid(0x42A897DC, 0xED2A, 0x11D4, 0xBABB88A42E000000ull);
// "Vosk Tessaly SurveyExplorer LeftColumn Menu Items"
inline constexpr CATID CATID_ListLeftColumnMenuItems = TessalyGuid(0xED1F64A1, 0xE0F0, 0x11D4, 0xBAAD2E4AF0000000ull);
// "Vosk Tessaly SurveyExplorer Toolbar Items"
inline constexpr CATID CATID_ExplorerToolbarItems = TessalyGuid(0x4ABAE651, 0xED86, 0x11D4, 0xBABB88A42E000000ull);

namespace survey {

// The item list of one category: the class identifiers in the order the
// enumeration yields them, classes that cannot be made included.
class CategoryItemList {
public:
    explicit CategoryItemList(const CATID& category) : category_(category) {}
    // Rebuilds the list; E_OUTOFMEMORY keeps what was appended.
    HRESULT Rebuild(LONG* count);
    HRESULT Describe(LONG index, IHostItemInfo* info) const;

private:
    CATID category_;
    std::vector<CLSID> items_;
};

HRESULT CreateListViewLColMenu(IUnknown** out);
HRESULT CreateSurveyExplorerTbr(IUnknown** out);

}  // namespace survey
