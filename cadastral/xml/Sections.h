// What the section readers and writers of the packet share.
#pragma once

#include <cstdint>
#include <string>

#include <xercesc/dom/DOMElement.hpp>

#include "cadastral/store/Job.h"
#include "cadastral/store/MessageText.h"
#include "cadastral/xml/PacketInput.h"
#include "cadastral/xml/PacketOutput.h"

namespace cadastral::xml {

using Element = PacketOutput::Element;
using xercesc::DOMElement;

// Value texts as the writer writes them.
std::u16string IntText(int32_t value);
// Exactly decimals decimals; empty for a value that is not finite.
std::u16string RealText(double value, int decimals);
inline const char16_t* FlagText(bool on) { return on ? u"true" : u"false"; }
// A stored DD-MM-YYYY as YYYY-MM-DD, other texts unchanged.
std::u16string DateText(const char16_t* stored);
inline bool HasText(const char16_t* t) { return t != nullptr && *t != 0; }

// An element with a value: false when it cannot be made (the writer fails).
bool Put(PacketOutput& out, int level, Element parent, std::u16string_view name, const std::u16string& text);
bool Put(PacketOutput& out, int level, Element parent, std::u16string_view name, const char16_t* text);

// The message goes to the error text; E_FAIL.
HRESULT Refuse(std::u16string& error, unsigned number, MessageInserts inserts = {});
// A present child's text replaces the owned field.
void ReadText(const DOMElement* element, std::u16string_view name, char16_t*& field);

HRESULT ReadExtendedAttributes(const ValueReader& values, const DOMElement* owner, ExtAttribute*& list);
HRESULT WriteExtendedAttributes(PacketOutput& out, Element owner, const ExtAttribute* list);

HRESULT ReadPlansElement(CadastralJob* job, const DOMElement* root, int32_t offset, std::u16string& error,
                         bool append, double factor, const ValueReader& values);
HRESULT WritePlansElement(CadastralJob* job, PacketOutput& out, double factor, std::u16string* error);

}  // namespace cadastral::xml
