// The host's style gallery as the symbol selector uses it: gallery classes
// (one per kind of symbol: its name, thumbnail ratio and drawing), and
// items (a symbol with a name and a category) listed by class, style file
// and category.
//
// The stand-in keeps one gallery per process in memory: every gallery
// object made from CLSID_HostStyleGallery sees the same classes and items.
// An item belongs to the first class whose kind its symbol answers.
// UpdateItem refuses (E_FAIL) an item that is not in the gallery, an empty
// name and a name that another item of its class and category has.
#pragma once

#pragma GCC visibility push(default)

#include <string>

#include "platform/com/ptr.h"
#include "platform/com/variant.h"
#include "platform/host/iids.h"
#include "platform/win32/rect.h"
#include "platform/win32/types.h"

inline constexpr CLSID CLSID_HostStyleGallery = {
    0xAC0E9827, 0x91CB, 0x11D1, {0x88, 0x13, 0x08, 0x00, 0x09, 0xEC, 0x73, 0x2A}};
inline constexpr CLSID CLSID_HostStyleGalleryItem = {
    0xAC0E9829, 0x91CB, 0x11D1, {0x88, 0x13, 0x08, 0x00, 0x09, 0xEC, 0x73, 0x2A}};
inline constexpr IID IID_IHostStyleGalleryItem = {
    0xAC0E9825, 0x91CB, 0x11D1, {0x88, 0x13, 0x08, 0x00, 0x09, 0xEC, 0x73, 0x2A}};
// The stand-in's own identifiers (no published ones).
inline constexpr IID IID_IHostStyleGalleryClass = {
    0x5E1E5701, 0x3C2A, 0x4B7D, {0x9A, 0x61, 0x2D, 0x8E, 0x40, 0x11, 0x7C, 0x01}};
inline constexpr IID IID_IHostEnumStyleGalleryItem = {
    0x5E1E5702, 0x3C2A, 0x4B7D, {0x9A, 0x61, 0x2D, 0x8E, 0x40, 0x11, 0x7C, 0x02}};

struct IHostStyleGalleryItem : IUnknown {
    static constexpr const IID& iid = IID_IHostStyleGalleryItem;
    // The symbol (one reference; null when none).
    virtual HRESULT get_Item(IUnknown** symbol) = 0;
    virtual HRESULT put_Item(IUnknown* symbol) = 0;
    virtual HRESULT get_Name(BSTR* name) = 0;
    virtual HRESULT put_Name(BSTR name) = 0;
    virtual HRESULT get_Category(BSTR* category) = 0;
    virtual HRESULT put_Category(BSTR category) = 0;
};

struct IHostStyleGalleryClass : IUnknown {
    static constexpr const IID& iid = IID_IHostStyleGalleryClass;
    virtual HRESULT get_Name(BSTR* name) = 0;
    // The interface a symbol of the class answers.
    virtual HRESULT get_ItemKind(IID* kind) = 0;
    // Thumbnail width over height.
    virtual HRESULT get_PreviewRatio(double* ratio) = 0;
    virtual HRESULT Preview(IUnknown* symbol, HDC dc, const RECT* rect) = 0;
};

// Next: S_OK and an item (one reference), or S_FALSE and null at the end.
struct IHostEnumStyleGalleryItem : IUnknown {
    static constexpr const IID& iid = IID_IHostEnumStyleGalleryItem;
    virtual HRESULT Next(IHostStyleGalleryItem** item) = 0;
    virtual HRESULT Reset() = 0;
};

// The style files the gallery references (asked from the gallery object).
// Paths are Windows text. A file that cannot be read stays referenced with
// its cause and gives no items; it is never written. Items added while a
// target file is set go into that file, which is written again at once.
inline constexpr IID IID_IHostStyleGalleryStorage = {
    0x001D15B3, 0x0F79, 0x11D2, {0xAD, 0xFE, 0x08, 0x00, 0x09, 0xEC, 0x73, 0x2A}};

struct IHostStyleGalleryStorage : IUnknown {
    static constexpr const IID& iid = IID_IHostStyleGalleryStorage;
    virtual HRESULT get_FileCount(LONG* count) = 0;
    // E_INVALIDARG out of range.
    virtual HRESULT get_File(LONG index, BSTR* path) = 0;
    // Why the file gave no items; empty when it was read.
    virtual HRESULT get_FileError(LONG index, BSTR* why) = 0;
    // True for a referenced file that was read (or is new) and may be
    // written.
    virtual HRESULT CanUpdate(BSTR path, VARIANT_BOOL* can) = 0;
    // The file new items go to; empty: none (they stay in memory).
    virtual HRESULT put_TargetFile(BSTR path) = 0;
    // References the file (a bare name: in the default style folder) and
    // reads its items; S_FALSE when it is referenced already or could not be
    // read (then with its cause).
    virtual HRESULT AddFile(BSTR path) = 0;
    // Drops the file and its items; S_FALSE when it is not referenced.
    virtual HRESULT RemoveFile(BSTR path) = 0;
    virtual HRESULT get_DefaultStylePath(BSTR* path) = 0;
};

struct IHostStyleGallery : IUnknown {
    static constexpr const IID& iid = IID_IHostStyleGallery;
    virtual HRESULT get_ClassCount(LONG* count) = 0;
    // E_INVALIDARG out of range.
    virtual HRESULT get_Class(LONG index, IHostStyleGalleryClass** galleryClass) = 0;
    // The items of the class (by name), in the order added; an empty style
    // file or category means all.
    virtual HRESULT get_Items(BSTR className, BSTR styleFile, BSTR category, IHostEnumStyleGalleryItem** items) = 0;
    // E_INVALIDARG for an item whose symbol no class takes.
    virtual HRESULT AddItem(IHostStyleGalleryItem* item) = 0;
    virtual HRESULT UpdateItem(IHostStyleGalleryItem* item) = 0;
    virtual HRESULT RemoveItem(IHostStyleGalleryItem* item) = 0;
};

namespace hostcarto {

// Registers the gallery and item classes (a class of the same identifier
// already in the table is left); safe to call more than once, and each call
// puts back one taken out since.
void RegisterStyleGalleryClasses();
// The process's gallery: its classes (kept in order) and items.
void AddStyleGalleryClass(IHostStyleGalleryClass* galleryClass);
// Lets go of every class, item and style file.
void ClearStyleGallery();
// The folder of the style files named bare (Windows text, ending in a
// separator).
void SetDefaultStylePath(const std::u16string& folder);

}  // namespace hostcarto

#pragma GCC visibility pop
