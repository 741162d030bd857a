/*
 * Turns menu, accelerator, icon and bitmap resources into objects that callers hold through 32-bit
 * handles, and answers the Win32 calls on them. A load call fetches the resource's bytes, has a
 * checking reader parse them, then stores the result in one process-wide table; later calls look
 * the handle up by value and kind. A loaded menu is one parsed tree shared by a root handle and a
 * handle for each popup, so a change through one shows through the others. One mutex covers the
 * table and the menu trees: the public calls take it, the helpers expect it held.
 */
#include "platform/win32/resource_objects.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <variant>

#include "platform/win32/bytes.h"
#include "platform/win32/error.h"
#include "platform/win32/handles.h"

namespace {

using win32::DibImage;
using win32::MenuItem;

// Largest bitmap side the loader takes: a resource image is small.
constexpr std::int32_t kMaxSide = 8192;

// What a menu handle stands for: one list of items inside a parsed tree. `items` points into the
// tree that `root` owns, so a nested popup's vector must not move while its level exists.
struct MenuLevel {
    std::shared_ptr<win32::Menu> root;     // keeps the items alive
    const std::vector<MenuItem>* items;
    bool isRoot;
    std::vector<std::uint32_t> popups;     // the root's popup handles, freed with it
    std::vector<std::uint32_t> children;   // this level's popups by position (0: a command)
};
// Icons and bitmaps both hold a DibImage in the variant, so only this tag tells a bitmap handle
// from an icon handle.
enum class Kind { Menu, Accelerators, Icon, Bitmap };
struct Slot {
    Kind kind = Kind::Menu;
    std::variant<MenuLevel, std::vector<win32::Accelerator>, DibImage> object;
};

// Handles come from a generation-checked table, so a freed handle never
// names a later object, however often its slot is reused.
struct Objects {
    // Not recursive, and Add, Find and Free do not take it: the caller locks once around its whole
    // use of a slot.
    std::mutex mutex;
    win32::HandleTable<Slot> table;

    // Returns 0 when the table gives no handle; the slot is then still owned by `slot` and is
    // deleted on return. Otherwise ownership passes to the table until Free.
    std::uint32_t Add(Kind kind, decltype(Slot::object) object) {
        auto slot = std::make_unique<Slot>();
        slot->kind = kind;
        slot->object = std::move(object);
        const std::uint32_t h = table.Add(slot.get());
        if (h != 0) slot.release();
        return h;
    }
    // A live handle of another kind counts as not found, which is what lets callers std::get the
    // variant without a further test.
    Slot* Find(std::uint32_t handle, Kind kind) {
        Slot* s = table.Find(handle);
        return s == nullptr || s->kind != kind ? nullptr : s;
    }
    // Deletes whatever the handle names, with no look at its kind, so callers run Find with the
    // expected kind first.
    void Free(std::uint32_t handle) { delete table.Remove(handle); }
};

// The object is never deleted, so calls made while statics are being destroyed still find a
// working table.
Objects& GetObjects() {
    static Objects* o = new Objects;
    return *o;
}

// Keeps the low 32 bits, and HandleOf widens with zeros, so a table handle comes back unchanged
// from the round trip.
std::uint32_t ValueOf(const void* h) { return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(h)); }
template <typename H>
H HandleOf(std::uint32_t v) {
    return reinterpret_cast<H>(static_cast<std::uintptr_t>(v));
}

// The resource's bytes, or false with the last error set.
bool ResourceBytes(HINSTANCE module, LPCWSTR name, LPCWSTR type, const std::uint8_t*& data, std::size_t& size) {
    HRSRC r = FindResourceW(module, name, type);
    if (r == nullptr) return false;
    data = static_cast<const std::uint8_t*>(LockResource(LoadResource(module, r)));
    size = SizeofResource(module, r);
    return data != nullptr;
}

// Handles for every popup under `items`, recorded in the root.
void AddPopups(Objects& o, MenuLevel& root, const std::shared_ptr<win32::Menu>& menu,
               const std::vector<MenuItem>& items, std::vector<std::uint32_t>& children) {
    for (const MenuItem& item : items) {
        if (!item.popup) {
            children.push_back(0);
            continue;
        }
        // The level is finished, nested popups included, before it moves into the table. `root`
        // stays the same through the recursion, so its `popups` gathers handles from all depths,
        // while `children` lists just this level's, one entry an item: command, popup, command
        // gives 0, h, 0.
        MenuLevel level{menu, &item.items, false, {}, {}};
        AddPopups(o, root, menu, item.items, level.children);
        const std::uint32_t h = o.Add(Kind::Menu, std::move(level));
        root.popups.push_back(h);
        children.push_back(h);
    }
}

const MenuLevel* LevelOf(Objects& o, HMENU h) {
    Slot* s = o.Find(ValueOf(h), Kind::Menu);
    return s == nullptr ? nullptr : &std::get<MenuLevel>(s->object);
}

// Depth-first search in item order; the first match wins when an id occurs twice. A popup is
// searched but never returned, so its own id cannot match.
const MenuItem* ByCommand(const std::vector<MenuItem>& items, UINT id) {
    for (const MenuItem& item : items) {
        if (item.popup) {
            if (const MenuItem* found = ByCommand(item.items, id)) return found;
        } else if (item.id == id) {
            return &item;
        }
    }
    return nullptr;
}

// The group's entry nearest cx × cy, deepest colours first among equals.
const win32::IconGroupEntry* Nearest(const std::vector<win32::IconGroupEntry>& group, int cx, int cy) {
    const win32::IconGroupEntry* best = nullptr;
    long bestDistance = 0;
    for (const win32::IconGroupEntry& e : group) {
        // The entry's size bytes cannot hold 256, so 0 stands for it. Asked for 40 x 40, a 32 and
        // a 48 entry both lie at distance 8 + 8 = 16; the deeper one wins, and at equal depth the
        // earlier one.
        const int w = e.width == 0 ? 256 : e.width, h = e.height == 0 ? 256 : e.height;
        const long distance = std::labs(w - cx) + std::labs(h - cy);
        if (best == nullptr || distance < bestDistance || (distance == bestDistance && e.bitCount > best->bitCount)) {
            best = &e;
            bestDistance = distance;
        }
    }
    return best;
}

// Two lookups: the group names the sizes on offer, and the chosen entry's id leads to the RT_ICON
// resource with the pixels. Parsing runs without the lock, which is taken just to store the
// result.
HICON LoadIconSized(HINSTANCE module, LPCWSTR name, int cx, int cy) {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    if (!ResourceBytes(module, name, RT_GROUP_ICON, data, size)) return nullptr;
    std::vector<win32::IconGroupEntry> group;
    std::string why;
    // An empty group is refused here because Nearest would return null for it and `e` is
    // dereferenced below.
    if (!win32::ReadIconGroup(data, size, group, why) || group.empty()) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    const win32::IconGroupEntry* e = Nearest(group, cx, cy);
    const std::uint8_t* image = nullptr;
    std::size_t imageSize = 0;
    if (!ResourceBytes(module, MAKEINTRESOURCEW(e->iconId), RT_ICON, image, imageSize)) return nullptr;
    DibImage dib;
    if (!win32::ReadDib(image, imageSize, true, dib, why)) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    Objects& o = GetObjects();
    std::lock_guard<std::mutex> lock(o.mutex);
    return HandleOf<HICON>(o.Add(Kind::Icon, std::move(dib)));
}

}  // namespace

// The tree is parsed in full before AddPopups takes addresses into it. The root goes into the
// table last, once its popup list is complete, and one lock spans all the additions.
HMENU LoadMenuW(HINSTANCE hInstance, LPCWSTR lpMenuName) {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    if (!ResourceBytes(hInstance, lpMenuName, RT_MENU, data, size)) return nullptr;
    auto menu = std::make_shared<win32::Menu>();
    std::string why;
    if (!win32::ReadMenu(data, size, *menu, why)) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    Objects& o = GetObjects();
    std::lock_guard<std::mutex> lock(o.mutex);
    MenuLevel root{menu, &menu->items, true, {}, {}};
    AddPopups(o, root, menu, menu->items, root.children);
    return HandleOf<HMENU>(o.Add(Kind::Menu, std::move(root)));
}

int GetMenuItemCount(HMENU hMenu) {
    Objects& o = GetObjects();
    std::lock_guard<std::mutex> lock(o.mutex);
    const MenuLevel* level = LevelOf(o, hMenu);
    if (level == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return -1;
    }
    return static_cast<int>(level->items->size());
}

// A command's entry in `children` is 0 and so comes back as a null handle, the same answer as for
// a bad handle or position.
HMENU GetSubMenu(HMENU hMenu, int nPos) {
    Objects& o = GetObjects();
    std::lock_guard<std::mutex> lock(o.mutex);
    const MenuLevel* level = LevelOf(o, hMenu);
    if (level == nullptr || nPos < 0 || static_cast<std::size_t>(nPos) >= level->children.size()) return nullptr;
    return HandleOf<HMENU>(level->children[nPos]);
}

// 0xFFFFFFFF covers a bad handle, a position out of range and a popup alike.
UINT GetMenuItemID(HMENU hMenu, int nPos) {
    Objects& o = GetObjects();
    std::lock_guard<std::mutex> lock(o.mutex);
    const MenuLevel* level = LevelOf(o, hMenu);
    if (level == nullptr || nPos < 0 || static_cast<std::size_t>(nPos) >= level->items->size()) return 0xFFFFFFFF;
    const MenuItem& item = (*level->items)[nPos];
    return item.popup ? 0xFFFFFFFF : item.id;
}

int GetMenuStringW(HMENU hMenu, UINT uIDItem, LPWSTR lpString, int cchMax, UINT flags) {
    Objects& o = GetObjects();
    std::lock_guard<std::mutex> lock(o.mutex);
    const MenuLevel* level = LevelOf(o, hMenu);
    if (level == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    const MenuItem* item = nullptr;
    // A position counts within this level alone, while a command id is also sought in the popups
    // below it.
    if (flags & MF_BYPOSITION) {
        if (uIDItem < level->items->size()) item = &(*level->items)[uIDItem];
    } else {
        item = ByCommand(*level->items, uIDItem);
    }
    if (item == nullptr) return 0;
    // With no buffer the answer is the full length, without the closing zero.
    if (lpString == nullptr) return static_cast<int>(item->text.size());
    if (cchMax <= 0) return 0;
    // `cchMax` counts the closing zero: "Paste" into 4 units copies "Pas" and returns 3. The test
    // above keeps the subtraction from wrapping round at 0.
    const std::size_t n = std::min<std::size_t>(item->text.size(), static_cast<std::size_t>(cchMax) - 1);
    std::copy(item->text.begin(), item->text.begin() + static_cast<std::ptrdiff_t>(n), lpString);
    lpString[n] = u'\0';
    return static_cast<int>(n);
}

// Takes root handles only; a popup's handle is refused because its menu's root frees it. The
// root's list already holds popups of all depths, so one flat loop suffices. The tree itself goes
// with the last level that shares it.
BOOL DestroyMenu(HMENU hMenu) {
    Objects& o = GetObjects();
    std::lock_guard<std::mutex> lock(o.mutex);
    Slot* s = o.Find(ValueOf(hMenu), Kind::Menu);
    if (s == nullptr || !std::get<MenuLevel>(s->object).isRoot) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    const std::vector<std::uint32_t> popups = std::get<MenuLevel>(s->object).popups;
    for (std::uint32_t p : popups) o.Free(p);
    o.Free(ValueOf(hMenu));
    return TRUE;
}

namespace {

// The item a flag call names, or null; the word holding its check and
// enable bits: `type` in plain menus, `state` in extended ones (the same
// bit values).
MenuItem* ItemOf(Objects& o, HMENU hMenu, UINT id, UINT flags, std::uint32_t*& bits) {
    const MenuLevel* level = LevelOf(o, hMenu);
    if (level == nullptr) return nullptr;
    // The tree was created non-const and is const only through the level's pointer, so casting
    // that away to write is well defined.
    auto& items = const_cast<std::vector<MenuItem>&>(*level->items);
    MenuItem* item = nullptr;
    if (flags & MF_BYPOSITION) item = id < items.size() ? &items[id] : nullptr;
    else item = const_cast<MenuItem*>(ByCommand(items, id));
    // `bits` is set only when an item is found, so callers test the result before they read
    // through it.
    if (item != nullptr) bits = level->root->extended ? &item->state : &item->type;
    return item;
}

}  // namespace

// The new level is marked as a root, so DestroyMenu accepts it. Its tree is in the plain form,
// which puts the check and enable bits in `type`.
HMENU CreatePopupMenu() {
    auto menu = std::make_shared<win32::Menu>();
    Objects& o = GetObjects();
    std::lock_guard<std::mutex> lock(o.mutex);
    MenuLevel root{menu, &menu->items, true, {}, {}};
    return HandleOf<HMENU>(o.Add(Kind::Menu, std::move(root)));
}

BOOL AppendMenuW(HMENU hMenu, UINT uFlags, UINT_PTR uIDNewItem, LPCWSTR lpNewItem) {
    Objects& o = GetObjects();
    std::lock_guard<std::mutex> lock(o.mutex);
    Slot* s = o.Find(ValueOf(hMenu), Kind::Menu);
    if (s == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    MenuLevel& level = std::get<MenuLevel>(s->object);
    // Popups' levels point into their items, so a level holding popups never grows.
    const bool popups = std::any_of(level.items->begin(), level.items->end(), [](const MenuItem& m) { return m.popup; });
    // Growing the vector may move its elements, and a popup's own item vector lies inside its
    // element, so that popup's level would be left pointing at the old place. The `items` pointer
    // of the level being grown names the vector itself and stays good.
    if ((uFlags & MF_POPUP) || popups || uIDNewItem > 0xFFFFFFFFu) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    MenuItem item;
    item.type = uFlags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_SEPARATOR);
    // A separator is stored with id 0 and no text, whatever the caller passed.
    item.id = (uFlags & MF_SEPARATOR) ? 0 : static_cast<std::uint32_t>(uIDNewItem);
    if (!(uFlags & MF_SEPARATOR) && lpNewItem != nullptr) item.text = lpNewItem;
    const_cast<std::vector<MenuItem>&>(*level.items).push_back(std::move(item));
    // Keeps `children` as long as `items`, since GetSubMenu takes its bound from `children`.
    level.children.push_back(0);
    return TRUE;
}

// `uCheck` carries both the way to find the item and its new state: MF_BYPOSITION | MF_CHECKED
// takes the id as a position and sets the mark. Returns the former MF_CHECKED bit, or -1 for a
// popup or no item.
DWORD CheckMenuItem(HMENU hMenu, UINT uIDCheckItem, UINT uCheck) {
    Objects& o = GetObjects();
    std::lock_guard<std::mutex> lock(o.mutex);
    std::uint32_t* bits = nullptr;
    MenuItem* item = ItemOf(o, hMenu, uIDCheckItem, uCheck, bits);
    if (item == nullptr || item->popup) return static_cast<DWORD>(-1);
    const DWORD old = *bits & MF_CHECKED;
    *bits = (*bits & ~static_cast<std::uint32_t>(MF_CHECKED)) | (uCheck & MF_CHECKED);
    return old;
}

BOOL EnableMenuItem(HMENU hMenu, UINT uIDEnableItem, UINT uEnable) {
    Objects& o = GetObjects();
    std::lock_guard<std::mutex> lock(o.mutex);
    std::uint32_t* bits = nullptr;
    MenuItem* item = ItemOf(o, hMenu, uIDEnableItem, uEnable, bits);
    // Unlike CheckMenuItem this lets a popup through, but one can be named only by position, as
    // ByCommand never returns it.
    if (item == nullptr) return -1;
    const BOOL old = static_cast<BOOL>(*bits & (MF_GRAYED | MF_DISABLED));
    *bits = (*bits & ~static_cast<std::uint32_t>(MF_GRAYED | MF_DISABLED)) | (uEnable & (MF_GRAYED | MF_DISABLED));
    return old;
}

UINT GetMenuState(HMENU hMenu, UINT uId, UINT uFlags) {
    Objects& o = GetObjects();
    std::lock_guard<std::mutex> lock(o.mutex);
    std::uint32_t* bits = nullptr;
    const MenuItem* item = ItemOf(o, hMenu, uId, uFlags, bits);
    if (item == nullptr) return static_cast<UINT>(-1);
    // The separator bit is read from `type` in both forms, while `bits` may point at `state`.
    return (*bits & (MF_GRAYED | MF_DISABLED | MF_CHECKED)) | (item->type & MF_SEPARATOR);
}

HACCEL LoadAcceleratorsW(HINSTANCE hInstance, LPCWSTR lpTableName) {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    if (!ResourceBytes(hInstance, lpTableName, RT_ACCELERATOR, data, size)) return nullptr;
    std::vector<win32::Accelerator> table;
    std::string why;
    if (!win32::ReadAccelerators(data, size, table, why)) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    Objects& o = GetObjects();
    std::lock_guard<std::mutex> lock(o.mutex);
    return HandleOf<HACCEL>(o.Add(Kind::Accelerators, std::move(table)));
}

// A null destination asks for the number of entries. Otherwise the smaller of table and room is
// copied, with a negative room taken as 0: 5 entries into room for 3 copies 3.
int CopyAcceleratorTableW(HACCEL hAccelSrc, ACCEL* lpAccelDst, int cAccelEntries) {
    Objects& o = GetObjects();
    std::lock_guard<std::mutex> lock(o.mutex);
    Slot* s = o.Find(ValueOf(hAccelSrc), Kind::Accelerators);
    if (s == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    const auto& table = std::get<std::vector<win32::Accelerator>>(s->object);
    if (lpAccelDst == nullptr) return static_cast<int>(table.size());
    const int n = std::min(static_cast<int>(table.size()), std::max(cAccelEntries, 0));
    for (int i = 0; i < n; ++i) lpAccelDst[i] = ACCEL{static_cast<BYTE>(table[i].flags), table[i].key, table[i].command};
    return n;
}

BOOL DestroyAcceleratorTable(HACCEL hAccel) {
    Objects& o = GetObjects();
    std::lock_guard<std::mutex> lock(o.mutex);
    // Free ignores the kind, so without this test a menu or image handle passed here would be
    // deleted.
    if (o.Find(ValueOf(hAccel), Kind::Accelerators) == nullptr) return FALSE;
    o.Free(ValueOf(hAccel));
    return TRUE;
}

HICON LoadIconW(HINSTANCE hInstance, LPCWSTR lpIconName) { return LoadIconSized(hInstance, lpIconName, 32, 32); }

HBITMAP LoadBitmapW(HINSTANCE hInstance, LPCWSTR lpBitmapName) {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    if (!ResourceBytes(hInstance, lpBitmapName, RT_BITMAP, data, size)) return nullptr;
    DibImage dib;
    std::string why;
    if (!win32::ReadDib(data, size, false, dib, why)) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    Objects& o = GetObjects();
    std::lock_guard<std::mutex> lock(o.mutex);
    return HandleOf<HBITMAP>(o.Add(Kind::Bitmap, std::move(dib)));
}

// An icon side of zero or less becomes 32. Bitmaps are not scaled, so they load only with both
// sides 0; the unnamed last argument has no effect.
HANDLE LoadImageW(HINSTANCE hInst, LPCWSTR name, UINT type, int cx, int cy, UINT) {
    if (type == IMAGE_ICON) return LoadIconSized(hInst, name, cx > 0 ? cx : 32, cy > 0 ? cy : 32);
    if (type == IMAGE_BITMAP && cx == 0 && cy == 0) return LoadBitmapW(hInst, name);
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
}

BOOL DestroyIcon(HICON hIcon) {
    Objects& o = GetObjects();
    std::lock_guard<std::mutex> lock(o.mutex);
    if (o.Find(ValueOf(hIcon), Kind::Icon) == nullptr) return FALSE;
    o.Free(ValueOf(hIcon));
    return TRUE;
}

namespace {
std::atomic<win32::DeleteObjectHook> deleteHook{nullptr};
}  // namespace

// The hook is asked first, and an answer of 0 or more, FALSE included, ends the call; a negative
// one passes the handle on to the table. There only bitmaps are deleted, icons being left to
// DestroyIcon.
BOOL DeleteObject(HANDLE hObject) {
    // Loaded once into a local, so a hook cleared by another thread cannot turn null between test
    // and call. It runs before the lock is taken, so it may itself call functions that lock.
    if (win32::DeleteObjectHook hook = deleteHook.load()) {
        const int answer = hook(hObject);
        if (answer >= 0) return answer;
    }
    Objects& o = GetObjects();
    std::lock_guard<std::mutex> lock(o.mutex);
    if (o.Find(ValueOf(hObject), Kind::Bitmap) == nullptr) return FALSE;
    o.Free(ValueOf(hObject));
    return TRUE;
}

namespace win32 {

// Takes over the image. Only a zero height is refused, as a negative one is a valid row order.
HICON CreateIconOfDib(DibImage dib) {
    if (dib.width <= 0 || dib.height == 0 || dib.bits.empty()) return nullptr;
    Objects& o = GetObjects();
    std::lock_guard<std::mutex> lock(o.mutex);
    return HandleOf<HICON>(o.Add(Kind::Icon, std::move(dib)));
}

void SetDeleteObjectHook(DeleteObjectHook hook) { deleteHook.store(hook); }

// The pointer leads into the shared tree and is used after the lock is gone: it holds only while
// the menu exists, and pointers to its elements only until the next AppendMenuW on it.
const std::vector<MenuItem>* MenuItemsOf(HMENU menu) {
    Objects& o = GetObjects();
    std::lock_guard<std::mutex> lock(o.mutex);
    const MenuLevel* level = LevelOf(o, menu);
    return level == nullptr ? nullptr : level->items;
}

// Counts whole menus: a loaded menu with three popups occupies four slots but adds 1.
std::size_t MenuCount() {
    Objects& o = GetObjects();
    std::lock_guard<std::mutex> lock(o.mutex);
    std::size_t n = 0;
    o.table.ForEach([&](std::uint32_t, const Slot* s) {
        if (s->kind == Kind::Menu && std::get<MenuLevel>(s->object).isRoot) ++n;
    });
    return n;
}

// The image lives in its slot, so the pointer ends with DestroyIcon or DeleteObject on the handle.
const DibImage* ImageOf(HANDLE h) {
    Objects& o = GetObjects();
    std::lock_guard<std::mutex> lock(o.mutex);
    Slot* s = o.Find(ValueOf(h), Kind::Icon);
    if (s == nullptr) s = o.Find(ValueOf(h), Kind::Bitmap);
    return s == nullptr ? nullptr : &std::get<DibImage>(s->object);
}

// BITMAPINFOHEADER: uint32 size (40 or more) | int32 width | int32 height |
// uint16 planes 1 | uint16 bitCount | uint32 compression (0: none) |
// uint32 sizeImage | int32 xppm | int32 yppm | uint32 clrUsed |
// uint32 clrImportant; then the colour table (clrUsed entries, or 2^bitCount
// below 16 bits), then the rows.
bool ReadDib(const std::uint8_t* data, std::size_t size, bool icon, DibImage& image, std::string& why,
             std::size_t bitsAt) {
    ByteReader r(data, size);
    const std::uint32_t headerSize = r.U32();
    image.width = static_cast<std::int32_t>(r.U32());
    std::int32_t height = static_cast<std::int32_t>(r.U32());
    const std::uint16_t planes = r.U16();
    image.bitCount = r.U16();
    const std::uint32_t compression = r.U32();
    // The image size and both resolutions are read only to step on to the colour count.
    r.U32();
    r.U32();
    r.U32();
    const std::uint32_t used = r.U32();
    // One test covers the whole run of reads above. A header longer than 40 bytes is accepted, and
    // the Seek to `headerSize` below skips its extra fields.
    if (!r.Ok() || headerSize < 40 || headerSize > size) {
        why = "bitmap header cut short";
        return false;
    }
    if (planes != 1 || compression != 0) {
        why = "bitmap of " + std::to_string(planes) + " planes or compression " + std::to_string(compression);
        return false;
    }
    static constexpr std::uint16_t kDepths[] = {1, 4, 8, 16, 24, 32};
    if (std::find(std::begin(kDepths), std::end(kDepths), image.bitCount) == std::end(kDepths)) {
        why = "bitmap of " + std::to_string(image.bitCount) + " bits a pixel";
        return false;
    }
    if (icon) {
        // An icon's stored height counts the colour rows and the equally many mask rows: 64 means
        // 32 rows of each.
        if (height <= 0 || height % 2) {
            why = "icon image height " + std::to_string(height) + " is not twice its rows";
            return false;
        }
        height /= 2;
    }
    // Widened before the sign change, because negating the lowest 32-bit value would overflow.
    // `rows` serves the size sums, while `image.height` keeps its sign.
    const std::int64_t rows = height < 0 ? -static_cast<std::int64_t>(height) : height;
    // These limits also bound the products below: at most 8192 * 4 bytes a row times 8192 rows,
    // 2^28 bytes, which fits a 32-bit size_t.
    if (image.width <= 0 || image.width > kMaxSide || rows == 0 || rows > kMaxSide) {
        why = "bitmap of " + std::to_string(image.width) + " x " + std::to_string(height) + " pixels";
        return false;
    }
    image.height = height;
    // A stored count wins at any depth; otherwise 4 bits give 16 entries and 24 bits give none.
    const std::size_t colors = used != 0 ? used : image.bitCount < 16 ? (std::size_t{1} << image.bitCount) : 0;
    if (colors > 256) {
        why = "bitmap colour table of " + std::to_string(colors) + " entries";
        return false;
    }
    r.Seek(headerSize);
    const std::uint8_t* table = r.Bytes(colors * 4);
    // 0 means the rows follow the colour table directly. Any other value is an offset from the
    // start of `data`, not before the table's end: with a 40-byte header and 256 colours, at least
    // 40 + 1024 = 1064.
    if (bitsAt != 0) {
        if (table == nullptr || bitsAt < r.Offset() || bitsAt > size) {
            why = "bitmap rows at " + std::to_string(bitsAt) + " outside its header's end and the " +
                  std::to_string(size) + " bytes";
            return false;
        }
        r.Seek(bitsAt);
    }
    // Rows are padded to whole 4-byte words: 17 pixels at 4 bits are 68 bits, so (68 + 31) / 32 =
    // 3 words, 12 bytes. The mask row has 1 bit a pixel: (17 + 31) / 32 = 1 word, 4 bytes.
    const std::size_t stride = (static_cast<std::size_t>(image.width) * image.bitCount + 31) / 32 * 4;
    // A null from one read skips the reads after it, so the single test below reports a cut in the
    // table, the rows or the mask.
    const std::uint8_t* bits = table == nullptr ? nullptr : r.Bytes(stride * rows);
    const std::size_t maskStride = (static_cast<std::size_t>(image.width) + 31) / 32 * 4;
    const std::uint8_t* mask = bits == nullptr || !icon ? nullptr : r.Bytes(maskStride * rows);
    if (bits == nullptr || (icon && mask == nullptr)) {
        why = "bitmap of " + std::to_string(image.width) + " x " + std::to_string(rows) + " pixels at " +
              std::to_string(image.bitCount) + " bits needs more than its " + std::to_string(size) + " bytes";
        return false;
    }
    // Copied only after all parts were found, but the width, depth and perhaps height were set
    // earlier, so after a false return `image` is partly filled.
    image.colors.assign(table, table + colors * 4);
    image.bits.assign(bits, bits + stride * rows);
    if (icon) image.mask.assign(mask, mask + maskStride * rows);
    return true;
}

}  // namespace win32
