// The host's object set and the interface of its property sheet, through
// which a page edits an object on the pages of component categories.
//
// The set (CLSID_HostSet) holds objects in the order added, each once
// (adding one already there does nothing); Next hands them in that order
// from the last Reset and S_FALSE with null after the last.
//
// The sheet (CLSID_HostPropertySheet) shows, in one modal page frame, the
// pages of its categories that apply to the set's objects, in ascending
// priority (among equal priorities the page found first comes first). The
// pages edit copies of the objects that can be copied (IHostClone): OK
// applies the pages and puts the copies into the set in place of the
// objects; Cancel, even after Apply, leaves the set and its objects as they
// were.
#pragma once

// The stand-in is a shared library: its interface keeps default visibility
// in every including target.
#pragma GCC visibility push(default)

#include "platform/com/ptr.h"
#include "platform/com/uid.h"

inline constexpr CLSID CLSID_HostSet = {
    0x33848E03, 0x983B, 0x11D1, {0x84, 0x63, 0x00, 0x00, 0xF8, 0x75, 0xB9, 0xC6}};
inline constexpr IID IID_IHostSet = {
    0x33848E02, 0x983B, 0x11D1, {0x84, 0x63, 0x00, 0x00, 0xF8, 0x75, 0xB9, 0xC6}};
inline constexpr CLSID CLSID_HostPropertySheet = {
    0x01964AF3, 0x7F1A, 0x11D2, {0xA2, 0xDE, 0x08, 0x00, 0x09, 0xB6, 0xF2, 0x2B}};
inline constexpr IID IID_IHostPropertySheet = {
    0x76951CC7, 0xDBB1, 0x11D2, {0xB8, 0x68, 0x00, 0x60, 0x08, 0x02, 0xE6, 0x03}};

struct IHostSet : IUnknown {
    static constexpr const IID& iid = IID_IHostSet;
    virtual HRESULT Add(IUnknown* object) = 0;
    // S_FALSE when the object is not in the set.
    virtual HRESULT Remove(IUnknown* object) = 0;
    virtual HRESULT RemoveAll() = 0;
    // VARIANT_TRUE when the object (by identity) is in the set.
    virtual HRESULT Find(IUnknown* object, VARIANT_BOOL* found) = 0;
    // One reference; S_FALSE and null after the last.
    virtual HRESULT Next(IUnknown** object) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT get_Count(long* count) = 0;
};

struct IHostPropertySheet : IUnknown {
    static constexpr const IID& iid = IID_IHostPropertySheet;
    // The pages of this component category are offered.
    virtual HRESULT AddCategoryID(IUID* category) = 0;
    // True: the pages of the added categories only.
    virtual HRESULT put_CategoryPagesOnly(VARIANT_BOOL only) = 0;
    // Runs the sheet modally over `parent` on the set's objects; `ok`
    // VARIANT_TRUE after OK, and the set then holds the edited objects.
    // An empty set or no page that applies: no sheet, S_FALSE, `ok`
    // VARIANT_FALSE. E_FAIL when no category was added.
    virtual HRESULT EditProperties(IHostSet* objects, HWND parent, VARIANT_BOOL* ok) = 0;
};

namespace hostcarto {

_com_ptr_t<IHostSet> NewSet();

// Registers the set class in the class table (a class already there is
// left as it is); Unregister takes it out.
void RegisterSetClass();
void UnregisterSetClass();

// The same for the sheet class.
void RegisterPropertySheetClass();
void UnregisterPropertySheetClass();

}  // namespace hostcarto

#pragma GCC visibility pop
