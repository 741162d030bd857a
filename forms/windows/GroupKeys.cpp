// Key entry of repeated groups: a key typed into an entry selector renames
// the current entry of a keyed group, after a question; keys compare
// without regard to letter case, as the group registry does.
#include "forms/model/Settings.h"
#include "forms/modules/Common.h"
#include "forms/modules/Tags.h"
#include "forms/modules/Text.h"
#include "forms/windows/ContentWindow.h"
#include "platform/ui/window.h"
#include "platform/win32/dialog.h"

namespace forms {

namespace {

constexpr std::int32_t kDuplicateKeyText = 109, kRenameKeyText = 112;
constexpr std::uint32_t kYesNoQuestion = MB_YESNO | MB_ICONQUESTION;
constexpr std::uint32_t kExclamationOk = MB_OK | MB_ICONEXCLAMATION;

// The entry (from 0) of a group's models; null when it has none there.
std::shared_ptr<xmlInstance> EntryOf(const clsGrpNames* groups, const std::u16string& path, std::int32_t entry) {
    std::shared_ptr<clsColNames> group;
    if (!groups || entry < 0 || !groups->getColGrp(path, group)) return nullptr;
    InstanceCollection& entries = group->getColxmlInst();
    return static_cast<std::size_t>(entry) < entries.size() ? entries[entry] : nullptr;
}

NodeInfo* RecordNamed(xmlInstance& entry, const std::u16string& name) {
    for (std::int32_t i = 0; i < entry.nChild && static_cast<std::size_t>(i) < entry.cNodes_.size(); ++i)
        if (entry.cNodes_[i] && entry.cNodes_[i]->szName == name) return entry.cNodes_[i].get();
    return nullptr;
}

bool HasPath(const clsGrpNames& groups, const std::u16string& path) {
    for (const std::u16string& p : groups.getColxPaths())
        if (SameKey(p, path)) return true;
    return false;
}

}  // namespace

bool xmlWin::CheckGroupKeyNew(Control& keyCombo) {
    if (!settings_) return false;
    clssGlobals_& g = *settings_;
    const std::u16string key(TrimBlanks(keyCombo.Text()));
    if (key.empty()) return false;
    for (std::int32_t i = 0; i < keyCombo.ListCount(); ++i)
        if (keyCombo.List(i) == key) return false;
    // Another entry's key in other letters is the same key.
    for (std::int32_t i = 0; i < keyCombo.ListCount(); ++i) {
        if (i == nCbNsIndex_ || !SameKey(keyCombo.List(i), key)) continue;
        std::u16string title;
        ShowMessage(LoadResText(kDuplicateKeyText), kExclamationOk, g, title);
        if (nCbNsIndex_ >= 0 && nCbNsIndex_ < keyCombo.ListCount()) {
            // The text goes back, and so does the value typing it stored.
            keyCombo.SetText(keyCombo.List(nCbNsIndex_));
            StoreText(keyCombo, true);
        }
        ClickWindow(keyCombo.hWnd());
        return false;
    }
    if (!g.colGrps_xml || g.colGrps_xml->getColxPaths().empty()) return true;
    const std::u16string path = GetTagField(keyCombo.Tag(), kTagPath);
    if (!HasPath(*g.colGrps_xml, path)) return true;
    const std::shared_ptr<xmlInstance> definition = EntryOf(g.colGrps_xad.get(), path, 0);
    if (!definition || (definition->nFlags & (kInstanceGroupEntry | kInstanceKeyedEntry)) !=
                           (kInstanceGroupEntry | kInstanceKeyedEntry))
        return true;
    const std::shared_ptr<xmlInstance> entry = EntryOf(g.colGrps_xml.get(), path, nCbNsIndex_);
    NodeInfo* record = entry ? RecordNamed(*entry, definition->szKey) : nullptr;
    if (!record) return true;
    const std::u16string question = LoadResText(kRenameKeyText) + u" (" + record->szValue + u" -> " + key + u")";
    std::u16string title(kApplicationTitle);
    if (AskMessage(question, kYesNoQuestion, g, title) == IDYES) {
        record->szValue = key;
        keyCombo.RemoveItem(nCbNsIndex_);
        keyCombo.AddItem(key, nCbNsIndex_);
        settings_->g_IsIntrnChange = true;
        keyCombo.SetListIndex(nCbNsIndex_);
        settings_->g_IsIntrnChange = false;
    } else {
        keyCombo.SetText(record->szValue);
        StoreText(keyCombo, true);
    }
    ClickWindow(keyCombo.hWnd());
    return true;
}

bool xmlWin::CheckGroupKeyNS(Control& keyCombo, std::u16string& keyValue) {
    if (!settings_) return false;
    clssGlobals_& g = *settings_;
    if (TrimBlanks(keyCombo.Text()).empty()) return false;
    if (!g.colGrps_xml || g.colGrps_xml->getColxPaths().empty()) return true;
    std::u16string path = GetTagField(keyCombo.Tag(), kTagPath);
    const std::size_t slash = path.rfind(u'/');
    path = slash == std::u16string::npos ? std::u16string() : path.substr(0, slash);
    if (!HasPath(*g.colGrps_xml, path)) return false;
    Control* selector = nullptr;
    if (!FindGroupSelector(keyCombo, *form_, selector) || !selector || selector->ListCount() == 0) return false;
    const std::shared_ptr<xmlInstance> entry = EntryOf(g.colGrps_xml.get(), path, selector->ListIndex());
    if (!entry) return true;
    if (const NodeInfo* record = RecordNamed(*entry, GetTagField(keyCombo.Tag(), kTagName))) keyValue = record->szValue;
    return true;
}

}  // namespace forms
