// The host's message catalogue: the text of each host error code, and the
// writing of coded messages into a message list.
//
// Every text holds exactly the placeholders ("%s") its callers fill; texts
// are filled by FormatMessage, never used as printf formats.
#pragma once

#pragma GCC visibility push(default)

#include "platform/host/gp/Messages.h"

namespace hostgp {

struct CatalogueEntry {
    int code;
    const char16_t* text;
};

// The rows, sorted by code; every listed code has a non-empty text.
const CatalogueEntry* CatalogueBegin();
const CatalogueEntry* CatalogueEnd();

class MessageCatalog : public Object {
public:
    // The text of a code; the empty text (S_FALSE) for a code without one.
    HRESULT GetText(int code, Text& out) const;
    Text TextOf(int code) const;

    // A message of a type with a code and the code's text filled with 0, 1
    // or 2 arguments, appended to the list. E_POINTER without a list.
    HRESULT AddMessage(int type, int code, Messages* list) const;
    HRESULT AddMessage1(int type, int code, const Text& a1, Messages* list) const;
    HRESULT AddMessage2(int type, int code, const Text& a1, const Text& a2, Messages* list) const;
    // A message of a type with a code and a finished text.
    HRESULT AddMessageText(int type, int code, const Text& text, Messages* list) const;
    // Writes a message into the list at index: the given text, or the code's
    // own text when it is empty. E_INVALIDARG past the end.
    HRESULT ReplaceMessage(int index, int type, int code, const Text& text, Messages* list) const;
};

}  // namespace hostgp

#pragma GCC visibility pop
