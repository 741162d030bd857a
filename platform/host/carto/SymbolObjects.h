// Symbols of the host object model as COM objects, and the unit converter.
//
// A symbol object is a view of one symbol (hostcarto::ISymbol): it answers the
// interfaces of the symbol's kind and no others,
//
//   every kind                      IHostSymbol
//   simple marker                   IHostMarkerSymbol, IHostSimpleMarkerSymbol
//   character, two-colour marker    IHostMarkerSymbol
//   multi-layer marker              IHostMarkerSymbol, IHostMultiLayerMarkerSymbol
//   simple line                     IHostLineSymbol, IHostSimpleLineSymbol
//   multi-layer line                IHostLineSymbol, IHostMultiLayerLineSymbol
//   simple fill                     IHostFillSymbol, IHostSimpleFillSymbol
//   multi-layer fill                IHostFillSymbol, IHostMultiLayerFillSymbol
//
// and reads the symbol's fields as they are when asked. Colours are colour
// objects (IHostColor) of the symbol's colour, red in the low byte. Sizes and
// widths are in points.
//
// Host unit codes of the unit converter (linear units only):
//   1 inches, 2 points (1/72 inch), 3 feet, 4 yards, 5 miles, 6 nautical
//   miles, 7 millimetres, 8 centimetres, 9 metres, 10 kilometres,
//   12 decimetres; 0 (unknown), 11 (decimal degrees) and any other code are
//   refused.
#pragma once

// The stand-in is a shared library: its interface keeps default visibility
// in every including target.
#pragma GCC visibility push(default)

#include "platform/com/font.h"
#include "platform/com/picture.h"
#include "platform/com/ptr.h"
#include "platform/host/carto/Color.h"
#include "platform/host/carto/StyleGallery.h"
#include "platform/host/carto/interfaces.h"
#include "platform/host/carto/ColorRamp.h"
#include "platform/host/iids.h"
#include "platform/host/sr/interfaces.h"

// Every symbol; its drawing operations are not offered here.
struct IHostSymbol : IUnknown {
    static constexpr const IID& iid = IID_IHostSymbol;
};

struct IHostMarkerSymbol : IUnknown {
    static constexpr const IID& iid = IID_IHostMarkerSymbol;
    virtual HRESULT GetColor(IHostColor** color) = 0;
    virtual HRESULT GetSize(double* size) = 0;
    // The colour's value is taken (E_POINTER for null).
    virtual HRESULT PutColor(IHostColor* color) = 0;
    virtual HRESULT PutSize(double size) = 0;
    // Degrees, anticlockwise.
    virtual HRESULT get_Angle(double* degrees) = 0;
    virtual HRESULT put_Angle(double degrees) = 0;
    // Points.
    virtual HRESULT get_XOffset(double* points) = 0;
    virtual HRESULT put_XOffset(double points) = 0;
    virtual HRESULT get_YOffset(double* points) = 0;
    virtual HRESULT put_YOffset(double points) = 0;
};

// Styles 0 circle, 1 square, 2 cross, 3 X, 4 diamond; the outline is a
// flag with its own size (points) and colour.
struct IHostSimpleMarkerSymbol : IUnknown {
    static constexpr const IID& iid = IID_IHostSimpleMarkerSymbol;
    virtual HRESULT GetStyle(LONG* style) = 0;
    virtual HRESULT PutStyle(LONG style) = 0;
    virtual HRESULT get_Outline(VARIANT_BOOL* outlined) = 0;
    virtual HRESULT put_Outline(VARIANT_BOOL outlined) = 0;
    virtual HRESULT get_OutlineSize(double* points) = 0;
    virtual HRESULT put_OutlineSize(double points) = 0;
    virtual HRESULT GetOutlineColor(IHostColor** color) = 0;
    // E_POINTER for null.
    virtual HRESULT PutOutlineColor(IHostColor* color) = 0;
};

// An arrow head: its length and width in points (the marker's other
// members through IHostMarkerSymbol of the same object).
struct IHostArrowMarkerSymbol : IUnknown {
    static constexpr const IID& iid = IID_IHostArrowMarkerSymbol;
    virtual HRESULT get_Length(double* points) = 0;
    virtual HRESULT put_Length(double points) = 0;
    virtual HRESULT get_Width(double* points) = 0;
    virtual HRESULT put_Width(double points) = 0;
};

struct IHostLineSymbol : IUnknown {
    static constexpr const IID& iid = IID_IHostLineSymbol;
    virtual HRESULT GetColor(IHostColor** color) = 0;
    virtual HRESULT GetWidth(double* width) = 0;
    // The colour's value is taken (E_POINTER for null).
    virtual HRESULT PutColor(IHostColor* color) = 0;
    virtual HRESULT PutWidth(double width) = 0;
};

// A glyph of a font as a marker (the marker's other members through
// IHostMarkerSymbol of the same object).
struct IHostCharacterMarkerSymbol : IUnknown {
    static constexpr const IID& iid = IID_IHostCharacterMarkerSymbol;
    // One reference; null for none.
    virtual HRESULT get_Font(IFontDisp** font) = 0;
    virtual HRESULT put_Font(IFontDisp* font) = 0;
    virtual HRESULT get_CharacterIndex(LONG* index) = 0;
    virtual HRESULT put_CharacterIndex(LONG index) = 0;
};

// A marker's stretch across and along (factors, 1 as drawn).
struct IHostMarkerScale : IUnknown {
    static constexpr const IID& iid = IID_IHostMarkerScale;
    virtual HRESULT get_XScale(double* factor) = 0;
    virtual HRESULT put_XScale(double factor) = 0;
    virtual HRESULT get_YScale(double* factor) = 0;
    virtual HRESULT put_YScale(double factor) = 0;
};

// Styles 0 solid, 1 dashed, 2 dotted, 3 dash-dot, 4 dash-dot-dot, 5 null.
struct IHostSimpleLineSymbol : IUnknown {
    static constexpr const IID& iid = IID_IHostSimpleLineSymbol;
    virtual HRESULT GetStyle(LONG* style) = 0;
    virtual HRESULT PutStyle(LONG style) = 0;
};

// A line with caps (0 butt, 1 round, 2 square) and joins (0 miter, 1 round,
// 2 bevel); colour and width through IHostLineSymbol of the same object.
struct IHostCartographicLineSymbol : IUnknown {
    static constexpr const IID& iid = IID_IHostLineSymbolKind3;
    virtual HRESULT get_Cap(LONG* cap) = 0;
    virtual HRESULT put_Cap(LONG cap) = 0;
    virtual HRESULT get_Join(LONG* join) = 0;
    virtual HRESULT put_Join(LONG join) = 0;
};

// A line of short strokes: the stroke drawn and its angle (degrees).
struct IHostHashLineSymbol : IUnknown {
    static constexpr const IID& iid = IID_IHostLineSymbolKind2;
    virtual HRESULT get_HashSymbol(IHostLineSymbol** line) = 0;
    virtual HRESULT put_HashSymbol(IHostLineSymbol* line) = 0;
    virtual HRESULT get_Angle(double* degrees) = 0;
    virtual HRESULT put_Angle(double degrees) = 0;
};

// A line of markers.
struct IHostMarkerLineSymbol : IUnknown {
    static constexpr const IID& iid = IID_IHostLineSymbolKind1;
    virtual HRESULT get_MarkerSymbol(IHostMarkerSymbol** marker) = 0;
    virtual HRESULT put_MarkerSymbol(IHostMarkerSymbol* marker) = 0;
};

struct IHostFillSymbol : IUnknown {
    static constexpr const IID& iid = IID_IHostFillSymbol;
    virtual HRESULT GetColor(IHostColor** color) = 0;
    // S_OK and null for a fill without outline.
    virtual HRESULT GetOutline(IHostLineSymbol** outline) = 0;
    virtual HRESULT PutColor(IHostColor* color) = 0;
    // Null removes the outline; a line of another model: E_INVALIDARG.
    virtual HRESULT PutOutline(IHostLineSymbol* outline) = 0;
};

struct IHostSimpleFillSymbol : IUnknown {
    static constexpr const IID& iid = IID_IHostSimpleFillSymbol;
    virtual HRESULT GetStyle(LONG* style) = 0;
};

// The pattern placement of the marker and line fills, in points.
struct IHostFillProperties : IUnknown {
    static constexpr const IID& iid = IID_IHostFillProperties;
    virtual HRESULT get_XOffset(double* value) = 0;
    virtual HRESULT put_XOffset(double value) = 0;
    virtual HRESULT get_YOffset(double* value) = 0;
    virtual HRESULT put_YOffset(double value) = 0;
    virtual HRESULT get_XSeparation(double* value) = 0;
    virtual HRESULT put_XSeparation(double value) = 0;
    virtual HRESULT get_YSeparation(double* value) = 0;
    virtual HRESULT put_YSeparation(double value) = 0;
};

// A fill of parallel lines: its colour and outline as a fill's, the line
// drawn, its angle (degrees), separation and offset (points).
struct IHostLineFillSymbol : IUnknown {
    static constexpr const IID& iid = IID_IHostLineFillSymbol;
    virtual HRESULT GetColor(IHostColor** color) = 0;
    virtual HRESULT PutColor(IHostColor* color) = 0;
    virtual HRESULT GetOutline(IHostLineSymbol** outline) = 0;
    virtual HRESULT PutOutline(IHostLineSymbol* outline) = 0;
    virtual HRESULT get_LineSymbol(IHostLineSymbol** line) = 0;
    virtual HRESULT put_LineSymbol(IHostLineSymbol* line) = 0;
    virtual HRESULT get_Angle(double* degrees) = 0;
    virtual HRESULT put_Angle(double degrees) = 0;
    virtual HRESULT get_Separation(double* points) = 0;
    virtual HRESULT put_Separation(double points) = 0;
    virtual HRESULT get_Offset(double* points) = 0;
    virtual HRESULT put_Offset(double points) = 0;
};

// A fill of markers on a grid (style 0) or at random (1).
struct IHostMarkerFillSymbol : IUnknown {
    static constexpr const IID& iid = IID_IHostMarkerFillSymbol;
    virtual HRESULT GetColor(IHostColor** color) = 0;
    virtual HRESULT PutColor(IHostColor* color) = 0;
    virtual HRESULT GetOutline(IHostLineSymbol** outline) = 0;
    virtual HRESULT PutOutline(IHostLineSymbol* outline) = 0;
    virtual HRESULT get_MarkerSymbol(IHostMarkerSymbol** marker) = 0;
    virtual HRESULT put_MarkerSymbol(IHostMarkerSymbol* marker) = 0;
    virtual HRESULT get_Style(LONG* style) = 0;
    virtual HRESULT put_Style(LONG style) = 0;
};

// Positions along a line where a decoration is drawn, fractions of its
// length (0 the start, 1 the end).
struct IHostLineDecorationElement : IUnknown {
    static constexpr const IID& iid = IID_IHostLineDecorationElement;
    virtual HRESULT AddPosition(double position) = 0;
    virtual HRESULT ClearPositions() = 0;
    // Whether the positions are fractions of the line's length.
    virtual HRESULT get_FractionalPositions(VARIANT_BOOL* fractional) = 0;
    // E_INVALIDARG for an index out of range.
    virtual HRESULT get_Position(LONG index, double* position) = 0;
    virtual HRESULT get_PositionCount(LONG* count) = 0;
};

// The marker a decoration element draws and how it turns.
struct IHostSimpleLineDecorationElement : IUnknown {
    static constexpr const IID& iid = IID_IHostSimpleLineDecorationElement;
    virtual HRESULT get_MarkerSymbol(IHostMarkerSymbol** marker) = 0;
    virtual HRESULT put_MarkerSymbol(IHostMarkerSymbol* marker) = 0;
    virtual HRESULT get_Rotate(VARIANT_BOOL* rotate) = 0;
    virtual HRESULT put_Rotate(VARIANT_BOOL rotate) = 0;
    virtual HRESULT get_FlipFirst(VARIANT_BOOL* flip) = 0;
    virtual HRESULT put_FlipFirst(VARIANT_BOOL flip) = 0;
    virtual HRESULT get_FlipAll(VARIANT_BOOL* flip) = 0;
    virtual HRESULT put_FlipAll(VARIANT_BOOL flip) = 0;
};

// The elements of a line's decoration.
struct IHostLineDecoration : IUnknown {
    static constexpr const IID& iid = IID_IHostLineDecoration;
    virtual HRESULT AddElement(IHostLineDecorationElement* element) = 0;
    // The element at the index removed; the element moved to the index.
    // E_INVALIDARG for an index out of range or an element not held;
    // E_NOTIMPL where a decoration does not edit its elements.
    virtual HRESULT DeleteElement(LONG) { return E_NOTIMPL; }
    virtual HRESULT MoveElement(IHostLineDecorationElement*, LONG) { return E_NOTIMPL; }
    virtual HRESULT ClearElements() = 0;
    // One reference; E_INVALIDARG for an index out of range.
    virtual HRESULT get_Element(LONG index, IHostLineDecorationElement** element) = 0;
    virtual HRESULT get_ElementCount(LONG* count) = 0;
};

// A chart symbol (bar, pie or stacked bar chart); its members are the
// chart pages' own.
inline constexpr IID IID_IHostChartSymbol = {
    0x50317363, 0xBD70, 0x11D3, {0x9F, 0x79, 0x00, 0xC0, 0x4F, 0x6B, 0xC7, 0x09}};
struct IHostChartSymbol : IUnknown {
    static constexpr const IID& iid = IID_IHostChartSymbol;
};

// The cartographic line class: a line that carries a decoration
// (IHostLineProperties).
inline constexpr CLSID CLSID_HostCartographicLineSymbol = {
    0x7914E5FB, 0xC892, 0x11D0, {0x8B, 0xB6, 0x08, 0x00, 0x09, 0xEE, 0x4E, 0x41}};

// What several line kinds share: a decoration, its flip and the line's
// offset (points).
struct IHostLineProperties : IUnknown {
    static constexpr const IID& iid = IID_IHostLineProperties;
    virtual HRESULT get_LineDecoration(IHostLineDecoration** decoration) = 0;
    virtual HRESULT put_LineDecoration(IHostLineDecoration* decoration) = 0;
    virtual HRESULT get_Flip(VARIANT_BOOL* flip) = 0;
    virtual HRESULT put_Flip(VARIANT_BOOL flip) = 0;
    virtual HRESULT get_Offset(double* points) = 0;
    virtual HRESULT put_Offset(double points) = 0;
    // The line's template (IHostTemplate), one reference, null for none;
    // E_NOTIMPL where a line keeps none.
    virtual HRESULT get_Template(IUnknown** lineTemplate) {
        if (lineTemplate) *lineTemplate = nullptr;
        return E_NOTIMPL;
    }
    virtual HRESULT put_Template(IUnknown*) { return E_NOTIMPL; }
};

// A text's font, size (points), colour, alignments (vertical 0 top, 1
// center, 2 baseline, 3 bottom; horizontal 0 left, 1 center, 2 right, 3
// full), angle (degrees) and writing direction.
struct IHostTextSymbol : IUnknown {
    static constexpr const IID& iid = IID_IHostTextSymbol;
    // One reference; null for none.
    virtual HRESULT get_Font(IFontDisp** font) = 0;
    virtual HRESULT put_Font(IFontDisp* font) = 0;
    virtual HRESULT get_Size(double* points) = 0;
    virtual HRESULT put_Size(double points) = 0;
    virtual HRESULT GetColor(IHostColor** color) = 0;
    virtual HRESULT PutColor(IHostColor* color) = 0;
    virtual HRESULT get_VerticalAlignment(LONG* alignment) = 0;
    virtual HRESULT put_VerticalAlignment(LONG alignment) = 0;
    virtual HRESULT get_HorizontalAlignment(LONG* alignment) = 0;
    virtual HRESULT put_HorizontalAlignment(LONG alignment) = 0;
    virtual HRESULT get_Angle(double* degrees) = 0;
    virtual HRESULT put_Angle(double degrees) = 0;
    virtual HRESULT get_RightToLeft(VARIANT_BOOL* rightToLeft) = 0;
    virtual HRESULT put_RightToLeft(VARIANT_BOOL rightToLeft) = 0;
    // The text drawn: a new BSTR (null for an empty text); E_NOTIMPL where a
    // text symbol object keeps no text.
    virtual HRESULT get_Text(BSTR* text) {
        if (text) *text = nullptr;
        return E_NOTIMPL;
    }
    virtual HRESULT put_Text(BSTR) { return E_NOTIMPL; }
};

// A plain text's line break character, clipping and offsets (points); its
// text members through IHostTextSymbol of the same object.
struct IHostSimpleTextSymbol : IUnknown {
    static constexpr const IID& iid = IID_IHostSimpleTextSymbol;
    virtual HRESULT get_BreakCharacter(LONG* character) = 0;
    virtual HRESULT put_BreakCharacter(LONG character) = 0;
    virtual HRESULT get_Clip(VARIANT_BOOL* clip) = 0;
    virtual HRESULT put_Clip(VARIANT_BOOL clip) = 0;
    virtual HRESULT get_XOffset(double* points) = 0;
    virtual HRESULT put_XOffset(double points) = 0;
    virtual HRESULT get_YOffset(double* points) = 0;
    virtual HRESULT put_YOffset(double points) = 0;
};

// Whether CJK characters of a vertical text stand upright.
struct IHostTextCjkOrientation : IUnknown {
    static constexpr const IID& iid = IID_IHostTextCjkOrientation;
    virtual HRESULT put_CjkCharacterOrientation(VARIANT_BOOL upright) = 0;
    virtual HRESULT get_CjkCharacterOrientation(VARIANT_BOOL* upright) = 0;
};

// What a text draws behind it (handed to the text background editor).
struct IHostTextBackground : IUnknown {
    static constexpr const IID& iid = IID_IHostTextBackground;
};

// A text's formatting beyond its font: shadow (colour, offsets in points),
// position (0 normal, 1 superscript, 2 subscript), case (0 normal, 2 all
// capitals, 3 small capitals), spacings and width in the host's measures,
// kerning, leading (points), direction (0 horizontal, 1 angle, 2
// vertical), flip angle (degrees), background and fill.
struct IHostFormattedTextSymbol : IUnknown {
    static constexpr const IID& iid = IID_IHostFormattedTextSymbol;
    virtual HRESULT GetShadowColor(IHostColor** color) = 0;
    virtual HRESULT PutShadowColor(IHostColor* color) = 0;
    virtual HRESULT get_ShadowXOffset(double* points) = 0;
    virtual HRESULT put_ShadowXOffset(double points) = 0;
    virtual HRESULT get_ShadowYOffset(double* points) = 0;
    virtual HRESULT put_ShadowYOffset(double points) = 0;
    virtual HRESULT get_TextPosition(LONG* position) = 0;
    virtual HRESULT put_TextPosition(LONG position) = 0;
    virtual HRESULT get_TextCase(LONG* textCase) = 0;
    virtual HRESULT put_TextCase(LONG textCase) = 0;
    virtual HRESULT get_CharacterSpacing(double* spacing) = 0;
    virtual HRESULT put_CharacterSpacing(double spacing) = 0;
    virtual HRESULT get_CharacterWidth(double* width) = 0;
    virtual HRESULT put_CharacterWidth(double width) = 0;
    virtual HRESULT get_WordSpacing(double* spacing) = 0;
    virtual HRESULT put_WordSpacing(double spacing) = 0;
    virtual HRESULT get_Kerning(VARIANT_BOOL* kerning) = 0;
    virtual HRESULT put_Kerning(VARIANT_BOOL kerning) = 0;
    virtual HRESULT get_Leading(double* points) = 0;
    virtual HRESULT put_Leading(double points) = 0;
    virtual HRESULT get_TextDirection(LONG* direction) = 0;
    virtual HRESULT put_TextDirection(LONG direction) = 0;
    virtual HRESULT get_FlipAngle(double* degrees) = 0;
    virtual HRESULT put_FlipAngle(double degrees) = 0;
    // One reference; null for none.
    virtual HRESULT get_Background(IHostTextBackground** background) = 0;
    virtual HRESULT put_Background(IHostTextBackground* background) = 0;
    virtual HRESULT get_FillSymbol(IHostFillSymbol** fill) = 0;
    virtual HRESULT put_FillSymbol(IHostFillSymbol* fill) = 0;
};

// The room between a text and what is drawn around it (points).
struct IHostTextMargins : IUnknown {
    static constexpr const IID& iid = IID_IHostTextMargins;
    virtual HRESULT get_LeftMargin(double* points) = 0;
    virtual HRESULT put_LeftMargin(double points) = 0;
    virtual HRESULT get_RightMargin(double* points) = 0;
    virtual HRESULT put_RightMargin(double points) = 0;
    virtual HRESULT get_TopMargin(double* points) = 0;
    virtual HRESULT put_TopMargin(double points) = 0;
    virtual HRESULT get_BottomMargin(double* points) = 0;
    virtual HRESULT put_BottomMargin(double points) = 0;
};

// A balloon around a text: 0 rectangle, 1 rounded rectangle, 2 oval; its
// fill; the leader tolerance in points.
struct IHostBalloonCallout : IUnknown {
    static constexpr const IID& iid = IID_IHostCalloutBackground;
    virtual HRESULT get_LeaderTolerance(double* points) = 0;
    virtual HRESULT put_LeaderTolerance(double points) = 0;
    virtual HRESULT get_Style(LONG* style) = 0;
    virtual HRESULT put_Style(LONG style) = 0;
    // One reference; null for none.
    virtual HRESULT get_Symbol(IHostFillSymbol** fill) = 0;
    virtual HRESULT put_Symbol(IHostFillSymbol* fill) = 0;
};

// A leader line with an accent bar and a border (each may be absent), a gap
// and a style code (0 to 7).
struct IHostLineCallout : IUnknown {
    static constexpr const IID& iid = IID_IHostLineCallout;
    virtual HRESULT get_LeaderTolerance(double* points) = 0;
    virtual HRESULT put_LeaderTolerance(double points) = 0;
    virtual HRESULT get_Border(IHostFillSymbol** border) = 0;
    virtual HRESULT put_Border(IHostFillSymbol* border) = 0;
    virtual HRESULT get_Gap(double* points) = 0;
    virtual HRESULT put_Gap(double points) = 0;
    virtual HRESULT get_AccentBar(IHostLineSymbol** bar) = 0;
    virtual HRESULT put_AccentBar(IHostLineSymbol* bar) = 0;
    virtual HRESULT get_Style(LONG* style) = 0;
    virtual HRESULT put_Style(LONG style) = 0;
    virtual HRESULT get_LeaderLine(IHostLineSymbol** leader) = 0;
    virtual HRESULT put_LeaderLine(IHostLineSymbol* leader) = 0;
};

// A plain leader line, snapped to the text or not.
struct IHostSimpleLineCallout : IUnknown {
    static constexpr const IID& iid = IID_IHostSimpleLineCallout;
    virtual HRESULT get_LeaderTolerance(double* points) = 0;
    virtual HRESULT put_LeaderTolerance(double points) = 0;
    virtual HRESULT get_LineSymbol(IHostLineSymbol** line) = 0;
    virtual HRESULT put_LineSymbol(IHostLineSymbol* line) = 0;
    virtual HRESULT get_AutoSnap(VARIANT_BOOL* snap) = 0;
    virtual HRESULT put_AutoSnap(VARIANT_BOOL snap) = 0;
};

// A marker drawn behind a text, scaled to fit it or not.
struct IHostMarkerTextBackground : IUnknown {
    static constexpr const IID& iid = IID_IHostMarkerTextBackground;
    virtual HRESULT get_Symbol(IHostMarkerSymbol** marker) = 0;
    virtual HRESULT put_Symbol(IHostMarkerSymbol* marker) = 0;
    virtual HRESULT get_ScaleToFit(VARIANT_BOOL* scale) = 0;
    virtual HRESULT put_ScaleToFit(VARIANT_BOOL scale) = 0;
};

// A text's mask: 0 none, 1 halo of the size (points) and fill.
struct IHostMask : IUnknown {
    static constexpr const IID& iid = IID_IHostMask;
    virtual HRESULT get_Style(LONG* style) = 0;
    virtual HRESULT put_Style(LONG style) = 0;
    virtual HRESULT get_Size(double* points) = 0;
    virtual HRESULT put_Size(double points) = 0;
    virtual HRESULT get_Symbol(IHostFillSymbol** fill) = 0;
    virtual HRESULT put_Symbol(IHostFillSymbol* fill) = 0;
};

// A fill shading from one colour of its ramp to the next: style 0 linear,
// 1 rectangular, 2 circular, 3 buffered; the angle (degrees), the part of
// the area the shading spans (0..1) and the number of bands. Colour and
// outline through IHostFillSymbol of the same object.
struct IHostGradientFillSymbol : IUnknown {
    static constexpr const IID& iid = IID_IHostGradientFillSymbol;
    virtual HRESULT get_Style(LONG* style) = 0;
    virtual HRESULT put_Style(LONG style) = 0;
    virtual HRESULT get_GradientAngle(double* degrees) = 0;
    virtual HRESULT put_GradientAngle(double degrees) = 0;
    // One reference; null for none.
    virtual HRESULT get_ColorRamp(IHostColorRamp** ramp) = 0;
    virtual HRESULT put_ColorRamp(IHostColorRamp* ramp) = 0;
    virtual HRESULT get_GradientPercentage(double* fraction) = 0;
    virtual HRESULT put_GradientPercentage(double fraction) = 0;
    virtual HRESULT get_IntervalCount(LONG* count) = 0;
    virtual HRESULT put_IntervalCount(LONG count) = 0;
};

// The host application's name.
struct IHostAppInfo : IUnknown {
    static constexpr const IID& iid = IID_IHostAppInfo;
    // A new BSTR.
    virtual HRESULT get_Name(BSTR* name) = 0;
};

// A fill of a repeated picture: its background and transparent colours
// (the foreground is the fill's colour), angle (degrees), scales (factors)
// and whether a one-bit picture swaps its two colours.
struct IHostPictureFillSymbol : IUnknown {
    static constexpr const IID& iid = IID_IHostPictureFillSymbol;
    // One reference; null for none.
    virtual HRESULT get_Picture(IPictureDisp** picture) = 0;
    virtual HRESULT put_Picture(IPictureDisp* picture) = 0;
    virtual HRESULT GetBackgroundColor(IHostColor** color) = 0;
    virtual HRESULT PutBackgroundColor(IHostColor* color) = 0;
    virtual HRESULT PutTransparencyColor(IHostColor* color) = 0;
    virtual HRESULT GetTransparencyColor(IHostColor** color) = 0;
    virtual HRESULT get_Angle(double* degrees) = 0;
    virtual HRESULT put_Angle(double degrees) = 0;
    virtual HRESULT get_XScale(double* factor) = 0;
    virtual HRESULT put_XScale(double factor) = 0;
    virtual HRESULT get_YScale(double* factor) = 0;
    virtual HRESULT put_YScale(double factor) = 0;
    virtual HRESULT get_SwapForegroundBackgroundColor(VARIANT_BOOL* swap) = 0;
    virtual HRESULT put_SwapForegroundBackgroundColor(VARIANT_BOOL swap) = 0;
};

// A marker of a picture: its background and transparent colours (the
// foreground is the marker's colour) and whether a one-bit picture swaps
// its two colours; size, angle and offsets through IHostMarkerSymbol of the
// same object.
struct IHostPictureMarkerSymbol : IUnknown {
    static constexpr const IID& iid = IID_IHostTwoColorMarkerSymbol;
    virtual HRESULT get_Picture(IPictureDisp** picture) = 0;
    virtual HRESULT put_Picture(IPictureDisp* picture) = 0;
    virtual HRESULT GetBackgroundColor(IHostColor** color) = 0;
    virtual HRESULT PutBackgroundColor(IHostColor* color) = 0;
    virtual HRESULT GetTransparencyColor(IHostColor** color) = 0;
    virtual HRESULT PutTransparencyColor(IHostColor* color) = 0;
    virtual HRESULT get_SwapForegroundBackgroundColor(VARIANT_BOOL* swap) = 0;
    virtual HRESULT put_SwapForegroundBackgroundColor(VARIANT_BOOL swap) = 0;
};

// A line drawn with a repeated picture: background and transparent colours
// (the foreground is the line's colour), rotation along the line, scales
// (factors) and the swap of a one-bit picture's colours; colour and width
// through IHostLineSymbol of the same object.
struct IHostPictureLineSymbol : IUnknown {
    static constexpr const IID& iid = IID_IHostPictureLineSymbol;
    virtual HRESULT get_Picture(IPictureDisp** picture) = 0;
    virtual HRESULT put_Picture(IPictureDisp* picture) = 0;
    virtual HRESULT GetBackgroundColor(IHostColor** color) = 0;
    virtual HRESULT PutBackgroundColor(IHostColor* color) = 0;
    virtual HRESULT PutTransparencyColor(IHostColor* color) = 0;
    virtual HRESULT GetTransparencyColor(IHostColor** color) = 0;
    virtual HRESULT get_Rotate(VARIANT_BOOL* rotate) = 0;
    virtual HRESULT put_Rotate(VARIANT_BOOL rotate) = 0;
    virtual HRESULT get_XScale(double* factor) = 0;
    virtual HRESULT put_XScale(double factor) = 0;
    virtual HRESULT get_YScale(double* factor) = 0;
    virtual HRESULT put_YScale(double factor) = 0;
    virtual HRESULT get_SwapForegroundBackgroundColor(VARIANT_BOOL* swap) = 0;
    virtual HRESULT put_SwapForegroundBackgroundColor(VARIANT_BOOL swap) = 0;
};

// Layers by index from 0; E_INVALIDARG for an index out of range, and
// E_NOINTERFACE for a layer that is not of the symbol's kind.
struct IHostMultiLayerMarkerSymbol : IUnknown {
    static constexpr const IID& iid = IID_IHostMultiLayerMarkerSymbol;
    virtual HRESULT GetLayerCount(LONG* count) = 0;
    virtual HRESULT GetLayer(LONG index, IHostMarkerSymbol** layer) = 0;
    // Layer editing (see the layer editing block below); E_NOTIMPL where a
    // symbol object does not edit its layers.
    virtual HRESULT AddLayer(IHostMarkerSymbol*) { return E_NOTIMPL; }
    virtual HRESULT DeleteLayer(IHostMarkerSymbol*) { return E_NOTIMPL; }
    virtual HRESULT MoveLayer(IHostMarkerSymbol*, LONG) { return E_NOTIMPL; }
};

struct IHostMultiLayerLineSymbol : IUnknown {
    static constexpr const IID& iid = IID_IHostMultiLayerLineSymbol;
    virtual HRESULT GetLayerCount(LONG* count) = 0;
    virtual HRESULT GetLayer(LONG index, IHostLineSymbol** layer) = 0;
    // Layer editing (see the layer editing block below); E_NOTIMPL where a
    // symbol object does not edit its layers.
    virtual HRESULT AddLayer(IHostLineSymbol*) { return E_NOTIMPL; }
    virtual HRESULT DeleteLayer(IHostLineSymbol*) { return E_NOTIMPL; }
    virtual HRESULT MoveLayer(IHostLineSymbol*, LONG) { return E_NOTIMPL; }
};

struct IHostMultiLayerFillSymbol : IUnknown {
    static constexpr const IID& iid = IID_IHostMultiLayerFillSymbol;
    virtual HRESULT GetLayerCount(LONG* count) = 0;
    virtual HRESULT GetLayer(LONG index, IHostFillSymbol** layer) = 0;
    // Layer editing (see the layer editing block below); E_NOTIMPL where a
    // symbol object does not edit its layers.
    virtual HRESULT AddLayer(IHostFillSymbol*) { return E_NOTIMPL; }
    virtual HRESULT DeleteLayer(IHostFillSymbol*) { return E_NOTIMPL; }
    virtual HRESULT MoveLayer(IHostFillSymbol*, LONG) { return E_NOTIMPL; }
};

// A walk over objects: Next hands out the next object (one reference) and
// S_OK, or null and S_FALSE once the walk is exhausted; Reset starts again.
struct IHostObjectEnumeration : IUnknown {
    static constexpr const IID& iid = IID_IHostObjectEnumeration;
    virtual HRESULT Next(IUnknown** object) = 0;
    virtual HRESULT Reset() = 0;
};

// Hands properties from one object to another of another kind.
struct IHostPropertyTransfer : IUnknown {
    static constexpr const IID& iid = IID_IHostPropertyTransfer;
    // Takes over what it can of `source` (null: nothing); `reserved` null.
    virtual HRESULT TakeOver(IUnknown* source, IUnknown* reserved) = 0;
    // The object's current object of the kind of `prototype` (a line symbol,
    // a colour), filled into the prototype and handed out with one
    // reference; null when it has none.
    virtual HRESULT CurrentObject(IUnknown* prototype, IUnknown** current) = 0;
};

// The name a class shows in lists.
struct IHostDisplayName : IUnknown {
    static constexpr const IID& iid = IID_IHostDisplayName;
    // A new BSTR.
    virtual HRESULT get_DisplayName(BSTR* name) = 0;
};

struct IHostUnitConverter : IUnknown {
    static constexpr const IID& iid = IID_IHostUnitConverter;
    // *out = value expressed in the unit `to`; E_INVALIDARG (and *out
    // unchanged) for a code that names no linear unit.
    virtual HRESULT ConvertUnits(double value, LONG from, LONG to, double* out) = 0;
};

// ---- Layer editing and copies of symbols
//
// AddLayer puts a symbol object of this model (of the multi-layer symbol's
// kind) first, as layer 0, holding that very symbol; DeleteLayer removes the
// layer the object views; MoveLayer puts it at the index (0 .. count - 1).
// A null layer is E_POINTER; a layer of another model or kind, a layer
// DeleteLayer or MoveLayer does not find and an index out of range are
// E_INVALIDARG, and nothing changes.
//
// Every symbol object also answers IHostClone: Clone a deep copy, Assign
// makes the symbol a copy of another of the same kind (E_INVALIDARG
// otherwise), IsEqual compares every field and layer, IsIdentical whether
// both view the same symbol.

// The visibility and lock flags of the layers of a multi-layer symbol, by
// layer index (E_INVALIDARG out of range, E_POINTER for a null out value).
// A new symbol is visible and unlocked; the flags belong to the layer's
// symbol, so they go with it when it moves and with its copies.
inline constexpr IID IID_IHostLayerVisible = {
    0xD7301B50, 0xE92E, 0x11D2, {0x98, 0xCE, 0x00, 0x80, 0xC7, 0xE0, 0x41, 0x96}};
inline constexpr IID IID_IHostLayerLock = {
    0xD7301B51, 0xE92E, 0x11D2, {0x98, 0xCE, 0x00, 0x80, 0xC7, 0xE0, 0x41, 0x96}};

struct IHostLayerVisible : IUnknown {
    static constexpr const IID& iid = IID_IHostLayerVisible;
    virtual HRESULT get_LayerVisible(LONG index, VARIANT_BOOL* visible) = 0;
    virtual HRESULT put_LayerVisible(LONG index, VARIANT_BOOL visible) = 0;
};

struct IHostLayerLock : IUnknown {
    static constexpr const IID& iid = IID_IHostLayerLock;
    virtual HRESULT get_LayerLock(LONG index, VARIANT_BOOL* locked) = 0;
    virtual HRESULT put_LayerLock(LONG index, VARIANT_BOOL locked) = 0;
};

// New empty multi-layer symbols (RegisterSymbolEditingClasses).
inline constexpr CLSID CLSID_HostMultiLayerMarkerSymbol = {
    0x7914E5FF, 0xC892, 0x11D0, {0x8B, 0xB6, 0x08, 0x00, 0x09, 0xEE, 0x4E, 0x41}};
inline constexpr CLSID CLSID_HostMultiLayerLineSymbol = {
    0x7914E5FA, 0xC892, 0x11D0, {0x8B, 0xB6, 0x08, 0x00, 0x09, 0xEE, 0x4E, 0x41}};
inline constexpr CLSID CLSID_HostMultiLayerFillSymbol = {
    0x7914E604, 0xC892, 0x11D0, {0x8B, 0xB6, 0x08, 0x00, 0x09, 0xEE, 0x4E, 0x41}};

namespace hostcarto {

// Registers the three multi-layer classes; safe to call more than once.
void RegisterSymbolEditingClasses();

// The symbol a symbol object of this model views; null for any other object.
Ref<ISymbol> SymbolOfObject(IUnknown* object);

}  // namespace hostcarto

namespace hostcarto {

// The symbol object of a symbol (one reference); null for null.
_com_ptr_t<IHostSymbol> NewSymbolObject(const Ref<ISymbol>& symbol);

// Registers the unit converter (CLSID_UnitConverter); safe to call more
// than once.
void RegisterSymbolClasses();

}  // namespace hostcarto

#pragma GCC visibility pop
