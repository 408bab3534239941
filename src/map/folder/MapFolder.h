#pragma once
// The map folder the pages are served from (MAPS) and the data folder
// (DATA), both under the application data folder, filled on every start.

#include "map/MapSettings.h"

#include <QString>

namespace zemlar {

// Where the Debian package libjs-leaflet puts the library.
QString DefaultLeafletDir();

// applicationDataFolder ends with "/"; so do the results.
QString MapsFolder(const QString &applicationDataFolder);  // ".../MAPS/"
QString DataFolder(const QString &applicationDataFolder);  // ".../DATA/"

// Copies the Leaflet library from leafletDir (leaflet.js, leaflet.css and
// images/, symlinks followed) into mapsFolder + "leaflet/". Throws
// EWebMapError naming what is missing or could not be written.
void CopyLeaflet(const QString &leafletDir, const QString &mapsFolder);

// Creates MAPS and DATA and writes, replacing what is there: the two map
// pages, the fixed pictures, map_settings.js from the settings, the Leaflet
// library from leafletDir (leaflet.js, leaflet.css and images/, symlinks
// followed) into MAPS/leaflet/, and DATA/demo.dat.
// Throws EWebMapError naming the file or folder that failed.
void WriteMapFolder(const QString &applicationDataFolder, const TMapSettings &settings,
                    const QString &leafletDir = DefaultLeafletDir());

} // namespace zemlar
