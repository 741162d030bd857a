// The Type combo of an editor: one entry per class, shown under its name,
// its item data a class identifier owned here.
#pragma once

#include <string>
#include <vector>

#include "platform/com/unknown.h"
#include "platform/win32/types.h"

namespace symbology {

class ClassCombo {
public:
    ClassCombo() = default;
    ClassCombo(const ClassCombo&) = delete;
    ClassCombo& operator=(const ClassCombo&) = delete;
    ~ClassCombo() { Clear(); }

    // Adds the entry to the combo (sorted or not, as the combo is).
    void Add(HWND combo, REFCLSID clsid, const std::u16string& name);
    // Selects the entry of the class (the last such); nothing when it is not
    // listed.
    static void Select(HWND combo, REFCLSID clsid);
    // Selects the entry of the object's persistence class; nothing when the
    // object has none or no entry holds it.
    static void SelectClassOf(HWND combo, IUnknown* object);
    // The class of the selected entry; null without a selection.
    static const CLSID* Selected(HWND combo);
    // Lets go of the identifiers (the combo's items keep stale data).
    void Clear();

private:
    std::vector<CLSID*> entries_;
};

}  // namespace symbology
