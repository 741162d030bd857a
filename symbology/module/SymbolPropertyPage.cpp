/*
 * Joins one row of the page class table to the Pannery property page. The host may set the units
 * and the read-only flag before a dialog page exists; both are held here, and CreatePage hands
 * them on when it makes the dialog page. From then on a change of units goes straight to the
 * dialog page, while edits in it travel back to the site as a dirty status. The object counts its
 * own references, starts with one and deletes itself at zero.
 */
#include "symbology/module/SymbolPropertyPage.h"

#include <atomic>
#include <new>

#include "symbology/module/Applicability.h"
#include "symbology/module/DefaultObject.h"
#include "symbology/module/SelvaneModule.h"

namespace symbology {

namespace {

class SymbolPropertyPage final : public pannery::PropertyPage, public IPageUnits, public IReadOnlyEditing {
public:
    SymbolPropertyPage(const PageClass& row, DialogPageMaker maker)
        : PropertyPage(SelvaneResourceModule(), row.dialog, SelvaneModuleState(), kSelvaneHelpFile),
          row_(row),
          maker_(std::move(maker)) {}

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        // IUnknown is inherited through several bases. Answering it by way of IPropertyPage each
        // time gives callers one pointer to compare, as COM identity requires.
        if (riid == IID_IUnknown || riid == IID_IPropertyPage)
            *ppv = static_cast<IPropertyPage*>(this);
        else if (riid == IID_IHostPageContext)
            *ppv = static_cast<IHostPageContext*>(this);
        else if (riid == IID_IPageUnits)
            *ppv = static_cast<IPageUnits*>(this);
        else if (riid == IID_IReadOnlyEditing)
            *ppv = static_cast<IReadOnlyEditing*>(this);
        if (!*ppv) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
    ULONG Release() override {
        // The count is kept in a local because no member may be read after the delete; acq_rel
        // lets the deleting thread see what other threads wrote before their own releases.
        const ULONG left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0) delete this;
        return left;
    }

    HRESULT get_Priority(LONG* priority) override {
        if (!priority) return E_POINTER;
        *priority = row_.priority;
        return S_OK;
    }
    HRESULT Applies(VARIANT objects, VARIANT_BOOL* applies) override {
        // The namespace is spelled out because a bare Applies would find this member and not the
        // free function.
        return symbology::Applies(row_, objects, applies);
    }
    HRESULT CreateDefaultObject(VARIANT given, VARIANT* made) override {
        return symbology::CreateDefaultObject(row_, given, made);
    }

    HRESULT put_Units(LONG units) override {
        units_ = units;
        if (dialog_) SetPageUnits(dialog_, units);
        return S_OK;
    }
    HRESULT get_Units(LONG* units) override {
        if (!units) return E_POINTER;
        *units = units_;
        return S_OK;
    }
    HRESULT put_ReadOnly(VARIANT_BOOL readOnly) override {
        // Only stored: CreatePage reads the flag, so a put after the dialog page is made does not
        // reach that page.
        readOnly_ = readOnly != 0;
        return S_OK;
    }
    HRESULT get_ReadOnly(VARIANT_BOOL* readOnly) override {
        if (!readOnly) return E_POINTER;
        *readOnly = readOnly_ ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }

protected:
    pannery::CComPropertyPage* CreatePage() override {
        // Both sides must agree: with readOnly false in the row, the maker gets false even after
        // put_ReadOnly(VARIANT_TRUE).
        dialog_ = maker_ ? maker_(row_, row_.readOnly && readOnly_) : nullptr;
        // Done before the change report is set, so this switch of units cannot reach the site as
        // an edit.
        if (dialog_ && units_ != dialog_->Units()) SetPageUnits(dialog_, units_);
        // The dialog page is owned by this object, so `this` outlives it.
        if (dialog_)
            dialog_->SetChangeReport([this] {
                if (IPropertyPageSite* site = Site()) site->OnStatusChange(PROPPAGESTATUS_DIRTY);
            });
        return dialog_;
    }

private:
    // A reference, so the row must outlive the page object.
    const PageClass& row_;
    DialogPageMaker maker_;
    CSymbolPageBase* dialog_ = nullptr;  // owned by the Pannery part
    LONG units_ = 2;  // points until put_Units; a dialog page made later starts in it
    bool readOnly_ = false;
    std::atomic<ULONG> refs_{1};
};

}  // namespace

HRESULT CreateSymbolPropertyPage(const PageClass& row, DialogPageMaker maker, IUnknown** out) {
    if (!out) return E_POINTER;
    auto* page = new (std::nothrow) SymbolPropertyPage(row, std::move(maker));
    *out = page ? static_cast<IPropertyPage*>(page) : nullptr;
    return page ? S_OK : E_OUTOFMEMORY;
}

}  // namespace symbology
