#include "StandinArchive.h"

#include "history/HistoryFiles.h"

#include <QDir>

#include <algorithm>
#include <cmath>
#include <set>

namespace zemlar::standin {

namespace {

constexpr qint64 SecondsPerDay = 86400;
constexpr qint64 MovingStep = 2;
constexpr qint64 ParkedStep = 30;

} // namespace

TDateTime RouteStart(const QDateTime &now, int archiveDays)
{
    const QDate first = now.toLocalTime().date().addDays(-std::max(archiveDays - 1, 0));
    return QDateTimeToDateTime(QDateTime(first, QTime(0, 0)));
}

TStandinRoute ObjectRoute(const TConfig &config, int objectNumber)
{
    return TStandinRoute(config.Seed ^ (quint32(objectNumber) * 2654435761u), config.Route);
}

QList<int> ArchiveObjects(const TConfig &config)
{
    std::set<int> numbers;
    for (const TAccount &account : config.Accounts)
        numbers.insert(account.Objects.begin(), account.Objects.end());
    return QList<int>(numbers.begin(), numbers.end());
}

bool WriteArchive(const TConfig &config, const QString &folder, const QDateTime &now, QString &error)
{
    const TDateTime start = RouteStart(now, config.ArchiveDays);
    const qint64 first = std::llround(start * SecondsPerDay);
    const qint64 last = std::llround(QDateTimeToDateTime(now) * SecondsPerDay);
    for (int object : ArchiveObjects(config)) {
        const QString objectFolder = QDir(folder).filePath(QString::number(object));
        QDir(objectFolder).removeRecursively();
        if (!QDir().mkpath(objectFolder)) {
            error = QStringLiteral("cannot create %1").arg(objectFolder);
            return false;
        }
        TStandinRoute route = ObjectRoute(config, object);
        route.Start(start);
        std::vector<TDataFileRecord> day;
        qint64 dayNumber = first / SecondsPerDay;
        auto flush = [&]() -> bool {
            if (day.empty())
                return true;
            const QDate date = DateTimeToQDateTime(double(dayNumber)).date();
            const QString name =
                QDir(objectFolder).filePath(date.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".dat"));
            try {
                WriteDataFile(name, day);
            } catch (const std::exception &e) {
                error = QString::fromUtf8(e.what());
                return false;
            }
            day.clear();
            return true;
        };
        for (qint64 second = first; second <= last; ++second) {
            route.AdvanceTo(double(second) / SecondsPerDay);
            if (second / SecondsPerDay != dayNumber) {
                if (!flush())
                    return false;
                dayNumber = second / SecondsPerDay;
            }
            const qint64 step = route.Phase() == TStandinRoute::TPhase::Parked ? ParkedStep : MovingStep;
            if (second % step != 0)
                continue;
            const TGeoCoords where = route.Position();
            day.push_back({double(second) / SecondsPerDay, where.Latitude * 60, where.Longitude * 60,
                           route.StatusBytes()});
        }
        if (!flush())
            return false;
    }
    return true;
}

} // namespace zemlar::standin
