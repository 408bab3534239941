// The discrete sensors report's cache file (".scf") on arbitrary bytes. The
// reader raises nothing: a file it refuses is deleted, so the day file is
// read again; a file it takes stays and gives only intervals the file pass
// can have made for that day file and sensor, which write and read back
// unchanged.
//
// FUZZ_WRITE_SEED=<file> writes a cache file of the target's day file, as
// the report writes it, to that file (the seed of fuzz/corpus/fuzz_sensorcache).

#define FUZZ_TARGET_NAME "fuzz_sensorcache"
#include "FuzzCheck.h"

#include "player/report/ReportDiscreteSensors.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace zemlar;

namespace {

constexpr TZemlarExpertObjectPointValue Sensor = opvEngineSensor;

TDiscreteSensorsCache::TKey Key()
{
    TDiscreteSensorsCache::TKey key;
    key.Day = 40974; // 2012-03-06
    key.ServerID = 1;
    key.ObjectNumber = 145;
    key.RecordCount = 17280;
    key.SourceName = QStringLiteral("20120306.dat");
    key.SourceSize = 431999;
    key.SourceHash = QStringLiteral("9E107D9D372BB6826BD81D3542A419D6");
    return key;
}

TZemlarExpertObjectStageArray Intervals()
{
    const TDiscreteSensorsCache::TKey key = Key();
    TZemlarExpertObjectStageArray intervals;
    const double hours[] = {0, 7.5, 8.25, 12, 13.1, 18, 23.99};
    for (int i = 0; i + 1 < int(std::size(hours)); ++i) {
        TZemlarExpertObjectStage r;
        r.StageType = ostValue;
        r.StageID = i;
        r.ServerID = key.ServerID;
        r.ObjectNumber = key.ObjectNumber;
        r.DateBeg = key.Day + hours[i] / 24;
        r.DateEnd = key.Day + hours[i + 1] / 24;
        r.ValueType = Sensor;
        r.Value = i % 2;
        intervals.push_back(r);
    }
    return intervals;
}

bool Read(const QString &name, TZemlarExpertObjectStageArray &intervals)
{
    try {
        TZemlarExpertObjectStageDataSet work;
        const bool taken = TDiscreteSensorsCache::Read(name, Key(), Sensor, work);
        intervals = work.ToArray();
        return taken;
    } catch (const std::exception &) {
        CHECK(!"the reader raised");
    }
    return false;
}

void Write(const QString &name, const TZemlarExpertObjectStageArray &intervals)
{
    TZemlarExpertObjectStageDataSet work;
    work.FromArray(intervals);
    TDiscreteSensorsCache::Write(name, Key(), work);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static QTemporaryDir dir;
    static const QString name = dir.path() + "/001-000145-20120306-opvEngineSensor.scf";
    static const QString again = dir.path() + "/again.scf";
    static const bool seeded = [] {
        if (const char *seed = std::getenv("FUZZ_WRITE_SEED"))
            Write(QString::fromLocal8Bit(seed), Intervals());
        return true;
    }();
    CHECK(seeded && dir.isValid());
    {
        QFile file(name);
        CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        CHECK(file.write(reinterpret_cast<const char *>(data), qint64(size)) == qint64(size));
    }
    TZemlarExpertObjectStageArray intervals;
    if (!Read(name, intervals)) {
        CHECK(!QFile::exists(name));
        CHECK(intervals.empty());
        return 0;
    }
    CHECK(QFile::exists(name));
    const TDiscreteSensorsCache::TKey key = Key();
    for (const TZemlarExpertObjectStage &r : intervals) {
        CHECK(r.StageType == ostValue && r.ServerID == key.ServerID && r.ObjectNumber == key.ObjectNumber);
        CHECK(r.ValueType == Sensor && (r.Value == 0 || r.Value == 1));
        CHECK(std::isfinite(r.DateBeg) && std::isfinite(r.DateEnd) && r.DateBeg <= r.DateEnd);
        CHECK(std::floor(r.DateBeg) >= key.Day - 1 && std::floor(r.DateEnd) <= key.Day);
    }
    Write(again, intervals);
    TZemlarExpertObjectStageArray read;
    CHECK(Read(again, read));
    CHECK(read == intervals);
    return 0;
}
