/*
 * Reads a text job file into a job, merges one into a job that already has records, and writes a
 * job back as text. Opening fills a separate job that replaces the caller's only after every pass
 * has succeeded, while merging adds to the live job and rolls back on failure. The finishing
 * functions tell new records from old by the list tails, so NoteMergeStart has to be called before
 * the merge reads. Lines of unlisted sections travel in the job as raw text and are appended again
 * on save. Saving builds and checks the full text before it hands anything to the file writer.
 */
#include "cadastral/textjob/TextJob.h"

#include <cstdio>
#include <utility>
#include <vector>

#include "cadastral/geometry/AngleText.h"
#include "cadastral/geometry/ParcelCoordinates.h"
#include "cadastral/geometry/ParcelEdits.h"
#include "cadastral/geometry/ParcelQueries.h"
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

// Opening runs this table over the whole file first, so the parameters are in place before records
// of other sections are read, wherever their section stands. The null header ends a table.
const SectionEntry kParametersTable[] = {{u"[JOB PARAMETERS]", ReadJobParameters}, {nullptr, nullptr}};
// TextJobContent writes each of these sections anew. A section added here needs a writer there
// too: its lines count as known, are not kept as raw text, and would be lost on the next save.
const SectionEntry kOpenTable[] = {{u"[LAYERS]", ReadLayerRecord},  {u"[POINTS]", ReadPointRecord},
                                   {u"[STRINGS]", ReadStringRecord}, {u"[TEXT]", ReadTextRecord},
                                   {u"[PLANS]", ReadPlanRecord},     {u"[PARCELS]", ReadParcelRecord},
                                   {u"[CONTROL]", ReadControlRecord}, {nullptr, nullptr}};

// Appends, so the passes of one open add up in the same report. An empty failure text does not
// wipe one noted by an earlier pass.
void Report(TextJobReport* report, const SectionReader& r) {
    if (report == nullptr) return;
    report->refusals.insert(report->refusals.end(), r.refusals.begin(), r.refusals.end());
    if (!r.failure.empty()) report->failure = r.failure;
}

// The job parameters are tested apart because kOpenTable does not list them. Without this their
// lines would be kept as unknown text and saved a second time behind the section that
// WriteJobParameters makes.
bool IsKnownHeader(const std::u16string& cleaned, const SectionEntry* table) {
    if (TextEqualsNoCase(cleaned.c_str(), u"[JOB PARAMETERS]")) return true;
    for (const SectionEntry* e = table; e->header != nullptr; ++e)
        if (TextEqualsNoCase(cleaned.c_str(), e->header)) return true;
    return false;
}

// Keeps every line outside the known sections, as it stands. A line that
// cannot be kept whole (a NUL byte would end the kept text; the file ends
// inside it) is refused by name. 0, 1 when the file cannot be read, 2 when
// the user stopped at such a line.
int KeepUnknownSections(CadastralJob* job, SectionReader& r, const SectionEntry* table) {
    std::u16string content;
    if (!ReadFileChars(r.path, content)) return 1;
    // A file ending without a line feed may have lost part of its last line. With "[X]\nab" the
    // line "ab" is refused; with "[X]\nab\n" it is kept.
    const bool ended = content.empty() || content.back() == u'\n';
    const std::vector<std::u16string> lines = ReadPlainLines(content);
    std::u16string kept;
    bool inKnown = false;
    // The caller has already reported the refusals of the read that used this reader, so they are
    // dropped here to keep the next Report from repeating them.
    r.refusals.clear();
    r.lineNumber = 0;
    for (const std::u16string& line : lines) {
        ++r.lineNumber;
        std::u16string cleaned = CleanJobLine(line);
        // Only a line that starts with a bracket changes the state, and it holds until the next
        // such line. Text before the first header therefore counts as unknown and is kept, and an
        // unknown header is itself kept with its lines.
        if (!cleaned.empty() && cleaned[0] == u'[') inKnown = IsKnownHeader(cleaned, table);
        if (inKnown) continue;
        const char16_t* why = nullptr;
        if (line.find(u'\0') != std::u16string::npos) why = u"The line holds a NUL byte.";
        else if (!ended && r.lineNumber == static_cast<long>(lines.size()) && !cleaned.empty())
            why = u"The line is cut at the end of the file.";
        if (why != nullptr) {
            RefuseLine(r, why);
            if (r.stopped) return 2;
            continue;
        }
        // The raw line is stored, not the cleaned one that served for the header test, so spacing
        // and remarks survive a round trip.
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
    // The later swap replaces the whole job, so the caller's point capacity, owner, window and
    // resource instance must be carried over to scratch first.
    if (InitJob(&scratch, job->points.capacity, job->owner(), job->ownerWindow) != 0) return 1;
    scratch.resourceInstance = job->resourceInstance;
    ResetJobToDefaults(&scratch);
    int result = 0;
    {
        // The block ends this scope before scratch is swapped or freed, so the current job is not
        // left at an object that is going away.
        CurrentJobScope scope(&scratch);
        SectionReader first;
        first.path = path;
        first.table = kParametersTable;
        first.wholeJob = 1;
        first.referenceOffset = referenceOffset;
        first.ownerWindow = static_cast<HWND>(job->ownerWindow);
        result = ReadTextJobSections(&scratch, first);
        // Reported before the result is looked at, so the caller also learns what was refused in a
        // read that failed.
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
            if (result == 0) {
                // A third pass over the same file. It runs only after a successful read and can
                // still fail the open with its own 1 or 2.
                result = KeepUnknownSections(&scratch, second, kOpenTable);
                Report(report, second);
            }
        }
    }
    if (result != 0) {
        FreeJob(&scratch);
        return result;
    }
    SetQuadrantBearings(scratch.unitsFlag);
    LookUpLineCategories(&scratch, nullptr);
    scratch.loaded = 1;
    // After the swap scratch holds the caller's former contents, and FreeJob releases those. The
    // job keeps its address, but pointers to its earlier records are dead from here on.
    std::swap(*job, scratch);
    FreeJob(&scratch);
    return 0;
}

int MergeTextJob(CadastralJob* job, const std::u16string& path, int readControl, int readText, int readPoints,
                 TextJobReport* report) {
    CurrentJobScope scope(job);
    // Points already present get mark 1, which leaves mark 0 to those the read adds. The rollback
    // picks the points to remove by this mark.
    SetPointMarks(job, 1);
    const MergeStart start = NoteMergeStart(job);
    // MergeStart holds no text record, so the tail of the text list is noted separately for the
    // rollback.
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
    // The reader borrows the vector's storage, so nothing may be added to the table after this
    // line and it must outlive the read.
    r.table = table.data();
    r.merge = 1;
    r.import = 1;
    r.objectIdOffset = NextObjectId();
    r.ownerWindow = static_cast<HWND>(job->ownerWindow);
    int result = ReadTextJobSections(job, r);
    Report(report, r);
    // Undoes a partial merge by cutting each list back to the tail noted before the read. The walk
    // entries are cleared as well, since they could otherwise still point at a freed record.
    if (result != 0) {
        TruncateList<ParcelRecord>(job->lists[listkind::kParcels], start.lastParcel,
                                   [](ParcelRecord* q) { FreeParcelRecord(q); });
        job->lists[listkind::kParcelWalk] = nullptr;
        TruncateList<PlanRecord>(job->lists[listkind::kPlans], start.lastPlan, [](PlanRecord* p) { FreePlanRecord(p); });
        NoteControlPointsChanged(job);
        TruncateList<ControlPointRecord>(job->lists[listkind::kControlPoints], start.lastControl,
                                         [](ControlPointRecord* c) { FreeControlPoint(c); });
        job->lists[listkind::kControlWalk] = nullptr;
        TruncateList<TextRecord>(job->lists[listkind::kTexts], lastText, [](TextRecord* t) { FreeTextRecord(t); });
        RemovePointsByMark(job, 0);
    }
    // Has to follow the rollback: with the marks cleared earlier, the old points would also have
    // mark 0 and be removed with the new ones.
    SetPointMarks(job, 0);
    if (result == 0) {
        NotifyJobChanged(0);
        job->modified = 1;
    }
    return result;
}

// The tails stay null for an empty list, which FirstNew and LookUpLineCategories read as "start at
// the head". The scope is needed because LastParcel and LastControlPoint take no job and work on
// the current one.
MergeStart NoteMergeStart(CadastralJob* job) {
    MergeStart start;
    if (job == nullptr) return start;
    CurrentJobScope scope(job);
    start.lastParcel = LastParcel();
    start.numberBase = NextGroupId(job);
    start.lastControl = LastControlPoint();
    start.lastPlan = job->plans();
    while (start.lastPlan != nullptr && start.lastPlan->next != nullptr) start.lastPlan = start.lastPlan->next;
    return start;
}

void LookUpLineCategories(CadastralJob* job, ParcelRecord* last) {
    for (ParcelRecord* p = last ? last->next : job->parcels(); p != nullptr; p = p->next)
        for (LineRecord* l = p->lines; l != nullptr; l = l->next)
            if (l->category == 0 && l->type > 0) l->category = CategoryOfLineType(l->type);
}

namespace {

// A null last means the list was empty before the merge, so its head is the first new record.
template <class T>
T* FirstNew(void* head, T* last) {
    return last != nullptr ? last->next : static_cast<T*>(head);
}

bool IsJoinedParcel(const ParcelRecord* p) { return (p->flags & parcelflag::kJoined) != 0; }

// The new parcels: numbers raised by the base, the loose ones (or, without
// the file's points, the joined ones made loose) kept or removed.
void SettleNewParcels(CadastralJob* job, ParcelRecord* lastParcel, int32_t base, int keep, bool pointsRead) {
    for (ParcelRecord* p = FirstNew(job->lists[listkind::kParcels], lastParcel); p != nullptr;) {
        // The successor is read before the parcel can be removed.
        ParcelRecord* next = p->next;
        // Without the file's points a joined parcel has nothing to be joined to, so it becomes
        // loose in group base and stays whatever keep says. Loose parcels shift instead: with base
        // 12, group 3 becomes 15, while 0 or a negative group is left alone.
        if (!pointsRead && IsJoinedParcel(p)) {
            p->centroidX = kUnset;
            p->flags &= ~parcelflag::kJoined;
            p->groupId = base;
        } else if (!IsJoinedParcel(p)) {
            if (p->groupId > 0) p->groupId += base;
            if (!keep) {
                RemoveParcel(job, p);
                p = next;
                continue;
            }
        }
        if (!pointsRead) AddRadialLines(job, p);
        p = next;
    }
}

// The new records came from another store: they keep no database identity.
void ForgetDatabaseIds(CadastralJob* job, ParcelRecord* lastParcel, ControlPointRecord* lastControl,
                       PlanRecord* lastPlan) {
    for (ParcelRecord* p = FirstNew(job->lists[listkind::kParcels], lastParcel); p != nullptr; p = p->next) {
        p->sourceId = -1;
        for (LineRecord* l = p->lines; l != nullptr; l = l->next) l->sourceId = -1;
    }
    for (ControlPointRecord* c = FirstNew(job->lists[listkind::kControlPoints], lastControl); c != nullptr; c = c->next)
        c->objectId = -1;
    for (PlanRecord* p = FirstNew(job->lists[listkind::kPlans], lastPlan); p != nullptr; p = p->next) p->sourceId = -1;
    LookUpLineCategories(job, lastParcel);
}

// A point exactly on the border counts as inside.
bool OutsideWindow(const CadastralJob* job, const PointRecord* p) {
    return p->x < job->xMin || p->x > job->xMax || p->y < job->yMin || p->y > job->yMax;
}

}  // namespace

void FinishMergeWithPoints(CadastralJob* job, ParcelRecord* lastParcel, int32_t base, ControlPointRecord* lastControl,
                           int keep, PlanRecord* lastPlan) {
    if (job == nullptr) return;
    CurrentJobScope scope(job);
    SettleNewParcels(job, lastParcel, base, keep, true);
    for (ControlPointRecord* c = FirstNew(job->lists[listkind::kControlPoints], lastControl); c != nullptr;) {
        ControlPointRecord* next = c->next;
        if (!keep && (c->flags & controlflag::kMergeRemove) != 0 && c->lotPlan != nullptr) RemoveControlPoint(job, c);
        c = next;
    }
    ForgetDatabaseIds(job, lastParcel, lastControl, lastPlan);
    // The numbers are collected first because removing points during the walk would disturb it.
    // The walk covers all used points, so ones that were in the job before the merge go too when
    // they lie outside.
    std::vector<int32_t> outside;
    int32_t n = 0;
    for (PointRecord* p = FirstUsedPoint(job, n); p != nullptr; p = NextUsedPointAfter(job, n))
        if (OutsideWindow(job, p)) outside.push_back(n);
    for (int32_t number : outside) {
        // Texts, strings and joined parcels are detached before the point itself, so that none is
        // left referring to a removed number. The point is looked up again in case it no longer
        // exists by then.
        RemoveTextsOfPoint(job, number);
        RemoveStringsOfPoint(job, number);
        for (ParcelRecord* p = job->parcels(); p != nullptr; p = p->next)
            if (IsJoinedParcel(p) && ParcelUsesPoint(p, number)) UnjoinParcel(p, 0);
        if (GetPoint(job, number) != nullptr) RemovePoint(job, number);
    }
}

void FinishMergeWithoutPoints(CadastralJob* job, ParcelRecord* lastParcel, int32_t base,
                              ControlPointRecord* lastControl, int keep, PlanRecord* lastPlan) {
    if (job == nullptr) return;
    CurrentJobScope scope(job);
    // Must come first: the search below relies on the final group numbers and should meet only
    // parcels that stay.
    SettleNewParcels(job, lastParcel, base, keep, false);
    // A control point stays when a parcel carries its lot/plan; one without
    // takes the label of a new numbered parcel with a line at its point.
    for (ControlPointRecord* c = FirstNew(job->lists[listkind::kControlPoints], lastControl); c != nullptr;) {
        ControlPointRecord* next = c->next;
        // A control point without a point number is passed over and stays.
        if (c->number == kNone) {
            c = next;
            continue;
        }
        char16_t label[kParcelLabelRoom];
        bool tied = false;
        if (c->lotPlan != nullptr) {
            // A given lot/plan may match any parcel, old or new, and must equal the label exactly,
            // including case.
            for (ParcelRecord* p = job->parcels(); p != nullptr && !tied; p = p->next) {
                ParcelLabel(p, label, kParcelLabelRoom);
                tied = TextEquals(label, c->lotPlan);
            }
        } else {
            for (ParcelRecord* p = FirstNew(job->lists[listkind::kParcels], lastParcel); p != nullptr && !tied;
                 p = p->next) {
                if (p->groupId <= 0) continue;
                for (const LineRecord* l = p->lines; l != nullptr && !tied; l = l->next)
                    tied = !IsLinePointLine(l) && (l->from == c->number || l->to == c->number);
                if (tied) {
                    ParcelLabel(p, label, kParcelLabelRoom);
                    // If the label can't be stored the point counts as not tied, and the search
                    // goes on with the next parcel.
                    tied = ReplaceText(c->lotPlan, label);
                }
            }
        }
        if (!tied) RemoveControlPoint(job, c);
        c = next;
    }
    ForgetDatabaseIds(job, lastParcel, lastControl, lastPlan);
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
    // The kept text goes last, after every known section, so unknown sections move to the end of
    // the file on the first save.
    if (ok && job->keptUnknownSections) ok = mstr_append(out, job->keptUnknownSections) != nullptr;
    if (!ok) {
        if (error) *error = u"out of memory while writing the job";
        mstr_free(&out);
        return false;
    }
    content.assign(out->text, out->length);
    mstr_free(&out);
    // SaveTextJob stores each character in one byte, so anything above 255 would be silently
    // changed. The first such character fails the whole text, and the message quotes its line: in
    // "AB\nCΔ\n" the character at index 4 gives the record "CΔ" and the code U+0394.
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
        // Each line feed is written as CR LF, so "A\nB" becomes four bytes. The narrowing below
        // loses nothing because TextJobContent has refused characters above 255.
        if (c == u'\n') bytes.push_back('\r');
        bytes.push_back(static_cast<char>(static_cast<unsigned char>(c)));
    }
    return WriteFileReplacing(path, bytes, error);
}

// Any extension on the path is replaced by .acs, and the points are written with offset 0.
int SaveTextJobAs(CadastralJob* job, const std::u16string& path, std::u16string* error) {
    return SaveTextJob(job, ChangeExtension(path, u".acs"), 0, error);
}

}  // namespace cadastral
