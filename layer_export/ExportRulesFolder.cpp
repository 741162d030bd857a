// The default folder of the export dialogs (ExportRules.h), apart from the
// other rules: it reads the browse button's stored location, whose object
// file brings the window library, which a program that only sizes grids and
// checks outputs does not load.
#include "layer_export/ExportRules.h"

#include "platform/fidgel/openbtn.h"

namespace layer_export {

std::u16string DefaultFolderFrom(const std::u16string* stored, const std::u16string& current) {
    std::u16string folder = fidgel::BrowseFolderFrom(stored, current);
    if (folder.empty() || folder.back() != u'\\') folder += u'\\';
    return folder;
}

std::u16string GetDefaultFolder() {
    std::u16string stored;
    const bool read = fidgel::StoredBrowseLocation(stored);
    return DefaultFolderFrom(read ? &stored : nullptr, fidgel::CurrentFolder());
}

}  // namespace layer_export
