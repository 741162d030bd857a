// The host's own symbols for the page tests, made and read through the
// host's public objects: a symbol of a kind as its object, its members set
// and read back through the symbol interfaces.
#pragma once

#include <gtest/gtest.h>

#include "platform/com/ptr.h"
#include "platform/host/carto/SymbolObjects.h"
#include "platform/host/carto/interfaces.h"
#include "platform/pannery/pannery.h"

namespace symbology_test {

// A new host symbol of the kind, as the interface I of its object.
template <class I>
_com_ptr_t<I> NewHostSymbol(hostcarto::SymbolKind kind) {
    _com_ptr_t<IHostSymbol> object = hostcarto::NewSymbolObject(hostcarto::NewSymbol(kind));
    _com_ptr_t<I> out;
    if (object) object->QueryInterface(I::iid, reinterpret_cast<void**>(&out));
    return out;
}

// The same object as interface I (null when it does not answer it).
template <class I, class J>
_com_ptr_t<I> As(const _com_ptr_t<J>& object) {
    _com_ptr_t<I> out;
    if (object) object->QueryInterface(I::iid, reinterpret_cast<void**>(&out));
    return out;
}

inline _com_ptr_t<IHostColor> HostColor(COLORREF rgb) {
    _com_ptr_t<IHostColor> color;
    EXPECT_EQ(KfColorButton::MakeColor(rgb, &color), S_OK);
    return color;
}

// A colour's RGB value; -1 for none.
inline LONG RgbOf(IHostColor* color) {
    LONG rgb = -1;
    if (color) color->GetRGB(&rgb);
    return rgb;
}

}  // namespace symbology_test
