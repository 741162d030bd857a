// A bench symbol answering every symbol, callout, background and mask
// interface the symbol pages edit: each value read as last written.
#pragma once

#include "platform/com/ptr.h"
#include "platform/host/carto/SymbolObjects.h"

namespace bench {

// Copies a plain value out. T is deduced from both arguments, so the field and the out parameter
// must have exactly the same type: a LONG field behind a double pointer does not compile. The
// pointer is written without a test, so callers must pass a valid one.
template <class T>
HRESULT Get(const T& field, T* out) {
    *out = field;
    return S_OK;
}
// Stores whatever comes, with no range check, and reports success. The value has its own template
// parameter so that a raw interface pointer can be assigned to a smart pointer field; that
// assignment takes a reference on the new object and releases the old one, and a null pointer
// simply empties the field.
template <class T, class V>
HRESULT Put(T& field, V value) {
    field = value;
    return S_OK;
}
// Hands out an interface by the COM rule that the caller receives a reference of its own and must
// release it. The smart pointer converts to a raw pointer without counting, hence the explicit
// AddRef; without it the caller's Release would take away the reference held by the field. An
// empty field gives null and still S_OK.
template <class I>
HRESULT Hand(const _com_ptr_t<I>& field, I** out) {
    *out = field;
    if (*out) (*out)->AddRef();
    return S_OK;
}

// One object plays every role at once. Where several of the base interfaces declare a method with
// the same signature, the single override here serves them all, so a value written through one
// interface is also read through the others. The methods keep their state in the public fields at
// the end, named after the property and its type, and hold no logic beyond Get, Put and Hand. Use
// separate objects where two roles need different values.
class BenchSymbol final : public com::Object<IHostArrowMarkerSymbol, IHostMarkerSymbol, IHostCharacterMarkerSymbol, IHostMarkerScale, IHostFillProperties, IHostFormattedTextSymbol, IHostGradientFillSymbol, IHostLineDecoration, IHostLineDecorationElement, IHostSimpleLineDecorationElement, IHostLineFillSymbol, IHostLineProperties, IHostLineSymbol, IHostCartographicLineSymbol, IHostHashLineSymbol, IHostMarkerLineSymbol, IHostMarkerFillSymbol, IHostMarkerTextBackground, IHostMask, IHostPictureFillSymbol, IHostFillSymbol, IHostPictureLineSymbol, IHostPictureMarkerSymbol, IHostSimpleTextSymbol, IHostTextSymbol, IHostTextCjkOrientation, IHostBalloonCallout, IHostLineCallout, IHostSimpleLineCallout, IHostTextMargins, IHostSimpleLineSymbol, IHostSimpleFillSymbol, IHostSimpleMarkerSymbol> {
public:
    HRESULT get_Length(double* a0) override { return Get(Length_double, a0); }
    HRESULT put_Length(double a0) override { return Put(Length_double, a0); }
    // Shares Width_double with GetWidth and PutWidth further down: after PutWidth(2.5), get_Width
    // also answers 2.5.
    HRESULT get_Width(double* a0) override { return Get(Width_double, a0); }
    HRESULT put_Width(double a0) override { return Put(Width_double, a0); }
    // Properties that hold an object are read with Hand, not Get, because the reference has to be
    // counted for the caller; they are written with the same Put as plain values.
    HRESULT GetColor(IHostColor** a0) override { return Hand(Color_IHostColor, a0); }
    // GetSize and get_Size are two spellings over the one Size_double, so PutSize(12) changes what
    // get_Size returns. A new spelling of an existing property should reuse its field in the same
    // way.
    HRESULT GetSize(double* a0) override { return Get(Size_double, a0); }
    HRESULT PutColor(IHostColor* a0) override { return Put(Color_IHostColor, a0); }
    HRESULT PutSize(double a0) override { return Put(Size_double, a0); }
    HRESULT get_Angle(double* a0) override { return Get(Angle_double, a0); }
    HRESULT put_Angle(double a0) override { return Put(Angle_double, a0); }
    HRESULT get_XOffset(double* a0) override { return Get(XOffset_double, a0); }
    HRESULT put_XOffset(double a0) override { return Put(XOffset_double, a0); }
    HRESULT get_YOffset(double* a0) override { return Get(YOffset_double, a0); }
    HRESULT put_YOffset(double a0) override { return Put(YOffset_double, a0); }
    // The font is shared, not cloned: the getter returns the very object last put, so a change
    // made to that object by whoever else holds it is visible through the symbol too.
    HRESULT get_Font(IFontDisp** a0) override { return Hand(Font_IFontDisp, a0); }
    HRESULT put_Font(IFontDisp* a0) override { return Put(Font_IFontDisp, a0); }
    // The index is not checked against the font, and changing the font leaves it as it was.
    HRESULT get_CharacterIndex(LONG* a0) override { return Get(CharacterIndex_LONG, a0); }
    HRESULT put_CharacterIndex(LONG a0) override { return Put(CharacterIndex_LONG, a0); }
    HRESULT get_XScale(double* a0) override { return Get(XScale_double, a0); }
    HRESULT put_XScale(double a0) override { return Put(XScale_double, a0); }
    HRESULT get_YScale(double* a0) override { return Get(YScale_double, a0); }
    HRESULT put_YScale(double a0) override { return Put(YScale_double, a0); }
    HRESULT get_XSeparation(double* a0) override { return Get(XSeparation_double, a0); }
    HRESULT put_XSeparation(double a0) override { return Put(XSeparation_double, a0); }
    HRESULT get_YSeparation(double* a0) override { return Get(YSeparation_double, a0); }
    HRESULT put_YSeparation(double a0) override { return Put(YSeparation_double, a0); }
    HRESULT GetShadowColor(IHostColor** a0) override { return Hand(ShadowColor_IHostColor, a0); }
    HRESULT PutShadowColor(IHostColor* a0) override { return Put(ShadowColor_IHostColor, a0); }
    HRESULT get_ShadowXOffset(double* a0) override { return Get(ShadowXOffset_double, a0); }
    HRESULT put_ShadowXOffset(double a0) override { return Put(ShadowXOffset_double, a0); }
    HRESULT get_ShadowYOffset(double* a0) override { return Get(ShadowYOffset_double, a0); }
    HRESULT put_ShadowYOffset(double a0) override { return Put(ShadowYOffset_double, a0); }
    HRESULT get_TextPosition(LONG* a0) override { return Get(TextPosition_LONG, a0); }
    HRESULT put_TextPosition(LONG a0) override { return Put(TextPosition_LONG, a0); }
    HRESULT get_TextCase(LONG* a0) override { return Get(TextCase_LONG, a0); }
    HRESULT put_TextCase(LONG a0) override { return Put(TextCase_LONG, a0); }
    HRESULT get_CharacterSpacing(double* a0) override { return Get(CharacterSpacing_double, a0); }
    HRESULT put_CharacterSpacing(double a0) override { return Put(CharacterSpacing_double, a0); }
    HRESULT get_CharacterWidth(double* a0) override { return Get(CharacterWidth_double, a0); }
    HRESULT put_CharacterWidth(double a0) override { return Put(CharacterWidth_double, a0); }
    HRESULT get_WordSpacing(double* a0) override { return Get(WordSpacing_double, a0); }
    HRESULT put_WordSpacing(double a0) override { return Put(WordSpacing_double, a0); }
    // The flag is stored bit for bit. VARIANT_TRUE is -1, and a caller that puts 1 reads back 1,
    // so compare against VARIANT_FALSE rather than for equality with VARIANT_TRUE.
    HRESULT get_Kerning(VARIANT_BOOL* a0) override { return Get(Kerning_VARIANT_BOOL, a0); }
    HRESULT put_Kerning(VARIANT_BOOL a0) override { return Put(Kerning_VARIANT_BOOL, a0); }
    HRESULT get_Leading(double* a0) override { return Get(Leading_double, a0); }
    HRESULT put_Leading(double a0) override { return Put(Leading_double, a0); }
    HRESULT get_TextDirection(LONG* a0) override { return Get(TextDirection_LONG, a0); }
    HRESULT put_TextDirection(LONG a0) override { return Put(TextDirection_LONG, a0); }
    HRESULT get_FlipAngle(double* a0) override { return Get(FlipAngle_double, a0); }
    HRESULT put_FlipAngle(double a0) override { return Put(FlipAngle_double, a0); }
    HRESULT get_Background(IHostTextBackground** a0) override { return Hand(Background_IHostTextBackground, a0); }
    HRESULT put_Background(IHostTextBackground* a0) override { return Put(Background_IHostTextBackground, a0); }
    // One of three independent fill symbol slots; the others are Border and the fill overload of
    // Symbol. Putting one leaves the other two alone.
    HRESULT get_FillSymbol(IHostFillSymbol** a0) override { return Hand(FillSymbol_IHostFillSymbol, a0); }
    HRESULT put_FillSymbol(IHostFillSymbol* a0) override { return Put(FillSymbol_IHostFillSymbol, a0); }
    // Backed by the same Style_LONG as GetStyle and PutStyle near the end. The number carries no
    // record of which interface wrote it: a 3 put as a fill's style is also read as the style of a
    // line or a marker.
    HRESULT get_Style(LONG* a0) override { return Get(Style_LONG, a0); }
    HRESULT put_Style(LONG a0) override { return Put(Style_LONG, a0); }
    HRESULT get_GradientAngle(double* a0) override { return Get(GradientAngle_double, a0); }
    HRESULT put_GradientAngle(double a0) override { return Put(GradientAngle_double, a0); }
    HRESULT get_ColorRamp(IHostColorRamp** a0) override { return Hand(ColorRamp_IHostColorRamp, a0); }
    HRESULT put_ColorRamp(IHostColorRamp* a0) override { return Put(ColorRamp_IHostColorRamp, a0); }
    HRESULT get_GradientPercentage(double* a0) override { return Get(GradientPercentage_double, a0); }
    HRESULT put_GradientPercentage(double a0) override { return Put(GradientPercentage_double, a0); }
    HRESULT get_IntervalCount(LONG* a0) override { return Get(IntervalCount_LONG, a0); }
    HRESULT put_IntervalCount(LONG a0) override { return Put(IntervalCount_LONG, a0); }
    // Accepts the element and drops it: no reference is taken and the count does not move. What
    // get_Element and get_ElementCount answer changes only when their public fields are set
    // directly.
    HRESULT AddElement(IHostLineDecorationElement* a0) override { (void)a0; return S_OK; }
    // Succeeds without touching the fields, so an element and a count set directly survive the
    // call.
    HRESULT ClearElements() override {  return S_OK; }
    // The index is ignored. Every index, even one past the count, yields the same element with a
    // fresh reference, or null while the field is empty.
    HRESULT get_Element(LONG a0, IHostLineDecorationElement** a1) override { (void)a0; return Hand(Element_IHostLineDecorationElement, a1); }
    HRESULT get_ElementCount(LONG* a0) override { return Get(ElementCount_LONG, a0); }
    // Positions follow the pattern of the elements: adding and clearing succeed without effect,
    // and the readers answer from fields that no method here writes.
    HRESULT AddPosition(double a0) override { (void)a0; return S_OK; }
    HRESULT ClearPositions() override {  return S_OK; }
    // There is no setter in this class, so this reads VARIANT_FALSE until the field itself is
    // assigned.
    HRESULT get_FractionalPositions(VARIANT_BOOL* a0) override { return Get(FractionalPositions_VARIANT_BOOL, a0); }
    // One value serves all indexes: with Position_double at 0.5 and PositionCount_LONG at 2,
    // positions 0 and 1 both read 0.5.
    HRESULT get_Position(LONG a0, double* a1) override { (void)a0; return Get(Position_double, a1); }
    HRESULT get_PositionCount(LONG* a0) override { return Get(PositionCount_LONG, a0); }
    HRESULT get_MarkerSymbol(IHostMarkerSymbol** a0) override { return Hand(MarkerSymbol_IHostMarkerSymbol, a0); }
    // Takes a counted reference. As this class is itself a marker symbol, an object put into its
    // own slot would keep itself alive until the slot is emptied with a null put.
    HRESULT put_MarkerSymbol(IHostMarkerSymbol* a0) override { return Put(MarkerSymbol_IHostMarkerSymbol, a0); }
    HRESULT get_Rotate(VARIANT_BOOL* a0) override { return Get(Rotate_VARIANT_BOOL, a0); }
    HRESULT put_Rotate(VARIANT_BOOL a0) override { return Put(Rotate_VARIANT_BOOL, a0); }
    // FlipFirst, FlipAll and Flip are three separate flags; setting FlipAll does not change what
    // the other two read.
    HRESULT get_FlipFirst(VARIANT_BOOL* a0) override { return Get(FlipFirst_VARIANT_BOOL, a0); }
    HRESULT put_FlipFirst(VARIANT_BOOL a0) override { return Put(FlipFirst_VARIANT_BOOL, a0); }
    HRESULT get_FlipAll(VARIANT_BOOL* a0) override { return Get(FlipAll_VARIANT_BOOL, a0); }
    HRESULT put_FlipAll(VARIANT_BOOL a0) override { return Put(FlipAll_VARIANT_BOOL, a0); }
    // This outline is a line symbol, whereas get_Outline below is a flag. They share the property
    // name only, which is why the field names carry the type as a suffix.
    HRESULT GetOutline(IHostLineSymbol** a0) override { return Hand(Outline_IHostLineSymbol, a0); }
    HRESULT PutOutline(IHostLineSymbol* a0) override { return Put(Outline_IHostLineSymbol, a0); }
    // One of five line symbol slots, beside the outline, the hash symbol, the accent bar and the
    // leader line, each with its own field.
    HRESULT get_LineSymbol(IHostLineSymbol** a0) override { return Hand(LineSymbol_IHostLineSymbol, a0); }
    HRESULT put_LineSymbol(IHostLineSymbol* a0) override { return Put(LineSymbol_IHostLineSymbol, a0); }
    HRESULT get_Separation(double* a0) override { return Get(Separation_double, a0); }
    HRESULT put_Separation(double a0) override { return Put(Separation_double, a0); }
    HRESULT get_Offset(double* a0) override { return Get(Offset_double, a0); }
    HRESULT put_Offset(double a0) override { return Put(Offset_double, a0); }
    HRESULT get_LineDecoration(IHostLineDecoration** a0) override { return Hand(LineDecoration_IHostLineDecoration, a0); }
    HRESULT put_LineDecoration(IHostLineDecoration* a0) override { return Put(LineDecoration_IHostLineDecoration, a0); }
    HRESULT get_Flip(VARIANT_BOOL* a0) override { return Get(Flip_VARIANT_BOOL, a0); }
    HRESULT put_Flip(VARIANT_BOOL a0) override { return Put(Flip_VARIANT_BOOL, a0); }
    HRESULT GetWidth(double* a0) override { return Get(Width_double, a0); }
    HRESULT PutWidth(double a0) override { return Put(Width_double, a0); }
    HRESULT get_Cap(LONG* a0) override { return Get(Cap_LONG, a0); }
    HRESULT put_Cap(LONG a0) override { return Put(Cap_LONG, a0); }
    HRESULT get_Join(LONG* a0) override { return Get(Join_LONG, a0); }
    HRESULT put_Join(LONG a0) override { return Put(Join_LONG, a0); }
    HRESULT get_HashSymbol(IHostLineSymbol** a0) override { return Hand(HashSymbol_IHostLineSymbol, a0); }
    HRESULT put_HashSymbol(IHostLineSymbol* a0) override { return Put(HashSymbol_IHostLineSymbol, a0); }
    // Overloaded with the fill symbol version below, and the pointer type picks the field. On the
    // class itself a bare nullptr given to put_Symbol fits both overloads and does not compile; a
    // typed null pointer or a call through one interface settles it.
    HRESULT get_Symbol(IHostMarkerSymbol** a0) override { return Hand(Symbol_IHostMarkerSymbol, a0); }
    HRESULT put_Symbol(IHostMarkerSymbol* a0) override { return Put(Symbol_IHostMarkerSymbol, a0); }
    // Only remembered: setting it recomputes neither the size nor the scales.
    HRESULT get_ScaleToFit(VARIANT_BOOL* a0) override { return Get(ScaleToFit_VARIANT_BOOL, a0); }
    HRESULT put_ScaleToFit(VARIANT_BOOL a0) override { return Put(ScaleToFit_VARIANT_BOOL, a0); }
    HRESULT get_Size(double* a0) override { return Get(Size_double, a0); }
    HRESULT put_Size(double a0) override { return Put(Size_double, a0); }
    HRESULT get_Symbol(IHostFillSymbol** a0) override { return Hand(Symbol_IHostFillSymbol, a0); }
    HRESULT put_Symbol(IHostFillSymbol* a0) override { return Put(Symbol_IHostFillSymbol, a0); }
    HRESULT get_Picture(IPictureDisp** a0) override { return Hand(Picture_IPictureDisp, a0); }
    HRESULT put_Picture(IPictureDisp* a0) override { return Put(Picture_IPictureDisp, a0); }
    HRESULT GetBackgroundColor(IHostColor** a0) override { return Hand(BackgroundColor_IHostColor, a0); }
    HRESULT PutBackgroundColor(IHostColor* a0) override { return Put(BackgroundColor_IHostColor, a0); }
    // The setter stands before the getter here, which has no effect on callers: the order of the
    // slots in the vtable comes from the interface declarations, not from the overrides.
    HRESULT PutTransparencyColor(IHostColor* a0) override { return Put(TransparencyColor_IHostColor, a0); }
    HRESULT GetTransparencyColor(IHostColor** a0) override { return Hand(TransparencyColor_IHostColor, a0); }
    // The flag does not exchange anything by itself; GetColor and GetBackgroundColor go on
    // returning the colours as they were put.
    HRESULT get_SwapForegroundBackgroundColor(VARIANT_BOOL* a0) override { return Get(SwapForegroundBackgroundColor_VARIANT_BOOL, a0); }
    HRESULT put_SwapForegroundBackgroundColor(VARIANT_BOOL a0) override { return Put(SwapForegroundBackgroundColor_VARIANT_BOOL, a0); }
    HRESULT get_BreakCharacter(LONG* a0) override { return Get(BreakCharacter_LONG, a0); }
    HRESULT put_BreakCharacter(LONG a0) override { return Put(BreakCharacter_LONG, a0); }
    HRESULT get_Clip(VARIANT_BOOL* a0) override { return Get(Clip_VARIANT_BOOL, a0); }
    HRESULT put_Clip(VARIANT_BOOL a0) override { return Put(Clip_VARIANT_BOOL, a0); }
    HRESULT get_VerticalAlignment(LONG* a0) override { return Get(VerticalAlignment_LONG, a0); }
    HRESULT put_VerticalAlignment(LONG a0) override { return Put(VerticalAlignment_LONG, a0); }
    HRESULT get_HorizontalAlignment(LONG* a0) override { return Get(HorizontalAlignment_LONG, a0); }
    HRESULT put_HorizontalAlignment(LONG a0) override { return Put(HorizontalAlignment_LONG, a0); }
    HRESULT get_RightToLeft(VARIANT_BOOL* a0) override { return Get(RightToLeft_VARIANT_BOOL, a0); }
    HRESULT put_RightToLeft(VARIANT_BOOL a0) override { return Put(RightToLeft_VARIANT_BOOL, a0); }
    HRESULT put_CjkCharacterOrientation(VARIANT_BOOL a0) override { return Put(CjkCharacterOrientation_VARIANT_BOOL, a0); }
    HRESULT get_CjkCharacterOrientation(VARIANT_BOOL* a0) override { return Get(CjkCharacterOrientation_VARIANT_BOOL, a0); }
    HRESULT get_LeaderTolerance(double* a0) override { return Get(LeaderTolerance_double, a0); }
    HRESULT put_LeaderTolerance(double a0) override { return Put(LeaderTolerance_double, a0); }
    HRESULT get_Border(IHostFillSymbol** a0) override { return Hand(Border_IHostFillSymbol, a0); }
    HRESULT put_Border(IHostFillSymbol* a0) override { return Put(Border_IHostFillSymbol, a0); }
    HRESULT get_Gap(double* a0) override { return Get(Gap_double, a0); }
    HRESULT put_Gap(double a0) override { return Put(Gap_double, a0); }
    HRESULT get_AccentBar(IHostLineSymbol** a0) override { return Hand(AccentBar_IHostLineSymbol, a0); }
    HRESULT put_AccentBar(IHostLineSymbol* a0) override { return Put(AccentBar_IHostLineSymbol, a0); }
    HRESULT get_LeaderLine(IHostLineSymbol** a0) override { return Hand(LeaderLine_IHostLineSymbol, a0); }
    HRESULT put_LeaderLine(IHostLineSymbol* a0) override { return Put(LeaderLine_IHostLineSymbol, a0); }
    HRESULT get_AutoSnap(VARIANT_BOOL* a0) override { return Get(AutoSnap_VARIANT_BOOL, a0); }
    HRESULT put_AutoSnap(VARIANT_BOOL a0) override { return Put(AutoSnap_VARIANT_BOOL, a0); }
    // The four margins are independent values, and negative ones are stored like any other.
    HRESULT get_LeftMargin(double* a0) override { return Get(LeftMargin_double, a0); }
    HRESULT put_LeftMargin(double a0) override { return Put(LeftMargin_double, a0); }
    HRESULT get_RightMargin(double* a0) override { return Get(RightMargin_double, a0); }
    HRESULT put_RightMargin(double a0) override { return Put(RightMargin_double, a0); }
    HRESULT get_TopMargin(double* a0) override { return Get(TopMargin_double, a0); }
    HRESULT put_TopMargin(double a0) override { return Put(TopMargin_double, a0); }
    HRESULT get_BottomMargin(double* a0) override { return Get(BottomMargin_double, a0); }
    HRESULT put_BottomMargin(double a0) override { return Put(BottomMargin_double, a0); }
    HRESULT GetStyle(LONG* a0) override { return Get(Style_LONG, a0); }
    HRESULT PutStyle(LONG a0) override { return Put(Style_LONG, a0); }
    HRESULT get_Outline(VARIANT_BOOL* a0) override { return Get(Outline_VARIANT_BOOL, a0); }
    HRESULT put_Outline(VARIANT_BOOL a0) override { return Put(Outline_VARIANT_BOOL, a0); }
    // Kept apart from Size_double, so resizing the symbol leaves the outline size as it was, and
    // setting the size does not switch on the outline flag.
    HRESULT get_OutlineSize(double* a0) override { return Get(OutlineSize_double, a0); }
    HRESULT put_OutlineSize(double a0) override { return Put(OutlineSize_double, a0); }
    HRESULT GetOutlineColor(IHostColor** a0) override { return Hand(OutlineColor_IHostColor, a0); }
    HRESULT PutOutlineColor(IHostColor* a0) override { return Put(OutlineColor_IHostColor, a0); }

    // The empty braces matter: without them the numbers and flags would start undefined. A new
    // symbol therefore reads 0 for numbers, VARIANT_FALSE for flags and null for objects. The
    // smart pointers release what they hold when the symbol is destroyed.
    _com_ptr_t<IHostLineSymbol> AccentBar_IHostLineSymbol{};
    // Separate from FlipAngle_double and GradientAngle_double, which have their own accessors.
    double Angle_double{};
    VARIANT_BOOL AutoSnap_VARIANT_BOOL{};
    _com_ptr_t<IHostColor> BackgroundColor_IHostColor{};
    _com_ptr_t<IHostTextBackground> Background_IHostTextBackground{};
    _com_ptr_t<IHostFillSymbol> Border_IHostFillSymbol{};
    double BottomMargin_double{};
    LONG BreakCharacter_LONG{};
    LONG Cap_LONG{};
    LONG CharacterIndex_LONG{};
    double CharacterSpacing_double{};
    double CharacterWidth_double{};
    VARIANT_BOOL CjkCharacterOrientation_VARIANT_BOOL{};
    VARIANT_BOOL Clip_VARIANT_BOOL{};
    _com_ptr_t<IHostColorRamp> ColorRamp_IHostColorRamp{};
    _com_ptr_t<IHostColor> Color_IHostColor{};
    // Not tied to the element field. To present one element, set this to 1 and fill
    // Element_IHostLineDecorationElement as well; with only the count set, get_Element succeeds
    // and returns null.
    LONG ElementCount_LONG{};
    _com_ptr_t<IHostLineDecorationElement> Element_IHostLineDecorationElement{};
    _com_ptr_t<IHostFillSymbol> FillSymbol_IHostFillSymbol{};
    VARIANT_BOOL FlipAll_VARIANT_BOOL{};
    double FlipAngle_double{};
    VARIANT_BOOL FlipFirst_VARIANT_BOOL{};
    VARIANT_BOOL Flip_VARIANT_BOOL{};
    _com_ptr_t<IFontDisp> Font_IFontDisp{};
    VARIANT_BOOL FractionalPositions_VARIANT_BOOL{};
    double Gap_double{};
    double GradientAngle_double{};
    double GradientPercentage_double{};
    _com_ptr_t<IHostLineSymbol> HashSymbol_IHostLineSymbol{};
    LONG HorizontalAlignment_LONG{};
    LONG IntervalCount_LONG{};
    LONG Join_LONG{};
    VARIANT_BOOL Kerning_VARIANT_BOOL{};
    _com_ptr_t<IHostLineSymbol> LeaderLine_IHostLineSymbol{};
    double LeaderTolerance_double{};
    double Leading_double{};
    double LeftMargin_double{};
    double Length_double{};
    _com_ptr_t<IHostLineDecoration> LineDecoration_IHostLineDecoration{};
    _com_ptr_t<IHostLineSymbol> LineSymbol_IHostLineSymbol{};
    _com_ptr_t<IHostMarkerSymbol> MarkerSymbol_IHostMarkerSymbol{};
    double Offset_double{};
    _com_ptr_t<IHostColor> OutlineColor_IHostColor{};
    double OutlineSize_double{};
    _com_ptr_t<IHostLineSymbol> Outline_IHostLineSymbol{};
    VARIANT_BOOL Outline_VARIANT_BOOL{};
    _com_ptr_t<IPictureDisp> Picture_IPictureDisp{};
    // Like the element count, this starts at 0 and has to be set by hand together with
    // Position_double for a decoration to report positions.
    LONG PositionCount_LONG{};
    double Position_double{};
    double RightMargin_double{};
    VARIANT_BOOL RightToLeft_VARIANT_BOOL{};
    VARIANT_BOOL Rotate_VARIANT_BOOL{};
    VARIANT_BOOL ScaleToFit_VARIANT_BOOL{};
    double Separation_double{};
    _com_ptr_t<IHostColor> ShadowColor_IHostColor{};
    double ShadowXOffset_double{};
    double ShadowYOffset_double{};
    double Size_double{};
    LONG Style_LONG{};
    VARIANT_BOOL SwapForegroundBackgroundColor_VARIANT_BOOL{};
    // The two Symbol fields belong to the two overloads of get_Symbol and put_Symbol and can hold
    // different objects at the same time.
    _com_ptr_t<IHostFillSymbol> Symbol_IHostFillSymbol{};
    _com_ptr_t<IHostMarkerSymbol> Symbol_IHostMarkerSymbol{};
    LONG TextCase_LONG{};
    LONG TextDirection_LONG{};
    LONG TextPosition_LONG{};
    double TopMargin_double{};
    _com_ptr_t<IHostColor> TransparencyColor_IHostColor{};
    LONG VerticalAlignment_LONG{};
    double Width_double{};
    double WordSpacing_double{};
    double XOffset_double{};
    double XScale_double{};
    double XSeparation_double{};
    double YOffset_double{};
    double YScale_double{};
    double YSeparation_double{};
};

}  // namespace bench
