#pragma once
// Server and object numbers of the offline side and the folder an object's
// files lie in under the data server and data local folders.

#include <QString>

namespace zemlar {

inline constexpr int ServerIDMax = 998;
inline constexpr int ObjectNumberMax = 100000;

inline bool IsValidServerID(qint64 serverID) { return serverID >= 0 && serverID <= ServerIDMax; }
inline bool IsValidObjectNumber(qint64 objectNumber) { return objectNumber >= 0 && objectNumber <= ObjectNumberMax; }

// "001-000145": server and object number.
inline QString ObjectSubDirName(int serverID, int objectNumber)
{
    return QString::asprintf("%.3u-%.6u", unsigned(serverID), unsigned(objectNumber));
}

} // namespace zemlar
