// A day of points (43 200, one every two seconds, with stops): records per
// second converted from a history data file into a day file written to
// disk (straight, as fetched days are, and through the point table), and
// opened from it with its points; the nearest-point search over the day,
// indexed and by the linear rule.

#include "history/HistoryFiles.h"
#include "store/PointDataFile.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <random>

using namespace zemlar;

namespace {

constexpr int DayPoints = 43200;
const TDateTime Day = EncodeDateTime(QDate(2012, 3, 6), QTime(0, 0));

struct DayFiles {
    QTemporaryDir Dir;
    QString Dat, Mdat;
    std::vector<TGeoPoint> Queries;

    DayFiles()
    {
        std::mt19937 random(6032012);
        std::uniform_real_distribution<double> unit(0, 1);
        std::vector<TDataFileRecord> records;
        double lat = 51.65, lng = 39.26;
        for (int i = 0; i < DayPoints; ++i) {
            if (i % 600 < 450) { // moving three quarters of every 20 minutes
                lat += (unit(random) - 0.3) * 2e-4;
                lng += (unit(random) - 0.3) * 2e-4;
            }
            QByteArray status(12, '\0');
            status[4] = char(i % 600 < 450 ? 0x08 : 0);
            status[8] = char(i % 256);
            status[10] = char(200);
            records.push_back({Day + i * 2.0 / 86400, (long double)lat * 60, (long double)lng * 60, status});
            if (i % 97 == 0)
                Queries.emplace_back(lat + (unit(random) - 0.5) * 1e-3, lng + (unit(random) - 0.5) * 1e-3);
        }
        Dat = Dir.filePath(QStringLiteral("20120306.dat"));
        WriteDataFile(Dat, records);
        TZemlarExpertObjectPointDataFile file;
        file.Import(Dat, Day, 1, 145);
        Mdat = file.SaveAs(Dir.path(), Day, 1, 145);
    }
};

DayFiles &Files()
{
    static DayFiles files;
    return files;
}

void BM_ImportDay(benchmark::State &state)
{
    DayFiles &files = Files();
    QTemporaryDir out;
    for (auto _ : state)
        TZemlarExpertObjectPointDataFile::ImportAs(files.Dat, Day, 1, 145, out.path());
    TZemlarExpertObjectPointDataFile file;
    file.Open(out.filePath(QStringLiteral("001-000145-20120306.mdat")), false);
    if (file.RecordCount() != DayPoints)
        state.SkipWithError("points lost");
    state.SetItemsProcessed(state.iterations() * DayPoints);
}
BENCHMARK(BM_ImportDay)->Unit(benchmark::kMillisecond);

void BM_ImportDayIntoTable(benchmark::State &state)
{
    DayFiles &files = Files();
    QTemporaryDir out;
    for (auto _ : state) {
        TZemlarExpertObjectPointDataFile file;
        file.Import(files.Dat, Day, 1, 145);
        file.SaveAs(out.path(), Day, 1, 145);
        if (file.RecordCount() != DayPoints)
            state.SkipWithError("points lost");
    }
    state.SetItemsProcessed(state.iterations() * DayPoints);
}
BENCHMARK(BM_ImportDayIntoTable)->Unit(benchmark::kMillisecond);

void BM_OpenDay(benchmark::State &state)
{
    DayFiles &files = Files();
    for (auto _ : state) {
        TZemlarExpertObjectPointDataFile file;
        file.Open(files.Mdat, true);
        if (file.RecordCount() != DayPoints)
            state.SkipWithError("points lost");
    }
    state.SetItemsProcessed(state.iterations() * DayPoints);
}
BENCHMARK(BM_OpenDay)->Unit(benchmark::kMillisecond);

void BM_NearestPoint(benchmark::State &state)
{
    DayFiles &files = Files();
    TZemlarExpertObjectPointDataFile file;
    file.Open(files.Mdat, true);
    TZemlarExpertObjectPointDataSet &table = *file.DataSet();
    table.NearestRow(files.Queries.front()); // builds the index
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(table.NearestRow(files.Queries[i]));
        i = (i + 1) % files.Queries.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NearestPoint);

void BM_NearestIndexBuild(benchmark::State &state)
{
    DayFiles &files = Files();
    TZemlarExpertObjectPointDataFile file;
    file.Open(files.Mdat, true);
    TZemlarExpertObjectPointDataSet &table = *file.DataSet();
    for (auto _ : state) {
        table.SetRecNo(1);
        table.Edit();
        table.Post(); // a change: the next search builds the index anew
        benchmark::DoNotOptimize(table.NearestRow(files.Queries.front()));
    }
}
BENCHMARK(BM_NearestIndexBuild)->Unit(benchmark::kMillisecond);

void BM_NearestPointLinear(benchmark::State &state)
{
    DayFiles &files = Files();
    TZemlarExpertObjectPointDataFile file;
    file.Open(files.Mdat, true);
    const TZemlarExpertObjectPointArray points = file.DataSet()->ToArray();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(PointArrayNearestIndex(points, files.Queries[i]));
        i = (i + 1) % files.Queries.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NearestPointLinear)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
