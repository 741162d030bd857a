// The symbols a DDA feature can carry: what a simple renderer needs of a
// marker, a line or a fill.
//
//   class            kind  members after the kind        new values
//   DDAMarkerSymbol  0     colour, style, size           colour 0, style 0, size 2.0
//   DDALineSymbol    1     colour, style, width          colour 0, style 0, width 0.5
//   DDAFillSymbol    2     outline, style, back colour,  no outline, style 0,
//                          colour                        back colour 0, colour 0
//
// A new symbol has kind 3 until it is filled. Colours are 32-bit RGB values
// as the host gives them; styles are the host's codes. A fill holds its
// outline with a reference and releases it when replaced or destroyed.
#pragma once

#include <cstdint>

#include "extractor/dda/DDAObject.h"

namespace dda {

enum DDASymbolKind : int { kMarkerSymbol = 0, kLineSymbol = 1, kFillSymbol = 2, kNewSymbol = 3 };

class IDDAMarkerSymbol : public IDDASymbol {
public:
    virtual std::uint32_t GetColor() = 0;
    virtual int GetStyle() = 0;
    virtual double GetSize() = 0;
};

class IDDALineSymbol : public IDDASymbol {
public:
    virtual std::uint32_t GetColor() = 0;
    virtual int GetStyle() = 0;
    virtual double GetWidth() = 0;
};

class IDDAFillSymbol : public IDDASymbol {
public:
    virtual IDDALineSymbol* GetOutline() = 0;  // with a reference, or null
    virtual int GetStyle() = 0;
    virtual std::uint32_t GetBackColor() = 0;
    virtual std::uint32_t GetColor() = 0;
    // Holds the new outline (may be null) and releases the old one.
    virtual void SetOutline(IDDALineSymbol* outline) = 0;
};

// The symbol interface I implemented for the class T, holding the kind.
template <class I, class T>
class DDASymbolBase : public I {
public:
    int GetKind() override { return m_kind; }
    void SetKind(int kind) { m_kind = kind; }

protected:
    int m_kind = kNewSymbol;
};

// The colour and style a marker and a line share, after the kind.
template <class I, class T>
class DDAColorStyleSymbol : public DDASymbolBase<I, T> {
public:
    std::uint32_t GetColor() override { return m_color; }
    int GetStyle() override { return m_style; }
    void SetColor(std::uint32_t color) { m_color = color; }
    void SetStyle(int style) { m_style = style; }

private:
    std::uint32_t m_color = 0;
    int m_style = 0;
};

class DDAMarkerSymbol : public DDAColorStyleSymbol<IDDAMarkerSymbol, DDAMarkerSymbol> {
public:
    double GetSize() override { return m_size; }
    void SetSize(double size) { m_size = size; }

private:
    double m_size = 2.0;
};

class DDALineSymbol : public DDAColorStyleSymbol<IDDALineSymbol, DDALineSymbol> {
public:
    double GetWidth() override { return m_width; }
    void SetWidth(double width) { m_width = width; }

private:
    double m_width = 0.5;
};

class DDAFillSymbol : public DDASymbolBase<IDDAFillSymbol, DDAFillSymbol> {
public:
    IDDALineSymbol* GetOutline() override { return m_outline.AddRefGet(); }
    int GetStyle() override { return m_style; }
    std::uint32_t GetBackColor() override { return m_backColor; }
    std::uint32_t GetColor() override { return m_color; }
    void SetOutline(IDDALineSymbol* outline) override { m_outline = outline; }
    void SetStyle(int style) { m_style = style; }
    void SetBackColor(std::uint32_t color) { m_backColor = color; }
    void SetColor(std::uint32_t color) { m_color = color; }

private:
    DDAPtr<IDDALineSymbol> m_outline;
    int m_style = 0;
    std::uint32_t m_backColor = 0;
    std::uint32_t m_color = 0;
};

// New symbols with one reference each, with the values drawn above.
DDAMarkerSymbol* CreateMarkerSymbol();
DDALineSymbol* CreateLineSymbol();
DDAFillSymbol* CreateFillSymbol();

}  // namespace dda
