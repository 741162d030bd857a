// The default object of a property page: a new object of the page's default
// class that takes over what it can of a given object.
#pragma once

#include "platform/com/variant.h"
#include "symbology/module/PageClasses.h"

namespace symbology {

// Creates the page's default class (all contexts, run, as the host symbol
// interface) into *made: VT_UNKNOWN with one reference, S_OK. When `given`
// holds an object and both it and the new object answer the host's
// property transfer, the new object takes over the given object, then the
// given object's current line symbol, then its current colour (a step that
// fails hands on none). A null made: E_POINTER. The class cannot be made or
// is no symbol: its failure, and *made empty. *made is cleared first, so it
// must hold a valid VARIANT.
HRESULT CreateDefaultObject(const PageClass& page, const VARIANT& given, VARIANT* made);

}  // namespace symbology
