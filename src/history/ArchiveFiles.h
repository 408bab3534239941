#pragma once
// What the archive server hands out for a history request and where it is
// kept. The list of an object's day files is asked for under a made-up
// name; the list and every day file arrive zlib-packed. A list line is
// "<object>\<yyyymmdd>.dat=<size>", the size being the unpacked one. The
// list of the last request is kept as "DATA/<object>.txt", the day files as
// "DATA/<object>/<yyyymmdd>.dat" under the application data folder.

#include "core/GeoTypes.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace zemlar {

// No answer of the archive is unpacked beyond this.
inline constexpr qint64 ArchiveMaxUnpackedSize = 64 * 1024 * 1024;
// A day file may unpack to this much more than its listed size.
inline constexpr qint64 ArchiveSizeMargin = 64 * 1024;

// "_" + object + "_" + start date + "_" + finish date, dates as dd.MM.yyyy
// whatever the locale ("_" stands for the file type "DAT").
QString HistoryListRequestName(int objectNumber, TDateTime startDate, TDateTime finishDate);

struct THistoryListLine {
    QString Name;      // as listed, "\" and all
    qint64 Size = 0;   // unpacked size
    TDateTime Date = 0; // the day of the file (midnight)
};

// One list line of the given object: the name before the first "=", the
// size after it, the date from the eight digits after the name's "\". False
// unless the name is exactly the object's number, "\", a valid date
// yyyymmdd and ".dat" (any case), and the size a whole number up to
// ArchiveMaxUnpackedSize: no other name can reach the local data folder.
bool ParseHistoryListLine(const QString &line, int objectNumber, THistoryListLine &out);

// Lines of a list file, ended by CR LF, LF or CR; blank lines are dropped.
QStringList HistoryListLines(const QByteArray &text);

// Paths under an application data folder (with or without its last "/").
// The data folder is "DATA/", or an existing one whose name differs only
// in case ("Data/" of an older copy) when there is no "DATA/".
QString HistoryDataFolder(const QString &applicationDataFolder);
QString HistoryListFileName(const QString &applicationDataFolder, int objectNumber);
QString HistoryObjectFolder(const QString &applicationDataFolder, int objectNumber);
// The local copy of a listed name (relative to the data folder, with "\"
// or "/"). Empty for a name that would lead out of the data folder.
QString HistoryLocalFileName(const QString &applicationDataFolder, const QString &listedName);
// The file name part of a listed name without its extension: "20110426".
QString HistoryDisplayName(const QString &listedName);

// Unpacks a zlib stream. False (out emptied, error set) when the stream is
// broken, ends before its end mark or unpacks to more than maxSize bytes.
bool InflateArchiveData(const QByteArray &packed, qint64 maxSize, QByteArray &out, QString *error = nullptr);

} // namespace zemlar
