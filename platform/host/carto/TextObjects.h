// Text symbols and the backgrounds drawn behind them, as COM objects of the
// host object model.
//
// The text symbol (CLSID_TextSymbol) answers
//   IHostSymbol, IHostTextSymbol (font, size, colour, alignments, angle,
//   direction and the text itself), IHostSimpleTextSymbol, IHostTextCjkOrientation,
//   IHostFormattedTextSymbol (shadow, position, case, spacings, leading,
//   direction, flip angle, background, fill), IHostClone and IPersist.
// A new text symbol has no text, the font "Arial" at 8 points, black, left
// and baseline aligned, character width 100 and word spacing 100, no
// background and no fill.
//
// The backgrounds answer IHostTextBackground, IHostClone, IPersist and their
// own interface:
//   balloon callout       IHostBalloonCallout, IHostTextMargins
//   line callout          IHostLineCallout, IHostTextMargins
//   simple line callout   IHostSimpleLineCallout
//   marker background     IHostMarkerTextBackground
// Sub-symbols (fills, lines, markers) and backgrounds put on an object are
// held as given; Clone copies them deeply (through their IHostClone), and
// IsEqual compares every field and sub-object (two absent sub-objects are
// equal). Assign takes a copy of an object of the same class (E_INVALIDARG
// otherwise).
#pragma once

// The stand-in is a shared library: its interface keeps default visibility
// in every including target.
#pragma GCC visibility push(default)

#include "platform/com/ptr.h"
#include "platform/com/stream.h"
#include "platform/host/carto/SymbolObjects.h"

inline constexpr CLSID CLSID_TextSymbol = {
    0xB65A3E74, 0x2993, 0x11D1, {0x9A, 0x43, 0x00, 0x80, 0xC7, 0xEC, 0x5C, 0x96}};
inline constexpr CLSID CLSID_MarkerTextBackground = {
    0xC5C02D50, 0x7282, 0x11D2, {0x98, 0x16, 0x00, 0x80, 0xC7, 0xE0, 0x41, 0x96}};
// The host publishes no class identifier of its own for this one.
inline constexpr CLSID CLSID_SimpleLineCallout = {
    0x5E0B7C61, 0x3A9D, 0x4F2E, {0x9C, 0x41, 0x7D, 0x26, 0xB8, 0x13, 0xE0, 0x5A}};

// The component categories of the text symbol and text background classes.
inline constexpr GUID CATID_HostTextSymbols = {
    0x5424FB03, 0x5713, 0x11D2, {0x97, 0xE5, 0x00, 0x80, 0xC7, 0xE0, 0x41, 0x96}};
inline constexpr GUID CATID_HostTextBackgrounds = {
    0xF8AEACE0, 0x25D1, 0x11D3, {0x80, 0xDA, 0x00, 0x80, 0xC7, 0x9F, 0x03, 0x71}};

namespace hostcarto {

// Registers the text symbol and the four background classes in the class
// table (not in the component categories); a class already there is left
// as it is. Safe to call more than once; Unregister takes all five out.
void RegisterTextClasses();
void UnregisterTextClasses();

// A new object of one of those classes as the interface asked for; null
// for another class or an interface the object does not answer.
_com_ptr_t<IHostTextSymbol> NewTextSymbol();
_com_ptr_t<IHostTextBackground> NewTextBackground(REFCLSID clsid);

}  // namespace hostcarto

#pragma GCC visibility pop
