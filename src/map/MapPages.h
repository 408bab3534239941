#pragma once
// The files of the map pages: kept together in src/map/pages, built into the
// program and written side by side into the map folder.

#include <QString>
#include <QStringList>

namespace zemlar {

inline const QString GooglePageFile = QStringLiteral("map_google.html");
inline const QString YandexPageFile = QStringLiteral("map_yandex.html");
// The page functions both pages share; each page loads it by this name.
inline const QString CommonPageScriptFile = QStringLiteral("map_common.js");

inline QStringList MapPageFiles()
{
    return {GooglePageFile, YandexPageFile, CommonPageScriptFile};
}

} // namespace zemlar
