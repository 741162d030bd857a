// The highlight of the explorer's current objects over the map: an option
// (0 none, 1 the shown or current object, 2 the shown object or the list's
// selection), a colour, the set of objects to draw collected per survey
// class, and the invalidation of the map's selection cache.
#pragma once

#include <functional>
#include <map>

#include "platform/com/ptr.h"
#include "platform/host/HostDisplay.h"
#include "survey/editor/ResultSets.h"
#include "survey/editor/SurveyLayers.h"
#include "survey/editor/Tessaly.h"

inline constexpr IID IID_IBramwickHighlight = TessalyGuid(0xB6047B91, 0xF069, 0x11D4, 0xBABD960414000000ull);

struct IBramwickHighlight : IUnknown {
    static constexpr const IID& iid = IID_IBramwickHighlight;
    virtual HRESULT GetOption(LONG* option) = 0;          // 3
    virtual HRESULT SetOption(LONG option) = 0;           // 4
    virtual HRESULT GetColor(IUnknown** color) = 0;       // 5
    virtual HRESULT SetColor(IUnknown* color) = 0;        // 6
};

namespace survey {

class SurveyExplorerWnd;

inline constexpr LONG kDefaultHighlightOption = 2;
inline constexpr LONG kDefaultHighlightRgb = 0x0000C8FF;  // RGB(255, 200, 0)

class MapHighlight {
public:
    // The history entry the set is built for: its view kind (0: outside
    // the history) and, for a single-object entry, its current object.
    struct Entry {
        LONG kind = 0;
        _com_ptr_t<ISurveyObject> object;
    };
    struct Context {
        std::function<Entry()> current;
        // The explorer while its object exists; null else.
        std::function<SurveyExplorerWnd*()> explorer;
        // The focus map (asked for the active view); null when none.
        std::function<IUnknown*()> focusMap;
    };
    // Ordered by the classes' COM identity.
    struct ClassLess {
        bool operator()(const _com_ptr_t<ISurveyClass>& a, const _com_ptr_t<ISurveyClass>& b) const;
    };
    using Set = std::map<_com_ptr_t<ISurveyClass>, ResultSetDefEntry, ClassLess>;

    explicit MapHighlight(Context context) : context_(std::move(context)) {}

    HRESULT GetOption(LONG* option) const;
    HRESULT SetOption(LONG option);
    HRESULT GetColor(IUnknown** color);
    HRESULT SetColor(IUnknown* color);
    // The stored option and colour (the document stream).
    LONG Option() const { return option_; }
    void LoadOption(LONG option) { option_ = option; }
    // The stored colour (0x00BBGGRR) into the colour object, made when there
    // is none; and the colour object's value, false when there is none.
    HRESULT LoadRgb(LONG rgb);
    bool StoredRgb(LONG* rgb);
    // The colour object made with the value when there is none yet.
    HRESULT MakeColor(LONG rgb) { return color_ ? S_OK : LoadRgb(rgb); }

    HRESULT BuildSet();
    void Invalidate(bool forced);
    // After the list's current row moved.
    void Refresh();
    // The set drawn over the display at the end of drawing phase `phase`
    // of the focus map, while the explorer is open.
    HRESULT Draw(IUnknown* display, LONG phase);
    void Clear() { set_.clear(); }
    const Set& Objects() const { return set_; }

private:
    HRESULT CreateColor();
    HRESULT EnterObject(ISurveyObject* object);
    void Enter(const ResultSetDefEntry& entry);
    // The renderer's class `index` drawn when the set holds it.
    HRESULT DrawClass(ISurveyObjectRenderer* renderer, LONG index, IUnknown* color, ISOFilter* filter,
                      IUnknown* display);

    Context context_;
    LONG option_ = kDefaultHighlightOption;
    _com_ptr_t<IHostHsvColor> color_;
    Set set_;
};

}  // namespace survey
