/*
 * Finds message texts by code in a constant table and writes coded messages into lists. The rows
 * are compiled in from the included table and searched by bisection, which relies on their order
 * by code. Texts flow from GetText through TextOf into the Add methods, which end in
 * AddMessageText, where the list is tested for null.
 */
#include "platform/host/gp/MessageCatalog.h"

#include <algorithm>
#include <iterator>

namespace hostgp {

namespace {

constexpr CatalogueEntry kRows[] = {
#include "platform/host/gp/MessageCatalogTable.inc"
};

}  // namespace

const CatalogueEntry* CatalogueBegin() { return std::begin(kRows); }
const CatalogueEntry* CatalogueEnd() { return std::end(kRows); }

HRESULT MessageCatalog::GetText(int code, Text& out) const {
    auto it = std::lower_bound(std::begin(kRows), std::end(kRows), code,
                               [](const CatalogueEntry& e, int c) { return e.code < c; });
    // The search stops at the first code not below the wanted one: with rows 800 and 802, asking
    // for 801 would land on 802, so the code must be compared again.
    if (it == std::end(kRows) || it->code != code) {
        out.clear();
        return S_FALSE;
    }
    out = it->text;
    return S_OK;
}

Text MessageCatalog::TextOf(int code) const {
    Text t;
    // The result can be ignored, since a miss leaves t empty.
    GetText(code, t);
    return t;
}

HRESULT MessageCatalog::AddMessage(int type, int code, Messages* list) const {
    return AddMessageText(type, code, FormatMessage(TextOf(code), {}), list);
}

HRESULT MessageCatalog::AddMessage1(int type, int code, const Text& a1, Messages* list) const {
    return AddMessageText(type, code, FormatMessage(TextOf(code), {a1}), list);
}

HRESULT MessageCatalog::AddMessage2(int type, int code, const Text& a1, const Text& a2, Messages* list) const {
    return AddMessageText(type, code, FormatMessage(TextOf(code), {a1, a2}), list);
}

HRESULT MessageCatalog::AddMessageText(int type, int code, const Text& text, Messages* list) const {
    if (!list) return E_POINTER;
    return list->Add(type, code, text);
}

HRESULT MessageCatalog::ReplaceMessage(int index, int type, int code, const Text& text, Messages* list) const {
    if (!list) return E_POINTER;
    // A given text is stored as it stands, so a %s in it stays unfilled.
    return list->Replace(index, type, code, text.empty() ? FormatMessage(TextOf(code), {}) : text);
}

}  // namespace hostgp
