// The task builder over a fake map: names, clash numbers, output paths,
// groups of container sources, TASK_LAYERS, OUTPRJSTRING and the errors.
#include <gtest/gtest.h>

#include "engine/core/geometry/shp.h"
#include "extractor/dda/Geometry.h"
#include "extractor/tasks/Application.h"
#include "extractor/tasks/ExtractionTask.h"
#include "extractor/tasks/TaskBuilder.h"
#include "tests/extractor/tasks/FakeTracker.h"

namespace dda {
namespace {

using testing::FakeTracker;
using testing::Text;

// Has no behaviour of its own; Add needs only a real object to put in a layer's handle.
class FakeLayer : public IDDALayer {};

// Stands in for the map that the builder reads from. It hands out the layers a test has added and
// records the raster call, so a test can check what the builder asked for as well as what it
// built.
class FakeMap : public ExtractionBuildHost {
public:
    std::vector<BuildLayer> layers;
    // When false, ExtractionBoundary returns null, and the builder has to go on without a project
    // boundary.
    bool boundary = true;
    int rasterCalls = 0;
    // The box of the latest AddRasterTasks call. It means something only together with
    // rasterCalls, or after a test has put a known value in it.
    CDoubleBox8 rasterBox;
    int clipCalls = 0;

    // Layers that share a key count as one source. The position is the layer's place inside a
    // container file, and exists = false marks a key that is not a file on disk.
    void Add(const char16_t* name, const char16_t* key, int position = 0, bool exists = true,
             const char16_t* prj = u"PROJCS[\"Lambert\"]") {
        BuildLayer l;
        l.handle = DDAPtr<IDDALayer>::Attach(NewDDA<FakeLayer>());
        l.name = name;
        l.sourceKey = key;
        l.containerPosition = position;
        l.sourceExists = exists;
        l.projectionText = prj;
        // Only the flag is set. The extent itself keeps its default, which is enough because this
        // fake's clip geometry does not read it.
        l.hasExtent = true;
        layers.push_back(l);
    }
    // Returns a copy, so a build leaves the test's own list as it was and the same map can be
    // built from again.
    std::vector<BuildLayer> FeatureLayers(bool) override { return layers; }
    IDDAGeometry* ExtractionBoundary(IDDAPropertySet*) override {
        return boundary ? CreateGeometry(kGeometryPolygon, 5, 1) : nullptr;
    }
    // The point count tells a test which way the builder went: 5 when a boundary was passed in, 4
    // when it was null.
    IDDAGeometry* LayerClipGeometry(const BuildLayer&, IDDAGeometry* b) override {
        ++clipCalls;
        return CreateGeometry(kGeometryPolygon, b ? 5 : 4, 1);
    }
    // Adds no task to the group; it only counts the call and keeps the box.
    void AddRasterTasks(IDDAGroupTask* group, bool, IDDAPropertySet*, const CDoubleBox8& box) override {
        ++rasterCalls;
        rasterBox = box;
        EXPECT_NE(group, nullptr);
    }
};

// Gives each test a fresh application, its current project and a fake map without layers.
struct Builder : ::testing::Test {
    DDAPtr<IDDAApplication> app = DDAPtr<IDDAApplication>::Attach(CreateApplicationQO());
    DDAPtr<FakeTracker> tracker = DDAPtr<FakeTracker>::Attach(NewDDA<FakeTracker>());
    // Must stay below app, because members are initialised in order of declaration and this one
    // calls app. It holds one particular project, so a test that calls NewProject has to fetch the
    // pointer again.
    DDAPtr<IDDAProject> project = DDAPtr<IDDAProject>::Attach(app->GetProject());
    FakeMap map;

    void SetUp() override {
        dynamic_cast<IDDAApplicationAdmin2*>(app.get())->SetTrackCancel(tracker.get());
        Set(u"OUTPUT_PATH", u"C:\\out");
        Set(u"FORMAT", u"KVO");
        Set(u"SUFFIX", u"_m");
    }
    // Writes to the project that the pointer holds at that moment. Settings made before a
    // NewProject have to be made again on the new project.
    void Set(const char16_t* key, const char16_t* value) {
        auto props = DDAPtr<IDDAPropertySet>::Attach(project->GetProperties());
        dynamic_cast<IDDAPropertySetEdit*>(props.get())->SetProperty(key, value);
    }
    // Writes one line for a task and then recurses into its children, two more spaces per level.
    // An extraction task also shows its output path and, in brackets, SHAPEFIELD, CLIPTYPE,
    // TASK_LAYERS and OUTPRJSTRING; a group shows its name alone.
    static void Dump(IDDATask* task, int depth, std::string& out) {
        out += std::string(2 * depth, ' ') + Text(task->GetName());
        if (auto* e = dynamic_cast<IDDAExtractionTask*>(task)) {
            auto p = DDAPtr<IDDAPropertySet>::Attach(e->GetProperties());
            out += " -> " + Text(e->GetOutputPath()) + " [" + Text(p->GetProperty(u"SHAPEFIELD")) + " " +
                   Text(p->GetProperty(u"CLIPTYPE")) + " " + Text(p->GetProperty(u"TASK_LAYERS")) + " | " +
                   Text(p->GetProperty(u"OUTPRJSTRING")) + "]";
        }
        out += "\n";
        if (auto* g = dynamic_cast<IDDAGroupTask*>(task)) {
            // The temporary pointer lives until the end of the full expression, so the child stays
            // alive during the whole recursive call.
            for (int i = 0; i < g->GetTaskCount(); ++i) Dump(DDAPtr<IDDATask>::Attach(g->GetTask(i)).get(), depth + 1, out);
        }
    }
    // Puts the whole project into one string, so a single comparison covers names, order, nesting
    // and properties.
    std::string Tree() {
        std::string out;
        for (int i = 0; i < project->GetTaskCount(); ++i) Dump(DDAPtr<IDDATask>::Attach(project->GetTask(i)).get(), 0, out);
        return out;
    }
};

TEST_F(Builder, OneTaskPerSourceWithClashNumbersAndContainerGroups) {
    Set(u"GENSHAPES", u"true");
    map.Add(u"Roads", u"C:\\data\\roads.shp");
    map.Add(u"Highways", u"C:\\data\\roads.shp");  // same source: one task, two layers
    // Three folders, one file name: the outputs are water_m, water1_m and water2_m. The clash
    // number goes between the name and the suffix.
    map.Add(u"Rivers", u"C:\\a\\water.shp");
    map.Add(u"Lakes", u"C:\\b\\water.shp");
    map.Add(u"Streams", u"C:\\c\\water.shp");
    map.Add(u"Parcels", u"C:\\db\\gdb\\parcels", 0, false);  // not a file: the name keeps its extension-less text
    // Positions 0 and 2, not 0 and 1, show that SHAPEFIELD carries the place in the container and
    // not the index in the group. Both tasks share the output base_m, as FORMAT is KVO here.
    map.Add(u"Towns", u"C:\\data\\base.kvo", 0);
    map.Add(u"Rails", u"C:\\data\\base.kvo", 2);
    // A container with a single layer gets no group. The task stands directly under the root,
    // names the container in parentheses and still keeps position 1.
    map.Add(u"Only", u"C:\\data\\single.kvo", 1);
    CreateExtractionTasks(project.get(), map);
    // Sources in ordinal order of their keys.
    const std::string expected =
        "Extraction tasks\n"
        "  Extraction from: \"water.shp\" -> C:\\out\\water_m [0 INTERSECT Rivers | PROJCS[\"Lambert\"]]\n"
        "  Extraction from: \"water.shp\" -> C:\\out\\water1_m [0 INTERSECT Lakes | PROJCS[\"Lambert\"]]\n"
        "  Extraction from: \"water.shp\" -> C:\\out\\water2_m [0 INTERSECT Streams | PROJCS[\"Lambert\"]]\n"
        "  Extraction from: Towns, Rails (base.kvo)\n"
        "    Towns -> C:\\out\\base_m [0 INTERSECT Towns | PROJCS[\"Lambert\"]]\n"
        "    Rails -> C:\\out\\base_m [2 INTERSECT Rails | PROJCS[\"Lambert\"]]\n"
        "  Extraction from: \"roads.shp\" -> C:\\out\\roads_m [0 INTERSECT Roads; Highways | PROJCS[\"Lambert\"]]\n"
        "  Extraction from: Only (single.kvo) -> C:\\out\\single_m [1 INTERSECT Only | PROJCS[\"Lambert\"]]\n"
        "  Extraction from: \"parcels\" -> C:\\out\\parcels_m [0 INTERSECT Parcels | PROJCS[\"Lambert\"]]\n";
    EXPECT_EQ(Tree(), expected);
    EXPECT_TRUE(DDAPtr<IDDAGeometry>::Attach(project->GetBoundary()));
}

// With SHP, and also with kvo in lower case, the two layers are not written together. Position 0
// keeps the plain name base and position 2 becomes base_2.
TEST_F(Builder, ContainerPositionsGetTheirOwnOutputUnlessExtractedTogether) {
    Set(u"GENSHAPES", u"TRUE");
    map.Add(u"Towns", u"C:\\data\\base.kvo", 0);
    map.Add(u"Rails", u"C:\\data\\base.kvo", 2);
    for (const char16_t* format : {u"SHP", u"kvo"}) {
        project->GetTaskCount();
        // Without a new project the tree would mix the tasks of both formats. SUFFIX is not set
        // again afterwards, so the expected names have no _m.
        dynamic_cast<IDDAApplicationAdmin*>(app.get())->NewProject();
        project = DDAPtr<IDDAProject>::Attach(app->GetProject());
        Set(u"GENSHAPES", u"TRUE");
        Set(u"OUTPUT_PATH", u"C:\\out\\");  // a trailing backslash gives two
        Set(u"FORMAT", format);
        CreateExtractionTasks(project.get(), map);
        const std::string tree = Tree();
        EXPECT_NE(tree.find("Rails -> C:\\out\\\\base_2 ["), std::string::npos) << tree;
        EXPECT_NE(tree.find("Towns -> C:\\out\\\\base ["), std::string::npos) << tree;
    }
}

// The last part of both keys is "..", which as an output name would lead out of C:\out. The search
// runs over the whole dump, so it covers task names as well as paths.
TEST_F(Builder, NamesFromMapContentStayInTheOutputFolder) {
    map.Add(u"Up", u"C:\\data\\..", 0, false);
    map.Add(u"Slash", u"C:\\data\\x/..\\..", 0, false);
    CreateExtractionTasks(project.get(), map);
    const std::string tree = Tree();
    EXPECT_EQ(tree.find("\\.."), std::string::npos) << tree;
}

// The steps build on each other: each one starts from the project and the layers that the step
// before left behind.
TEST_F(Builder, ErrorsAndDefaults) {
    map.Add(u"NoPrj", u"C:\\data\\roads.shp");
    map.layers[0].undefinedSpatialReference = true;
    // Build errors are thrown as plain int ids. ADD_FAILURE is reached only if the call returns
    // normally, and an exception of another type would not be caught here.
    try {
        CreateExtractionTasks(project.get(), map);
        ADD_FAILURE() << "no 12101";
    } catch (int id) {
        EXPECT_EQ(id, 12101);
    }
    EXPECT_EQ(project->GetTaskCount(), 0);  // nothing added by a failed build

    map.layers.clear();
    try {
        CreateExtractionTasks(project.get(), map);
        ADD_FAILURE() << "no 12100";
    } catch (int id) {
        EXPECT_EQ(id, 12100);
    }
    // Unlike 12101, which leaves the project without tasks, this error comes with the root group
    // already in place.
    EXPECT_EQ(project->GetTaskCount(), 1);  // the empty group stays

    // No boundary: each layer is clipped to its own widened extent.
    dynamic_cast<IDDAApplicationAdmin*>(app.get())->NewProject();
    project = DDAPtr<IDDAProject>::Attach(app->GetProject());
    map.boundary = false;
    map.Add(u"Roads", u"C:\\data\\roads.shp", 0, true, u"");
    Set(u"OUTPRJSTRING", u"GEOGCS[\"WGS 84\"]");
    CreateExtractionTasks(project.get(), map);
    EXPECT_FALSE(DDAPtr<IDDAGeometry>::Attach(project->GetBoundary()));
    auto root = DDAPtr<IDDAGroupTask>::Attach(dynamic_cast<IDDAGroupTask*>(project->GetTask(0)));
    auto task = DDAPtr<IDDATask>::Attach(root->GetTask(0));
    // The cast adds no reference; task has to stay in scope for as long as extraction is used.
    auto* extraction = dynamic_cast<IDDAExtractionTask*>(task.get());
    auto clip = DDAPtr<IDDAGeometry>::Attach(extraction->GetClipGeometry());
    ASSERT_TRUE(clip);
    // Four points are the fake's answer to a null boundary; five would mean that one had been
    // passed.
    EXPECT_EQ(clip->GetPointCount(), 4);
    auto p = DDAPtr<IDDAPropertySet>::Attach(extraction->GetProperties());
    EXPECT_EQ(Text(p->GetProperty(u"OUTPRJSTRING")), "GEOGCS[\"WGS 84\"]");  // the project's value wins
    // The builder has to set both flags, since a newly made extraction task has neither.
    EXPECT_TRUE(task->IsEnabled());
    EXPECT_TRUE(task->IsMarked());

    // Raster tasks only when asked, into the same group; without a project
    // boundary their box is the empty one.
    EXPECT_EQ(map.rasterCalls, 0);
    Set(u"EXTRACT_RASTERS", u"TRUE");
    map.boundary = false;
    // Set to a kind other than the expected one, so the check below passes only if the call really
    // stored a box.
    map.rasterBox.kind = CDoubleBox8::kBox;
    CreateExtractionTasks(project.get(), map);
    EXPECT_EQ(map.rasterCalls, 1);
    EXPECT_EQ(map.rasterBox.BaseKind(), CDoubleBox8::kEmpty);
}

}  // namespace
}  // namespace dda
