/*
 * Presents the points of several day files as one sequence, with only the file under the cursor
 * loaded. Open builds FFiles and the total FRecordCount from headers alone, then SwitchTo loads
 * file 0. SwitchTo unloads the old file before loading the new one and reports the new table
 * through OnDataSetChange. Next and Prior move within the loaded table and cross to the
 * neighbouring file at its Eof or Bof, and set-wide record numbers are the points of earlier files
 * plus the row in the current one. First, Last, Next, Prior and LocateDateTime throw through
 * CheckOpened when the cursor is closed, while Bof, Eof, RecNo and RecordData return neutral
 * values instead.
 */
#include "store/PointCursor.h"

namespace zemlar {

namespace {

[[noreturn]] void Fail(const QString &text)
{
    throw EZemlarExpertObjectPointCursorError(text);
}

// False when either value falls outside the calendar; the time of day is ignored.
bool SameDay(TDateTime a, TDateTime b)
{
    QDate dayA, dayB;
    QTime time;
    return DecodeCalendarDateTime(a, dayA, time) && DecodeCalendarDateTime(b, dayB, time) && dayA == dayB;
}

} // namespace

TZemlarExpertObjectPointCursor::~TZemlarExpertObjectPointCursor() = default;

void TZemlarExpertObjectPointCursor::Open(const QStringList &AFileNames)
{
    try {
        // The throw lands in the catch below, so an empty list also closes whatever the cursor had
        // open.
        if (AFileNames.isEmpty())
            Fail(QStringLiteral("Список файлов пуст."));
        Close();
        std::vector<std::unique_ptr<TZemlarExpertObjectPointDataFile>> files;
        for (const QString &name : AFileNames) {
            auto file = std::make_unique<TZemlarExpertObjectPointDataFile>();
            // Only the header is read here (no auto load), so opening many files keeps no points
            // in memory.
            file->Open(name, false);
            // Files with no points are left out, so Next and Prior never stop on an empty table
            // between two files.
            if (file->RecordCount() > 0)
                files.push_back(std::move(file));
        }
        // When every file is empty, the first name is kept so that a table still exists;
        // FRecordCount then stays 0.
        if (files.empty()) {
            auto file = std::make_unique<TZemlarExpertObjectPointDataFile>();
            file->Open(AFileNames.first(), false);
            files.push_back(std::move(file));
        }
        int total = 0;
        for (const auto &file : files)
            total += std::max(0, file->RecordCount());
        // Assigned only after every file has opened; a failure above leaves FFiles empty because
        // Close already ran.
        FFiles = std::move(files);
        FRecordCount = total;
        FOpened = true;
        // Close set FFileIndex to -1, so this call always loads file 0 and fires OnDataSetChange.
        SwitchTo(0);
    } catch (const std::exception &e) {
        Close();
        throw EZemlarExpertObjectPointCursorError(
            WrapError(QStringLiteral("Ошибка открытия набора файлов данных. "), e));
    }
}

void TZemlarExpertObjectPointCursor::Close()
{
    // Listeners get the null table only if a file had been loaded; closing an unopened cursor is
    // silent.
    const bool hadFile = FFileIndex >= 0;
    FOpened = false;
    FFiles.clear();
    FFileIndex = -1;
    FRecordCount = 0;
    if (hadFile && OnDataSetChange)
        OnDataSetChange(this, nullptr);
}

void TZemlarExpertObjectPointCursor::CheckOpened() const
{
    if (!FOpened)
        Fail(QStringLiteral("Набор файлов данных не открыт."));
}

TZemlarExpertObjectPointDataSet *TZemlarExpertObjectPointCursor::Table() const
{
    // Precondition: FFileIndex is a valid index; nothing is checked here.
    return FFiles[size_t(FFileIndex)]->DataSet();
}

void TZemlarExpertObjectPointCursor::SwitchTo(int AIndex)
{
    // Switching to the file already loaded neither reloads it nor fires the event.
    if (AIndex == FFileIndex)
        return;
    if (FFileIndex >= 0)
        FFiles[size_t(FFileIndex)]->Unload();
    // Reset before Load, so if Load throws, the cursor shows no loaded file instead of an unloaded
    // one.
    FFileIndex = -1;
    FFiles[size_t(AIndex)]->Load();
    FFileIndex = AIndex;
    if (OnDataSetChange)
        OnDataSetChange(this, Table());
}

// Example: with counts 3, 5 and 2, PointsBefore(2) is 3 + 5 = 8.
int TZemlarExpertObjectPointCursor::PointsBefore(int AIndex) const
{
    int before = 0;
    for (int i = 0; i < AIndex; ++i)
        before += std::max(0, FFiles[size_t(i)]->RecordCount());
    return before;
}

void TZemlarExpertObjectPointCursor::First()
{
    CheckOpened();
    SwitchTo(0);
    Table()->First();
}

void TZemlarExpertObjectPointCursor::Last()
{
    CheckOpened();
    SwitchTo(FileCount() - 1);
    Table()->Last();
}

void TZemlarExpertObjectPointCursor::Next()
{
    CheckOpened();
    Table()->Next();
    // On the last file the table is simply left at Eof; otherwise the next file's first row
    // follows the current file's last.
    if (Table()->Eof() && FFileIndex < FileCount() - 1) {
        SwitchTo(FFileIndex + 1);
        Table()->First();
    }
}

void TZemlarExpertObjectPointCursor::Prior()
{
    CheckOpened();
    Table()->Prior();
    if (Table()->Bof() && FFileIndex > 0) {
        SwitchTo(FFileIndex - 1);
        Table()->Last();
    }
}

bool TZemlarExpertObjectPointCursor::LocateDateTime(TDateTime AValue, TdxMemDataExSmartLocateDateTimeMode AMode)
{
    CheckOpened();
    if (FRecordCount == 0)
        return false;
    int found = -1;
    // Takes the first file whose object date falls on AValue's day; later files on the same day
    // are not searched.
    for (int i = 0; i < FileCount() && found < 0; ++i)
        if (SameDay(FFiles[size_t(i)]->ObjectDate(), AValue))
            found = i;
    if (found < 0)
        return false;
    // The position is saved so that a failed search, or a thrown one, puts the cursor back where
    // it was.
    const int fileBefore = FFileIndex;
    const int rowBefore = Table()->RecNo();
    const auto restore = [&] {
        SwitchTo(fileBefore);
        Table()->SetRecNo(rowBefore);
    };
    try {
        SwitchTo(found);
        if (FFiles[size_t(found)]->LocateDateTime(AValue, AMode))
            return true;
    } catch (...) {
        restore();
        throw;
    }
    restore();
    return false;
}

bool TZemlarExpertObjectPointCursor::Bof() const
{
    // A closed or empty cursor is at both Bof and Eof.
    if (!FOpened || FRecordCount == 0)
        return true;
    return FFileIndex == 0 && Table()->Bof();
}

bool TZemlarExpertObjectPointCursor::Eof() const
{
    if (!FOpened || FRecordCount == 0)
        return true;
    return FFileIndex == FileCount() - 1 && Table()->Eof();
}

int TZemlarExpertObjectPointCursor::RecNo() const
{
    if (!FOpened || FRecordCount == 0)
        return 0;
    // Example: counts 3 and 5, second file loaded at its row 2: 3 + 2 = 5.
    return PointsBefore(FFileIndex) + Table()->RecNo();
}

void TZemlarExpertObjectPointCursor::SetRecNo(int AValue)
{
    if (!FOpened || AValue < 1 || AValue > FRecordCount)
        return;
    int before = 0;
    for (int i = 0; i < FileCount(); ++i) {
        const int count = std::max(0, FFiles[size_t(i)]->RecordCount());
        // Example: AValue 5 with counts 3 and 5: file 0 fails 5 <= 3, before becomes 3, file 1
        // holds it since 5 <= 8, and its row is 5 - 3 = 2.
        if (AValue <= before + count) {
            SwitchTo(i);
            Table()->SetRecNo(AValue - before);
            return;
        }
        before += count;
    }
}

TZemlarExpertObjectPoint TZemlarExpertObjectPointCursor::RecordData() const
{
    if (!FOpened || FFileIndex < 0)
        return {};
    return Table()->RecordData();
}

TDateTime TZemlarExpertObjectPointCursor::ObjectDateBeg() const
{
    // The first file kept by Open in the order of the names given; nothing here sorts them by
    // date.
    return FFiles.empty() ? 0 : FFiles.front()->ObjectDate();
}

TDateTime TZemlarExpertObjectPointCursor::ObjectDateEnd() const
{
    return FFiles.empty() ? 0 : FFiles.back()->ObjectDate();
}

} // namespace zemlar
