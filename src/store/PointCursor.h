#pragma once
// A read cursor over the points of several day files as one sequence. Only
// the file under the cursor holds its points in memory; the others are
// known by their headers, which give the counts.

#include "shell/ObjectEx.h"
#include "store/PointDataFile.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace zemlar {

class EZemlarExpertObjectPointCursorError : public EZemlarExpertError {
public:
    using EZemlarExpertError::EZemlarExpertError;
    const char *ClassName() const noexcept override { return "EZemlarExpertObjectPointCursorError"; }
};

class TZemlarExpertObjectPointCursor;
// The loaded file changed: its point table, or null when none is loaded.
using TZemlarExpertObjectPointCursorDataSetChangeEvent =
    std::function<void(TZemlarExpertObjectPointCursor *ASender, TZemlarExpertObjectPointDataSet *ADataSet)>;

class TZemlarExpertObjectPointCursor : public TObjectEx {
public:
    TZemlarExpertObjectPointCursor() = default;
    ~TZemlarExpertObjectPointCursor() override;

    // Opens the day files by their headers, keeps those with points (or the
    // first one when none has any) and loads the first. Any failure leaves
    // the cursor closed.
    void Open(const QStringList &AFileNames);
    void Close();
    bool Opened() const { return FOpened; }

    void First();
    void Last();
    void Next();
    void Prior();
    bool LocateDateTime(TDateTime AValue, TdxMemDataExSmartLocateDateTimeMode AMode);

    // BOF and EOF of the set (named like the table's, EOF being a C macro).
    bool Bof() const;
    bool Eof() const;
    // From 1 over the whole set; 0 when it has no points. Setting a number
    // outside 1…RecordCount() is ignored.
    int RecNo() const;
    void SetRecNo(int AValue);
    int RecordCount() const { return FRecordCount; }
    TZemlarExpertObjectPoint RecordData() const;

    int FileCount() const { return int(FFiles.size()); }
    TZemlarExpertObjectPointDataFile *Files(int AIndex) const { return FFiles.at(size_t(AIndex)).get(); }
    int FileIndex() const { return FFileIndex; }
    TDateTime ObjectDateBeg() const;
    TDateTime ObjectDateEnd() const;

    TZemlarExpertObjectPointCursorDataSetChangeEvent OnDataSetChange;

private:
    void CheckOpened() const;
    void SwitchTo(int AIndex);
    TZemlarExpertObjectPointDataSet *Table() const;
    int PointsBefore(int AIndex) const;

    bool FOpened = false;
    std::vector<std::unique_ptr<TZemlarExpertObjectPointDataFile>> FFiles;
    int FFileIndex = -1;
    int FRecordCount = 0;
};

} // namespace zemlar
