// The day file ("mdat") reader and the point table's import of history data
// files on arbitrary bytes. Opening and loading a day file succeeds or
// raises one of the program's exceptions; a file that loads is saved, and
// that file loads again and saves to the same bytes. The import keeps at
// most one point per complete record, sorted by time, and raises nothing
// but the empty-source error; written straight into a stream it gives the
// bytes the table writes; the nearest search finds a row unless none has a
// position.

#define FUZZ_TARGET_NAME "fuzz_pointfile"
#include "FuzzCheck.h"

#include "history/HistoryFiles.h"
#include "store/PointDataFile.h"
#include "store/ValueStream.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <cstddef>
#include <cstdint>

using namespace zemlar;

namespace {

const TDateTime Day = 40974; // 2012-03-06

QByteArray ReadAll(const QString &name)
{
    QFile file(name);
    CHECK(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

void DayFile(const QString &folder, const QByteArray &bytes)
{
    const QString name = QDir(folder).filePath(QStringLiteral("001-000145-20120306.mdat"));
    {
        QFile file(name);
        CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        CHECK(file.write(bytes) == bytes.size());
    }
    TZemlarExpertObjectPointDataFile file;
    try {
        file.Open(name, false);
    } catch (const EException &) {
        CHECK(!file.Opened() || file.FileName() == name);
        return;
    }
    CHECK(file.Opened() && !file.Loaded());
    try {
        file.Load();
    } catch (const EException &) {
        return;
    }
    CHECK(file.Loaded());
    const QString saved = QDir(folder).filePath(QStringLiteral("002-000145-20120306.mdat"));
    CHECK(file.SaveAs(folder, file.ObjectDate(), 2, 145) == saved);
    const QByteArray first = ReadAll(saved);

    TZemlarExpertObjectPointDataFile again;
    again.Open(saved, true);
    CHECK(again.RecordCount() == file.RecordCount());
    again.SaveAs(folder, again.ObjectDate(), 2, 145);
    CHECK(ReadAll(saved) == first);
}

void Import(const QByteArray &bytes)
{
    TZemlarExpertObjectPointDataSet table;
    try {
        table.Import(bytes, bytes.isEmpty() ? 0 : Day, 1, 145);
    } catch (const EException &) {
        CHECK(bytes.isEmpty());
        return;
    }
    CHECK(table.RecordCount() <= CountDataFileImageRecords(bytes));
    double last = 0;
    for (int row = 0; row < table.RecordCount(); ++row) {
        const double time = table.CellValue(row, opvDateTime).toDouble();
        CHECK(time >= last && std::floor(time) == Day);
        last = time;
    }
    QBuffer viaTable, straight;
    CHECK(viaTable.open(QIODevice::WriteOnly) && straight.open(QIODevice::WriteOnly));
    table.WriteToStream(&viaTable);
    TValueWriter writer(straight, 1 + int(bytes.size() % 512)); // flushed at odd places
    TZemlarExpertObjectPointImportWriter(bytes, Day, 1, 145).WriteToStream(writer);
    writer.Flush();
    CHECK(straight.data() == viaTable.data());
    // The nearest row exists unless no row has a position at all.
    bool anyPosition = false;
    for (int row = 0; row < table.RecordCount(); ++row)
        anyPosition = anyPosition || (std::isfinite(table.CellValue(row, opvLat).toDouble()) &&
                                      std::isfinite(table.CellValue(row, opvLng).toDouble()));
    try {
        const int row = table.NearestRow(TGeoPoint(51.7, 39.2));
        CHECK(anyPosition && row >= 0 && row < table.RecordCount());
    } catch (const EZemlarExpertObjectPointError &) {
        CHECK(!anyPosition);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static QTemporaryDir dir;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    DayFile(dir.path(), bytes);
    Import(bytes);
    return 0;
}
