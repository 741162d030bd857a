// A command of the host's command bars: the host asks it for its texts and
// state and calls Execute when the user invokes it.
#pragma once

#pragma GCC visibility push(default)

#include "platform/host/iids.h"

// Other spellings of the same slots: ICommand, IHandheldCommand.
struct IHostCommand : IUnknown {
    static constexpr const IID& iid = IID_IHostCommand;
    virtual HRESULT IsEnabled(VARIANT_BOOL* enabled) = 0;      // 3
    virtual HRESULT IsChecked(VARIANT_BOOL* checked) = 0;      // 4
    virtual HRESULT GetName(BSTR* name) = 0;                   // 5: programmatic name
    virtual HRESULT GetCaption(BSTR* caption) = 0;             // 6
    virtual HRESULT GetTooltip(BSTR* tooltip) = 0;             // 7
    virtual HRESULT GetMessageText(BSTR* message) = 0;         // 8
    virtual HRESULT GetHelpFile(BSTR* helpFile) = 0;           // 9
    virtual HRESULT GetHelpContext(LONG* helpContext) = 0;     // 10
    virtual HRESULT GetBitmap(DWORD* bitmap) = 0;              // 11: 32-bit handle, 0 for none
    virtual HRESULT GetCategory(BSTR* category) = 0;           // 12
    virtual HRESULT Attach(IUnknown* application) = 0;         // 13: the host's application object
    virtual HRESULT Execute() = 0;                             // 14
};

#pragma GCC visibility pop
