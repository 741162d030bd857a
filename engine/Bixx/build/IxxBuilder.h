// The attribute-index builder: reads a Kvo table block by block, turns each
// record's field values into keys through a key encoder, splits them with a
// key cracker, sorts them in bounded runs spilled to <table>.btr and merged
// (KeySort.h), and writes the .ixx file (IxxFileWriter.h) with its
// build-parameter file (<index>.xml) beside it. BuildAll rebuilds every index that a data set's
// index descriptor (<data set>.idi) lists on another table.
//
// A build never lets an exception out: every failure is reported at level 4
// through the status interface (null: nothing is reported and the build is
// never cancelled); the unfinished index file is removed and an existing
// index at the output path is left as it was.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/Bixx/build/BlockValues.h"
#include "engine/Bixx/encoders/Encoders.h"
#include "engine/Bixx/encoders/KeyEncoder.h"
#include "engine/core/text/str_t.h"
#include "engine/table/TableDriver.h"
#include "platform/win32/types.h"

namespace kvo2x0ixx {

// Report levels.
enum : int { kInfo = 1, kWarning = 2, kError = 4 };

// Build options. Not stored in the index; the build-parameter file keeps them.
enum BuildOptions : std::uint32_t {
    kPriceBitmaps = 0x01,  // read by the writer
    kAllowNulls = 0x02,
    kAllowNotKeyable = 0x04,
};
constexpr std::uint32_t kDefaultBuildOptions = kAllowNulls | kAllowNotKeyable;

// The namespace of the build-parameter documents' "build" prefix.
constexpr const char16_t* kBuildNamespace = u"urn:quillon:attribute-index-build";

class IStatusInfo {
public:
    virtual ~IStatusInfo() = default;
    // True when the build is to stop.
    virtual bool IsCancelled() = 0;
    virtual void Report(int level, const std::u16string& text) = 0;
    virtual void SetRange(int low, int high) = 0;
    virtual void SetProgress(const std::u16string& text, int position) = 0;
};

class IxxBuilder {
public:
    virtual long AddRef() = 0;
    virtual long Release() = 0;
    virtual void BuildAll(const WCHAR* sourceDataSet, const WCHAR* targetDataSet, IStatusInfo* status) = 0;
    virtual void Build(const WCHAR* tablePath, const WCHAR* indexPath, const GUID& indexGuid, std::uint32_t flags,
                       std::uint32_t options, const GUID& encoderId, const decore::str_t& encoderText,
                       const GUID& crackerId, const decore::str_t& crackerText, IStatusInfo* status) = 0;
    virtual ~IxxBuilder() = default;
};

// Settings of an existing index, as ReadSourceIndex gathers them.
struct SourceIndexSettings {
    std::uint32_t flags = 0;
    std::uint32_t options = kDefaultBuildOptions;
    GUID encoderId{};
    GUID crackerId{};
    std::u16string encoderText;
    std::u16string crackerText;
    std::u16string queryText;
};

class CIxxBuilder final : public IxxBuilder {
public:
    CIxxBuilder();
    ~CIxxBuilder() override;
    CIxxBuilder(const CIxxBuilder&) = delete;
    CIxxBuilder& operator=(const CIxxBuilder&) = delete;

    long AddRef() override { return ++m_refs; }
    long Release() override;

    // Builds the index at indexPath from the table. encoderText is the XML
    // description of the encoder's fields (//fields/field with guid or name)
    // and parameters (//params); crackerText goes to the cracker's Setup. An
    // index GUID of all zero or all one bits keeps the writer's new GUID.
    void Build(const WCHAR* tablePath, const WCHAR* indexPath, const GUID& indexGuid, std::uint32_t flags,
               std::uint32_t options, const GUID& encoderId, const decore::str_t& encoderText, const GUID& crackerId,
               const decore::str_t& crackerText, IStatusInfo* status) override;
    // Rebuilds every attribute index listed in <source>.idi on the table
    // <target>.kvo, into <target folder><target name>.idx/, and enters each
    // index built in <target>.idi. Everything is reported through `status`.
    void BuildAll(const WCHAR* sourceDataSet, const WCHAR* targetDataSet, IStatusInfo* status) override;

    // One index of sourceTable built anew on targetTable at indexPath, as
    // BuildAll builds each: the encoder text and settings of the source index
    // (sourceIndex, its .ixx; a formula index whose .ixx is missing is read
    // from its parameter file alone). True when the build left a non-empty
    // index at indexPath; used receives the settings (the query text among
    // them). Nothing is entered in a descriptor.
    bool RebuildIndex(const std::u16string& sourceTable, const std::u16string& sourceIndex,
                      const std::u16string& targetTable, const std::u16string& indexPath, const GUID& indexGuid,
                      IStatusInfo* status, SourceIndexSettings* used);

    // The status interface of the descriptor and parameter-file operations
    // when they are called on their own (Build and BuildAll set it).
    void SetStatus(IStatusInfo* status) noexcept { m_status = status; }

    // True when the last Build wrote its index file.
    bool LastBuildSucceeded() const noexcept { return m_built; }
    // Indexes the last BuildAll entered in the target descriptor.
    int LastCreatedCount() const noexcept { return m_created; }

    // Index descriptor. ReadDescriptor appends the absolute path of every
    // ATTRIBUTEINDEX; raises decore::str_t "Failed to load the source
    // attribute index descriptor" or "The source attribute index descripto is
    // incorrect". UpdateDescriptor enters the index (matched by its whole
    // file name, ignoring case) and, for a non-empty query text (entity-
    // escaped), its QUERY; false, reported at level 4, when the file does not
    // load or cannot be saved.
    void ReadDescriptor(const std::u16string& path, const std::u16string& folder, std::vector<std::u16string>* out);
    bool UpdateDescriptor(const std::u16string& path, const std::u16string& relativePath, const GUID& indexGuid,
                          const std::u16string& queryText);

    // Build-parameter file: <index path up to ".ixx">.xml.
    bool WriteBuildParameterFile(const std::u16string& indexPath, IEncoder* encoder, ICracker* cracker,
                                 std::uint32_t flags, std::uint32_t options);
    // Fills the settings the file holds (the others keep their values);
    // false when it does not load, is malformed or has no build:Flags.
    bool ReadBuildParameterFile(const std::u16string& path, SourceIndexSettings* settings);
    // The settings of an existing index from its file and its parameter file.
    bool ReadSourceIndex(const std::u16string& indexPath, SourceIndexSettings* settings);
    // Replaces the GUID of a field of the source table by that of the target
    // table's field of the same name (ignoring case); false when either is
    // missing.
    bool MapFieldToTarget(GUID* field);

    // Where a build-parameter file of an index lives.
    static std::u16string ParameterFilePath(const std::u16string& indexPath);

private:
    struct Run;
    void RunBuild(Run& run, const WCHAR* tablePath, const WCHAR* indexPath, const GUID& indexGuid,
                  std::uint32_t flags, std::uint32_t options, const GUID& encoderId, const decore::str_t& encoderText,
                  const GUID& crackerId, const decore::str_t& crackerText);
    void Encode(Run& run);
    void WriteIndex(Run& run);
    void SelectFieldByName(Run& run, const decore::str_t& name);
    void SelectFieldByIndex(Run& run, int index);
    void Report(int level, const std::u16string& text);
    // Reports the exception being handled at level 4.
    void ReportFailure();
    bool Cancelled();
    void Progress(const std::u16string& text, int position);

    long m_refs = 1;
    kvodb_utils::CTableDriver* m_driver = nullptr;
    IStatusInfo* m_status = nullptr;
    std::u16string m_sourceTable, m_targetTable;
    bool m_built = false;
    int m_created = 0;
};

// A new builder with one reference; null when out of memory.
IxxBuilder* CreateIxxBuilder();

}  // namespace kvo2x0ixx
