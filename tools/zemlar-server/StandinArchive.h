#pragma once
// The stand-in archive's day files: each object's route of the last days as
// history data files "<folder>/<object>/<yyyymmdd>.dat", one record every
// 2 seconds while the vehicle is on the move and every 30 seconds while it
// is parked. The routes start at midnight of the first of those days; the
// server's live routes start there too, so the two agree.

#include "StandinConfig.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace zemlar::standin {

// Midnight (local time) of the first archive day before `now`.
TDateTime RouteStart(const QDateTime &now, int archiveDays);

// The seeded route of an object as the server drives it.
TStandinRoute ObjectRoute(const TConfig &config, int objectNumber);

// Every object of every account, each once, in ascending order.
QList<int> ArchiveObjects(const TConfig &config);

// Writes the day files of config.ArchiveDays days up to `now`, replacing
// older ones of those objects. False with error set when a file could not
// be written.
bool WriteArchive(const TConfig &config, const QString &folder, const QDateTime &now, QString &error);

// A photo of a camera shot: a small JPEG picture that differs by object,
// camera and time.
QByteArray StandinPhoto(int objectNumber, int camera, const QDateTime &when);
// "<folder>/<object>/<yyyymmddhhnnss>_<camera>.jpg"; false with error set when
// it could not be written.
bool WritePhoto(const QString &folder, int objectNumber, int camera, const QDateTime &when, QString &error);

} // namespace zemlar::standin
