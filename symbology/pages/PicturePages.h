// The picture symbol pages.
#pragma once

#include "platform/host/carto/SymbolObjects.h"
#include "platform/pannery/pannery.h"
#include "symbology/pages/PictureLoading.h"
#include "symbology/pages/SymbolPageBase.h"

namespace symbology {

// Template 2056 "Picture Fill": the picture (loaded from a BMP or EMF file),
// its angle and scales, the foreground, background and transparent colours
// (each offered as the picture's kind allows) and the swap of a one-bit
// picture's colours.
class CPictureFillPage final : public CSymbolPageBase {
public:
    enum : int { kPicture = 2768, kPath = 2806, kAngle = 2762, kXScale = 2628, kYScale = 2622, kOutline = 2769 };
    enum : int { kForeground = 2764, kForegroundLabel = 2813, kBackground = 2765, kBackgroundLabel = 2810 };
    enum : int { kTransparent = 2860, kTransparentLabel = 2861, kSwap = 2809 };
    CPictureFillPage();

    const IID& ObjectInterface() const override { return IID_IHostPictureFillSymbol; }
    void LoadFromObject(IUnknown* object) override;
    bool ApplyToObject(IUnknown* target) override;
    BOOL OnInitDialog() override;

    // The "Picture..." command: the file dialog in the last picture folder,
    // the chosen file loaded into the symbol, its folder remembered.
    void ChoosePicture();

protected:
    std::vector<PageField> Fields() override;
    void InitControls() override;
    void OnControl(int id, int code) override;
    void WriteMembers() override;
    void DoDataExchange(CDataExchange* dx) override;

private:
    bool SetPicture(const PictureFile& picture);
    void ReadPictureKind();
    void RefreshColors();
    void RefreshSwap();

    _com_ptr_t<IHostPictureFillSymbol> picture_;
    _com_ptr_t<IHostFillSymbol> fill_;
    _com_ptr_t<IHostColor> foreground_, background_, transparent_;
    double angle_ = 0, xScale_ = 0, yScale_ = 0;
    VARIANT_BOOL swap_ = VARIANT_FALSE;
    bool bitmap_ = false;
    int bitsPerPixel_ = 0;
    KfColorButton foregroundButton_, backgroundButton_, transparentButton_;
};

}  // namespace symbology
