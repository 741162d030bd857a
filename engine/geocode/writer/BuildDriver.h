// Building a lookup index: the fields of a full index applied to an
// extracted table (the rebuild), the rows of a Kvo table for the writer,
// the paced cancel query, and the entry that writes one file.
//
// A file is written under a hidden temporary name beside the target
// (".<name>.XXXXXX") and renamed on success; a failed or cancelled build
// leaves neither the target nor the temporary.
#pragma once

#include "platform/mfc/exceptions.h"

#include <cstdint>
#include <functional>
#include <string>

#include "engine/geocode/table/KvoLookupTable.h"
#include "engine/geocode/writer/LookupIndexWriter.h"

namespace geocode {

// The caller's cancel tracker: true to go on.
using LookupTracker = std::function<bool()>;
using LookupTicks = std::function<std::uint32_t()>;

// Asks the tracker at most once a second: at the first call that follows a
// call made more than 1000 ms after the last ask (32-bit ticks, so the
// counter may wrap). Between asks the last answer is repeated.
class CLookupPacer {
public:
    // ticks: milliseconds (default: a monotonic clock).
    explicit CLookupPacer(LookupTracker tracker, LookupTicks ticks = {});
    bool Continue();
    LookupProceed AsProceed() {
        return [this] { return Continue(); };
    }

private:
    LookupTracker m_tracker;
    LookupTicks m_ticks;
    std::uint32_t m_lastAsk = 0;
    std::uint32_t m_previous = 0;
    bool m_answer = true;
};

// A Kvo table's rows as the writer reads them: record id = running row
// number; numbers as decimal text; null and non-text values empty.
class CKvoLookupRows final : public CLookupRowsI {
public:
    explicit CKvoLookupRows(CKvoLookupTable& table) : m_table(table) {}
    GUID DataSet() const override { return m_table.DataSetGuid(); }
    std::u16string ColumnName(int column) const override;
    void ForEachRow(const std::vector<int>& columns,
                    const std::function<void(std::uint32_t, const std::vector<std::u16string>&)>& row) override;

private:
    CKvoLookupTable& m_table;
};

// The source names of the fields, resolved in table: a name the table
// lacks throws CLookupBuildError naming field and table.
void ResolveColumns(LookupFieldsInfo& fields, const std::vector<std::vector<std::u16string>>& filterSources,
                    const std::vector<std::vector<std::u16string>>& featureSources, const CKvoLookupTable& table,
                    const std::string& tableName);

// Writes bytes to path through a hidden temporary beside it and a rename.
// Throws std::runtime_error naming the file and cause; nothing is left then.
void WriteFileReplacing(const std::string& path, const std::vector<std::uint8_t>& bytes);

// The cause a class-library exception gives, for a message: a file
// exception names its file in the host's form (a temporary file when it
// has no name).
std::string FailureText(const CException& e);

// The rebuild: the fields, maps and case flag of the full index (loaded
// for the full table) over the rows of the extracted table, written to
// outputPath. False with error set on any failure or cancel (cancelled
// then true); nothing is left under outputPath or beside it then.
bool BuildLookupIndex(CKvoLookupTable& full, const std::string& fullName, CKvoLookupTable& extracted,
                      const std::string& extractedName, const std::string& fullIndexPath,
                      const std::string& outputPath, const LookupProceed& proceed, std::string& error,
                      bool* cancelled = nullptr);

// The entry: refuses a name leaving the output folder (absolute, or with a
// ".." part), makes the folder with its parents, paces the tracker and
// rebuilds folder/name. Answers 1 when the file was written, else 0.
int BuildLookupIndexes(CKvoLookupTable& full, const std::string& fullName, CKvoLookupTable& extracted,
                       const std::string& extractedName, const std::string& fullIndexPath,
                       const std::string& outputFolder, const std::string& name, const LookupTracker& tracker,
                       std::string& error, bool* cancelled = nullptr);

}  // namespace geocode
