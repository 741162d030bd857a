// Attribute indexes of an extracted data set: every index of the source data
// set (<source>.idx\<name>.xml with its <name>.ixx) built anew over the
// extracted table into <extracted>.idx\<name>.ixx and entered in
// <extracted>.idi.
//
//   source index folder   <source folder><source title>.idx\ (a folder)
//   copy index folder     <extracted folder><extracted title>.idx\ (a folder)
//   copy index            <copy index folder><name>.ixx, <name>.xml
//   descriptor entry      .\<extracted title>.idx\<name>.ixx
//
// Each index goes through the attribute-index builder's one rebuild path
// (kvo2x0ixx::CIxxBuilder::RebuildIndex), so formula and plain indexes alike
// are built with their own encoder texts. A build is written under
// temporary names and renamed only once it succeeded: a failed build leaves
// nothing under the index's final names and no descriptor entry, so the
// skip rule (index, parameter file and descriptor present = done) never
// keeps a broken index.
#pragma once

#include <string>

#include "engine/Bixx/build/IxxBuildEntry.h"
#include "engine/extensions/dda/DDA.h"

namespace geocodeext {

// The index builder's cancel query over a tracker (one reference held):
// cancelled exactly when a tracker is held and its Continue answers false.
class CGCCanceller final : public kvo2x0ixx::CancelChecker {
public:
    explicit CGCCanceller(dda::IDDATrackCancel* tracker);
    ~CGCCanceller() override;
    CGCCanceller(const CGCCanceller&) = delete;
    CGCCanceller& operator=(const CGCCanceller&) = delete;
    bool IsCancelled() override;

private:
    dda::IDDATrackCancel* m_tracker;
};

// The index folder of a table: its path with the extension replaced by
// ".idx", and a trailing "\".
std::u16string IndexFolderOf(const std::u16string& table);
// The descriptor of a table: folder + title + ".idi".
std::u16string DescriptorOf(const std::u16string& table);

// Every index of the source data set rebuilt over the extracted table;
// count receives the number rebuilt. False only on an unexpected failure.
bool RebuildDataSetIndexes(const std::u16string& extracted, const std::u16string& source,
                           const std::u16string& prefix, const std::u16string& suffix, int* count,
                           dda::IDDATrackCancel* tracker);

// One index, from the source index's parameter file; false when it was done
// before (nothing rebuilt or posted) or failed. Posts 1226 before and 1227
// after a success; steps the tracker's progress bar once in every case.
bool RebuildIndex(const std::u16string& extracted, const std::u16string& source,
                  const std::u16string& parameterFile, dda::IDDATrackCancel* tracker);

}  // namespace geocodeext
