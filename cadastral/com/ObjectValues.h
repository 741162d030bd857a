// Value passing shared by the survey objects: texts, flags, dates and the
// extended-attribute list behind their properties.
#pragma once

#include <cstdint>

#include "cadastral/store/Records.h"
#include "platform/com/variant.h"

namespace cadastral::objects {

// A new BSTR of the text (the empty text for null); E_POINTER for null out.
HRESULT GiveText(const char16_t* text, BSTR* out);
// The field takes a copy of the text (null for a null BSTR).
HRESULT TakeText(char16_t*& field, BSTR text);
HRESULT GiveFlag(uint32_t flags, uint32_t bit, VARIANT_BOOL* out);
// Exactly VARIANT_TRUE sets the bit; anything else clears it.
void TakeFlag(uint32_t& flags, uint32_t bit, VARIANT_BOOL value);
// A date text as VT_DATE; S_FALSE (out untouched) for an empty or
// unreadable text.
HRESULT GiveDate(const char16_t* text, VARIANT* out);
// VT_EMPTY and VT_NULL store the empty text; a date value its date text;
// S_FALSE (nothing stored) when the value gives no date.
HRESULT TakeDate(char16_t*& field, const VARIANT& value);
// The variant's date value: VT_DATE, a number, or a date text.
bool DateOfVariant(const VARIANT& value, double& date);

// The four methods of the extended attributes on a record's list.
HRESULT GetAttribute(ExtAttribute* list, BSTR name, VARIANT* value);
HRESULT SetAttribute(ExtAttribute* list, BSTR name, const VARIANT& value);
HRESULT AddAttribute(ExtAttribute*& list, BSTR name, LONG type);
HRESULT GetAttributeNames(const ExtAttribute* list, IUnknown** names);

}  // namespace cadastral::objects
