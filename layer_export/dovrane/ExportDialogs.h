// The export's raster dialog (4001): grid size, cell size, block
// interpolation and output raster, on the library's resources. The caller
// sets the extent, the first cell size, whether blocks are offered and the
// default output, shows it modally and reads the members after OK.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "layer_export/ExportRules.h"
#include "platform/fidgel/fidgel.h"
#include "platform/fidgel/openbtn.h"
#include "platform/fidgel/updown.h"
#include "layer_export/dovrane/HelpDialog.h"

namespace dovrane {

class ExportToRasterDialog : public HelpDialog {
public:
    enum : UINT {
        IDD = 4001,
        kOk = 4504, kCancel = 4500, kBrowse = 4502,
        kRows = 4515, kColumns = 4511, kCell = 4510, kOutput = 4513,
        kBlockGroup = 4518, kBlockX = 4508, kBlockY = 4509,
    };
    // Reads the stored sizes ("Exp2GRID"), clamped to 1..32767.
    explicit ExportToRasterDialog(CWnd* parent = nullptr);
    ~ExportToRasterDialog() override;

    INT_PTR DoModal() override;
    BOOL Create(CWnd* parent = nullptr);

    int columns, rows;
    std::u16string outputPath;
    int blockX, blockY;
    double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
    double cellSize = 0;
    BOOL blockAllowed = FALSE;

    BOOL OnInitDialog() override;
    // Why the last typed value was refused; empty while the values hold.
    const std::string& Refusal() const { return refusal_; }
    // The browse button "..." (4502), once the dialog is open.
    const OpenBtn& BrowseButton() const { return browse_; }

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;
    void OnCellSizeChanged();
    void OnCountChanged();
    void OnOutputChanged();
    void OnBrowse();
    LRESULT OnDestroyDialog(WPARAM, LPARAM);

private:
    // OK enabled only for values the rules accept and a non-empty output.
    void OkRule();
    void WriteCount(UINT id, int value);
    void WriteCell();
    std::u16string Text(UINT id) const;

    // Makes the "UpDown" class on the resource module while a window of this
    // dialog lives, when the application has not registered it.
    void RegisterControls();

    bool updating_ = true;
    HINSTANCE upDownModule_ = nullptr;  // where this dialog registered "UpDown"
    std::unique_ptr<layer_export::RasterGridRules> rules_;
    std::unique_ptr<ControlEditStr> typedEdits_;
    OpenBtn browse_;
    std::string refusal_;

    DECLARE_MESSAGE_MAP()
};

// An item the layer offers for export: its name, whether it can be exported
// to vectors, and which output it gives.
struct ExportItem {
    std::u16string name;
    bool exportable = true;
    layer_export::VectorItem item = layer_export::VectorItem::PointsWithPrediction;
};

// An output named from a full path: a shapefile in a folder, or a feature
// class inside a ".trs" or ".mdb" Terrastore. `path` is the host path the
// export writes.
struct OutputName {
    std::string path;
    std::u16string name;
    bool featureClass = false;
};

// "" for a path inside a Terrastore, ".shp" otherwise.
std::u16string ExtensionForOutput(const std::u16string& fullPath);
// The output a full path names, or false when its folder or Terrastore does
// not exist, or the name is empty.
bool OutputNameFromFullPath(const std::u16string& fullPath, OutputName& name);
// Whether an output exists: 0 when it does not, or when the user agrees to
// replace it; non-zero keeps the dialog open.
int CheckExistingOutput(HWND owner, const OutputName& name);

class ExportToVectorDialog : public HelpDialog {
public:
    enum : UINT { IDD = 4000, kOk = 4504, kCancel = 4500, kList = 4507, kOutput = 4512, kBrowse = 4501 };
    // Reads the stored default name ("Export2Vector"). The output starts
    // in the browse button's location: the last browse location, or
    // `location` when one is given.
    explicit ExportToVectorDialog(std::vector<ExportItem> items, std::u16string location = {}, CWnd* parent = nullptr);

    std::u16string outputPath;
    std::u16string defaultName;
    int chosenItem = -1;  // index into the items, after OK
    OutputName outputName;

    BOOL OnInitDialog() override;
    // The browse button (4501), once the dialog is open.
    const OpenBtn& BrowseButton() const { return browse_; }

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;
    void OnBrowse();

    DECLARE_MESSAGE_MAP()

private:
    std::vector<ExportItem> items_;
    std::u16string location_;  // given by the caller, else empty
    OpenBtn browse_;
};

}  // namespace dovrane
