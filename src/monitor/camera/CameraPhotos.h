#pragma once
// Photo files of the vehicle cameras without a window: their names
// "<yyyymmddhhnnss>_<camera>.jpg" in the folder "<sss>-<oooooo>", the
// archive's name filter, the photo tables and their records, and the
// fields of the server's photo tickets.

#include "core/GeoTypes.h"
#include "store/MemData.h"

#include <QByteArray>
#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>

namespace zemlar {

inline constexpr int MinCameraNumber = 1;
inline constexpr int MaxCameraNumber = 8;
// A request for camera 0 is a shot with every camera.
inline constexpr int AllCameras = 0;

// Digits, Latin letters, "_" and "-" only, and not empty: the only names and
// suffixes from outside that may become part of a path.
bool IsSafeNameText(const QString &text);

// The photo's time and camera from its file name (with or without folder):
// 14 digits of a possible date and time, "_", a camera 1…8, ".jpg".
bool ParsePhotoFileName(const QString &fileName, QDateTime &time, int &camera);
// The name of that photo file, without folder.
QString PhotoFileName(const QDateTime &time, int camera);

// The archive's name filter: the photo's time between the bounds
// (inclusive) and its camera among the checked ones.
struct TPhotoNameFilter {
    QDateTime From;
    QDateTime To;
    QSet<int> Cameras;

    bool Accepts(const QString &fileName) const;
};
// Bounds of the date and time boxes: a start time that is off counts as
// 00:00, an end time that is off as 23:59:59.999.
TPhotoNameFilter MakePhotoNameFilter(const QDate &dateBeg, const QTime &timeBeg, bool timeBegOn, const QDate &dateEnd,
                                     const QTime &timeEnd, bool timeEndOn, const QSet<int> &cameras);

// The fields of MDOnline and MDOffline.
void CreatePhotoTable(TdxMemDataEx &table);

struct TPhotoRecordResult {
    QString ErrorText; // empty: the record is complete
    QString ShortName; // "<sss>-<oooooo>\<file name>"
};
// Appends the photo file to the table: its texts and the picture re-encoded
// at quality 90. A picture that does not decode is stored as brokenPicture
// with "ImageOK" false. Names that are not a photo's add nothing.
TPhotoRecordResult AddPhotoRecord(TdxMemDataEx &table, const QString &fileName, const QByteArray &brokenPicture);

// One photo ticket line: its keyword dropped, the "|"-separated fields.
QStringList PhotoTicketFields(const QByteArray &line);
// The status text of a "PhotoShotTiket".
QString PhotoShotStatusText(int status);

} // namespace zemlar
