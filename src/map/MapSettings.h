#pragma once
// Settings of the map pages, handed to them as "map_settings.js" beside the
// pages: the page's own defaults apply to whatever the file leaves out.

#include <QString>

namespace zemlar {

// Tile URL templates per map type ({z}, {x}, {y}, {s} as in Leaflet); an
// empty template shows the road map.
struct TMapSettings {
    QString RoadmapTiles = QStringLiteral("https://tile.openstreetmap.org/{z}/{x}/{y}.png");
    QString SatelliteTiles, HybridTiles;
    QString OSMTiles = QStringLiteral("https://tile.openstreetmap.org/{z}/{x}/{y}.png");
    QString MailRuTiles, GisTiles, MapQuestTiles;
    QString TileAttribution = QStringLiteral("&copy; OpenStreetMap");
    // Empty: the map click shows no address. Otherwise a reverse-geocoding
    // URL template with {lat} and {lon}, answered with JSON that carries
    // "display_name" (the json/jsonv2 answer of Nominatim).
    QString GeocoderUrl;
    // Empty: the Yandex page's tool bar has no search. Otherwise a search
    // URL template with {query}, answered with JSON places carrying "lat",
    // "lon", "display_name" and optionally "boundingbox" (Nominatim's search).
    QString SearchUrl;
};

inline const QString MapSettingsFileName = QStringLiteral("map_settings.js");

// The text of map_settings.js: one `var Name = "...";` line per field.
QString MapSettingsScript(const TMapSettings &s);

} // namespace zemlar
