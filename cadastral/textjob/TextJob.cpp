#include "cadastral/textjob/TextJob.h"

#include <cstdio>
#include <utility>
#include <vector>

#include "cadastral/geometry/AngleText.h"
#include "cadastral/store/ControlPoints.h"
#include "cadastral/store/Drawing.h"
#include "cadastral/store/FileReplace.h"
#include "cadastral/store/Mstr.h"
#include "cadastral/store/PacketCalls.h"
#include "cadastral/store/Points.h"
#include "cadastral/store/Text.h"
#include "cadastral/store/Values.h"
#include "cadastral/textjob/ControlSection.h"
#include "cadastral/textjob/DrawingSections.h"
#include "cadastral/textjob/JobParameters.h"
#include "cadastral/textjob/Layers.h"
#include "cadastral/textjob/PlansSection.h"
#include "cadastral/textjob/PointsSection.h"
#include "cadastral/textjob/Reader.h"
#include "platform/win32/files.h"

namespace cadastral {

namespace {

const SectionEntry kParametersTable[] = {{u"[JOB PARAMETERS]", ReadJobParameters}, {nullptr, nullptr}};
const SectionEntry kOpenTable[] = {{u"[LAYERS]", ReadLayerRecord},  {u"[POINTS]", ReadPointRecord},
                                   {u"[STRINGS]", ReadStringRecord}, {u"[TEXT]", ReadTextRecord},
                                   {u"[PLANS]", ReadPlanRecord},     {u"[PARCELS]", ReadParcelRecord},
                                   {u"[CONTROL]", ReadControlRecord}, {nullptr, nullptr}};

void Report(TextJobReport* report, const SectionReader& r) {
    if (report == nullptr) return;
    report->refusals.insert(report->refusals.end(), r.refusals.begin(), r.refusals.end());
    if (!r.failure.empty()) report->failure = r.failure;
}

bool IsKnownHeader(const std::u16string& cleaned, const SectionEntry* table) {
    if (TextEqualsNoCase(cleaned.c_str(), u"[JOB PARAMETERS]")) return true;
    for (const SectionEntry* e = table; e->header != nullptr; ++e)
        if (TextEqualsNoCase(cleaned.c_str(), e->header)) return true;
    return false;
}

// Keeps every line outside the known sections, as it stands.
int KeepUnknownSections(CadastralJob* job, const std::u16string& path, const SectionEntry* table) {
    std::u16string content;
    if (!ReadFileChars(path, content)) return 1;
    std::u16string kept;
    bool inKnown = false;
    for (const std::u16string& line : ReadPlainLines(content)) {
        std::u16string cleaned = CleanJobLine(line);
        if (!cleaned.empty() && cleaned[0] == u'[') inKnown = IsKnownHeader(cleaned, table);
        if (inKnown) continue;
        kept += line;
        kept += u'\n';
    }
    FreeText(job->keptUnknownSections);
    if (!kept.empty()) job->keptUnknownSections = DupText(kept);
    return 0;
}

}  // namespace

int OpenTextJob(CadastralJob* job, const std::u16string& path, int32_t referenceOffset, TextJobReport* report) {
    CadastralJob scratch;
    if (InitJob(&scratch, job->points.capacity, job->owner(), job->ownerWindow) != 0) return 1;
    scratch.resourceInstance = job->resourceInstance;
    ResetJobToDefaults(&scratch);
    int result = 0;
    {
        CurrentJobScope scope(&scratch);
        SectionReader first;
        first.path = path;
        first.table = kParametersTable;
        first.wholeJob = 1;
        first.referenceOffset = referenceOffset;
        first.ownerWindow = static_cast<HWND>(job->ownerWindow);
        result = ReadTextJobSections(&scratch, first);
        Report(report, first);
        if (result == 0) {
            SectionReader second;
            second.path = path;
            second.table = kOpenTable;
            second.wholeJob = 1;
            second.referenceOffset = referenceOffset;
            second.ownerWindow = first.ownerWindow;
            result = ReadTextJobSections(&scratch, second);
            Report(report, second);
        }
        if (result == 0) result = KeepUnknownSections(&scratch, path, kOpenTable);
    }
    if (result != 0) {
        FreeJob(&scratch);
        return result;
    }
    SetQuadrantBearings(scratch.unitsFlag);
    scratch.loaded = 1;
    std::swap(*job, scratch);
    FreeJob(&scratch);
    return 0;
}

int MergeTextJob(CadastralJob* job, const std::u16string& path, int readControl, int readText, int readPoints,
                 TextJobReport* report) {
    CurrentJobScope scope(job);
    SetPointMarks(job, 1);
    ParcelRecord* lastParcel = LastParcel();
    PlanRecord* lastPlan = job->plans();
    while (lastPlan != nullptr && lastPlan->next != nullptr) lastPlan = lastPlan->next;
    ControlPointRecord* lastControl = LastControlPoint();
    TextRecord* lastText = FirstText(job);
    while (lastText != nullptr && lastText->next != nullptr) lastText = lastText->next;
    std::vector<SectionEntry> table;
    if (readPoints) table.push_back({u"[POINTS]", ReadPointRecord});
    table.push_back({u"[PARCELS]", ReadParcelRecord});
    table.push_back({u"[PLANS]", ReadPlanRecord});
    if (readControl) table.push_back({u"[CONTROL]", ReadControlRecord});
    if (readText) table.push_back({u"[TEXT]", ReadTextRecord});
    table.push_back({nullptr, nullptr});
    SectionReader r;
    r.path = path;
    r.table = table.data();
    r.merge = 1;
    r.import = 1;
    r.objectIdOffset = NextObjectId();
    r.ownerWindow = static_cast<HWND>(job->ownerWindow);
    int result = ReadTextJobSections(job, r);
    Report(report, r);
    if (result != 0) {
        TruncateList<ParcelRecord>(job->lists[listkind::kParcels], lastParcel, [](ParcelRecord* q) { FreeParcelRecord(q); });
        job->lists[listkind::kParcelWalk] = nullptr;
        TruncateList<PlanRecord>(job->lists[listkind::kPlans], lastPlan, [](PlanRecord* p) { FreePlanRecord(p); });
        TruncateList<ControlPointRecord>(job->lists[listkind::kControlPoints], lastControl,
                                         [](ControlPointRecord* c) { FreeControlPoint(c); });
        job->lists[listkind::kControlWalk] = nullptr;
        TruncateList<TextRecord>(job->lists[listkind::kTexts], lastText, [](TextRecord* t) { FreeTextRecord(t); });
        RemovePointsByMark(job, 0);
    }
    SetPointMarks(job, 0);
    if (result == 0) {
        NotifyJobChanged(0);
        job->modified = 1;
    }
    return result;
}

bool TextJobContent(CadastralJob* job, int32_t offset, std::u16string& content, std::u16string* error) {
    content.clear();
    Mstr* out = mstr_new();
    if (out == nullptr) return false;
    bool ok;
    {
        CurrentJobScope scope(job);
        ok = WriteJobParameters(out) && WriteLayersSection(out, 0) && WriteControlSection(out, offset) &&
             WritePointsSection(out, offset, 0) && WriteStringsSection(out, offset, 0) && WritePlansSection(out) &&
             WriteParcelsSection(out) && WriteTextSection(out, offset, 0);
    }
    if (ok && job->keptUnknownSections) ok = mstr_append(out, job->keptUnknownSections) != nullptr;
    if (!ok) {
        if (error) *error = u"out of memory while writing the job";
        mstr_free(&out);
        return false;
    }
    content.assign(out->text, out->length);
    mstr_free(&out);
    for (std::size_t i = 0; i < content.size(); ++i) {
        if (content[i] <= 255) continue;
        std::size_t start = content.rfind(u'\n', i);
        start = start == std::u16string::npos ? 0 : start + 1;
        std::size_t end = content.find(u'\n', i);
        std::u16string record = content.substr(start, (end == std::u16string::npos ? content.size() : end) - start);
        if (record.size() > 60) record = record.substr(0, 60) + u"...";
        if (error) {
            char code[16];
            std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(content[i]));
            *error = u"the record \"" + record + u"\" holds the character " + std::u16string(code, code + 6) +
                     u", which a job file cannot hold";
        }
        content.clear();
        return false;
    }
    return true;
}

int SaveTextJob(CadastralJob* job, const std::u16string& path, int32_t offset, std::u16string* error) {
    std::u16string content;
    if (!TextJobContent(job, offset, content, error)) return 1;
    std::string bytes;
    bytes.reserve(content.size() + content.size() / 16);
    for (char16_t c : content) {
        if (c == u'\n') bytes.push_back('\r');
        bytes.push_back(static_cast<char>(static_cast<unsigned char>(c)));
    }
    return WriteFileReplacing(path, bytes, error);
}

int SaveTextJobAs(CadastralJob* job, const std::u16string& path, std::u16string* error) {
    return SaveTextJob(job, ChangeExtension(path, u".acs"), 0, error);
}

}  // namespace cadastral
