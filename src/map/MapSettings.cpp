#include "map/MapSettings.h"

#include "map/JavaScripts.h"

#include <utility>

namespace zemlar {

QString MapSettingsScript(const TMapSettings &s)
{
    const std::pair<const char *, const QString *> fields[] = {
        {"RoadmapTiles", &s.RoadmapTiles},   {"SatelliteTiles", &s.SatelliteTiles},
        {"HybridTiles", &s.HybridTiles},     {"OSMTiles", &s.OSMTiles},
        {"MailRuTiles", &s.MailRuTiles},     {"GisTiles", &s.GisTiles},
        {"MapQuestTiles", &s.MapQuestTiles}, {"TileAttribution", &s.TileAttribution},
        {"GeocoderUrl", &s.GeocoderUrl},     {"SearchUrl", &s.SearchUrl},
    };
    QString out;
    for (const auto &[name, value] : fields)
        out += QStringLiteral("var ") + QLatin1String(name) + QStringLiteral(" = ")
               + TJavaScripts::QuoteText(*value, u'"') + QStringLiteral(";\n");
    return out;
}

} // namespace zemlar
