// The extension's control of its Survey Explorer (IBramwickExplorer): open
// and close it as the host window's owned popup, activate and refresh it,
// its selection, key suspension and toolbar flag. The extension answers
// the interface and passes each call here.
#pragma once

#include <functional>

#include "survey/editor/MapHighlight.h"
#include "survey/explorer/SurveyExplorerWnd.h"

inline constexpr IID IID_IBramwickExplorer = TessalyGuid(0x557F7921, 0xCF3A, 0x11D4, 0x947B009027BE2299ull);

struct IBramwickExplorer : IUnknown {
    static constexpr const IID& iid = IID_IBramwickExplorer;
    virtual HRESULT IsOpen(VARIANT_BOOL* open) = 0;                   // 3
    virtual HRESULT IsActive(VARIANT_BOOL* active) = 0;               // 4
    virtual HRESULT Open() = 0;                                       // 5
    virtual HRESULT Activate() = 0;                                   // 6
    virtual HRESULT Close() = 0;                                      // 7
    virtual HRESULT Refresh() = 0;                                    // 8
    virtual HRESULT HasSelection(VARIANT_BOOL* has) = 0;              // 9
    virtual HRESULT GetSelection(IUnknown** selection) = 0;           // 10
    virtual HRESULT SuspendKeys(LONG suspend) = 0;                    // 11
    virtual HRESULT SetToolbarVisible(VARIANT_BOOL visible) = 0;      // 12
    virtual HRESULT GetToolbarVisible(VARIANT_BOOL* visible) = 0;     // 13
};

namespace survey {

class ExplorerControl {
public:
    struct Hooks {
        std::function<IApplication*()> application;
        // IBramwickEvents::OnExplorerStateChanged to the sinks.
        std::function<void()> stateChanged;
        // The current item brought up to date, its object taken again and
        // the tool chosen again; E_FAIL without a current item.
        std::function<HRESULT()> reloadCurrent;
        // After the window shows the reloaded item: the tool's read-only
        // state and the item and object events.
        std::function<void()> reloaded;
        std::function<void()> setDirty;
    };
    ExplorerControl(SurveyExplorerWnd& window, MapHighlight& highlight, Hooks hooks)
        : window_(window), highlight_(highlight), hooks_(std::move(hooks)) {}

    HRESULT IsOpen(VARIANT_BOOL* open) const;
    HRESULT IsActive(VARIANT_BOOL* active) const;
    HRESULT Open();
    HRESULT Activate();
    HRESULT Close();
    HRESULT Refresh();
    HRESULT HasSelection(VARIANT_BOOL* has);
    HRESULT GetSelection(IUnknown** selection);
    HRESULT SuspendKeys(LONG suspend);
    HRESULT SetToolbarVisible(VARIANT_BOOL visible);
    HRESULT GetToolbarVisible(VARIANT_BOOL* visible) const;

private:
    SurveyExplorerWnd& window_;
    MapHighlight& highlight_;
    Hooks hooks_;
};

}  // namespace survey
