// The accelerators a survey object tool wants while its view is active:
// put into the host document's accelerator table at Install, the host's
// own accelerators with the same keys taken out meanwhile and put back at
// Uninstall. While installed the set is a user of the key hook.
#pragma once

#include <set>

#include "platform/com/ptr.h"
#include "platform/host/HostAccelerators.h"

namespace survey {

// One accelerator; the same key means the same key code and modifiers.
struct ToolAccelerator {
    ToolAccelerator();
    ToolAccelerator(const VARIANT& command, LONG key, bool ctrl, bool alt, bool shift);
    ToolAccelerator(const ToolAccelerator& other);
    ToolAccelerator& operator=(const ToolAccelerator& other);
    ~ToolAccelerator();

    // 1 Shift, 2 Ctrl, 4 Alt.
    int Mask() const { return (shift ? 1 : 0) | (ctrl ? 2 : 0) | (alt ? 4 : 0); }
    bool operator<(const ToolAccelerator& o) const { return key != o.key ? key < o.key : Mask() < o.Mask(); }

    VARIANT command;
    LONG key = 0;
    bool ctrl = false, alt = false, shift = false;
};

class ToolAcceleratorSet {
public:
    ToolAcceleratorSet() = default;
    ~ToolAcceleratorSet();
    ToolAcceleratorSet(const ToolAcceleratorSet&) = delete;
    ToolAcceleratorSet& operator=(const ToolAcceleratorSet&) = delete;

    // command: a non-empty text or an IUID object (copied into a new one).
    HRESULT Add(const VARIANT& command, LONG key, VARIANT_BOOL ctrl, VARIANT_BOOL alt, VARIANT_BOOL shift,
                VARIANT_BOOL* added);
    HRESULT Install(IHostDocumentCommands* document);
    HRESULT Uninstall();
    void Clear();

    bool Installed() const { return installed_; }
    std::size_t Wanted() const { return wanted_.size(); }

private:
    bool installed_ = false;
    std::set<ToolAccelerator> wanted_, displaced_, added_;
    _com_ptr_t<IHostDocumentCommands> document_;
};

}  // namespace survey
