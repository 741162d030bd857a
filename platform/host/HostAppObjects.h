// Host objects the symbol editors make by class: the running application
// (IApplication, for its name) and the extension lookup.
#pragma once

#pragma GCC visibility push(default)

#include "platform/com/variant.h"
#include "platform/host/HostApplication.h"

// The running application object.
inline constexpr CLSID CLSID_HostAppRef = {0xE1740EC5, 0x9513, 0x11D2, {0xA2, 0xDF, 0x00, 0x00, 0xF8, 0x77, 0x4F, 0xB5}};
inline constexpr CLSID CLSID_HostExtensionLookup = {
    0x6120BC0A, 0x3D90, 0x4274, {0x97, 0xCA, 0x71, 0x3C, 0x41, 0xF1, 0xFA, 0xFF}};
inline constexpr IID IID_IHostExtensionLookup = {
    0x05C71634, 0xD9D5, 0x4D6F, {0xB6, 0x8E, 0xD7, 0x66, 0x11, 0x42, 0xFA, 0x06}};

struct IHostExtensionLookup : IUnknown {
    static constexpr const IID& iid = IID_IHostExtensionLookup;
    // `id` holds the extension's identifier object (VT_UNKNOWN, IUID); S_OK
    // and the extension, or S_OK and null when it is not loaded.
    virtual HRESULT FindExtension(VARIANT id, IUnknown** extension) = 0;
};

#pragma GCC visibility pop
