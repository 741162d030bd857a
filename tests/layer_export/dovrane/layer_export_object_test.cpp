// The layer export object over a geostatistical layer: the dialog of the
// kind asked, answered by a script; the engine's output read back by GDAL's
// programs; the failure box, the replacement of an existing raster, and the
// new layer offered to the map the application's document shows.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "layer_export/GeostatObjects.h"
#include "layer_export/dovrane/DovraneModule.h"
#include "layer_export/dovrane/LayerExport.h"
#include "platform/com/classes.h"
#include "platform/com/ptr.h"
#include "platform/host/HostApplication.h"
#include "platform/host/carto/interfaces.h"
#include "platform/host/carto/map_events.h"
#include "platform/ui/test/session.h"
#include "platform/wendrow/wendrow.h"
#include "platform/win32/paths.h"
#include "platform/win32/registry.h"
#include "tests/layer_export/dovrane/DefaultFolder.h"
#include "tests/support/Command.h"
#include "tests/support/RegistryDump.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
const std::string kData = QUILLON_TEST_DATA_DIR;

std::string Utf8(const std::u16string& s) {
    std::string out;
    win32::Utf8FromUtf16(s, out);
    return out;
}

// A text for a script's double quotes.
std::string Quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// The script that types `path` as the raster output and presses OK.
std::string TypedOutput(const std::string& path) {
    return "Click 4513\nKey END\nKey HOME Shift\nType " + Quoted(path) + "\nClick 4504\n";
}

// The document shows one map (its active view).
class Document final : public com::Object<IHostDocument, IHostDocumentMaps> {
public:
    HRESULT get_ActiveView(IUnknown** view) override {
        *view = map ? static_cast<IUnknown*>(map.get()) : nullptr;
        if (*view) (*view)->AddRef();
        return S_OK;
    }
    HRESULT get_Maps(IHostMaps** maps) override {
        *maps = nullptr;
        return E_NOTIMPL;
    }
    hostcarto::Ref<hostcarto::IMap> map = hostcarto::NewMap();
};

class Application final : public com::Object<IApplication> {
public:
    HRESULT get_Document(IHostDocument** out) override {
        *out = document;
        document->AddRef();
        return S_OK;
    }
    HRESULT get_hWnd(LONG* handle) override {
        *handle = static_cast<LONG>(reinterpret_cast<INT_PTR>(window));
        return S_OK;
    }
    HRESULT FindExtension(IUID*, IUnknown** extension) override {
        *extension = nullptr;
        return S_OK;
    }
    ~Application() override { document->Release(); }
    Document* document = new Document;
    HWND window = nullptr;
};

// A layer whose analysis cannot be reached.
class NoAnalysisLayer final : public com::Object<layer_export::IGeostatLayer> {
public:
    HRESULT GetAnalysis(IUnknown** analysis) override {
        *analysis = nullptr;
        return E_ACCESSDENIED;
    }
    HRESULT GetExtent(layer_export::IGeostatExtent** extent) override {
        *extent = nullptr;
        return E_NOTIMPL;
    }
    HRESULT GetExportItems(layer_export::IGeostatExportItems** items) override {
        *items = nullptr;
        return E_NOTIMPL;
    }
    const layer_export::GeostatLayer& Document() override { return document_; }

private:
    layer_export::GeostatLayer document_;
};

// The call the opener's button makes, and its result.
struct Pending {
    std::function<HRESULT()> call;
    HRESULT result = E_UNEXPECTED;
};
Pending* g_pending = nullptr;

LRESULT CALLBACK OpenerProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_COMMAND && LOWORD(wp) == 60 && g_pending) g_pending->result = g_pending->call();
    return DefWindowProcW(h, m, wp, lp);
}

class LayerExportObject : public ::testing::Test {
protected:
    void SetUp() override {
        ui::test::SetFailureReporter([](const std::string& s) { ADD_FAILURE() << s; });
        // New outputs are proposed in the temporary folder.
        testsupport::ProposeOutputsIn(dir.Path());

        session = std::make_unique<ui::test::Session>();
        WNDCLASSEXW cls{};
        cls.cbSize = sizeof cls;
        cls.lpfnWndProc = OpenerProc;
        cls.lpszClassName = u"TLayerExportOpener";
        ASSERT_TRUE(RegisterClassExW(&cls));
        opener = CreateWindowExW(0, u"TLayerExportOpener", u"Map", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 100,
                                 nullptr, nullptr, nullptr, nullptr);
        CreateWindowExW(0, u"Button", u"Export", WS_CHILD | WS_VISIBLE, 0, 0, 90, 30, opener,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(60)), nullptr, nullptr);
        session->RunUntilIdle();

        application.Attach(new Application);
        application->window = opener;
        // The running application is the one the export is given.
        IUnknown* running = application->Identity();
        ASSERT_TRUE(com::RegisterClass(wendrow::CLSID_AppRef, u"", [running](IUnknown** out) {
            running->AddRef();
            *out = running;
            return S_OK;
        }));
    }
    void TearDown() override {
        com::UnregisterClass(wendrow::CLSID_AppRef);
        DestroyWindow(opener);
        UnregisterClassW(u"TLayerExportOpener", nullptr);
        session->Finish();
        session.reset();
        ui::test::SetFailureReporter(nullptr);
    }

    // The columbus layer document (its points read from the test data).
    static layer_export::GeostatLayer Columbus() {
        layer_export::GeostatLayer layer;
        std::string error;
        EXPECT_TRUE(layer_export::LoadGeostatLayer(kData + "/geostat/columbus.xml", layer, error)) << error;
        return layer;
    }

    // Exports `layer` as `kind`, the script answering the dialog and boxes;
    // the object's result.
    HRESULT Export(IUnknown* layer, std::int32_t kind, const std::string& script) {
        IUnknown* made = nullptr;
        EXPECT_EQ(dovrane::CreateDovraneUI(&made), S_OK);
        _com_ptr_t<dovrane::ILayerExport> object;
        made->QueryInterface(dovrane::IID_ILayerExport, reinterpret_cast<void**>(&object));
        made->Release();
        if (layer) object->SetLayer(layer);
        return Run([&] { return object->Export(kind, application->Identity()); }, script);
    }

    // Runs the call from the opener's button with the script answering its
    // dialogs and boxes (the script's Respond lines installed first).
    HRESULT Run(const std::function<HRESULT()>& call, const std::string& script) {
        Pending pending{call};
        g_pending = &pending;
        std::vector<std::string> errors;
        std::string responds, steps;
        for (std::size_t at = 0; at < script.size();) {
            const std::size_t end = script.find('\n', at);
            const std::string line = script.substr(at, end == std::string::npos ? std::string::npos : end - at + 1);
            (line.rfind("Respond", 0) == 0 ? responds : steps) += line;
            at = end == std::string::npos ? script.size() : end + 1;
        }
        EXPECT_TRUE(session->RunScript(responds + "Click 60\n" + steps, errors))
            << (errors.empty() ? "" : errors.front());
        g_pending = nullptr;
        return pending.result;
    }

    _com_ptr_t<IUnknown> ColumbusLayer() {
        _com_ptr_t<IUnknown> layer;
        EXPECT_EQ(layer_export::CreateGeostatLayerObject(Columbus(), &layer), S_OK);
        return layer;
    }

    // The message boxes recorded: "caption|text".
    std::vector<std::string> Boxes() const {
        std::vector<std::string> boxes;
        for (const ui::ModalCall& call : session->ModalCalls())
            if (call.kind == ui::ModalKind::MessageBox) boxes.push_back(Utf8(call.caption) + "|" + Utf8(call.text));
        return boxes;
    }

    std::string Output(const std::string& name) const { return (fs::path(dir.Path()) / name).string(); }

    testsupport::ScratchRegistry registry;
    testsupport::TempDir dir;
    std::unique_ptr<ui::test::Session> session;
    HWND opener = nullptr;
    _com_ptr_t<Application> application;
};

// OK on the proposed output: a free "zv_grid" name in the default folder,
// the grid of 300 rows over the extent (wider than high: columns follow),
// written as the engine's GeoTIFF; "No" leaves the map as it was.
TEST_F(LayerExportObject, RasterOnTheProposedOutput) {
    std::ofstream(Output("zv_grid.txt")) << "taken";
    const auto layer = ColumbusLayer();
    EXPECT_EQ(Export(layer, dovrane::kExportRaster, "Respond \"Export\" No\nClick 4504\n"), S_OK);
    const std::string info = testsupport::CommandOutput("gdalinfo '" + Output("zv_grid1.tif") + "' 2>&1");
    EXPECT_NE(info.find("Size is 411, 300"), std::string::npos) << info;
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Export|Do you want to add the new layer to the current map?"});
    EXPECT_EQ(application->document->map->LayerCount(), 0);
}

// An existing raster: replaced after "Yes" (and the new layer added to the
// map on "Yes"); while a layer of the map shows it, message 4025 and
// E_ABORT, the raster untouched.
TEST_F(LayerExportObject, ExistingRasterReplacedUnlessTheMapShowsIt) {
    const auto layer = ColumbusLayer();
    const std::string target = Output("surface.tif");
    std::ofstream(target) << "older";
    const std::string typed = Utf8(win32::FromHostPath(target));
    const std::string answer = TypedOutput(typed);

    EXPECT_EQ(Export(layer, dovrane::kExportRaster, "Respond \"Warning\" Yes\nRespond \"Export\" Yes\n" + answer),
              S_OK);
    EXPECT_NE(testsupport::CommandOutput("gdalinfo '" + target + "' 2>&1").find("Size is 411, 300"),
              std::string::npos);
    const auto& map = application->document->map;
    ASSERT_EQ(map->LayerCount(), 1);
    EXPECT_EQ(Utf8(map->LayerAt(0)->GetName()), "surface.tif");
    EXPECT_TRUE(map->LayerAt(0)->Valid());

    const auto written = fs::last_write_time(target);
    const std::size_t before = Boxes().size();
    EXPECT_EQ(Export(layer, dovrane::kExportRaster, "Respond \"Warning\" Yes\nRespond \"\" OK\n" + answer),
              E_ABORT);
    const std::vector<std::string> boxes = Boxes();
    ASSERT_EQ(boxes.size(), before + 2);
    EXPECT_EQ(boxes[before], "Warning|" + typed + "\nThis raster already exists.\nReplace existing raster?");
    EXPECT_EQ(boxes[before + 1], "|" + typed + "\nCan't delete dataset. A layer from TOC refers it.");
    EXPECT_EQ(fs::last_write_time(target), written);

    EXPECT_EQ(Export(layer, dovrane::kExportRaster, "Respond \"Warning\" No\n" + answer), E_ABORT);
    EXPECT_EQ(fs::last_write_time(target), written);
}

// The vector dialog's first item on the proposed shapefile: 49 points
// written with their prediction, added to the map under the output's name.
TEST_F(LayerExportObject, VectorPointsAddedToTheMap) {
    const auto layer = ColumbusLayer();
    EXPECT_EQ(Export(layer, dovrane::kExportVector, "Respond \"Export\" Yes\nClick 4504\n"), S_OK);
    const std::string info = testsupport::CommandOutput("ogrinfo -ro -so '" + Output("zv_vector.shp") + "' zv_vector 2>&1");
    EXPECT_NE(info.find("Feature Count: 49"), std::string::npos) << info;
    EXPECT_NE(info.find("PREDICTED"), std::string::npos) << info;
    const auto& map = application->document->map;
    ASSERT_EQ(map->LayerCount(), 1);
    EXPECT_EQ(Utf8(map->LayerAt(0)->GetName()), "zv_vector");
    EXPECT_TRUE(map->LayerAt(0)->Valid());
}

// Cancelled dialogs end with E_ABORT and no box; a kind other than 1 and 2
// runs nothing; a layer whose analysis fails hands back that failure with
// no box.
TEST_F(LayerExportObject, CancelledOrRefusedExportsShowNothing) {
    const auto layer = ColumbusLayer();
    EXPECT_EQ(Export(layer, dovrane::kExportRaster, "Click 4500\n"), E_ABORT);
    EXPECT_EQ(Export(layer, dovrane::kExportVector, "Click 4500\n"), E_ABORT);
    EXPECT_EQ(Export(layer, 3, ""), E_INVALIDARG);
    _com_ptr_t<IUnknown> refusing;
    refusing.Attach((new NoAnalysisLayer)->Identity());
    EXPECT_EQ(Export(refusing, dovrane::kExportRaster, ""), E_ACCESSDENIED);
    EXPECT_EQ(Export(nullptr, dovrane::kExportRaster, ""), E_PENDING);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_FALSE(fs::exists(Output("zv_grid.tif")));
}

// The failure box: the engine's text for a facility-4000 failure (a layer
// whose points cannot be read), the host's for another (an output folder
// that does not exist); no caption (the box's own "Error"), the exclamation
// icon.
TEST_F(LayerExportObject, FailuresShowTheEnginesOrTheHostsText) {
    layer_export::GeostatLayer missing = Columbus();
    missing.source = Output("none.shp");
    _com_ptr_t<IUnknown> layer;
    ASSERT_EQ(layer_export::CreateGeostatLayerObject(missing, &layer), S_OK);
    const HRESULT noPoints = Export(layer, dovrane::kExportRaster, "Respond \"Error\" OK\n");
    EXPECT_EQ(noPoints, layer_export::EngineFailure(layer_export::kEngineNoPoints));
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0], "Error|Export has failed\nThe layer's measured points could not be read.");
    EXPECT_EQ(session->ModalCalls().back().style & 0xF0u, 0x30u);

    const std::string typed = Utf8(win32::FromHostPath(Output("gone/surface.tif")));
    EXPECT_EQ(Export(ColumbusLayer(), dovrane::kExportRaster, "Respond \"Error\" OK\n" + TypedOutput(typed)), E_FAIL);
    ASSERT_EQ(Boxes().size(), 2u);
    EXPECT_EQ(Boxes()[1].rfind("Error|Export has failed\n", 0), 0u) << Boxes()[1];
    EXPECT_EQ(dovrane::ExportFailureMessage(layer_export::EngineFailure(77)),
              u"Export has failed\nGeostatistics engine error 77.");
}

// The Create Subsets road over the map's feature layers: the wizard's
// Next and Finish divide 49 features at 50 % into 24 and 25, read back by
// ogrinfo; a cancelled wizard answers S_OK and writes nothing.
TEST_F(LayerExportObject, CreateSubsetsOverTheMapsFeatureLayers) {
    hostcarto::DataSource source;
    source.kind = u"shapefile";
    source.workspace = win32::FromHostPath(kData + "/shapefiles");
    source.dataset = u"columbus";
    auto columbus = hostcarto::NewFeatureLayer(source);
    columbus->SetName(u"columbus");
    application->document->map->AddLayer(columbus);

    IUnknown* made = nullptr;
    ASSERT_EQ(dovrane::CreateZvSubsetDivider(&made), S_OK);
    _com_ptr_t<dovrane::ISubsetDivider> divider;
    made->QueryInterface(dovrane::IID_ISubsetDivider, reinterpret_cast<void**>(&divider));
    made->Release();
    const auto create = [&] { return divider->CreateSubsets(application->Identity()); };
    EXPECT_EQ(Run(create, "Click 12324\nKey ESCAPE\n"), S_OK);
    const std::string store = Output("columbus_sets.trs/data.gpkg");
    EXPECT_FALSE(fs::exists(store));

    EXPECT_EQ(Run(create, "Respond \"Subset creation\" No\nClick 12324\nClick 12325\n"), S_OK);
    for (const auto& [name, count] : {std::pair{"columbus_training", 24}, std::pair{"columbus_test", 25}}) {
        const std::string info = testsupport::CommandOutput("ogrinfo -ro -so '" + store + "' " + name + " 2>&1");
        EXPECT_NE(info.find("Feature Count: " + std::to_string(count)), std::string::npos) << info;
    }
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Subset creation|Do you want to add the new layer to the current map?"});
}

}  // namespace
