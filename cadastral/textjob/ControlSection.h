// Control points in the text job file, the update of their coordinates from
// a master control file, and the similarity transformation from job
// coordinates onto control coordinates with rejection of outliers.
#pragma once

#include <cstdint>
#include <string>

#include "cadastral/store/Records.h"

namespace cadastral {

struct CadastralJob;
struct Mstr;
struct AdjustmentOptions;
struct SectionReader;

inline constexpr int kMaxControlPairs = 500;

// "[CONTROL]", a line per control point (numbers plus offset), "\n".
bool WriteControlSection(Mstr* out, int32_t offset);
// 0 stored or passed over (no name, or a name the job has); 1 refused.
int ReadControlRecord(CadastralJob* job, SectionReader& reader);

// Use flags of the fit pairs.
inline constexpr char kPairUsed = ' ';
inline constexpr char kPairInactive = '#';
inline constexpr char kPairRejected = '*';

// The four-parameter similarity over the pairs flagged in use: 0; 1 for
// fewer than two pairs (all parameters 0); 2 when their sources coincide
// (parameters unchanged).
int FitControlSimilarity(const double* targets, const double* sources, int count, double params[6],
                         const char* use);
// Fits and rejects one gross outlier per pass (five pairs or more); the
// answer of the last fit. Rejected pairs are flagged '*'.
int FitControlSimilarityRejectingOutliers(const double* targets, const double* sources, int count,
                                          double params[6], char* use);

// Whether the control point holds its job point in the transformation; a
// control point whose lot/plan names no parcel is removed from the job.
bool IsControlTied(CadastralJob* job, ControlPointRecord* control);

// 0 fitted; 1 too many pairs; 2 not enough; 3 a job point is missing. The
// reason goes to the listing; the parameters change only on 0.
int ComputeControlTransformation(CadastralJob* job, double params[6], Mstr* listing);
// Every job point transformed; the held control points put back on theirs.
void ApplyControlTransformation(CadastralJob* job, const double params[6]);
// The residual table in the options' length unit: -1 written; else the
// number (below 2) of active control points without lot/plan.
int WriteTransformationResults(CadastralJob* job, const AdjustmentOptions& options, Mstr* listing);

// Master control file kinds, from the last extension in any case.
enum class MasterFileKind { None = 0, T27 = 1, Res = 2, Gma = 3, Fin = 4, Rpt = 5, Csv = 6 };
MasterFileKind MasterFileKindOfPath(const std::u16string& path);

struct MasterControlLine {
    std::u16string name;
    double x = kUnset, y = kUnset, z = kUnset;
    std::u16string accuracyXY, accuracyZ;
    bool hasAccuracy = false;
};
// One line of a master file: 1 parsed, 0 passed over, -1 bad. nameLength
// may be replaced (the .RPT layout).
int ParseMasterControlLine(MasterFileKind kind, const std::u16string& line, int& nameLength,
                           MasterControlLine& out);

// Updates the current job's control points from the file; the four reports
// are filled (errors, not in job, missing, updated).
void UpdateControlFromMasterFile(const std::u16string& path, int nameLength, Mstr* errors, Mstr* notInJob,
                                 Mstr* missing, Mstr* updated);

}  // namespace cadastral
