// The start-up rebuild of the local database: every row copied into the
// fresh schema, defaults filled where NULL, the fixed rows reset, compacted
// beside the live file, synced and renamed over it. Target: 0.5 s for 500
// objects, 20 servers, 50 filters and a store of 10 000 entries.

#include "shell/ExpertStore.h"
#include "store/Database.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace zemlar;

namespace {

struct TBenchHome {
    QTemporaryDir dir;
    TZemlarExpertDatabase db;

    TBenchHome()
    {
        QDir().mkpath(dir.path() + QStringLiteral("/temp"));
        TZemlarExpertDatabaseSetup setup;
        setup.HomeDir = dir.path() + QLatin1Char('/');
        setup.TempDir = dir.path() + QStringLiteral("/temp/");
        setup.ProgramVersion = QStringLiteral("1.2.9.9");
        setup.SessionDate = 40659.5;
        db.SetSetup(setup);
    }

    void Insert(const QString &sql, int count, int first = 1)
    {
        for (int id = first; id < first + count; ++id)
            db.DBExecQuery(sql, {QStringLiteral("id")}, {QString::number(id)});
    }

    // The user's rows: objects, servers, filters and the store; NULL columns
    // are filled by the first rebuild.
    void Fill()
    {
        db.DBExecQuery(QStringLiteral("BEGIN"), {}, {});
        Insert(QStringLiteral("INSERT INTO TObject (ObjectID, Name, ShortName, ServerID, ObjectNumber) "
                              "VALUES (:id, 'Объект мониторинга № ' || :id, 'Объект № ' || :id, :id % 20, 1000 + :id)"),
               500);
        Insert(QStringLiteral("INSERT INTO TServer (ServerID, Name) VALUES (:id, 'Сервер ' || :id)"), 19);
        Insert(QStringLiteral("INSERT INTO TFilter (FilterID, Name) VALUES (:id, 'Фильтр ' || :id)"), 49);
        db.DBExecQuery(QStringLiteral("COMMIT"), {}, {});
        TZemlarExpertStore store;
        for (int i = 0; i < 10000; ++i)
            store.StoreString(QStringLiteral("TFormZemlarExpertWindow%1.Grid.Layout").arg(i),
                              QStringLiteral("0102030405060708090A0B0C0D0E0F%1").arg(i));
        QStringList lines;
        store.SaveToStrings(lines, true);
        db.DBWriteStrings(QStringLiteral("TStore"), QStringLiteral("Store"), lines);
    }
};

void BM_RebuildFull(benchmark::State &state)
{
    TBenchHome home;
    home.db.DBInitAndPrepare();
    home.Fill();
    home.db.DBInitAndPrepare();
    for (auto _ : state)
        home.db.DBInitAndPrepare();
    state.counters["objects"] = double(home.db.DBGetRecords(dbtObject).size());
    state.counters["store_lines"] = double(home.db.DBReadStrings(QStringLiteral("TStore"), QStringLiteral("Store")).size());
}
BENCHMARK(BM_RebuildFull)->Unit(benchmark::kMillisecond)->UseRealTime();

// A database holding only the fixed rows.
void BM_RebuildEmpty(benchmark::State &state)
{
    TBenchHome home;
    home.db.DBInitAndPrepare();
    for (auto _ : state)
        home.db.DBInitAndPrepare();
}
BENCHMARK(BM_RebuildEmpty)->Unit(benchmark::kMillisecond)->UseRealTime();

// The first start: no database yet.
void BM_FirstStart(benchmark::State &state)
{
    TBenchHome home;
    const QString file = home.db.GetDBFullFileName();
    for (auto _ : state) {
        state.PauseTiming();
        home.db.DBCloseDefConnection();
        QFile::remove(file);
        state.ResumeTiming();
        home.db.DBInitAndPrepare();
    }
}
BENCHMARK(BM_FirstStart)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
