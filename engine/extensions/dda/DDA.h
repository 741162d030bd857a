// The DDA interfaces: the small abstract interfaces through which the
// extraction application, the engine's extensions and the mobile tools talk.
//
// Every interface derives from IDDAObject (AddRef, Release; nothing else).
// There is no query operation: another interface of the same object is
// reached by dynamic_cast, which gives null when the object lacks it.
// Counts are plain integers: an object belongs to one thread at a time.
// Operations that return an interface add a reference for the caller;
// setters that keep a pointer add their own and release the old one.
// Text crosses as const WCHAR* (UTF-16, zero-terminated); a missing text
// is a null pointer.
//
// Header only: the interfaces need nothing but the platform's base types.
// The engine types they pass by pointer are declared here and defined in
// engine/core/geometry/shp.h (shp_t, CDoubleBox8) and engine/Bixx/values/TypedValue.h
// (gis_variant_t). The extraction application adds its helpers in
// extractor/dda/.
#pragma once

#include "platform/win32/types.h"

struct CDoubleBox8;
namespace decore {
class shp_t;
class gis_variant_t;
}

namespace dda {

class IDDAObject {
public:
    // Adds one reference.
    virtual void AddRef() = 0;
    // Gives one reference back; the last one destroys the object.
    virtual void Release() = 0;

protected:
    virtual ~IDDAObject() = default;
};

class IDDAExtension;
class IDDAEnumExtension;
class IDDAProject;
class IDDATask;
class IDDAGroupTask;
class IDDAPropertySet;
class IDDAGeometry;
class IDDASpatialReference;
class IDDAOIDMap;
class IDDALayer;
class IDDAMap;
class IDDATrackCancel;
class IDDAProgressDialog;
class IDDAProgressBar;
class IDDAExtractor;
class IDDAFeatureCursor;
class IDDATopologicalOperator;
class IDDAGeometryDef;
class IDDAField;
class IDDAFields;

// ---- Status, levels, priorities, field types --------------------------------

enum TaskStatus : int { kNotRun = 0, kFailed = 1, kCompletedWithErrors = 2, kSuccessful = 3 };
enum MessageLevel : int { kInfo = 0, kWarning = 1, kError = 2 };
enum TaskPriority : int { kExtractionPriority = 0, kWriterPriority = -50, kConversionPriority = -100 };

enum DDAFieldType : int {
    kFieldUnsupported = 0,
    kFieldOID = 1,
    kFieldString = 2,
    kFieldInteger = 3,
    kFieldDouble = 4,
    kFieldDate = 6,
    kFieldShape = 7,
};

// Message identifiers the application core posts or uses as status texts.
enum MessageId : int {
    kMsgSuccessful = 10000,
    kMsgTaskOf = 10001,
    kMsgExecuting = 10002,
    kMsgExtracted = 10202,
    kMsgNothingToExtract = 10204,
    kMsgExtractionFrom = 10301,
    kMsgExtractionFromQuoted = 10302,
    kMsgExtractionTasks = 10303,
    kMsgRasterTask = 10110,
    kMsgCompletedWithErrors = 11000,
    kMsgCancelled = 11001,
    kMsgInternalError = 12000,
    kMsgNoVisibleLayers = 12100,
    kMsgNoSpatialReference = 12101,
};

// ---- Run-time services of the caller ------------------------------------------

class IDDATrackCancel : public virtual IDDAObject {
public:
    virtual bool Continue() = 0;
    virtual void OnCancel() = 0;
};

class IDDAMessageMap : public virtual IDDAObject {
public:
    virtual const WCHAR* GetMessage(int id) = 0;
};

class IDDAMessanger : public IDDAMessageMap {
public:
    virtual void Post(int level, int id) = 0;
    virtual void PostText(int level, int id, const WCHAR* text) = 0;
    virtual void Post1(int level, int id, const WCHAR* a1) = 0;
    virtual void Post2(int level, int id, const WCHAR* a1, const WCHAR* a2) = 0;
    virtual void Post3(int level, int id, const WCHAR* a1, const WCHAR* a2, const WCHAR* a3) = 0;
};

class IDDASimpleMessanger : public virtual IDDAObject {
public:
    virtual void Message(const WCHAR* text) = 0;
    virtual void Error(const WCHAR* text) = 0;
    virtual void Warning(const WCHAR* text) = 0;
};

class IDDAProgressBar : public virtual IDDAObject {
public:
    virtual void SetRange(int lo, int hi) = 0;
    virtual void GetRange(int* lo, int* hi) = 0;
    virtual void SetPosition(int position) = 0;
    virtual void Step() = 0;
    virtual int GetPosition() = 0;
    virtual void Show(bool show) = 0;
    virtual void Reset() = 0;
};

class IDDAProgressDialog : public virtual IDDAObject {
public:
    virtual void SetStyle(int style) = 0;
    virtual void SetText(const WCHAR* text) = 0;
    virtual IDDAProgressBar* GetProgressBar() = 0;
};

class IDDAProgressDialogEvents : public virtual IDDAObject {
public:
    virtual void OnBegin() = 0;
    virtual void OnEnd() = 0;
};

// ---- Handles, geometry, spatial references --------------------------------------

// Handles of host objects; see dda_ptr_holder.
class IDDAMap : public virtual IDDAObject {};
class IDDALayer : public virtual IDDAObject {};

class IDDASpatialReference : public virtual IDDAObject {
public:
    // A new geometry holding the given one in this spatial reference.
    virtual IDDAGeometry* ProjectGeometry(IDDAGeometry* geometry) = 0;
    virtual void ProjectExtent(const CDoubleBox8* from, IDDASpatialReference* fromReference, CDoubleBox8* to) = 0;
    virtual void ProjectShape(decore::shp_t* from, IDDASpatialReference* fromReference, decore::shp_t* to) = 0;
    virtual bool IsEqual(IDDASpatialReference* other) = 0;
};

// Geometry type codes are the shapefile shape types.
enum GeometryType : int { kGeometryNone = 0, kGeometryPoint = 1, kGeometryPolyline = 3, kGeometryPolygon = 5,
                          kGeometryMultipoint = 8 };

class IDDAGeometry : public virtual IDDAObject {
public:
    virtual int GetType() = 0;
    virtual int GetPointCount() = 0;
    virtual int GetPartCount() = 0;
    virtual double GetX(int index) = 0;
    virtual double GetY(int index) = 0;
    virtual int GetPartStart(int index) = 0;
    virtual void SetPoint(int index, double x, double y) = 0;
    virtual void SetPartStart(int index, int start) = 0;
};

// Second interface of a geometry object.
class IDDAGeometry2 : public virtual IDDAObject {
public:
    virtual void SetSpatialReference(IDDASpatialReference* reference) = 0;
    virtual IDDASpatialReference* GetSpatialReference() = 0;  // with a reference, or null
};

class IDDAGeometryDef : public virtual IDDAObject {
public:
    virtual int GetGeometryType() = 0;
};

// ---- Property sets, clone, object-id maps ------------------------------------------

class IDDAPropertySet : public virtual IDDAObject {
public:
    virtual const WCHAR* GetProperty(const WCHAR* key) = 0;
};

class IDDAPropertySetEdit : public IDDAPropertySet {
public:
    virtual void SetProperty(const WCHAR* key, const WCHAR* value) = 0;
};

class IDDAClone : public virtual IDDAObject {
public:
    virtual void Clone(IDDAClone* source) = 0;
};

class IDDAOIDMap : public virtual IDDAObject {
public:
    virtual int GetCount() = 0;
    virtual int GetSourceOID(int position) = 0;
    virtual int GetIndex(int sourceOID) = 0;
};

class IDDAOIDMapEdit : public IDDAOIDMap {
public:
    virtual int AddOID(int sourceOID) = 0;
};

// ---- Tasks --------------------------------------------------------------------------

// One step of a project's run. Texts returned stay valid until the task
// changes them or is destroyed.
class IDDATask : public virtual IDDAObject {
public:
    virtual const WCHAR* GetTypeName() = 0;
    virtual void SetName(const WCHAR* name) = 0;
    virtual const WCHAR* GetName() = 0;
    // Runs the task, asking cancel (may be null) whether to go on; the
    // outcome is in GetStatus and GetStatusText, never thrown.
    virtual void Run(IDDATrackCancel* cancel) = 0;
    virtual int GetStatus() = 0;  // a TaskStatus
    virtual void SetEnabled(bool enabled) = 0;
    virtual bool IsEnabled() = 0;
    virtual void SetMarked(bool marked) = 0;
    virtual bool IsMarked() = 0;
    virtual const WCHAR* GetStatusText() = 0;
    virtual int GetPriority() = 0;  // a TaskPriority
    virtual void SetPriority(int priority) = 0;
};

class IDDAGroupTask : public IDDATask {
public:
    // Keeps task with a reference of its own.
    virtual void AddTask(IDDATask* task) = 0;
    virtual int GetTaskCount() = 0;
    // The task at index with a reference; null outside [0, GetTaskCount()).
    virtual IDDATask* GetTask(int index) = 0;
};

class IDDAExtractionGroupTask : public virtual IDDAObject {
public:
    virtual bool CanExtractTogether() = 0;
};

class IDDAExtractionTask : public IDDATask {
public:
    virtual const WCHAR* GetSourcePath() = 0;
    virtual const WCHAR* GetOutputPath() = 0;
    virtual const WCHAR* GetPrefix() = 0;
    virtual const WCHAR* GetSuffix() = 0;
    virtual IDDAGeometry* GetClipGeometry() = 0;
    virtual IDDAPropertySet* GetProperties() = 0;
    virtual IDDAOIDMap* GetOIDMap() = 0;
};

class IDDAExtractionTaskEdit : public IDDAExtractionTask {
public:
    virtual void SetSourcePath(const WCHAR* path) = 0;
    virtual void SetOutputPath(const WCHAR* path) = 0;
    virtual void SetPrefix(const WCHAR* prefix) = 0;
    virtual void SetSuffix(const WCHAR* suffix) = 0;
    virtual void SetClipGeometry(IDDAGeometry* geometry) = 0;
};

class IDDAExtractionTaskSource : public virtual IDDAObject {
public:
    virtual IDDALayer* GetLayer(int index) = 0;
    virtual void AddLayer(IDDALayer* layer) = 0;
    virtual int GetLayerCount() = 0;
};

class IDDAExtractionTaskOIDMapEdit : public virtual IDDAObject {
public:
    virtual void SetOIDMap(IDDAOIDMap* map) = 0;
};

class IDDAExtractionTaskPrivate : public virtual IDDAObject {
public:
    virtual int GetGroupIndex() = 0;
    virtual void SetGroupIndex(int index) = 0;
};

// ---- Project, extensions ----------------------------------------------------------------

// The tasks of one run and its settings.
class IDDAProject : public virtual IDDAObject {
public:
    virtual int GetTaskCount() = 0;
    // The task at index with a reference; null outside [0, GetTaskCount()).
    virtual IDDATask* GetTask(int index) = 0;
    // Keeps task with a reference of its own; false for null or a task the
    // project holds already.
    virtual bool AddTask(IDDATask* task) = 0;
    // The project's property set with a reference.
    virtual IDDAPropertySet* GetProperties() = 0;
    // The boundary of the extraction with a reference, or null for none.
    virtual IDDAGeometry* GetBoundary() = 0;
};

class IDDAApplication;

// A part of the application that adds tasks to a project.
class IDDAExtension : public virtual IDDAObject {
public:
    // The name GetExtension finds it by, valid while the extension lives.
    virtual const WCHAR* GetName() = 0;
    // Called once, before the extension's other operations.
    virtual void Initialize(IDDAApplication* application) = 0;
    virtual void Shutdown() = 0;
    // A new task with one reference for the caller, or null when the
    // extension makes none.
    virtual IDDATask* CreateTask() = 0;
    // Adds the extension's tasks and settings to project.
    virtual void ConfigureProject(IDDAProject* project) = 0;
};

class IDDAGroupTaskFactory : public virtual IDDAObject {
public:
    virtual IDDAGroupTask* CreateExtractionGroupTask() = 0;
};

class IDDAEnumExtension : public virtual IDDAObject {
public:
    // Back to the first extension.
    virtual void Reset() = 0;
    // The next extension with a reference, or null after the last.
    virtual IDDAExtension* Next() = 0;
};

// ---- Extractors, cursors, fields ----------------------------------------------------------

class IDDAExtractor : public virtual IDDAObject {
public:
    virtual int Extract(IDDATask* task, IDDATrackCancel* cancel) = 0;
    virtual const WCHAR* GetFileExtension() = 0;
};

class IDDAField : public virtual IDDAObject {
public:
    virtual const WCHAR* GetName() = 0;
    virtual int GetType() = 0;
    virtual int GetLength() = 0;
    virtual int GetPrecision() = 0;
    virtual int GetScale() = 0;
    virtual IDDAGeometryDef* GetGeometryDef() = 0;
};

class IDDAFieldEdit : public IDDAField {
public:
    virtual void SetName(const WCHAR* name) = 0;
    virtual int SetType(int type) = 0;
    virtual int SetLength(int length) = 0;
    virtual int SetPrecision(int precision) = 0;
    virtual int SetScale(int scale) = 0;
    virtual void SetGeometryDef(IDDAGeometryDef* def) = 0;
};

class IDDAFields : public virtual IDDAObject {
public:
    virtual int GetFieldCount() = 0;
    // Keeps field with a reference of its own.
    virtual void AddField(IDDAField* field) = 0;
    // The field at index with a reference; null outside [0, GetFieldCount()).
    virtual IDDAField* GetField(int index) = 0;
    // The index of the first field named name, or -1.
    virtual int FindField(const WCHAR* name, bool caseSensitive) = 0;
};

class IDDAFieldsAdmin : public IDDAFields {
public:
    virtual void NormalizeNames() = 0;
};

// A feature's symbol: its kind (0 marker, 1 line, 2 fill, 3 not yet
// filled); the kinds' interfaces are in extractor/dda/DDASymbols.h. A
// symbol class that does not say is one not yet filled.
class IDDASymbol : public virtual IDDAObject {
public:
    virtual int GetKind() { return 3; }
};

// One row of typed values; a feature adds its object id, symbol and shape
// field.
class IDDARow : public virtual IDDAObject {
public:
    virtual IDDAFields* GetFields() = 0;  // with a reference
    virtual bool IsNull(int index) = 0;
    // The value inside the row, valid while the row lives.
    virtual decore::gis_variant_t* GetValue(int index) = 0;
};

class IDDAFeature : public IDDARow {
public:
    virtual int GetOID() = 0;  // -1 when never set
    virtual IDDASymbol* GetSymbol() = 0;  // with a reference, or null
    virtual int GetShapeFieldIndex() = 0;  // -1 without a shape
};

// The feature cursor that extractors read.
class IDDAFeatureCursor : public virtual IDDAObject {
public:
    // The cursor's field list with a reference; null before the set-up.
    virtual IDDAFields* GetFields() = 0;
    // The next feature with one reference; null at the end.
    virtual IDDAFeature* NextFeature() = 0;
};

// The topological operator over engine shapes that the application's
// geometry environment hands out. Every test takes its cached operand (a
// boundary, or a shape tested against many extents) in the first position;
// Intersect takes it second.
class IDDATopologicalOperator : public virtual IDDAObject {
public:
    // The part of shape inside clipper as a new shape the caller deletes;
    // null when nothing is left or the host fails.
    virtual decore::shp_t* Intersect(decore::shp_t* shape, decore::shp_t* clipper) = 0;
    virtual bool Contains(decore::shp_t* shape, decore::shp_t* other) = 0;
    virtual bool ContainsExtent(decore::shp_t* shape, const CDoubleBox8* extent) = 0;
    virtual bool IsDisjoint(decore::shp_t* shape, decore::shp_t* other) = 0;
    virtual bool IsDisjointFromExtent(decore::shp_t* shape, const CDoubleBox8* extent) = 0;
};

// ---- Application parts ---------------------------------------------------------------------

// The extraction application (CreateApplicationQO). Its other interfaces
// (IDDAApplicationAdmin, IDDAApplicationAdmin2, ...) are reached by
// dynamic_cast.
class IDDAApplication : public virtual IDDAObject {
public:
    // The extension of that name (exact match) with a reference, or null.
    virtual IDDAExtension* GetExtension(const WCHAR* name) = 0;
    // A new enumeration of the extensions with one reference for the caller.
    virtual IDDAEnumExtension* GetExtensions() = 0;
    // The current project with a reference, or null when there is none.
    virtual IDDAProject* GetProject() = 0;
};

class IDDAGeometryFactory : public virtual IDDAObject {
public:
    virtual IDDAGeometry* CreateGeometry(int type, int pointCount, int partCount) = 0;
};

// Driving a run: NewProject, the sources and output (IDDAApplicationAdmin2),
// InitializeExtensions, CreateTasks, Run, ShutdownExtensions.
class IDDAApplicationAdmin : public virtual IDDAObject {
public:
    // Replaces the project with an empty one.
    virtual void NewProject() = 0;
    // Runs the project's enabled tasks in order until one fails or the
    // tracker asks to stop; outcomes are in the tasks' status.
    virtual void Run() = 0;
    virtual void ReleaseExtensions() = 0;
    virtual void CreateTasks() = 0;
    virtual void InitializeExtensions() = 0;
    virtual void ShutdownExtensions() = 0;
    virtual void AddExtension(IDDAExtension* extension) = 0;
};

class IDDAApplicationAdmin2 : public virtual IDDAObject {
public:
    virtual void SetSourceMap(IDDAMap* map) = 0;
    virtual void SetOutputDocument(IDDAMap* map) = 0;
    virtual void SetTrackCancel(IDDATrackCancel* tracker) = 0;
};

class IDDAProgressDialogRepository : public virtual IDDAObject {
public:
    virtual void RegisterProgressDialog(IDDATask* task, IDDAProgressDialog* dialog) = 0;
    virtual IDDAProgressDialog* FindProgressDialog(IDDATask* task) = 0;
};

class IDDAExtractorFactory : public virtual IDDAObject {
public:
    virtual IDDAExtractor* CreateExtractor(IDDAPropertySet* taskProperties) = 0;
};

class IDDACursorFactory : public virtual IDDAObject {
public:
    virtual IDDAFeatureCursor* CreateCursor(IDDATask* task) = 0;
    virtual IDDAFeatureCursor* CreateCursorFrom(void* source) = 0;  // always null
};

class IDDAGeometryEnvironment : public virtual IDDAObject {
public:
    virtual IDDATopologicalOperator* CreateTopologicalOperator() = 0;
    virtual IDDASpatialReference* CreateSpatialReferenceFromText(const WCHAR* projectionText) = 0;
    virtual IDDASpatialReference* CreateSpatialReferenceFromFile(const WCHAR* path) = 0;
    virtual IDDASpatialReference* GetTaskSpatialReference(IDDATask* task) = 0;
};

class IDDAMapCopy : public virtual IDDAObject {
public:
    virtual IDDAMap* CopyMap(IDDAMap* map) = 0;
};

}  // namespace dda
