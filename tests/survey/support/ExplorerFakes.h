// The history as the explorer reads it (items with id, view kind and name,
// the current index, object and object text), and a pane whose selection
// and current object the test sets.
#pragma once

#include <string>
#include <vector>

#include "platform/com/classes.h"
#include "survey/editor/Bramwick.h"
#include "survey/editor/ResultSets.h"
#include "survey/explorer/SurveyExplorerWnd.h"
#include "tests/survey/support/UiFixture.h"

// Feeds the explorer a history and panes whose answers are plain public fields. OwnerWithPanes
// ties them together: the owner it returns carries the history and a factory that builds a
// FakeSelectionPane on each call. A test fills the fields, lets the explorer run, and can change
// them between calls, because they are read anew each time. History methods that have no field
// behind them get an E_NOTIMPL body from the macro.
#define NOT_USED(...) \
    override { return E_NOTIMPL; }

namespace surveyui {

struct Item {
    LONG id, kind;
    std::u16string name;
};

class FakeBramwick final : public com::Object<IBramwick> {
public:
    std::vector<Item> items;
    // Handed out unchecked, and nothing ties it to `items`: a test that adds items also sets the
    // index.
    LONG index = -1;
    _com_ptr_t<ISurveyObject> object;
    std::u16string text;

    HRESULT GetCurrentIndex(LONG* i) override { return *i = index, S_OK; }
    HRESULT GetItemId(LONG i, LONG* id) override {
        // The sign is tested before the cast, which would turn -1 into a huge index. With two
        // items, 0 and 1 are accepted; otherwise the output is left untouched.
        if (i < 0 || i >= static_cast<LONG>(items.size())) return E_INVALIDARG;
        return *id = items[static_cast<std::size_t>(i)].id, S_OK;
    }
    HRESULT GetItemName(LONG i, BSTR* name) override {
        if (i < 0 || i >= static_cast<LONG>(items.size())) return E_INVALIDARG;
        // Each call makes a new string, which the caller frees by the COM convention.
        return *name = survey::NewBstr(items[static_cast<std::size_t>(i)].name), S_OK;
    }
    HRESULT GetItemViewKind(LONG i, LONG* kind) override {
        if (i < 0 || i >= static_cast<LONG>(items.size())) return E_INVALIDARG;
        return *kind = items[static_cast<std::size_t>(i)].kind, S_OK;
    }
    HRESULT GetCurrentObject(ISurveyObject** o) override {
        *o = object;
        // The caller gets its own reference; with no current object it gets null and still S_OK.
        if (*o) (*o)->AddRef();
        return S_OK;
    }
    HRESULT GetCurrentObjectText(BSTR* t) override { return *t = survey::NewBstr(text), S_OK; }

    // The macro supplies both `override` and the body, so these declarations end without a
    // semicolon.
    HRESULT GetApplication(IUnknown**) NOT_USED() HRESULT SetCurrentSurvey(IUnknown*) NOT_USED()
    HRESULT GetCurrentSurvey(IUnknown**) NOT_USED() HRESULT Add(BSTR, IResultSetDef*, LONG, LONG*) NOT_USED()
    HRESULT SetCurrentIndex(LONG) NOT_USED() HRESULT RemoveAt(LONG) NOT_USED()
    HRESULT FindById(LONG, LONG*) NOT_USED() HRESULT Nop() NOT_USED()
    HRESULT GetObjectCount(LONG*) NOT_USED() HRESULT GetItemCount(LONG*) NOT_USED()
    HRESULT SetMaxCount(LONG) NOT_USED() HRESULT GetMaxCount(LONG*) NOT_USED()
    HRESULT Clear() NOT_USED() HRESULT GetItemDefinition(LONG, IResultSetDef**) NOT_USED()
    HRESULT GetObjectIndex(LONG*) NOT_USED() HRESULT SetObjectIndex(LONG) NOT_USED()
    HRESULT GetToolCount(LONG*) NOT_USED() HRESULT GetTool(LONG, IUnknown**) NOT_USED()
    HRESULT GetCurrentTool(IUnknown**) NOT_USED() HRESULT GetEditState(LONG*) NOT_USED()
};

// A pane over a plain child window.
class FakeSelectionPane final : public survey::ExplorerPane {
public:
    _com_ptr_t<ISurveyObject> current;
    _com_ptr_t<IUnknown> selection;
    // Steers HasSelection and GetSelection only; GetActiveSurveyObject succeeds whatever this
    // holds.
    HRESULT selectionResult = S_OK;
    HWND CreatePane(HWND explorer) override {
        // The window class must be registered beforehand, or creation fails and Window() returns
        // null. Without WS_VISIBLE the child starts hidden.
        return window_ = CreateWindowExW(0, kPlainClass, u"", WS_CHILD, 0, 0, 10, 10, explorer, nullptr, nullptr, nullptr);
    }
    void DestroyPane() override { DestroyWindow(window_); }
    HWND Window() const override { return window_; }
    void Show(LONG, IStream*) override {}
    void SaveState(IStream*) override {}
    LONG GetItemId() const override { return 1; }
    // The flag is VARIANT_TRUE even when `selection` is null, so a test can pair a claimed
    // selection with an empty one.
    HRESULT HasSelection(VARIANT_BOOL* h) override {
        *h = VARIANT_TRUE;
        return selectionResult;
    }
    HRESULT GetSelection(IUnknown** s) override {
        *s = selection;
        if (*s) (*s)->AddRef();
        return selectionResult;
    }
    void Refresh() override {}
    HRESULT GetActiveSurveyObject(ISurveyObject** o) override {
        *o = current;
        if (*o) (*o)->AddRef();
        return S_OK;
    }

private:
    HWND window_ = nullptr;
};

// An owner over the history whose panes are FakeSelectionPanes, the last
// one made in `pane`.
inline survey::ExplorerOwner OwnerWithPanes(IBramwick* bramwick, FakeSelectionPane*& pane) {
    survey::ExplorerOwner owner;
    owner.bramwick = bramwick;
    // `pane` is captured by reference, so the caller's pointer variable must live as long as the
    // factory may be called.
    owner.makePane = [&pane](LONG) -> std::unique_ptr<survey::ExplorerPane> {
        auto p = std::make_unique<FakeSelectionPane>();
        // Ownership goes to the receiver of the unique_ptr; `pane` only observes, is overwritten
        // by the next pane made, and must not be used once its pane is destroyed.
        pane = p.get();
        return p;
    };
    return owner;
}

}  // namespace surveyui
