// The symbol selector's list of style gallery items: the items of one
// gallery class, filtered by category, as large icons whose thumbnails the
// gallery class draws when the list first shows them; labels edited in
// place rename the item in the gallery. Each list item holds one reference
// to its gallery item as its item data.
//
// The list's notifications reach the control through HandleNotify (its
// parent passes on what its list sends).
#pragma once

#include <string>
#include <vector>

#include "platform/host/carto/StyleGallery.h"
#include "platform/mfcui/window.h"
#include "platform/ui/controls/imagelist.h"

namespace symbology {

class CStyleGalleryList : public CWnd {
public:
    static constexpr int kThumbnailHeight = 47;
    // A fill lets the list paint after the first item and then after every
    // this many items.
    static constexpr int kItemsPerPump = 32;
    // The preview ratios thumbnails are made for: a class's ratio outside
    // them (zero, negative, huge, not a number) is brought to the nearest.
    static constexpr double kMinRatio = 0.25, kMaxRatio = 8.0;
    // The thumbnail width of a class's preview ratio.
    static int ThumbnailWidth(double ratio);

    CStyleGalleryList();
    ~CStyleGalleryList() override;

    // Attaches to the dialog's list view.
    BOOL Attach(CWnd* parent, UINT id);
    // Refills the list with the items of the class (by name) in the category
    // (empty: all); a request while a fill runs is dropped. The symbol is not
    // used.
    void FillGallery(const std::u16string& className, const std::u16string& category, IUnknown* current);
    // A clone of the first selected item's symbol; null when none.
    _com_ptr_t<IUnknown> SelectedSymbol() const;
    // The first selected item's name; false (name unchanged) when none.
    bool SelectedName(std::u16string& name) const;
    int ImageWidth() const { return imageWidth_; }
    bool Filling() const { return filling_; }
    // A notification of the list: true when the control answered it.
    bool HandleNotify(const NMHDR* nm, LRESULT* result);

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    IHostStyleGalleryItem* ItemAt(int index) const;
    int Selected() const;
    int Thumbnail(int index);
    void PumpWhileFilling();

    _com_ptr_t<IHostStyleGallery> gallery_;
    _com_ptr_t<IHostStyleGalleryClass> class_;
    HIMAGELIST images_ = nullptr;
    int imageWidth_ = 32;
    std::vector<int> cache_;  // per inserted item: its image, -1 until drawn
    std::u16string className_, category_;
    bool filling_ = false;
};

}  // namespace symbology
