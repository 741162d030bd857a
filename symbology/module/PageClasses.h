// The registered property-page classes of the library: one row per class,
// each a configuration of the one page object class. The identifiers are
// registry data and frozen.
#pragma once

#include <span>

#include "platform/com/server.h"
#include "platform/win32/types.h"

namespace symbology {

// The host's own category of property pages; every page class is marked
// with it, and the library does not declare it.
inline constexpr CATID CATID_HostPropertyPages = {
    0xC899AE27, 0xE515, 0x11D1, {0x87, 0x7C, 0x00, 0x00, 0xF8, 0x75, 0x17, 0x20}};
// The library's declared categories.
inline constexpr CATID CATID_SymbolPropertyPages = {
    0x818B37C0, 0xF34E, 0x11D2, {0xBC, 0x8F, 0x00, 0x80, 0xC7, 0xE0, 0x41, 0x96}};
inline constexpr CATID CATID_TextBackgroundPropertyPages = {
    0xF1CAF8B0, 0x25C3, 0x11D3, {0x80, 0xDA, 0x00, 0x80, 0xC7, 0x9F, 0x03, 0x71}};
inline constexpr CATID CATID_LegendSymbolEditors = {
    0x9C275BE0, 0x2A66, 0x11D3, {0x80, 0xE3, 0x00, 0x80, 0xC7, 0x9F, 0x03, 0x71}};

// How Applies walks the objects it is given.
enum class PageWalk {
    kEnumerationOrArray,  // an object enumeration in element 0, else the array
    kArrayOnly,           // the array's elements only
};

struct PageClass {
    const char16_t* name;  // class name; "voskDisplayUI.<name>" its ProgID
    CLSID clsid;
    UINT dialog;  // the dialog template
    LONG priority;
    CLSID defaultClass;  // the class of the object CreateDefaultObject makes
    bool readOnly;  // the read-only flag is handed to the dialog page
    const IID* kind;  // an object applies when it answers this interface,
    const IID* orElse;  // or else this one (null: none)
    PageWalk walk;
    CATID category;  // Symbol or Text Background PropertyPages
};

// The 29 page classes in the order of the object map.
std::span<const PageClass> PageClasses();
// The row of a class identifier; null for any other.
const PageClass* FindPageClass(REFCLSID clsid);

}  // namespace symbology
