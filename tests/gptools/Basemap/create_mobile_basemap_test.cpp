// The basemap tool driven as the host drives it, over the Ontario map
// document and the linked extraction application; a stand-in Roamview
// extension records what the run handed the project.
#include "gptools/Basemap/CreateMobileBasemap.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "extractor/dda/DDAObject.h"
#include "gptools/Basemap/GpCancelTracker.h"
#include "gptools/Basemap/LibraryEntries.h"
#include "platform/win32/paths.h"
#include "tests/support/TempDir.h"

namespace vantorq {
namespace {

namespace fs = std::filesystem;
using dda::DDAPtr;
using hostgp::Make;
using hostgp::Ref;
using hostgp::Text;

const fs::path kData = QUILLON_TEST_DATA_DIR;

Text Win(const fs::path& p) { return win32::FromHostPath(fs::absolute(p).lexically_normal().string()); }
std::string Utf8(const WCHAR* t) { return t ? hostgp::ToUtf8(t) : "(unset)"; }

// What the stand-in extension saw when the application configured the
// project: the properties and each extraction task's layers and output.
struct Seen {
    std::map<std::string, std::string> properties;
    std::vector<std::string> tasks;
    std::string prj;
    int configured = 0;
};
Seen g_seen;

class RecordingExtension : public dda::IDDAExtension {
public:
    const WCHAR* GetName() override { return u"RecordingExtension"; }
    void Initialize(dda::IDDAApplication*) override {}
    void Shutdown() override {}
    dda::IDDATask* CreateTask() override { return nullptr; }
    void ConfigureProject(dda::IDDAProject* project) override {
        ++g_seen.configured;
        auto props = DDAPtr<dda::IDDAPropertySet>::Attach(project->GetProperties());
        for (const char16_t* key :
             {u"BOUNDTYPE", u"FORMAT", u"KVOTYPE", u"DATAFRAME", u"GENSHAPES", u"AUTO_SEARCH_ROUTING_SERVICE",
              u"AUTO_SEARCH_ADDRESS_LOCATORS", u"EXTRACT_INVISIBLE_LAYERS", u"DYX_NAME", u"DYX_PATH", u"OUTMAP_SCHEME",
              u"GENERATE_DYX"})
            g_seen.properties[hostgp::ToUtf8(key)] = Utf8(props->GetProperty(key));
        g_seen.prj = Utf8(props->GetProperty(u"OUTPRJSTRING"));
        g_seen.properties["OUTPUT_PATH set"] = props->GetProperty(u"OUTPUT_PATH") ? "yes" : "no";
        g_seen.properties["DOCUMENT_PATH set"] = props->GetProperty(u"DOCUMENT_PATH") ? "yes" : "no";
        for (int i = 0; i < project->GetTaskCount(); ++i) {
            auto group = DDAPtr<dda::IDDATask>::Attach(project->GetTask(i));
            auto* g = dynamic_cast<dda::IDDAGroupTask*>(group.get());
            for (int k = 0; g && k < g->GetTaskCount(); ++k) {
                auto task = DDAPtr<dda::IDDATask>::Attach(g->GetTask(k));
                auto* e = dynamic_cast<dda::IDDAExtractionTask*>(task.get());
                if (!e) continue;
                auto p = DDAPtr<dda::IDDAPropertySet>::Attach(e->GetProperties());
                g_seen.tasks.push_back(Utf8(p->GetProperty(u"TASK_LAYERS")));
            }
        }
    }
};

bool GetRecordingExtension(dda::IDDAExtension** out) {
    *out = dda::NewDDA<RecordingExtension>();
    return true;
}

class BasemapRun : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(kData / "ontario" / "roads.shp")) GTEST_SKIP() << "no Ontario data";
        out_ = fs::path(scratch_.Path()) / "ontario";
        fs::create_directories(out_);
        g_seen = Seen{};
        LibraryEntries entries = LinkedLibraryEntries();
        entries.getRoamviewExtension = &GetRecordingExtension;
        SetLibraryEntries(entries);
        tool_ = Ref<CGpMobileDEFunction>(new CGpMobileDEFunction());
        ASSERT_EQ(tool_->GetParameterInfo(&array_), S_OK);
    }
    void TearDown() override {
        SetLibraryEntries(LinkedLibraryEntries());
    }

    Ref<hostgp::Parameter> P(int i) const { return array_->Element(i).As<hostgp::Parameter>(); }
    void SetText(int i, const Text& text) {
        Ref<hostgp::Value> v;
        ASSERT_EQ(P(i)->GetDataType()->CreateValue(text, v), S_OK) << hostgp::ToUtf8(text);
        P(i)->SetValue(v);
    }
    // Dialog-style validation, then the run; the messages of the run.
    std::vector<std::string> Run(std::map<int, Text> texts, HRESULT* result = nullptr, bool valid = true) {
        texts.emplace(0, Win(kData / "mapdocs" / "ontario.dyx"));
        texts.emplace(1, Win(out_));
        Ref<hostgp::Messages> m;
        for (int dependedOn : {0, 2}) {
            if (auto it = texts.find(dependedOn); it != texts.end()) SetText(dependedOn, it->second);
            EXPECT_EQ(tool_->Validate(array_, true, env_, &m), S_OK);
        }
        for (const auto& [i, t] : texts) SetText(i, t);
        EXPECT_EQ(tool_->Validate(array_, false, env_, &m), S_OK);
        for (int i = 0; valid && i < m->Count(); ++i)
            EXPECT_NE(m->At(i)->Type(), hostgp::kMessageError) << i << ": " << hostgp::ToUtf8(m->At(i)->Description());
        auto messages = Make<hostgp::Messages>();
        HRESULT hr = tool_->Execute(array_, Make<hostgp::TrackCancel>(), env_, messages);
        if (result) *result = hr;
        std::vector<std::string> out;
        for (int i = 0; i < messages->Count(); ++i)
            out.push_back(std::to_string(messages->At(i)->Type()) + " " + std::to_string(messages->At(i)->ErrorCode()) +
                          " " + hostgp::ToUtf8(messages->At(i)->Description()));
        return out;
    }

    testsupport::TempDir scratch_{"basemap_tool"};
    fs::path out_;
    Ref<CGpMobileDEFunction> tool_;
    Ref<hostgp::Array> array_;
    Ref<hostgp::Environment> env_ = Make<hostgp::Environment>();
};

TEST_F(BasemapRun, TheParameterArrayAndIdentity) {
    struct Row {
        const char16_t *name, *display;
        int type, direction, order;
        const char16_t* category;
    } rows[] = {
        {u"in_map_document", u"Map document", 0, 0, 0, u""},
        {u"out_folder", u"Output folder", 0, 0, 1, u""},
        {u"in_data_frame", u"Data frame", 1, 0, 3, u""},
        {u"extract_extent", u"Extract extent", 1, 0, 4, u"Extraction Options"},
        {u"extract_boundary", u"Extract boundary", 1, 0, 5, u"Extraction Options"},
        {u"in_layer", u"Layers to extract", 1, 0, 6, u"Extraction Layers"},
        {u"out_mobile_data_folder", u"Output mobile data folder", 2, 1, -1, u""},
    };
    ASSERT_EQ(array_->Count(), 7);
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(P(i)->Name(), rows[i].name);
        EXPECT_EQ(P(i)->DisplayName(), rows[i].display);
        EXPECT_EQ(P(i)->Type(), rows[i].type);
        EXPECT_EQ(P(i)->Direction(), rows[i].direction);
        EXPECT_EQ(P(i)->Order(), rows[i].order);
        EXPECT_EQ(P(i)->Category(), rows[i].category);
    }
    EXPECT_EQ(P(3)->Dependencies(), (std::vector<Text>{u"in_map_document", u"in_data_frame"}));
    str_t metadata;
    tool_->GetMetadataFile(&metadata);
    EXPECT_EQ(std::u16string(metadata.w_str()), u"CreateMobileBasemap_mobile.xml");
    EXPECT_EQ(tool_->GetErrorCode(233), 70001);
    EXPECT_EQ(tool_->GetErrorCode(254), 0);
}

TEST_F(BasemapRun, OutputFolderChecks) {
    std::ofstream(out_ / "file.txt") << "x";
    struct Case {
        Text folder;
        bool error;
    } cases[] = {{Win(out_), false},
                 {Win(out_ / "file.txt"), true},
                 // A folder the run can make is accepted; one below a file is not.
                 {Win(out_ / "missing" / "deeper"), false},
                 {Win(out_ / "file.txt" / "below"), true}};
    for (const Case& c : cases) {
        SetText(1, c.folder);
        Ref<hostgp::Messages> m;
        ASSERT_EQ(tool_->Validate(array_, false, env_, &m), S_OK);
        EXPECT_EQ(m->At(1)->IsError() == hostgp::kVariantTrue, c.error) << hostgp::ToUtf8(c.folder);
        if (c.error) {
            EXPECT_EQ(m->At(1)->ErrorCode(), 110);
            EXPECT_EQ(m->At(1)->Description(), c.folder + u" does not exist or is not supported.");
        }
    }
    // The derived output names the folder once a frame is chosen too.
    EXPECT_FALSE(P(6)->GetValue() && !P(6)->GetValue()->IsEmpty());
    SetText(0, Win(kData / "mapdocs" / "ontario.dyx"));
    SetText(1, Win(out_));
    Ref<hostgp::Messages> m;
    ASSERT_EQ(tool_->Validate(array_, true, env_, &m), S_OK);
    EXPECT_EQ(P(6)->GetValue()->GetAsText(), Win(out_));
}

TEST_F(BasemapRun, ThePropertiesTheProjectIsGiven) {
    Run({});
    ASSERT_EQ(g_seen.configured, 1);
    const std::map<std::string, std::string> expected = {
        {"BOUNDTYPE", "EXTENT"},
        {"FORMAT", "KVO"},
        {"KVOTYPE", "CLIPBLOCKS"},
        {"DATAFRAME", "Ontario"},
        {"GENSHAPES", "TRUE"},
        {"AUTO_SEARCH_ROUTING_SERVICE", "FALSE"},
        {"AUTO_SEARCH_ADDRESS_LOCATORS", "FALSE"},
        {"EXTRACT_INVISIBLE_LAYERS", "TRUE"},
        {"DYX_NAME", "FOLDER"},
        {"DYX_PATH", "OUTPUT_PARENT"},
        {"OUTMAP_SCHEME", "NO_EXTRACTED_LAYERS"},
        {"GENERATE_DYX", "TRUE"},
        {"OUTPUT_PATH set", "yes"},
        {"DOCUMENT_PATH set", "yes"},
    };
    EXPECT_EQ(g_seen.properties, expected);
    // The frame's spatial reference as its .prj gives it.
    std::ifstream prj(kData / "ontario" / "roads.prj");
    std::string text((std::istreambuf_iterator<char>(prj)), std::istreambuf_iterator<char>());
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    EXPECT_EQ(g_seen.prj, text);
}

TEST_F(BasemapRun, TheLayerChoicePrunesTheMapExactly) {
    // "roads" differs from "Roads" in case only: it keeps nothing.
    Run({{5, u"Roads;Quebec drainage;roads"}}, nullptr, false);
    EXPECT_EQ(g_seen.tasks, (std::vector<std::string>{"Quebec drainage", "Roads"}));
}

TEST_F(BasemapRun, ABoundaryOfPolygonsWinsOverTheExtent) {
    Run({{3, u"1400000 -200000 1500000 -100000"}, {4, Win(kData / "mobiletools" / "boundary.shp")}});
    EXPECT_EQ(g_seen.properties["BOUNDTYPE"], "GRAPHICS");
    g_seen = Seen{};
    // Lines give no graphics: the typed extent is not consulted either.
    Run({{4, Win(kData / "ontario" / "boundaries_l.shp")}}, nullptr, false);
    EXPECT_EQ(g_seen.properties["BOUNDTYPE"], "EXTENT");
    // Neither boundary nor extent: the layers' extent.
    g_seen = Seen{};
    Run({{3, u""}, {4, u""}});
    EXPECT_EQ(g_seen.properties["BOUNDTYPE"], "EXTENT");
    EXPECT_EQ(g_seen.tasks.size(), 5u);
}

TEST_F(BasemapRun, ExistingOutputsStopTheRunUnlessOverwriting) {
    std::ofstream(out_ / "roads.kvo") << "old";
    HRESULT hr = S_OK;
    auto messages = Run({}, &hr);
    EXPECT_EQ(hr, E_FAIL);
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back(), "100 70001 Output already exists; allow outputs to be overwritten to replace it. (" +
                                   (out_ / "roads.kvo").string() + ")");
    for (const auto& m : messages) EXPECT_EQ(m.find("Executing"), std::string::npos) << "no task ran: " << m;

    env_->SetOverwriteOutput(true);
    messages = Run({}, &hr);
    for (const auto& m : messages) EXPECT_EQ(m.find("70001"), std::string::npos) << m;
    EXPECT_NE(std::find_if(messages.begin(), messages.end(),
                           [](const std::string& m) { return m.find("Executing") != std::string::npos; }),
              messages.end());
}

// The run makes an output folder that does not exist yet, before its
// tasks are built.
TEST_F(BasemapRun, AMissingOutputFolderIsMade) {
    const fs::path fresh = out_ / "a" / "b";
    Run({{1, Win(fresh)}});
    EXPECT_TRUE(fs::is_directory(fresh));
    EXPECT_EQ(g_seen.configured, 1);
}

TEST_F(BasemapRun, NoDocumentIsAnError) {
    // Values the host would refuse in validation, put straight into the run.
    struct Case {
        int position;
        Text text;
        const char* message;
    } cases[] = {
        {0, Win(out_ / "none.dyx"), " does not exist or is not supported."},
    };
    for (const Case& c : cases) {
        tool_ = Ref<CGpMobileDEFunction>(new CGpMobileDEFunction());
        ASSERT_EQ(tool_->GetParameterInfo(&array_), S_OK);
        SetText(0, Win(kData / "mapdocs" / "ontario.dyx"));
        SetText(1, Win(out_));
        SetText(c.position, c.text);
        auto messages = Make<hostgp::Messages>();
        EXPECT_EQ(tool_->Execute(array_, Make<hostgp::TrackCancel>(), env_, messages), E_FAIL);
        ASSERT_EQ(messages->Count(), 1) << hostgp::ToUtf8(messages->At(0)->Description()) << " | "
                                        << hostgp::ToUtf8(messages->At(messages->Count() - 1)->Description());
        EXPECT_EQ(messages->At(0)->ErrorCode(), 110);
        EXPECT_NE(hostgp::ToUtf8(messages->At(0)->Description()).find(c.message), std::string::npos);
        EXPECT_EQ(g_seen.configured, 0) << "no application was made";
    }
}

}  // namespace
}  // namespace vantorq
