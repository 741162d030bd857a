// The object the scripts of a dialog see as "ptq", and the wrappers it
// hands out per control. Neither holds dialog state: every member reads or
// changes the control registry, the content window or the working XML
// document of the site.
#pragma once

#include <functional>
#include <memory>

#include "forms/model/Settings.h"
#include "platform/com/dispatch.h"

namespace forms {

class xmlWin;

// What a script run reaches. settings is required; content may be none.
struct ScriptSite {
    clssGlobals_* settings = nullptr;
    xmlWin* content = nullptr;
    // Processes a combo box as if the user had picked its entry (the
    // content window's click handling); unset: the dialog is only marked
    // changed.
    std::function<void(const clsIDInfo&)> updateWithEvent;
};

// Dispids of "ptq" (interface order).
inline constexpr DISPID kDispResult = 1, kDispGetControl = 2, kDispMessageBox = 3, kDispGetType = 4,
                        kDispDisabled = 5, kDispGetValueOf = 6;

// "ptq". A key "@id" (at least one character after "@") names a control;
// any other key is an XPath expression to getValueOf and nothing to the
// other members.
class SharedClass final : public com::Dispatch<SharedClass> {
public:
    static const com::DispatchTable& Table();
    explicit SharedClass(ScriptSite site) : site_(std::move(site)) {}

    bool result = false;

    // A new wrapper for the control (one reference), or null for a key that
    // names no combo box, check box, text box or command button.
    IDispatch* GetControl(const std::u16string& key);
    // Shown only when the host allows message boxes; otherwise recorded and
    // answered by OK. An empty title becomes "Warning: XADef".
    void MessageBox(const std::u16string& text, const std::u16string& title);
    std::u16string getType(const std::u16string& key) const;
    void Disabled(const std::u16string& key, bool disabled);
    // False with the parser's description when an XPath key is refused.
    bool getValueOf(const std::u16string& key, bool alias, std::u16string& value, std::u16string& error) const;

    const ScriptSite& Site() const { return site_; }

private:
    ScriptSite site_;
};

// Whether scripts get a wrapper for controls of the kind word: combo
// boxes, check boxes, text boxes and command buttons.
bool HasWrapper(const std::u16string& kindWord);

// The id a control key names; false for any other key.
bool ControlKeyId(const std::u16string& key, std::u16string& id);

}  // namespace forms
