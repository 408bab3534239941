// The route cache file (".rcf") of one day on arbitrary bytes, read the way
// a period is loaded. A foreign or corrupt file never fails the load: it is
// deleted and the day built again, to the same route as a build without the
// cache, and the new file is taken at the next load. A file that is taken
// gives a route the period can join: identifiers equal to the indexes, the
// points in stage order and as many as the stages count.
//
// FUZZ_WRITE_SEED=<file> writes the cache file of the target's day, as the
// builder writes it, to that file (the seed of fuzz/corpus/fuzz_routecache).

#define FUZZ_TARGET_NAME "fuzz_routecache"
#include "FuzzCheck.h"

#include "history/HistoryFiles.h"
#include "player/route/RouteBuilder.h"
#include "player/route/RouteTexts.h"
#include "store/PointDataFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace zemlar;

namespace {

const TZemlarExpertObjectHandle Object{0, 1, 145};
const QDate Date(2012, 3, 6);

TZemlarExpertObjectFilter Filter()
{
    TZemlarExpertObjectFilter filter;
    filter.Defaults(0);
    return filter;
}

// A short day: parked, a drive north with ignition on, parked again.
std::vector<TDataFileRecord> Records()
{
    QByteArray off(12, '\0'), on(12, '\0');
    on[4] = char(0x08);
    on[7] = off[7] = char(0x02);
    on[8] = off[8] = char(0x80);
    const TDateTime start = EncodeDateTime(Date, QTime(8, 0));
    std::vector<TDataFileRecord> records;
    double lat = 51.6;
    for (int i = 0; i < 18; ++i) {
        const bool driving = i >= 5 && i < 12;
        if (driving)
            lat += 0.003;
        records.push_back({start + i * 60 / 86400.0, (long double)lat * 60, 39.2L * 60, driving ? on : off});
    }
    return records;
}

struct TRoute {
    TZemlarExpertObjectStageArray Stages;
    TZemlarExpertObjectPointArray Points;
    bool Built = false;
};

class TSetup {
public:
    TSetup()
    {
        CHECK(FDir.isValid());
        const QString local = FDir.path() + "/local/" + Object.ToText();
        CHECK(QDir().mkpath(local));
        const QString dat = FDir.path() + "/day.dat";
        WriteDataFile(dat, Records());
        TZemlarExpertObjectPointDataFile file;
        file.Import(dat, EncodeDateTime(Date, QTime(0, 0)), Object.ServerID, Object.ObjectNumber);
        file.SaveAs(local, file.ObjectDate(), Object.ServerID, Object.ObjectNumber);
        Builder = TZemlarExpertFilterBuilderRoute({FDir.path() + "/local/", FDir.path() + "/report/"});
        CacheName = Builder.CacheFileName(Object, EncodeDateTime(Date, QTime(0, 0)), Filter());
        Reference = Build(false);
        CHECK(Reference.Built && !Reference.Stages.empty() && !Reference.Points.empty());
        if (const char *seed = std::getenv("FUZZ_WRITE_SEED")) {
            QFile from(CacheName);
            CHECK(from.open(QIODevice::ReadOnly));
            QFile to(QString::fromLocal8Bit(seed));
            CHECK(to.open(QIODevice::WriteOnly | QIODevice::Truncate));
            CHECK(to.write(from.readAll()) == from.size());
        }
    }

    TRoute Build(bool cache) const
    {
        TRoute route;
        try {
            Builder.BuildPeriod(Object, EncodeDateTime(Date, QTime(0, 0)), EncodeDateTime(Date, QTime(23, 59, 59)),
                                false, false, Filter(), cache, route.Stages, route.Points,
                                [&route](int, int, const QString &comment, bool &) {
                                    if (comment == texts::StepBuildRoute)
                                        route.Built = true;
                                });
        } catch (const EException &) {
            CHECK(!"a cache file failed the load");
        }
        return route;
    }

    TZemlarExpertFilterBuilderRoute Builder;
    QString CacheName;
    TRoute Reference;

private:
    QTemporaryDir FDir;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const TSetup setup;
    {
        QFile file(setup.CacheName);
        CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        CHECK(file.write(reinterpret_cast<const char *>(data), qint64(size)) == qint64(size));
    }
    const TRoute route = setup.Build(true);
    if (route.Built) {
        CHECK(route.Stages == setup.Reference.Stages);
        CHECK(route.Points == setup.Reference.Points);
        const TRoute again = setup.Build(true);
        CHECK(!again.Built && again.Stages == setup.Reference.Stages);
        return 0;
    }
    // Taken: the file stays, and the route is one the period can join.
    CHECK(QFile::exists(setup.CacheName));
    qint64 counted = 0;
    for (size_t i = 0; i < route.Stages.size(); ++i) {
        CHECK(route.Stages[i].StageID == int(i));
        CHECK(route.Stages[i].PointCount >= 0);
        counted += route.Stages[i].PointCount;
    }
    CHECK(counted == qint64(route.Points.size()));
    int previous = 0;
    for (const TZemlarExpertObjectPoint &point : route.Points) {
        const QVariant &id = point[opvStageID];
        CHECK(id.isValid() && !id.isNull());
        CHECK(id.toInt() >= previous && id.toInt() < int(route.Stages.size()));
        previous = id.toInt();
    }
    return 0;
}
