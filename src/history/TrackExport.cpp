/*
 * Writes a built track in four text forms: GPX and KML as UTF-8 XML built with QXmlStreamWriter,
 * and two semicolon-separated CSV texts. Each segment walk goes through SegmentCount and
 * SegmentSpan. These bound segment indexes by the size of the type buffer and clip point indexes
 * to the coordinate buffer, so segment figures that overrun the points are cut or skipped rather
 * than read past. A parking is written from its first point, a movement from all of its points.
 * The points CSV ignores segments and writes every buffered point.
 */
#include "history/TrackExport.h"

#include <QXmlStreamWriter>

#include <algorithm>

namespace zemlar {

namespace {

const QString GpxNamespace = QStringLiteral("http://www.topografix.com/GPX/1/1");
const QString KmlNamespace = QStringLiteral("http://www.opengis.net/kml/2.2");
const QString XsiNamespace = QStringLiteral("http://www.w3.org/2001/XMLSchema-instance");
const QString Creator = QStringLiteral("Zemlar 2011 Personal");
// The parking type name is computed once. It serves both as the GPX waypoint name and as the
// prefix of every parking description.
const QString ParkingText = SegmentTypeText(ParkingSegment);

// Qt::ISODate on a UTC QDateTime yields the "yyyy-MM-ddTHH:mm:ssZ" form that GPX and KML times
// take.
QString UtcText(TDateTime value)
{
    return DateTimeToQDateTime(value).toUTC().toString(Qt::ISODate);
}

// Seven decimals of a degree resolve about a centimetre. The long double is narrowed to double
// before formatting.
QString DegreesText(long double value)
{
    return FixedToText(double(value), 7);
}

// The points a segment owns, clipped to the buffers; empty when none.
struct TSpan {
    size_t First = 0;
    size_t Last = 0;
    bool Empty = true;
};

// A segment is empty when there are no points, its start is negative, or its finish is before its
// start. Otherwise the finish is clipped to the last point. With 10 points, start 8 and finish 12
// give 8..9, while start 10 gives First 10 > Last 9, which is empty.
TSpan SegmentSpan(const THistoryTrack &track, int segment)
{
    const TTrackInfo &info = track.TrackInfo;
    const size_t points = track.HistoryCoordStamp.size();
    const size_t s = size_t(segment);
    TSpan span;
    if (points == 0 || info.StartSegment[s] < 0 || info.FinishSegment[s] < info.StartSegment[s])
        return span;
    span.First = size_t(info.StartSegment[s]);
    span.Last = std::min(size_t(info.FinishSegment[s]), points - 1);
    span.Empty = span.First > span.Last;
    return span;
}

// SegmentAmount is clamped to 0 .. size of SegmentType. An amount of 7 with 5 types writes 5
// segments, and a negative amount writes none.
int SegmentCount(const THistoryTrack &track)
{
    const TTrackInfo &info = track.TrackInfo;
    return std::clamp(info.SegmentAmount, 0, int(info.SegmentType.size()));
}

} // namespace

// The GPX holds a metadata name, then a wpt per non-empty parking, then one trk holding a trkseg
// per non-empty movement, both in segment order.
QByteArray TrackGpx(const THistoryTrack &track, const QString &title)
{
    QByteArray out;
    QXmlStreamWriter xml(&out);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(1);
    xml.writeStartDocument();
    xml.writeDefaultNamespace(GpxNamespace);
    xml.writeNamespace(XsiNamespace, QStringLiteral("xsi"));
    xml.writeStartElement(GpxNamespace, QStringLiteral("gpx"));
    xml.writeAttribute(QStringLiteral("version"), QStringLiteral("1.1"));
    xml.writeAttribute(QStringLiteral("creator"), Creator);
    xml.writeAttribute(XsiNamespace, QStringLiteral("schemaLocation"),
                       GpxNamespace + QStringLiteral(" http://www.topografix.com/GPX/1/1/gpx.xsd"));
    xml.writeStartElement(QStringLiteral("metadata"));
    xml.writeTextElement(QStringLiteral("name"), title);
    xml.writeEndElement();

    const THistoryCoordStamp &stamps = track.HistoryCoordStamp;
    const TTrackInfo &info = track.TrackInfo;
    // The count is taken once because the waypoint pass and the track pass must cover the same
    // segments.
    const int segments = SegmentCount(track);
    // Waypoints come before tracks in a GPX file.
    for (int k = 0; k < segments; ++k) {
        const TSpan span = SegmentSpan(track, k);
        if (span.Empty || info.SegmentType[size_t(k)] != ParkingSegment)
            continue;
        // A parking owns one point, its start position, so only First is read.
        const TCoordStamp &point = stamps[span.First];
        xml.writeStartElement(QStringLiteral("wpt"));
        xml.writeAttribute(QStringLiteral("lat"), DegreesText(point.GeoCoords.Latitude));
        xml.writeAttribute(QStringLiteral("lon"), DegreesText(point.GeoCoords.Longitude));
        // The waypoint time is the segment's start time, not the stamp of the point.
        xml.writeTextElement(QStringLiteral("time"), UtcText(info.StartSegmentDT[size_t(k)]));
        xml.writeTextElement(QStringLiteral("name"), ParkingText);
        xml.writeTextElement(QStringLiteral("desc"),
                             ParkingText + QLatin1Char(' ') +
                                 ParkingDurationText(info.StartSegmentDT[size_t(k)], info.FinishSegmentDT[size_t(k)]));
        xml.writeEndElement();
    }
    xml.writeStartElement(QStringLiteral("trk"));
    xml.writeTextElement(QStringLiteral("name"), title);
    for (int k = 0; k < segments; ++k) {
        const TSpan span = SegmentSpan(track, k);
        if (span.Empty || info.SegmentType[size_t(k)] != MovementSegment)
            continue;
        xml.writeStartElement(QStringLiteral("trkseg"));
        // The bounds are inclusive: a movement owning points 3..7 writes five trkpt elements.
        for (size_t j = span.First; j <= span.Last; ++j) {
            xml.writeStartElement(QStringLiteral("trkpt"));
            xml.writeAttribute(QStringLiteral("lat"), DegreesText(stamps[j].GeoCoords.Latitude));
            xml.writeAttribute(QStringLiteral("lon"), DegreesText(stamps[j].GeoCoords.Longitude));
            xml.writeTextElement(QStringLiteral("time"), UtcText(stamps[j].DT));
            xml.writeEndElement();
        }
        xml.writeEndElement();
    }
    xml.writeEndElement(); // trk
    xml.writeEndDocument();
    return out;
}

// The KML holds one Placemark per non-empty segment of either type, in segment order. Each carries
// the type name, a description, a TimeSpan from segment start to finish, and a geometry.
QByteArray TrackKml(const THistoryTrack &track, const QString &title)
{
    QByteArray out;
    QXmlStreamWriter xml(&out);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(1);
    xml.writeStartDocument();
    xml.writeDefaultNamespace(KmlNamespace);
    xml.writeStartElement(KmlNamespace, QStringLiteral("kml"));
    xml.writeStartElement(QStringLiteral("Document"));
    xml.writeTextElement(QStringLiteral("name"), title);

    const THistoryCoordStamp &stamps = track.HistoryCoordStamp;
    const TTrackInfo &info = track.TrackInfo;
    // KML coordinates list longitude first, unlike the lat/lon attributes of GPX.
    const auto coordinates = [&stamps](size_t j) {
        return DegreesText(stamps[j].GeoCoords.Longitude) + QLatin1Char(',') +
               DegreesText(stamps[j].GeoCoords.Latitude);
    };
    for (int k = 0; k < SegmentCount(track); ++k) {
        const TSpan span = SegmentSpan(track, k);
        if (span.Empty)
            continue;
        const size_t s = size_t(k);
        const char16_t type = info.SegmentType[s];
        xml.writeStartElement(QStringLiteral("Placemark"));
        xml.writeTextElement(QStringLiteral("name"), SegmentTypeText(type));
        if (type == ParkingSegment)
            xml.writeTextElement(QStringLiteral("description"),
                                 ParkingText + QLatin1Char(' ') +
                                     ParkingDurationText(info.StartSegmentDT[s], info.FinishSegmentDT[s]));
        else
            xml.writeTextElement(QStringLiteral("description"), FixedToText(info.Mileage[s], 2) +
                                                                    QStringLiteral(" км"));
        xml.writeStartElement(QStringLiteral("TimeSpan"));
        xml.writeTextElement(QStringLiteral("begin"), UtcText(info.StartSegmentDT[s]));
        xml.writeTextElement(QStringLiteral("end"), UtcText(info.FinishSegmentDT[s]));
        xml.writeEndElement();
        // A line needs two points; a parking, or a movement of one point, is a point.
        if (type == MovementSegment && span.Last > span.First) {
            xml.writeStartElement(QStringLiteral("LineString"));
            xml.writeTextElement(QStringLiteral("tessellate"), QStringLiteral("1"));
            QString text;
            // The text is reserved at about 24 characters per point, roughly one "lon,lat" pair of
            // two seven-decimal numbers plus a separating space.
            text.reserve(int((span.Last - span.First + 1) * 24));
            for (size_t j = span.First; j <= span.Last; ++j) {
                if (j > span.First)
                    text += QLatin1Char(' ');
                text += coordinates(j);
            }
            xml.writeTextElement(QStringLiteral("coordinates"), text);
        } else {
            xml.writeStartElement(QStringLiteral("Point"));
            xml.writeTextElement(QStringLiteral("coordinates"), coordinates(span.First));
        }
        // This closes whichever geometry element was opened, LineString or Point.
        xml.writeEndElement(); // geometry
        xml.writeEndElement(); // Placemark
    }
    xml.writeEndElement(); // Document
    xml.writeEndElement(); // kml
    xml.writeEndDocument();
    return out;
}

// Each speed is measured afresh from consecutive buffered points, whatever segment they belong to.
QString TrackPointsCsv(const THistoryTrack &track)
{
    const THistoryCoordStamp &stamps = track.HistoryCoordStamp;
    const THistoryObjectStatus &statuses = track.HistoryObjectStatus;
    QString csv = QStringLiteral("time;lat;lng;speed;ignition\n");
    for (size_t j = 0; j < stamps.size(); ++j) {
        double speed = 0;
        if (j > 0) {
            // TDateTime counts days, so the difference times 86400 gives seconds. Metres times 3.6
            // over seconds gives km/h: 100 m in 10 s is 36 km/h. A zero or negative gap leaves the
            // speed at 0.
            const double seconds = (stamps[j].DT - stamps[j - 1].DT) * 86400.0;
            if (seconds > 0)
                speed = double(CoordsDistance(stamps[j - 1].GeoCoords, stamps[j].GeoCoords)) * 3.6 / seconds;
        }
        // A point beyond the end of the status buffer is written as ignition off. Otherwise a
        // nonzero V24Gen writes 1.
        const bool ignition = j < statuses.size() && statuses[j].V24Gen != 0;
        csv += FixedDateTimeText(stamps[j].DT) + QLatin1Char(';') + DegreesText(stamps[j].GeoCoords.Latitude) +
               QLatin1Char(';') + DegreesText(stamps[j].GeoCoords.Longitude) + QLatin1Char(';') +
               FixedToText(speed, 1) + QLatin1Char(';') + QLatin1Char(ignition ? '1' : '0') + QLatin1Char('\n');
    }
    return csv;
}

// Every counted segment gets a line, even an empty one, which shows 0 points.
QString TrackSegmentsCsv(const THistoryTrack &track)
{
    const TTrackInfo &info = track.TrackInfo;
    QString csv = QStringLiteral("type;from;to;points;km\n");
    for (int k = 0; k < SegmentCount(track); ++k) {
        const size_t s = size_t(k);
        const TSpan span = SegmentSpan(track, k);
        // The point count is inclusive: a span of 8..9 counts 2.
        const qsizetype points = span.Empty ? 0 : qsizetype(span.Last - span.First + 1);
        csv += SegmentTypeText(info.SegmentType[s]) + QLatin1Char(';') + FixedDateTimeText(info.StartSegmentDT[s]) +
               QLatin1Char(';') + FixedDateTimeText(info.FinishSegmentDT[s]) + QLatin1Char(';') +
               QString::number(points) + QLatin1Char(';') + FixedToText(info.Mileage[s], 2) + QLatin1Char('\n');
    }
    return csv;
}

} // namespace zemlar
