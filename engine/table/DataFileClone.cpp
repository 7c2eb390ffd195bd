/*
 * Opens a second data file on the same table as an open source and sets it to match the source:
 * its fields, current index, active range, expression filters and current record. Configure sets
 * these in order, and CloneCursor wraps it. CloneCursor refuses an exclusive source, lends an
 * encrypted source's password to the session for the open only, and on success or failure removes
 * the lent password and ends the source's read.
 */
#include "engine/table/DataFileClone.h"

#include <string>

#include "engine/table/DataFile.h"
#include "engine/table/DataFileCursor.h"
#include "engine/base/DbEngineError.h"
#include "engine/base/DbSession.h"
#include "engine/index/IndexFile.h"
#include "engine/index/RecordFilter.h"

namespace orrisel::engine {
namespace {

void CopyLogicalFields(TDataFile& source, TDataFile& clone) {
    FieldDescriptorList fields(source.Fields().GetFieldCount());
    // Logical field numbers start at 1, so slot i holds field i+1.
    for (std::size_t i = 0; i < fields.size(); ++i)
        source.Fields().GetFieldDescriptor(TFieldList::Logical, static_cast<std::uint16_t>(i + 1), fields[i]);
    clone.Fields().SetLogicalFields(std::move(fields));
}

void CopyRange(TDataFile& source, TDataFile& clone) {
    const TIndexCursor& from = source.IndexFile().Cursor();
    if (!from.RangeActive()) return;
    TIndexFile& index = clone.IndexFile();
    index.SetRangeStart(from.RangeStartKey());
    index.SetRangeEnd(from.RangeEndKey());
    index.ActivateRange();
    index.Cursor().BuildAllFilterBitmaps();
}

void CopyFilters(TDataFile& source, TDataFile& clone) {
    TIndexFile& from = source.IndexFile();
    TDataFileCursor cursor(clone);
    for (int n = 0; n < from.GetFilterCount(); ++n) {
        const TFilter* filter = from.GetFilter(n);
        // A callback filter has no tree and is not copied.
        if (filter == nullptr || filter->Tree() == nullptr) continue;
        TFilter* handle = nullptr;
        CheckEngineStatus(cursor.AddFilter(CopyExpressionTree(filter->Tree()), filter->Restricted(), handle));
        // A new filter starts inactive, so only the source's active filters are activated here.
        if (filter->Active()) CheckEngineStatus(cursor.ActivateFilter(handle));
    }
}

void Configure(TDataFile& source, TDataFile& clone) {
    clone.SetFileName(source.FileName());
    clone.SetReadOnly(source.ReadOnly());
    clone.SetInMemory(source.InMemory());
    // The clone is always opened non-exclusive, whatever the source's setting.
    clone.SetExclusive(false);
    clone.OpenTable();
    CopyLogicalFields(source, clone);
    TDataFileCursor cursor(clone);
    // The index is switched before the range is copied because selecting an index resets the
    // range.
    cursor.SwitchToIndex(TDataFileCursor(source).GetCurrentIndexName());
    CopyRange(source, clone);
    CopyFilters(source, clone);
    // Placing comes last so that the copied range and filters already decide which records are
    // visible.
    CheckEngineStatus(cursor.SetToCursor(source));
}

}  // namespace

std::unique_ptr<TDataFile> CloneCursor(TDataFile& source) {
    if (source.Exclusive()) RaiseEngineError(status::AccessDenied, source.FileName());
    if (source.StrictChangeDetection()) source.BeginRead();
    TFileSession& session = GetEngineSession();
    const std::string password = source.GetTablePassword();
    // The clone opens with the source's password, lent only for the open.
    const bool lend = source.IsEncrypted() && !session.HasPassword(password);
    if (lend) session.AddPassword(password);
    auto clone = std::make_unique<TDataFile>(source.Owner());
    try {
        Configure(source, *clone);
    } catch (...) {
        if (lend) session.RemovePassword(password);
        source.EndRead();
        throw;
    }
    if (lend) session.RemovePassword(password);
    source.EndRead();
    return clone;
}

}  // namespace orrisel::engine
