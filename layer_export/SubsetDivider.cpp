#include "layer_export/SubsetDivider.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

#include <cpl_error.h>
#include <gdal_priv.h>
#include <ogrsf_frmts.h>

namespace layer_export {

namespace {

std::uint64_t SplitMix(std::uint64_t& x) {
    std::uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

std::uint64_t Rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

std::string Trim(const std::string& s) {
    std::size_t b = 0;
    std::size_t e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

bool EndsWithNoCase(const std::string& s, const char* tail) {
    const std::size_t n = std::char_traits<char>::length(tail);
    if (s.size() < n) return false;
    for (std::size_t i = 0; i < n; ++i) {
        if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != tail[i]) return false;
    }
    return true;
}

bool SameNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

std::string LastGdalError() {
    const char* text = CPLGetLastErrorMsg();
    return text && *text ? text : "unknown cause";
}

DivideOutcome Failure(const std::string& cause) {
    return {DivideStatus::Failed, "Subset creation failure.\n" + cause};
}

struct DatasetCloser {
    void operator()(GDALDataset* d) const { GDALClose(d); }
};
using Dataset = std::unique_ptr<GDALDataset, DatasetCloser>;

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
        const char* drivers[] = {"GPKG", nullptr};
        // A ".mdb" name draws a warning about the extension: not for the user.
        CPLPushErrorHandler(CPLQuietErrorHandler);
        Dataset ds(GDALDataset::Open(file.c_str(), GDAL_OF_VECTOR | GDAL_OF_UPDATE, drivers, nullptr, nullptr));
        CPLPopErrorHandler();
        if (!ds) error = "Unable to open Terrastore.\n" + file + ": " + LastGdalError();
        return ds;
    }
    GDALDriver* gpkg = GetGDALDriverManager()->GetDriverByName("GPKG");
    if (!gpkg) {
        error = "Unable to create new Terrastore.\nthe GeoPackage driver is missing";
        return nullptr;
    }
    CPLPushErrorHandler(CPLQuietErrorHandler);
    Dataset ds(gpkg->Create(file.c_str(), 0, 0, 0, GDT_Unknown, nullptr));
    CPLPopErrorHandler();
    if (!ds) error = "Unable to create new Terrastore.\n" + file + ": " + LastGdalError();
    return ds;
}

// The position of the dataset of that name, or -1.
int FindOutput(GDALDataset& ws, const std::string& name) {
    for (int i = 0; i < ws.GetLayerCount(); ++i) {
        OGRLayer* layer = ws.GetLayer(i);
        if (layer && SameNoCase(layer->GetName(), name)) return i;
    }
    return -1;
}

// Asks before an existing dataset of that name is replaced: false when the
// user declines.
bool ConfirmOverwrite(GDALDataset& ws, const std::string& name, const DivideHooks& hooks) {
    if (FindOutput(ws, name) < 0) return true;
    const std::string question = "The object  (" + name + ") already exists.\n Would you like to overwrite it?";
    return hooks.confirmOverwrite && hooks.confirmOverwrite(question);
}

// Deletes the dataset of that name, if any; false with `error` when the
// delete fails.
bool DeleteOutput(GDALDataset& ws, const std::string& name, std::string& error) {
    const int at = FindOutput(ws, name);
    if (at < 0 || ws.DeleteLayer(at) == OGRERR_NONE) return true;
    error = "The object (" + name + ") cannot be deleted: " + LastGdalError();
    return false;
}

// Creates the output with the input's fields and geometry; `map` receives,
// per input field, the output field's position or -1.
OGRLayer* CreateSubsetOutput(GDALDataset& ws, OGRLayer& input, const std::string& name, std::vector<int>& map,
                             std::string& error) {
    OGRFeatureDefn* in = input.GetLayerDefn();
    const OGRwkbGeometryType type = in->GetGeomFieldCount() > 0 ? input.GetGeomType() : wkbNone;
    OGRLayer* out = ws.CreateLayer(name.c_str(), type == wkbNone ? nullptr : input.GetSpatialRef(), type, nullptr);
    if (!out) {
        error = "The object (" + name + ") cannot be created: " + LastGdalError();
        return nullptr;
    }
    for (int i = 0; i < in->GetFieldCount(); ++i) {
        OGRFieldDefn field(in->GetFieldDefn(i));
        if (out->CreateField(&field) != OGRERR_NONE) {
            error = "The field " + std::string(field.GetNameRef()) + " of " + name + " cannot be created: " +
                    LastGdalError();
            return nullptr;
        }
    }
    map.assign(static_cast<std::size_t>(in->GetFieldCount()), -1);
    for (int i = 0; i < in->GetFieldCount(); ++i) {
        map[static_cast<std::size_t>(i)] = out->GetLayerDefn()->GetFieldIndex(in->GetFieldDefn(i)->GetNameRef());
    }
    return out;
}

bool CopyFeatureValues(const std::vector<int>& map, OGRFeature& feature, OGRLayer& out) {
    OGRFeature row(out.GetLayerDefn());
    if (row.SetFrom(&feature, map.data(), TRUE) != OGRERR_NONE) return false;
    row.SetFID(OGRNullFID);
    return out.CreateFeature(&row) == OGRERR_NONE;
}

}  // namespace

SubsetRandom::SubsetRandom(std::uint64_t seed) {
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

double SubsetRandom::Uniform01() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }

bool IsTrainingSample(std::uint64_t remainingTraining, std::uint64_t remainingTest, double u) {
    if (remainingTraining == 0) return false;
    if (remainingTest == 0) return true;
    const long double total = static_cast<long double>(remainingTraining) + static_cast<long double>(remainingTest);
    return static_cast<long double>(u) * total < static_cast<long double>(remainingTraining);
}

bool IsTrainingSample(std::uint64_t remainingTraining, std::uint64_t remainingTest, SubsetRandom& generator) {
    return IsTrainingSample(remainingTraining, remainingTest, generator.Uniform01());
}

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
    const auto training = static_cast<std::uint64_t>(static_cast<unsigned __int128>(total) * percent / 100);
    return {training, total - training};
}

std::string TrainingLabel(unsigned percent, std::uint64_t training) {
    return std::to_string(percent) + "% / " + std::to_string(training);
}

std::string TestLabel(unsigned percent, std::uint64_t test) {
    return "(" + std::to_string(100 - percent) + "% / " + std::to_string(test) + ")";
}

std::string CleanSubsetName(const std::string& name) {
    std::string s = Trim(name);
    for (char& c : s) {
        if (c == ' ' || c == '.' || c == ':' || c == ',' || c == '!' || c == '/' || c == '\\') c = '_';
    }
    return s;
}

std::string CleanTerrastorePath(const std::string& path) {
    std::string s = Trim(path);
    while (!s.empty() && (s.back() == '\\' || s.back() == '/')) s.pop_back();
    if (!EndsWithNoCase(s, ".mdb") && !EndsWithNoCase(s, ".trs")) s += ".trs";
    return s;
}

bool IsFolderTerrastore(const std::string& path) {
    return path.size() >= 3 && std::tolower(static_cast<unsigned char>(path[path.size() - 3])) == 't';
}

std::string TerrastoreDataFile(const std::string& path) {
    return IsFolderTerrastore(path) ? (std::filesystem::path(path) / "data.gpkg").string() : path;
}

std::int64_t CountFeatures(const std::string& input, std::string& error) {
    GDALAllRegister();
    Dataset ds(GDALDataset::Open(input.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, nullptr, nullptr));
    if (!ds || ds->GetLayerCount() < 1) {
        error = input + ": " + (ds ? std::string("holds no layer") : LastGdalError());
        return -1;
    }
    return static_cast<std::int64_t>(ds->GetLayer(0)->GetFeatureCount(TRUE));
}

DivideOutcome DivideIntoSubsets(const DivideRequest& request, const DivideHooks& hooks) {
    GDALAllRegister();
    if (request.trainingName.empty() || request.testName.empty()) return Failure("an output name is empty");
    if (SameNoCase(request.trainingName, request.testName))
        return Failure("the training and test outputs have the same name (" + request.trainingName + ")");

    Dataset source(
        GDALDataset::Open(request.input.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, nullptr, nullptr));
    if (!source || source->GetLayerCount() < 1)
        return Failure(request.input + ": " + (source ? std::string("holds no layer") : LastGdalError()));
    OGRLayer& input = *source->GetLayer(0);

    std::string error;
    Dataset ws = OpenOrCreateTerrastore(request.terrastore, error);
    if (!ws) return {DivideStatus::Failed, error};

    for (const std::string* name : {&request.trainingName, &request.testName}) {
        if (!ConfirmOverwrite(*ws, *name, hooks)) return {DivideStatus::Declined, "Subset creation failure."};
    }

    if (ws->StartTransaction(FALSE) != OGRERR_NONE) return Failure("cannot start writing: " + LastGdalError());
    // Rolling back layers created in the transaction draws errors of the
    // driver's bookkeeping about the vanished tables: not for the user.
    auto abandon = [&](DivideOutcome outcome) {
        CPLPushErrorHandler(CPLQuietErrorHandler);
        ws->RollbackTransaction();
        ws.reset();
        CPLPopErrorHandler();
        return outcome;
    };
    for (const std::string* name : {&request.trainingName, &request.testName}) {
        if (!DeleteOutput(*ws, *name, error)) return abandon(Failure(error));
    }
    std::vector<int> trainingMap;
    std::vector<int> testMap;
    OGRLayer* training = CreateSubsetOutput(*ws, input, request.trainingName, trainingMap, error);
    if (!training) return abandon(Failure(error));
    OGRLayer* test = CreateSubsetOutput(*ws, input, request.testName, testMap, error);
    if (!test) return abandon(Failure(error));

    SubsetRandom generator(request.seed);
    std::uint64_t remainingTraining = request.trainingCount;
    std::uint64_t remainingTest = request.testCount;
    const std::uint64_t total = remainingTraining + remainingTest;
    input.ResetReading();
    for (std::uint64_t i = 0; i < total; ++i) {
        std::unique_ptr<OGRFeature> feature(input.GetNextFeature());
        if (!feature) {
            return abandon(Failure(request.input + ": holds " + std::to_string(i) + " features, " +
                                   std::to_string(total) + " expected"));
        }
        bool copied;
        if (IsTrainingSample(remainingTraining, remainingTest, generator)) {
            copied = CopyFeatureValues(trainingMap, *feature, *training);
            --remainingTraining;
        } else {
            copied = CopyFeatureValues(testMap, *feature, *test);
            --remainingTest;
        }
        if (!copied) return abandon(Failure("a feature cannot be written: " + LastGdalError()));
        if (hooks.progress && !hooks.progress(i, total - 1)) return abandon({DivideStatus::Cancelled, {}});
    }
    if (ws->CommitTransaction() != OGRERR_NONE) return Failure("cannot finish writing: " + LastGdalError());
    CPLErrorReset();
    ws.reset();
    if (CPLGetLastErrorType() >= CE_Failure) return Failure("cannot close the Terrastore: " + LastGdalError());
    return {DivideStatus::Done, {}};
}

}  // namespace layer_export
