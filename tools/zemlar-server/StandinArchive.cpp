/*
 * Generates history day files and JPEG photos from seeded routes. RouteStart fixes the midnight
 * where every route begins, ObjectRoute derives each object's route from the configured seed and
 * the object number, and WriteArchive walks every object from ArchiveObjects through its route
 * second by second, buffering one day of records at a time and writing it out at each day change.
 * WritePhoto saves the picture built by StandinPhoto under the object's folder.
 */
#include "StandinArchive.h"

#include "history/HistoryFiles.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QSaveFile>

#include <algorithm>
#include <cmath>
#include <set>

namespace zemlar::standin {

namespace {

constexpr qint64 SecondsPerDay = 86400;
// Record spacing in seconds while moving and while parked; a record is kept only on seconds of the
// absolute day-based clock that divide evenly by the step.
constexpr qint64 MovingStep = 2;
constexpr qint64 ParkedStep = 30;

} // namespace

TDateTime RouteStart(const QDateTime &now, int archiveDays)
{
    // Midnight of the local day archiveDays-1 days before today: 7 gives six days back, while 0
    // and 1 both give today's midnight.
    const QDate first = now.toLocalTime().date().addDays(-std::max(archiveDays - 1, 0));
    return QDateTimeToDateTime(QDateTime(first, QTime(0, 0)));
}

TStandinRoute ObjectRoute(const TConfig &config, int objectNumber)
{
    // The seed is mixed with the object number, so each object gets its own route for a given seed
    // and the same route on every run.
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
    // TDateTime counts days, so times become whole seconds by multiplying by 86400 and rounding.
    const qint64 first = std::llround(start * SecondsPerDay);
    const qint64 last = std::llround(QDateTimeToDateTime(now) * SecondsPerDay);
    for (int object : ArchiveObjects(config)) {
        const QString objectFolder = QDir(folder).filePath(QString::number(object));
        // The object's old folder is removed first, so files of days no longer in the period do
        // not remain beside the new ones.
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
        // The route is advanced every second even when no record is kept, so its state follows
        // time at one-second resolution; a new whole-day number flushes the previous day's buffer
        // before this second is recorded.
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
        // Writes the last, partial day up to `now`.
        if (!flush())
            return false;
    }
    return true;
}

QByteArray StandinPhoto(int objectNumber, int camera, const QDateTime &when)
{
    // Bands whose colours follow the object and camera, a bar whose length
    // follows the second of the shot.
    QImage image(160, 120, QImage::Format_RGB32);
    const int hue = (objectNumber * 47 + camera * 97) % 360;
    for (int y = 0; y < image.height(); ++y) {
        const QColor band = QColor::fromHsv((hue + (y / 20) * 30) % 360, 160, 220);
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, band.rgb());
    }
    // Bar width is (second+1)*160/60 pixels: second 0 gives 2, second 29 gives 80, second 59 fills
    // the 160-pixel width.
    const int bar = (when.time().second() + 1) * image.width() / 60;
    for (int y = 100; y < 112; ++y)
        for (int x = 0; x < bar; ++x)
            image.setPixel(x, y, qRgb(20, 20, 20));
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 85);
    return data;
}

bool WritePhoto(const QString &folder, int objectNumber, int camera, const QDateTime &when, QString &error)
{
    const QString objectFolder = QDir(folder).filePath(QString::number(objectNumber));
    const QByteArray data = StandinPhoto(objectNumber, camera, when);
    // Empty data means the JPEG encoding failed.
    if (data.isEmpty() || !QDir().mkpath(objectFolder)) {
        error = QStringLiteral("cannot write a photo into %1").arg(objectFolder);
        return false;
    }
    QSaveFile file(objectFolder + QLatin1Char('/') + when.toString(QStringLiteral("yyyyMMddhhmmss")) +
                   QLatin1Char('_') + QString::number(camera) + QStringLiteral(".jpg"));
    // QSaveFile writes to a temporary file and replaces the target only on commit; a short write
    // counts as failure.
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
        error = QStringLiteral("cannot write %1: %2").arg(file.fileName(), file.errorString());
        return false;
    }
    return true;
}

} // namespace zemlar::standin
