/*
 * Rebuilds a lookup index from two inputs: a full index gives the field descriptions and the
 * diacritic map, an extracted table gives the rows. BuildLookupIndexes checks the output name,
 * makes the folder and wraps the tracker in a pacer, then calls BuildLookupIndex. That copies the
 * descriptions, resolves their source names to columns of the extracted table, has the writer turn
 * the rows into bytes and puts these in place through a temporary file. Failures below it travel
 * as exceptions and become one error text there.
 */
#include "engine/geocode/writer/BuildDriver.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>

#include "engine/core/io/TempFiles.h"
#include "engine/core/runtime/Exceptions.h"
#include "engine/geocode/model/LookupIndexModel.h"
#include "engine/geocode/writer/ExternalSorter.h"
#include "engine/geocode/writer/OrderedWork.h"
#include "platform/win32/paths.h"

namespace geocode {

namespace {

// Milliseconds of a monotonic clock: the coarse one where there is one,
// as the pacer reads it on every call (its steps of a few milliseconds do
// not matter beside the second between asks).
std::uint32_t SteadyTicks() {
#ifdef CLOCK_MONOTONIC_COARSE
    timespec t{};
    if (::clock_gettime(CLOCK_MONOTONIC_COARSE, &t) == 0)
        return static_cast<std::uint32_t>(static_cast<std::uint64_t>(t.tv_sec) * 1000 +
                                          static_cast<std::uint64_t>(t.tv_nsec) / 1000000);
#endif
    using namespace std::chrono;
    // Also reached when the coarse clock cannot be read. The 32-bit count wraps after about 49.7
    // days, so ticks may only be compared by their unsigned difference, as the pacer does.
    return static_cast<std::uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

std::string Utf8(const std::u16string& t) {
    std::string s;
    win32::Utf8FromUtf16(t, s);
    return s;
}

}  // namespace

CLookupPacer::CLookupPacer(LookupTracker tracker, LookupTicks ticks)
    : m_tracker(std::move(tracker)), m_ticks(ticks ? std::move(ticks) : LookupTicks(SteadyTicks)) {
    // Construction counts as an ask answered with true, so the tracker is left alone for the first
    // second.
    m_lastAsk = m_previous = m_ticks();
}

bool CLookupPacer::Continue() {
    // The test uses the tick of the previous call, not a fresh one. With the last ask at 0 and
    // calls at 900, 1100 and 1101, the call at 1100 still sees 900 and repeats the old answer; the
    // one at 1101 sees 1100 and asks. An answer of false holds only until the next ask.
    if (static_cast<std::uint32_t>(m_previous - m_lastAsk) > 1000) {
        m_answer = m_tracker ? m_tracker() : true;
        m_lastAsk = m_previous;
    }
    // Read after the tracker has run, so time spent inside it counts towards the next second.
    m_previous = m_ticks();
    return m_answer;
}

std::u16string CKvoLookupRows::ColumnName(int column) const {
    CMyUnkPtr<expr::CLookupField> field;
    if (!m_table.GetField(column, field)) throw std::runtime_error("table has no field " + std::to_string(column));
    return field->GetName().GetString();
}

void CKvoLookupRows::ForEachRow(const std::vector<int>& columns,
                                const std::function<void(std::uint32_t, const std::vector<std::u16string>&)>& row) {
    const std::uint32_t blocks = m_table.BlockCount();
    STextList block;
    std::vector<std::u16string> texts(columns.size());
    // Blocks decoded ahead by readers that open the table again each.
    using Readers = COrderedWork<STextList>;
    constexpr std::size_t kBlocksPerReader = 8, kBlocksAhead = 32;
    std::optional<Readers> readers;
    if (const unsigned n = Readers::WorkersFor(blocks, kBlocksPerReader, 4); n > 0)
        readers.emplace(blocks, n, kBlocksAhead, [path = m_table.Path(), &columns]() -> Readers::Job {
            // A reader's table brings its own driver, so decoding ahead does not share the one in
            // m_table. The job keeps the table alive by holding the counted pointer; columns is
            // held by reference and belongs to the caller of ForEachRow.
            CMyUnkPtr<CKvoLookupTable> table(new CKvoLookupTable(path));
            return [table, &columns](std::size_t b) {
                STextList texts;
                table->ReadBlockTexts(static_cast<std::uint32_t>(b), columns, texts);
                return texts;
            };
        });
    // Runs on across blocks, so blocks must be taken in ascending order whichever reader decoded
    // them: blocks of 3 and 2 rows give ids 0 to 2, then 3 and 4, the same ids the table's cracker
    // makes.
    std::uint32_t id = 0;
    for (std::uint32_t b = 0; b < blocks; ++b) {
        if (readers)
            block = readers->Take(b);
        else
            m_table.ReadBlockTexts(b, columns, block);
        // Without columns the text list says nothing about rows and the division would be by zero,
        // so the block directory gives the count. Otherwise 12 texts over 3 columns make 4 rows.
        const std::size_t n = columns.empty() ? m_table.BlockRows(b) : block.size() / columns.size();
        for (std::size_t r = 0; r < n; ++r) {
            // The same strings are filled again for each row to reuse their storage; a callback
            // that wants to keep a text must copy it.
            for (std::size_t c = 0; c < columns.size(); ++c) texts[c].assign(block[r * columns.size() + c]);
            row(id++, texts);
        }
    }
}

// Entry i of a source list belongs to field i of the matching field list; a source list that is
// too short throws std::out_of_range. Columns keep the order of their source names, and a field
// without sources ends up with no columns.
void ResolveColumns(LookupFieldsInfo& fields, const std::vector<std::vector<std::u16string>>& filterSources,
                    const std::vector<std::vector<std::u16string>>& featureSources, const CKvoLookupTable& table,
                    const std::string& tableName) {
    auto resolve = [&](std::vector<LookupFieldInfo>& list, const std::vector<std::vector<std::u16string>>& sources) {
        for (std::size_t i = 0; i < list.size(); ++i) {
            list[i].columns.clear();
            for (const std::u16string& s : sources.at(i)) {
                const int c = table.FindField(s);
                if (c < 0)
                    throw CLookupBuildError(tableName + ": field " + Utf8(list[i].name) + ": the table has no field " +
                                            Utf8(s));
                list[i].columns.push_back(c);
            }
        }
    };
    resolve(fields.filters, filterSources);
    resolve(fields.features, featureSources);
}

void WriteFileReplacing(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    const std::filesystem::path target(path);
    // A bare file name has no parent path. The temporary must lie in the target's own folder,
    // because rename cannot move a file across file systems.
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    decore::TempFile file;
    try {
        file = decore::CreateTempBeside((folder / target.filename()).string());
    } catch (const std::system_error& e) {
        throw std::runtime_error(path + ": " + e.code().message());
    }
    const std::string temp = file.path;
    const int fd = file.fd;
    // Takes the error number by value, since close and unlink may overwrite errno before the
    // message is made. It always throws, so code after a call to it does not run.
    auto fail = [&](int err) {
        ::close(fd);
        ::unlink(temp.c_str());
        throw std::runtime_error(path + ": " + std::strerror(err));
    };
    std::size_t done = 0;
    // One write may take only part of the bytes, so the loop goes on from done; a call interrupted
    // by a signal is simply repeated.
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(errno);
        }
        // No progress without an error would loop forever, so it is reported as a full disk.
        if (n == 0) fail(ENOSPC);
        done += static_cast<std::size_t>(n);
    }
    // The data must be on disk before the rename, or a crash could leave the target name on an
    // incomplete file.
    if (::fsync(fd) != 0) fail(errno);
    // The descriptor must not be closed a second time after a failed close, so this path removes
    // the temporary itself instead of calling fail.
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        throw std::runtime_error(path + ": " + std::strerror(err));
    }
    // Replaces an existing target in one step; up to here the old file is untouched.
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        throw std::runtime_error(path + ": " + std::strerror(err));
    }
}

// Goes by the exception's dynamic type. An archive exception without a file name falls through to
// the general text, while a file exception without one is put down to a temporary file.
std::string FailureText(const CException& e) {
    if (const auto* f = dynamic_cast<const CFileException*>(&e)) {
        const char* cause = "the file cannot be read or written";
        switch (f->m_cause) {
            case CFileException::fileNotFound: cause = "no such file"; break;
            case CFileException::badPath: cause = "bad path"; break;
            case CFileException::accessDenied: cause = "access denied"; break;
            case CFileException::diskFull: cause = "the disk is full"; break;
            case CFileException::endOfFile: cause = "the file ends early"; break;
            default: break;
        }
        return (f->m_strFileName.empty() ? std::string("a temporary file") : win32::HostPath(f->m_strFileName)) + ": " + cause;
    }
    if (dynamic_cast<const CMemoryException*>(&e)) return "out of memory";
    if (const auto* a = dynamic_cast<const CArchiveException*>(&e); a && !a->m_strFileName.empty())
        return win32::HostPath(a->m_strFileName) + ": damaged or cut short";
    return "the build failed";
}

bool BuildLookupIndex(CKvoLookupTable& full, const std::string& fullName, CKvoLookupTable& extracted,
                      const std::string& extractedName, const std::string& fullIndexPath,
                      const std::string& outputPath, const LookupProceed& proceed, std::string& error,
                      bool* cancelled) {
    if (cancelled) *cancelled = false;
    try {
        CMyUnkPtr<CIdCrackerI> cracker;
        if (!full.GetCracker(cracker)) throw CLookupBuildError(fullName + ": the table gives no record ids");
        LookupIndexModel model;
        const GUID guid = full.DataSetGuid();
        // The loader gets the full table's GUID and cracker, as the index being read belongs to
        // that table and not to the extracted one.
        if (!model.Load(fullIndexPath, cracker, [&](GUID& g) {
                g = guid;
                return true;
            }))
            throw CLookupBuildError(model.Error());

        LookupFieldsInfo info;
        info.caseFlag = model.CaseFlag();  // settled: S6, see design/geocoding.md
        // Index 0 holds the filter fields and index 1 the feature fields, in both arrays.
        std::vector<std::vector<std::u16string>> sources[2];
        CMyUnkPtr<CFieldInfoList> lists[2];
        if (!model.GetFilterFields(0, lists[0]) || !model.GetFeatureFields(lists[1]))
            throw CLookupBuildError(fullIndexPath + ": the index gives no field descriptions");
        for (int which = 0; which < 2; ++which) {
            std::vector<LookupFieldInfo>& target = which == 0 ? info.filters : info.features;
            for (int i = 0; i < lists[which]->GetCount(); ++i) {
                CMyUnkPtr<CFieldInfo> f;
                if (!lists[which]->GetItem(i, &f)) throw CLookupBuildError(fullIndexPath + ": a field cannot be read");
                LookupFieldInfo out;
                f->GetName(out.name);
                out.required = f->IsRequired() ? 1 : 0;
                // Only feature fields can name the key field; if several are required, the last
                // one stays.
                if (which == 1 && out.required) info.keyField = out.name;
                CMyUnkPtr<CAliasListI> aliases;
                if (f->GetAliasList(aliases) && !aliases.IsEmpty())
                    for (int p = 0; p < aliases->GetCount(); ++p) {
                        std::u16string name, alias;
                        if (!aliases->GetPair(p, name, alias))
                            throw CLookupBuildError(fullIndexPath + ": an alias pair cannot be read");
                        out.aliases.emplace_back(name, alias);
                    }
                CMyUnkPtr<CPairListView> conversions;
                if (f->GetConversionMap(conversions) && !conversions.IsEmpty())
                    for (int p = 0; p < conversions->GetCount(); ++p) {
                        std::u16string from, to;
                        if (!conversions->GetPair(p, from, to))
                            throw CLookupBuildError(fullIndexPath + ": a conversion pair cannot be read");
                        out.conversions.emplace_back(from, to);
                    }
                std::vector<std::u16string> names;
                for (int s = 0; s < f->GetSourceCount(); ++s) {
                    std::u16string name;
                    if (!f->GetSourceName(s, &name))
                        throw CLookupBuildError(fullIndexPath + ": a source field name cannot be read");
                    names.push_back(name);
                }
                // No source at all passes here; one or two are the other accepted counts.
                if (names.size() > 2)
                    throw CLookupBuildError(fullIndexPath + ": field " + Utf8(out.name) +
                                            ": more than two source fields");
                // Pushed together with the field itself, which keeps both lists parallel for
                // ResolveColumns.
                sources[which].push_back(names);
                target.push_back(std::move(out));
            }
        }
        CMyUnkPtr<CCharMapView> diacritics;
        if (model.GetDiacriticMap(diacritics) && !diacritics.IsEmpty()) {
            const char16_t *plain = nullptr, *marked = nullptr;
            std::uint32_t n = 0;
            // The view hands out pointers into its own storage; the characters are copied so that
            // info does not depend on it.
            diacritics->GetPairs(&plain, &marked, &n);
            info.plain.assign(plain, plain + n);
            info.marked.assign(marked, marked + n);
        }
        // From here on only the extracted table is read; column numbers of the full table would
        // not fit it.
        ResolveColumns(info, sources[0], sources[1], extracted, extractedName);
        CKvoLookupRows rows(extracted);
        LookupIndexWriter writer(proceed);
        // The whole index is in memory before the output is touched, so a cancel or failure while
        // building leaves an existing target as it was.
        const std::vector<std::uint8_t> bytes = writer.Write(rows, info);
        WriteFileReplacing(outputPath, bytes);
        return true;
    } catch (const CLookupCancelled&) {
        // Cancelling has its own handler, so the flag separates it from real failures although
        // both return false with an error text.
        if (cancelled) *cancelled = true;
        error = outputPath + ": cancelled";
    } catch (const std::exception& e) {
        error = e.what();
    } catch (const decore::Exception& e) {
        // The writer reads the extracted table's rows.
        error = extractedName + ": " + e.Message().c_str();
    } catch (CException* e) {
        // These exceptions are thrown by pointer and must be released with Delete, after the text
        // has been taken from them. A full disk under an unnamed file reads "<output>: a temporary
        // file: the disk is full".
        error = outputPath + ": " + FailureText(*e);
        e->Delete();
    } catch (...) {
        error = outputPath + ": the build failed";
    }
    return false;
}

int BuildLookupIndexes(CKvoLookupTable& full, const std::string& fullName, CKvoLookupTable& extracted,
                       const std::string& extractedName, const std::string& fullIndexPath,
                       const std::string& outputFolder, const std::string& name, const LookupTracker& tracker,
                       std::string& error, bool* cancelled) {
    if (cancelled) *cancelled = false;
    const std::filesystem::path relative(name);
    // Judged from the text of the name alone, before any folder is made. "sub/a" passes; "sub/"
    // has no file name, and "a/../b" is refused although it would stay inside.
    bool leaves = name.empty() || relative.is_absolute() || relative.has_root_name() || !relative.has_filename();
    for (const auto& part : relative)
        if (part == "..") leaves = true;
    if (leaves) {
        error = name + ": the output name leaves the output folder";
        return 0;
    }
    const std::filesystem::path target = std::filesystem::path(outputFolder) / relative;
    std::error_code ec;
    // Folders that already exist are no error.
    std::filesystem::create_directories(target.parent_path(), ec);
    if (ec) {
        error = target.parent_path().string() + ": " + ec.message();
        return 0;
    }
    // The callback from AsProceed points at this pacer, which must therefore outlive the whole
    // build.
    CLookupPacer pacer(tracker);
    return BuildLookupIndex(full, fullName, extracted, extractedName, fullIndexPath, target.string(),
                            pacer.AsProceed(), error, cancelled)
               ? 1
               : 0;
}

}  // namespace geocode
