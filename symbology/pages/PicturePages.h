// The picture symbol pages.
#pragma once

#include "platform/host/carto/SymbolObjects.h"
#include "platform/pannery/pannery.h"
#include "symbology/pages/PictureLoading.h"
#include "symbology/pages/SymbolPageBase.h"

namespace symbology {

// What the picture pages share: the "Picture..." command (the file dialog
// in the last picture folder, the file loaded into the symbol, the folder
// remembered), the foreground, background and transparent colour buttons
// offered as the picture's kind allows, and the swap box of one-bit
// pictures.
class CPicturePageBase : public CSymbolPageBase {
public:
    struct Ids {
        int picture, path, foreground, foregroundLabel, background, backgroundLabel, transparent, transparentLabel, swap;
    };

    BOOL OnInitDialog() override;
    void ChoosePicture();

protected:
    CPicturePageBase(UINT templateId, const Ids& ids) : CSymbolPageBase(templateId, false), ids_(ids) {}

    // The symbol's picture members (false: the symbol has none to edit).
    virtual bool HasSymbol() const = 0;
    virtual HRESULT GetPicture(IPictureDisp** picture) = 0;
    virtual HRESULT PutPicture(IPictureDisp* picture) = 0;
    virtual HRESULT GetForeground(IHostColor** color) = 0;
    virtual HRESULT GetBackground(IHostColor** color) = 0;
    virtual HRESULT GetTransparency(IHostColor** color) = 0;
    virtual HRESULT PutTransparency(IHostColor* color) = 0;
    // The size warning of a bitmap read; empty for none.
    virtual std::u16string SizeWarning(const PictureFile&) { return u""; }
    virtual UINT WarningCaption() const { return 2093; }
    // The foreground button is offered for bitmaps only.
    virtual bool ForegroundForBitmapsOnly() const { return false; }

    void InitControls() override;
    void OnControl(int id, int code) override;
    void DoDataExchange(CDataExchange* dx) override;
    // The kind and depth of the symbol's picture.
    void ReadPictureKind();

    _com_ptr_t<IHostColor> foreground_, background_, transparent_;
    VARIANT_BOOL swap_ = VARIANT_FALSE;

private:
    bool SetPicture(const PictureFile& picture);
    void RefreshColors();
    void RefreshSwap();

    Ids ids_;
    bool bitmap_ = false;
    int bitsPerPixel_ = 0;
    KfColorButton foregroundButton_, backgroundButton_, transparentButton_;
};

// Template 2056 "Picture Fill": the picture, its angle and scales, the three
// colours and the swap; a bitmap above 512 pixels or 256 colours is warned
// about (not in the application "Pavolt").
class CPictureFillPage final : public CPicturePageBase {
public:
    enum : int { kPicture = 2768, kPath = 2806, kAngle = 2762, kXScale = 2628, kYScale = 2622, kOutline = 2769 };
    enum : int { kForeground = 2764, kForegroundLabel = 2813, kBackground = 2765, kBackgroundLabel = 2810 };
    enum : int { kTransparent = 2860, kTransparentLabel = 2861, kSwap = 2809 };
    CPictureFillPage();

    const IID& ObjectInterface() const override { return IID_IHostPictureFillSymbol; }
    void LoadFromObject(IUnknown* object) override;
    bool ApplyToObject(IUnknown* target) override;

protected:
    std::vector<PageField> Fields() override;
    void OnControl(int id, int code) override;
    void WriteMembers() override;
    bool HasSymbol() const override { return picture_; }
    HRESULT GetPicture(IPictureDisp** p) override { return picture_->get_Picture(p); }
    HRESULT PutPicture(IPictureDisp* p) override { return picture_->put_Picture(p); }
    HRESULT GetForeground(IHostColor** c) override { return fill_ ? fill_->GetColor(c) : E_NOINTERFACE; }
    HRESULT GetBackground(IHostColor** c) override { return picture_->GetBackgroundColor(c); }
    HRESULT GetTransparency(IHostColor** c) override { return picture_->GetTransparencyColor(c); }
    HRESULT PutTransparency(IHostColor* c) override { return picture_->PutTransparencyColor(c); }
    std::u16string SizeWarning(const PictureFile& picture) override;

private:
    _com_ptr_t<IHostPictureFillSymbol> picture_;
    _com_ptr_t<IHostFillSymbol> fill_;
    double angle_ = 0, xScale_ = 0, yScale_ = 0;
};

// Template 2058 "Picture Marker": the picture, size, angle, offsets, the
// three colours (the foreground for bitmaps only) and the swap; no size
// warning.
class CPictureMarkerPage final : public CPicturePageBase {
public:
    enum : int { kPicture = 2805, kPath = 2807, kSize = 2513, kAngle = 2598, kXOffset = 2625, kYOffset = 2620 };
    enum : int { kForeground = 2743, kForegroundLabel = 2804, kBackground = 2716, kBackgroundLabel = 2812 };
    enum : int { kTransparent = 2859, kTransparentLabel = 2858, kSwap = 2811 };
    CPictureMarkerPage();

    const IID& ObjectInterface() const override { return IID_IHostTwoColorMarkerSymbol; }
    void LoadFromObject(IUnknown* object) override;
    bool ApplyToObject(IUnknown* target) override;

protected:
    std::vector<PageField> Fields() override;
    void WriteMembers() override;
    bool HasSymbol() const override { return picture_; }
    HRESULT GetPicture(IPictureDisp** p) override { return picture_->get_Picture(p); }
    HRESULT PutPicture(IPictureDisp* p) override { return picture_->put_Picture(p); }
    HRESULT GetForeground(IHostColor** c) override { return marker_ ? marker_->GetColor(c) : E_NOINTERFACE; }
    HRESULT GetBackground(IHostColor** c) override { return picture_->GetBackgroundColor(c); }
    HRESULT GetTransparency(IHostColor** c) override { return picture_->GetTransparencyColor(c); }
    HRESULT PutTransparency(IHostColor* c) override { return picture_->PutTransparencyColor(c); }
    bool ForegroundForBitmapsOnly() const override { return true; }

private:
    _com_ptr_t<IHostPictureMarkerSymbol> picture_;
    _com_ptr_t<IHostMarkerSymbol> marker_;
    double size_ = 0, angle_ = 0, xOffset_ = 0, yOffset_ = 0;
};

// Template 2057 "Picture Line": the picture, width, scales, the three
// colours and the swap; a bitmap above 512 pixels or 8 bits a pixel is
// warned about.
class CPictureLinePage final : public CPicturePageBase {
public:
    enum : int { kPicture = 2867, kPath = 2874, kWidth = 2887, kXScale = 2868, kYScale = 2869, kRotate = 2875 };
    enum : int { kForeground = 2870, kForegroundLabel = 2878, kBackground = 2871, kBackgroundLabel = 2879 };
    enum : int { kTransparent = 2872, kTransparentLabel = 2880, kSwap = 2873 };
    CPictureLinePage();

    const IID& ObjectInterface() const override { return IID_IHostPictureLineSymbol; }
    void LoadFromObject(IUnknown* object) override;
    bool ApplyToObject(IUnknown* target) override;

protected:
    std::vector<PageField> Fields() override;
    void WriteMembers() override;
    void DoDataExchange(CDataExchange* dx) override;
    bool HasSymbol() const override { return picture_; }
    HRESULT GetPicture(IPictureDisp** p) override { return picture_->get_Picture(p); }
    HRESULT PutPicture(IPictureDisp* p) override { return picture_->put_Picture(p); }
    HRESULT GetForeground(IHostColor** c) override { return line_ ? line_->GetColor(c) : E_NOINTERFACE; }
    HRESULT GetBackground(IHostColor** c) override { return picture_->GetBackgroundColor(c); }
    HRESULT GetTransparency(IHostColor** c) override { return picture_->GetTransparencyColor(c); }
    HRESULT PutTransparency(IHostColor* c) override { return picture_->PutTransparencyColor(c); }
    std::u16string SizeWarning(const PictureFile& picture) override;
    UINT WarningCaption() const override { return 2094; }

private:
    _com_ptr_t<IHostPictureLineSymbol> picture_;
    _com_ptr_t<IHostLineSymbol> line_;
    double width_ = 0, xScale_ = 1, yScale_ = 0;
    int rotate_ = 0;
};

}  // namespace symbology
