// The rows of the check-in and undo check-out lists, one per check-out of
// the log: their texts, the "%c" dates of the user's locale and the sort
// that reads those dates back.
#pragma once

#include <locale.h>

#include <string>
#include <vector>

#include "platform/com/ptr.h"
#include "platform/host/data/interfaces.h"

namespace handheld {

struct CheckoutRow {
    std::u16string featureClass;    // column 0: the output data set's name
    std::u16string version;         // the entry's version name (not shown)
    std::u16string checkoutName;    // column 1
    std::u16string targetDatabase;  // column 2: WorkspaceDisplayText of the source
    std::u16string folder;          // column 3: the output workspace's path
    std::u16string checkoutDate;    // column 4: "%c"
    std::u16string modifiedDate;    // column 5: ModifiedDateText of the output
    _com_ptr_t<IUnknown> outputName;

    // Columns 0 to 5; any other: "".
    const std::u16string& Column(int column) const;
};

inline constexpr int kCheckoutColumnCount = 6;

// The time locale of the user's environment (LC_ALL, LC_TIME, LANG); the
// "C" locale when that cannot be had. Made once, never freed.
locale_t UserTimeLocale();

// A date of the log (an automation date, local time) as "%c" of `locale`;
// "" for a date out of range.
std::u16string CheckoutDateText(DATE date, locale_t locale);
// Parses a "%c" text of `locale` back to the same automation date; false
// when the text is not one.
bool ParseCheckoutDate(const std::u16string& text, locale_t locale, DATE& date);

// The target database text of a data set name: "<Version> (<Server>)" when
// its workspace name's connection properties give both as texts, else the
// workspace path; "" without a data set name or workspace name.
std::u16string WorkspaceDisplayText(IUnknown* datasetName);
// The modification time of the file <workspace path>\<name> as "%c" in
// local time; "" when there is no such file or no data set name.
std::u16string ModifiedDateText(IUnknown* datasetName, locale_t locale);

// The same workspace: both present; equal types, category texts, browse
// names and factories; then, when both have connection properties, equal
// "SERVER", "INSTANCE" and "DATABASE" (a property that cannot be read is
// missing; missing equals only missing), and equal servers decide; else
// the paths decide. Texts compare exactly.
bool SameWorkspaceName(IHostWorkspaceName* a, IHostWorkspaceName* b);

// Columns 0 to 3 by character codes; 4 and 5 by date when both texts parse
// as dates of `locale` (else by character codes); other columns 0.
int CompareCheckoutRows(const CheckoutRow& a, const CheckoutRow& b, int column, locale_t locale);
// A stable ascending sort by one column.
void SortCheckoutRows(std::vector<CheckoutRow>& rows, int column, locale_t locale);

// The workspace and version an edit session is editing.
struct EditedWorkspace {
    _com_ptr_t<IHostWorkspaceName> name;
    std::u16string version;
};

// The rows of the log's entries in index order (entries without a source
// or an output name are skipped): with `edited`, only the entries taken
// from that workspace whose version equals it ignoring case (the check-in
// list); without, every entry (the undo check-out list). Not sorted. A log
// without entries gives none.
std::vector<CheckoutRow> ReadCheckoutRows(IUnknown* log, const EditedWorkspace* edited, locale_t locale);

// Equal ignoring case (ASCII and Latin letters as the log compares them).
bool SameVersionName(const std::u16string& a, const std::u16string& b);

}  // namespace handheld
