// The survey product's map layers as the highlight draws them: a survey
// object layer gives its renderer, which draws the objects of each of its
// survey classes that a filter selects.
#pragma once

#include "survey/editor/Tessaly.h"

inline constexpr IID IID_ISurveyObjectLayer = TessalyGuid(0xC863E4C1, 0x0FDA, 0x11D5, 0xBAE9C8AA62000000ull);
// No identifier is given for the renderer; this one is made up.
inline constexpr IID IID_ISurveyObjectRenderer = TessalyGuid(0xC863E4C2, 0x0FDA, 0x11D5, 0xBAE9C8AA62000000ull);

#define SURVEY_LAYER_RESERVED(n) \
    virtual HRESULT Reserved##n() { return E_NOTIMPL; }

struct ISurveyObjectRenderer : IUnknown {
    static constexpr const IID& iid = IID_ISurveyObjectRenderer;
    SURVEY_LAYER_RESERVED(3) SURVEY_LAYER_RESERVED(4) SURVEY_LAYER_RESERVED(5) SURVEY_LAYER_RESERVED(6)
    SURVEY_LAYER_RESERVED(7) SURVEY_LAYER_RESERVED(8) SURVEY_LAYER_RESERVED(9) SURVEY_LAYER_RESERVED(10)
    // The objects of class `index` the filter selects, in the colour.
    virtual HRESULT DrawClass(LONG index, IUnknown* color, ISOFilter* filter, IUnknown* display, LONG flags) = 0;  // 11
    SURVEY_LAYER_RESERVED(12)
    virtual HRESULT get_ClassCount(LONG* count) = 0;                        // 13
    virtual HRESULT get_Class(LONG index, ISurveyClass** cls) = 0;          // 14
    virtual HRESULT get_ClassFilter(LONG index, BSTR* where, VARIANT_BOOL* includeReferenced) = 0;  // 15
};

struct ISurveyObjectLayer : IUnknown {
    static constexpr const IID& iid = IID_ISurveyObjectLayer;
    SURVEY_LAYER_RESERVED(3)
    virtual HRESULT get_Renderer(ISurveyObjectRenderer** renderer) = 0;  // 4
};

#undef SURVEY_LAYER_RESERVED
