/*
 * Splits the first layer of a vector dataset at random into a training and a test layer inside a
 * GeoPackage, both holding the input's fields and geometry. The text helpers turn typed names and
 * paths into the form the division expects, and the counting helpers turn a percentage into the
 * two counts. The division asks about existing outputs first, then does its deletes, creates and
 * row copies in one transaction, so a failure or a cancel on the way rolls the layers back. Each
 * feature goes to a side by one draw from a seeded generator, which makes a split repeatable for
 * the same seed, counts and input order.
 */
#include "layer_export/SubsetDivider.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "layer_export/GdalHandles.h"

namespace layer_export {

namespace {

// Advances `x` as well as returning a mixed value, so repeated calls on one variable give a
// sequence. The step is odd and the mixing is reversible, so successive results differ from one
// another.
std::uint64_t SplitMix(std::uint64_t& x) {
    std::uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// `k` must lie in 1 to 63: a shift by 64 is undefined. The callers pass 7 and 45.
std::uint64_t Rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

std::string Trim(const std::string& s) {
    std::size_t b = 0;
    std::size_t e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

// Only `s` is lowered, so `tail` must be given in lower case.
bool EndsWithNoCase(const std::string& s, const char* tail) {
    const std::size_t n = std::char_traits<char>::length(tail);
    if (s.size() < n) return false;
    for (std::size_t i = 0; i < n; ++i) {
        if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != tail[i]) return false;
    }
    return true;
}

// Folds case because SQLite, beneath a GeoPackage, treats table names that differ only in ASCII
// case as one table.
bool SameNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

using gdal::Dataset;
using gdal::LastError;

DivideOutcome Failure(const std::string& cause) {
    return {DivideStatus::Failed, "Subset creation failure.\n" + cause};
}

// Opens the Terrastore's GeoPackage for update, creating it (and a ".trs"
// folder) when it does not exist. An existing file that is not a GeoPackage
// is never replaced.
Dataset OpenOrCreateTerrastore(const std::string& path, std::string& error) {
    namespace fs = std::filesystem;
    const std::string file = TerrastoreDataFile(path);
    std::error_code ec;
    if (IsFolderTerrastore(path)) {
        if (fs::exists(path, ec) && !fs::is_directory(path, ec)) {
            error = "Unable to create new Terrastore.\n" + path + ": exists and is not a folder";
            return nullptr;
        }
        if (!fs::exists(path, ec) && !fs::create_directory(path, ec)) {
            error = "Unable to create new Terrastore.\n" + path + ": " + ec.message();
            return nullptr;
        }
    }
    if (fs::exists(file, ec)) {
        // The driver list lets nothing but GeoPackage open the file. This branch returns whether
        // or not the open succeeds, so a file found here does not reach the creation below.
        const char* drivers[] = {"GPKG", nullptr};
        // A ".mdb" name draws a warning about the extension: not for the user.
        CPLPushErrorHandler(CPLQuietErrorHandler);
        Dataset ds(GDALOpenEx(file.c_str(), GDAL_OF_VECTOR | GDAL_OF_UPDATE, drivers, nullptr, nullptr));
        CPLPopErrorHandler();
        if (!ds) error = "Unable to open Terrastore.\n" + file + ": " + LastError();
        return ds;
    }
    GDALDriverH gpkg = GDALGetDriverByName("GPKG");
    if (!gpkg) {
        error = "Unable to create new Terrastore.\nthe GeoPackage driver is missing";
        return nullptr;
    }
    CPLPushErrorHandler(CPLQuietErrorHandler);
    // Zero size, zero bands and an unknown pixel type are GDAL's way to ask for a dataset that
    // holds only vectors.
    Dataset ds(GDALCreate(gpkg, file.c_str(), 0, 0, 0, GDT_Unknown, nullptr));
    CPLPopErrorHandler();
    if (!ds) error = "Unable to create new Terrastore.\n" + file + ": " + LastError();
    return ds;
}

// The position of the dataset of that name, or -1.
int FindOutput(GDALDatasetH ws, const std::string& name) {
    for (int i = 0; i < GDALDatasetGetLayerCount(ws); ++i) {
        OGRLayerH layer = GDALDatasetGetLayer(ws, i);
        if (layer && SameNoCase(OGR_L_GetName(layer), name)) return i;
    }
    return -1;
}

// Asks before an existing dataset of that name is replaced: false when the
// user declines.
bool ConfirmOverwrite(GDALDatasetH ws, const std::string& name, const DivideHooks& hooks) {
    if (FindOutput(ws, name) < 0) return true;
    const std::string question = "The object  (" + name + ") already exists.\n Would you like to overwrite it?";
    // Without a callback to ask, an existing dataset counts as declined and is kept.
    return hooks.confirmOverwrite && hooks.confirmOverwrite(question);
}

// Deletes the dataset of that name, if any; false with `error` when the
// delete fails.
bool DeleteOutput(GDALDatasetH ws, const std::string& name, std::string& error) {
    // Looked up afresh for each delete, since removing one layer shifts the positions of those
    // after it. A missing dataset counts as success.
    const int at = FindOutput(ws, name);
    if (at < 0 || GDALDatasetDeleteLayer(ws, at) == OGRERR_NONE) return true;
    error = "The object (" + name + ") cannot be deleted: " + LastError();
    return false;
}

// Creates the output with the input's fields and geometry; `map` receives,
// per input field, the output field's position or -1.
OGRLayerH CreateSubsetOutput(GDALDatasetH ws, OGRLayerH input, const std::string& name, std::vector<int>& map,
                             std::string& error) {
    OGRFeatureDefnH in = OGR_L_GetLayerDefn(input);
    // An input without a geometry column becomes a plain attribute table, created with no spatial
    // reference.
    const OGRwkbGeometryType type = OGR_FD_GetGeomFieldCount(in) > 0 ? OGR_L_GetGeomType(input) : wkbNone;
    OGRLayerH out =
        GDALDatasetCreateLayer(ws, name.c_str(), type == wkbNone ? nullptr : OGR_L_GetSpatialRef(input), type, nullptr);
    if (!out) {
        error = "The object (" + name + ") cannot be created: " + LastError();
        return nullptr;
    }
    // The layer copies the definition it is given.
    for (int i = 0; i < OGR_FD_GetFieldCount(in); ++i) {
        OGRFieldDefnH field = OGR_FD_GetFieldDefn(in, i);
        // TRUE lets the driver settle for a near type when it has no exact match, instead of
        // failing.
        if (OGR_L_CreateField(out, field, TRUE) != OGRERR_NONE) {
            error = "The field " + std::string(OGR_Fld_GetNameRef(field)) + " of " + name + " cannot be created: " +
                    LastError();
            return nullptr;
        }
    }
    // Filled by name once the fields exist, so the copy does not rely on both layers numbering
    // their fields alike. A field not found under its input name stays -1 and its value is not
    // copied.
    map.assign(static_cast<std::size_t>(OGR_FD_GetFieldCount(in)), -1);
    for (int i = 0; i < OGR_FD_GetFieldCount(in); ++i) {
        map[static_cast<std::size_t>(i)] =
            OGR_FD_GetFieldIndex(OGR_L_GetLayerDefn(out), OGR_Fld_GetNameRef(OGR_FD_GetFieldDefn(in, i)));
    }
    return out;
}

bool CopyFeatureValues(const std::vector<int>& map, OGRFeatureH feature, OGRLayerH out) {
    // A map of no fields is read nowhere, but it must not be null.
    static const int kNoField = -1;
    gdal::Feature row(OGR_F_Create(OGR_L_GetLayerDefn(out)));
    if (!row || OGR_F_SetFromWithMap(row.get(), feature, TRUE, map.empty() ? &kNoField : map.data()) != OGRERR_NONE)
        return false;
    // With no id set, the output layer numbers its own rows; the subsets do not keep the input's
    // feature ids.
    OGR_F_SetFID(row.get(), OGRNullFID);
    return OGR_L_CreateFeature(out, row.get()) == OGRERR_NONE;
}

}  // namespace

SubsetRandom::SubsetRandom(std::uint64_t seed) {
    // Four successive outputs differ, so at most one word is zero. The generator needs this: from
    // an all-zero state it would return zero for ever.
    for (auto& s : s_) s = SplitMix(seed);
}

std::uint64_t SubsetRandom::Next() {
    const std::uint64_t result = Rotl(s_[1] * 5, 7) * 9;
    const std::uint64_t t = s_[1] << 17;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = Rotl(s_[3], 45);
    return result;
}

// Keeps the top 53 bits, as many as a double holds exactly, and scales them by 2^-53. The result
// is at least 0 and always below 1.
double SubsetRandom::Uniform01() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }

// Picks training with probability remainingTraining / (both remaining). With 3 training and 1 test
// left, u = 0.74 gives 2.96 < 3, training; u = 0.75 gives 3 < 3, test. Once one side is used up
// the other is forced, so the final counts are exact whatever the draws.
bool IsTrainingSample(std::uint64_t remainingTraining, std::uint64_t remainingTest, double u) {
    if (remainingTraining == 0) return false;
    if (remainingTest == 0) return true;
    const long double total = static_cast<long double>(remainingTraining) + static_cast<long double>(remainingTest);
    return static_cast<long double>(u) * total < static_cast<long double>(remainingTraining);
}

// Draws a number even when the side is already forced, so every decision uses up exactly one.
bool IsTrainingSample(std::uint64_t remainingTraining, std::uint64_t remainingTest, SubsetRandom& generator) {
    return IsTrainingSample(remainingTraining, remainingTest, generator.Uniform01());
}

// Makes the same decisions as DivideIntoSubsets for equal counts and a generator of the same seed,
// as both draw once per feature in order.
std::vector<bool> SelectTraining(std::uint64_t training, std::uint64_t test, SubsetRandom& generator) {
    std::vector<bool> chosen;
    chosen.reserve(static_cast<std::size_t>(training + test));
    while (training + test > 0) {
        const bool t = IsTrainingSample(training, test, generator);
        chosen.push_back(t);
        if (t) --training; else --test;
    }
    return chosen;
}

SubsetCounts CountsFor(std::uint64_t total, unsigned percent) {
    if (percent > 100) percent = 100;
    // The product is taken in 128 bits so that a large total cannot overflow. Division rounds down
    // and test gets the rest: 7 at 50 percent gives 3 and 4.
    const auto training = static_cast<std::uint64_t>(static_cast<unsigned __int128>(total) * percent / 100);
    return {training, total - training};
}

std::string TrainingLabel(unsigned percent, std::uint64_t training) {
    return std::to_string(percent) + "% / " + std::to_string(training);
}

// `percent` is the training share, at most 100: 80 with 20 test features gives "(20% / 20)".
std::string TestLabel(unsigned percent, std::uint64_t test) {
    return "(" + std::to_string(100 - percent) + "% / " + std::to_string(test) + ")";
}

// Trims first, so outer spaces vanish while inner ones become underscores: " a.b c " gives
// "a_b_c". A blank name comes out empty, which DivideIntoSubsets refuses.
std::string CleanSubsetName(const std::string& name) {
    std::string s = Trim(name);
    for (char& c : s) {
        if (c == ' ' || c == '.' || c == ':' || c == ',' || c == '!' || c == '/' || c == '\\') c = '_';
    }
    return s;
}

std::string CleanTerrastorePath(const std::string& path) {
    // Trailing separators go first, or "out.trs/" would miss the extension test and get a second
    // one. Another extension is kept and added to: "out.gpkg" becomes "out.gpkg.trs".
    std::string s = Trim(path);
    while (!s.empty() && (s.back() == '\\' || s.back() == '/')) s.pop_back();
    if (!EndsWithNoCase(s, ".mdb") && !EndsWithNoCase(s, ".trs")) s += ".trs";
    return s;
}

// Tells the two kinds apart by the first letter of the extension, so it expects a path ending in
// ".trs" or ".mdb", as CleanTerrastorePath leaves it.
bool IsFolderTerrastore(const std::string& path) {
    return path.size() >= 3 && std::tolower(static_cast<unsigned char>(path[path.size() - 3])) == 't';
}

std::string TerrastoreDataFile(const std::string& path) {
    return IsFolderTerrastore(path) ? (std::filesystem::path(path) / "data.gpkg").string() : path;
}

std::int64_t CountFeatures(const std::string& input, std::string& error) {
    GDALAllRegister();
    Dataset ds(GDALOpenEx(input.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, nullptr, nullptr));
    if (!ds || GDALDatasetGetLayerCount(ds.get()) < 1) {
        error = input + ": " + (ds ? std::string("holds no layer") : LastError());
        return -1;
    }
    // Counts the first layer, the one DivideIntoSubsets reads. TRUE asks for a count even if the
    // driver must scan the features.
    return static_cast<std::int64_t>(OGR_L_GetFeatureCount(GDALDatasetGetLayer(ds.get(), 0), TRUE));
}

DivideOutcome DivideIntoSubsets(const DivideRequest& request, const DivideHooks& hooks) {
    GDALAllRegister();
    if (request.trainingName.empty() || request.testName.empty()) return Failure("an output name is empty");
    if (SameNoCase(request.trainingName, request.testName))
        return Failure("the training and test outputs have the same name (" + request.trainingName + ")");

    Dataset source(GDALOpenEx(request.input.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, nullptr, nullptr));
    if (!source || GDALDatasetGetLayerCount(source.get()) < 1)
        return Failure(request.input + ": " + (source ? std::string("holds no layer") : LastError()));
    OGRLayerH input = GDALDatasetGetLayer(source.get(), 0);

    std::string error;
    Dataset ws = OpenOrCreateTerrastore(request.terrastore, error);
    if (!ws) return {DivideStatus::Failed, error};

    // Both questions come before the transaction and the first delete, so declining either leaves
    // existing datasets as they were.
    for (const std::string* name : {&request.trainingName, &request.testName}) {
        if (!ConfirmOverwrite(ws.get(), *name, hooks)) return {DivideStatus::Declined, "Subset creation failure."};
    }

    if (GDALDatasetStartTransaction(ws.get(), FALSE) != OGRERR_NONE) return Failure("cannot start writing: " + LastError());
    // Rolling back layers created in the transaction draws errors of the
    // driver's bookkeeping about the vanished tables: not for the user.
    auto abandon = [&](DivideOutcome outcome) {
        // Callers build the outcome, with its LastError text, before this runs, so rollback errors
        // cannot replace the cause. Closing the dataset here also ends the output layer handles,
        // so every caller returns at once.
        CPLPushErrorHandler(CPLQuietErrorHandler);
        GDALDatasetRollbackTransaction(ws.get());
        ws.reset();
        CPLPopErrorHandler();
        return outcome;
    };
    for (const std::string* name : {&request.trainingName, &request.testName}) {
        if (!DeleteOutput(ws.get(), *name, error)) return abandon(Failure(error));
    }
    std::vector<int> trainingMap;
    std::vector<int> testMap;
    OGRLayerH training = CreateSubsetOutput(ws.get(), input, request.trainingName, trainingMap, error);
    if (!training) return abandon(Failure(error));
    OGRLayerH test = CreateSubsetOutput(ws.get(), input, request.testName, testMap, error);
    if (!test) return abandon(Failure(error));

    SubsetRandom generator(request.seed);
    std::uint64_t remainingTraining = request.trainingCount;
    std::uint64_t remainingTest = request.testCount;
    const std::uint64_t total = remainingTraining + remainingTest;
    OGR_L_ResetReading(input);
    for (std::uint64_t i = 0; i < total; ++i) {
        gdal::Feature feature(OGR_L_GetNextFeature(input));
        // Running out early fails the whole division; features beyond the requested total are
        // simply not read.
        if (!feature) {
            return abandon(Failure(request.input + ": holds " + std::to_string(i) + " features, " +
                                   std::to_string(total) + " expected"));
        }
        bool copied;
        if (IsTrainingSample(remainingTraining, remainingTest, generator)) {
            copied = CopyFeatureValues(trainingMap, feature.get(), training);
            --remainingTraining;
        } else {
            copied = CopyFeatureValues(testMap, feature.get(), test);
            --remainingTest;
        }
        if (!copied) return abandon(Failure("a feature cannot be written: " + LastError()));
        // Receives the zero-based index and the last index, so 10 features end with (9, 9).
        // Returning false cancels and rolls back.
        if (hooks.progress && !hooks.progress(i, total - 1)) return abandon({DivideStatus::Cancelled, {}});
    }
    if (GDALDatasetCommitTransaction(ws.get()) != OGRERR_NONE) return Failure("cannot finish writing: " + LastError());
    // Cleared so that a failure seen after the close comes from the close itself, which reports
    // through GDAL's error state.
    CPLErrorReset();
    ws.reset();
    if (CPLGetLastErrorType() >= CE_Failure) return Failure("cannot close the Terrastore: " + LastError());
    return {DivideStatus::Done, {}};
}

}  // namespace layer_export
