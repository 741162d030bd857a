// The chart symbols of the host object model (bar, pie and stacked bar),
// as COM objects.
//
// The bar chart (CLSID_HostBarChartSymbol) answers IHostSymbol,
// IHostChartSymbol, IHostBarChartSymbol (bars or columns, bar width and
// spacing in points, the axes' line symbol and whether they are shown),
// IHostChartCalloutHolder (the leader lines' callout, none for no leader
// lines), IHostChart3D (shown in 3-D, thickness), IHostClone and
// IPersistStream. A new bar chart has bars (not columns), width 6 and
// spacing 0, no axes symbol with the axes shown, no callout, and is flat
// with thickness 0. Sub-objects put on it are held as given; Clone copies
// them deeply, IsEqual compares every field and sub-object.
//
// The persisted stream, little-endian, field by field:
//   u8   version (1)
//   u8   vertical bars        f64 bar width         f64 spacing
//   u8   show axes
//   u8   has axes, then u32 length and the axes' symbol stream (StyleFile.h)
//   u8   display in 3-D       f64 thickness
//   u8   has callout, then its 16-byte class identifier
// (f64 as in StyleFile.h; a GUID as u32, u16, u16 and 8 bytes; a u8 flag
// is 0 or 1.) A callout
// is read back as a new callout of its class. Axes of another model cannot
// be saved (E_FAIL, nothing written). Another version, a cut
// stream, bytes left over, a flag other than 0 or 1, an axes stream refused
// or a callout class the stand-in does not make refuse the stream (E_FAIL)
// and leave the object as it was.
//
// The pie chart (CLSID_HostPieChartSymbol) answers IHostPieChartSymbol
// (geographic or arithmetic orientation, the outline's line symbol and
// whether it is used), IHostMarkerSymbol for its start angle only (the
// other members give E_NOTIMPL) and the tilt of IHostChart3D. A new pie is
// geographic with start angle 90, no outline symbol with the outline used,
// flat, thickness and tilt 0. Its stream:
//   u8   version (1)
//   u8   geographic           f64 start angle
//   u8   use outline
//   u8   has outline, then u32 length and the outline's symbol stream
//   u8   display in 3-D       f64 thickness         f64 tilt
//   u8   has callout, then its 16-byte class identifier
//
// The stacked bar chart (CLSID_HostStackedChartSymbol) answers
// IHostStackedChartSymbol (bars or columns, bar width in points, the
// outline and whether it is used). A new one has bars of width 6, no
// outline symbol with the outline used, flat with thickness 0. Its stream:
//   u8   version (1)
//   u8   vertical bars        f64 bar width
//   u8   use outline
//   u8   has outline, then u32 length and the outline's symbol stream
//   u8   display in 3-D       f64 thickness
//   u8   has callout, then its 16-byte class identifier
// The bar chart has no tilt (E_NOTIMPL). Both read and refuse streams as
// the bar chart does.
#pragma once

// The stand-in is a shared library: its interface keeps default visibility
// in every including target.
#pragma GCC visibility push(default)

#include "platform/com/ptr.h"
#include "platform/com/stream.h"
#include "platform/host/carto/SymbolObjects.h"
#include "platform/host/iids.h"

inline constexpr CLSID CLSID_HostBarChartSymbol = {
    0x5031736A, 0xBD70, 0x11D3, {0x9F, 0x79, 0x00, 0xC0, 0x4F, 0x6B, 0xC7, 0x09}};
inline constexpr CLSID CLSID_HostPieChartSymbol = {
    0x50317368, 0xBD70, 0x11D3, {0x9F, 0x79, 0x00, 0xC0, 0x4F, 0x6B, 0xC7, 0x09}};
inline constexpr CLSID CLSID_HostStackedChartSymbol = {
    0x50317369, 0xBD70, 0x11D3, {0x9F, 0x79, 0x00, 0xC0, 0x4F, 0x6B, 0xC7, 0x09}};
inline constexpr IID IID_IHostChartCalloutHolder = {
    0x9CE9D410, 0xDDEB, 0x11D3, {0x82, 0x16, 0x00, 0x80, 0xC7, 0x9F, 0x03, 0x71}};
inline constexpr IID IID_IHostChart3D = {
    0x50317367, 0xBD70, 0x11D3, {0x9F, 0x79, 0x00, 0xC0, 0x4F, 0x6B, 0xC7, 0x09}};

struct IHostBarChartSymbol : IUnknown {
    static constexpr const IID& iid = IID_IHostBarChartSymbol;
    // False: horizontal bars; true: vertical columns.
    virtual HRESULT get_VerticalBars(VARIANT_BOOL* vertical) = 0;
    virtual HRESULT put_VerticalBars(VARIANT_BOOL vertical) = 0;
    virtual HRESULT get_Width(double* points) = 0;
    virtual HRESULT put_Width(double points) = 0;
    virtual HRESULT get_Spacing(double* points) = 0;
    virtual HRESULT put_Spacing(double points) = 0;
    // One reference; null for none.
    virtual HRESULT get_Axes(IHostLineSymbol** axes) = 0;
    virtual HRESULT put_Axes(IHostLineSymbol* axes) = 0;
    virtual HRESULT get_ShowAxes(VARIANT_BOOL* show) = 0;
    virtual HRESULT put_ShowAxes(VARIANT_BOOL show) = 0;
};

struct IHostPieChartSymbol : IUnknown {
    static constexpr const IID& iid = IID_IHostPieChartSymbol;
    // True: geographic (clockwise from north); false: arithmetic.
    virtual HRESULT get_Geographic(VARIANT_BOOL* geographic) = 0;
    virtual HRESULT put_Geographic(VARIANT_BOOL geographic) = 0;
    // One reference; null for none.
    virtual HRESULT get_Outline(IHostLineSymbol** outline) = 0;
    virtual HRESULT put_Outline(IHostLineSymbol* outline) = 0;
    virtual HRESULT get_UseOutline(VARIANT_BOOL* use) = 0;
    virtual HRESULT put_UseOutline(VARIANT_BOOL use) = 0;
};

struct IHostStackedChartSymbol : IUnknown {
    static constexpr const IID& iid = IID_IHostStackedChartSymbol;
    // False: horizontal bars; true: vertical columns.
    virtual HRESULT get_VerticalBars(VARIANT_BOOL* vertical) = 0;
    virtual HRESULT put_VerticalBars(VARIANT_BOOL vertical) = 0;
    virtual HRESULT get_Width(double* points) = 0;
    virtual HRESULT put_Width(double points) = 0;
    // One reference; null for none.
    virtual HRESULT get_Outline(IHostLineSymbol** outline) = 0;
    virtual HRESULT put_Outline(IHostLineSymbol* outline) = 0;
    virtual HRESULT get_UseOutline(VARIANT_BOOL* use) = 0;
    virtual HRESULT put_UseOutline(VARIANT_BOOL use) = 0;
};

// The leader lines of a chart: a callout (a text background of the line
// callout class), or none.
struct IHostChartCalloutHolder : IUnknown {
    static constexpr const IID& iid = IID_IHostChartCalloutHolder;
    // One reference; null for none.
    virtual HRESULT get_Callout(IUnknown** callout) = 0;
    virtual HRESULT put_Callout(IUnknown* callout) = 0;
};

struct IHostChart3D : IUnknown {
    static constexpr const IID& iid = IID_IHostChart3D;
    virtual HRESULT get_Display3D(VARIANT_BOOL* display) = 0;
    virtual HRESULT put_Display3D(VARIANT_BOOL display) = 0;
    virtual HRESULT get_Thickness(double* thickness) = 0;
    virtual HRESULT put_Thickness(double thickness) = 0;
    // Degrees; the pie's only.
    virtual HRESULT get_Tilt(double* degrees) = 0;
    virtual HRESULT put_Tilt(double degrees) = 0;
};

namespace hostcarto {

_com_ptr_t<IHostBarChartSymbol> NewBarChartSymbol();
_com_ptr_t<IHostPieChartSymbol> NewPieChartSymbol();
_com_ptr_t<IHostStackedChartSymbol> NewStackedChartSymbol();

// Registers the chart classes in the class table (a class already there
// is left as it is); Unregister takes them out.
void RegisterChartClasses();
void UnregisterChartClasses();

}  // namespace hostcarto

#pragma GCC visibility pop
