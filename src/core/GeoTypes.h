#pragma once
// Positions: the monitoring window's extended-precision coordinates with
// their time stamps and ellipsoidal distance, and the offline side's
// double-precision points, rectangles and paths with their text forms.
// Angles are degrees (north and east positive), distances metres.

#include <QDateTime>
#include <QList>
#include <QString>

#include <vector>

namespace zemlar {

// Days since 30 December 1899, local time; the fraction is the time of day.
// For negative values the fraction still counts forward from midnight.
using TDateTime = double;

QDateTime DateTimeToQDateTime(TDateTime value);
TDateTime QDateTimeToDateTime(const QDateTime &value);

// The calendar date and the time of day of a value (rounded to the
// millisecond), and back, with no time zone involved: a time in a
// daylight-saving gap stays as written. False for a value that is not finite.
bool DecodeDateTime(TDateTime value, QDate &date, QTime &time);
TDateTime EncodeDateTime(const QDate &date, const QTime &time);

// The one date-time text of the program: "dd.MM.yyyy H:mm:ss".
QString DateTimeText(const QDateTime &value);
QString DateTimeText(TDateTime value);
// Its parts as tables show them, "dd.MM.yyyy" and "H:mm:ss", and the fixed
// width form of files written for other programs, "dd.MM.yyyy HH:mm:ss".
// Empty for a value that is not finite.
QString DateText(TDateTime value);
QString TimeText(TDateTime value);
QString FixedDateTimeText(TDateTime value);
// The minute of the day (0 to 1439) of a value rounded to the millisecond,
// seconds dropped; -1 for a value that is not finite.
int MinuteOfDay(TDateTime value);

struct TGeoCoords {
    long double Latitude = 0;
    long double Longitude = 0;

    friend bool operator==(const TGeoCoords &, const TGeoCoords &) = default;
};

struct TCoordStamp {
    TGeoCoords GeoCoords;
    TDateTime DT = 0;

    friend bool operator==(const TCoordStamp &, const TCoordStamp &) = default;
};

// WGS-84 distance in metres: the chord between the two points on the
// ellipsoid turned into an arc of radius N (prime vertical) of the first
// point. Pass the earlier position first.
long double CoordsDistance(const TGeoCoords &first, const TGeoCoords &second);

// A position on the ellipsoid as CoordsDistance measures it. Runs of
// distances between neighbouring points convert each point once and get
// the same values as CoordsDistance.
struct TGeoCartesian {
    long double X = 0, Y = 0, Z = 0;
    long double N = 0; // radius of the prime vertical
};
TGeoCartesian GeoCartesian(const TGeoCoords &coords);
long double CartesianDistance(const TGeoCartesian &first, const TGeoCartesian &second);

// The same measure in double precision: several times faster, and within
// QuickDistanceTolerance of CoordsDistance while the points are less than
// QuickDistanceRange apart. For deciding which side of a limit a distance
// lies on, leaving the close calls to CoordsDistance.
struct TGeoCartesianQuick {
    double X = 0, Y = 0, Z = 0, N = 0;
};
inline constexpr double QuickDistanceTolerance = 1e-3; // m
inline constexpr double QuickDistanceRange = 1e6;      // m
TGeoCartesianQuick QuickGeoCartesian(const TGeoCoords &coords);
double QuickCartesianDistance(const TGeoCartesianQuick &first, const TGeoCartesianQuick &second);

// Number texts: the shortest general form with up to 15 significant digits
// and "." as decimal separator; reading drops blanks, accepts "." and ","
// as decimal separator and gives 0 for anything that is not a finite number.
QString DoubleToText(double value);
double TextToDouble(const QString &text);

// Fixed-point text with the given number of decimals and "." as decimal
// separator whatever the locale, as printf's "%.*f".
QString FixedToText(double value, int decimals);

// Splits a list of numbers separated by "," or line breaks; blanks are
// dropped first (so "51,7 39,2" reads as 51, 739, 2).
QList<double> TextToNumbers(const QString &text);

// Degrees, minutes and seconds: 51° 42' 17.30" for precision 1. Seconds
// are rounded to 0, 2 or 4 decimals by precision 0, 1 or 2 and never carry
// into the minutes. No hemisphere letter; the sign is dropped.
QString DegreesToDmsText(double value, int precision);

struct TRecordInteger {
    qint32 Value = 0;

    TRecordInteger() = default;
    TRecordInteger(qint32 value) : Value(value) {}
    operator qint32() const { return Value; }

    QString ToText() const { return QString::number(Value); }
};

struct TRecordDouble {
    double Value = 0;

    TRecordDouble() = default;
    TRecordDouble(double value) : Value(value) {}
    operator double() const { return Value; }

    QString ToText() const { return DoubleToText(Value); }
    static TRecordDouble FromText(const QString &text) { return TextToDouble(text); }
};

struct TRecordString {
    QString Value;

    TRecordString() = default;
    TRecordString(const QString &value) : Value(value) {}
    operator QString() const { return Value; }
};

// Spherical distance (radius 6372795 m) and initial bearing in [0, 360).
struct TGeoDistanceAzimuth {
    double Distance = 0;
    double Azimuth = 0;
};

struct TGeoPoint;

// A point with the sine and cosine of its latitude worked out once, for
// many distances from or to it (the same results as from the point).
struct TGeoPointTrig {
    double Lat = 0;
    double Lng = 0;
    double SinLat = 0;
    double CosLat = 1;

    static TGeoPointTrig Of(const TGeoPoint &point);
    static TGeoPointTrig Of(double lat, double lng);
};

struct TGeoPoint {
    TRecordDouble Lat;
    TRecordDouble Lng;

    TGeoPoint() = default;
    TGeoPoint(double lat, double lng) : Lat(lat), Lng(lng) {}

    // "lat,lng" with the number text form.
    QString ToText() const;
    // Two numbers, latitude then longitude; missing numbers leave 0.
    static TGeoPoint FromText(const QString &text);

    // Latitude with " N" / " S", longitude with " E" / " W"; none for 0.
    QString LatitudeToText(int precision) const;
    QString LongitudeToText(int precision) const;

    static TGeoDistanceAzimuth DistanceAndAzimuth(const TGeoPoint &first, const TGeoPoint &second);
    static TGeoDistanceAzimuth DistanceAndAzimuth(const TGeoPointTrig &first, const TGeoPointTrig &second);
    // The distance alone, equal to DistanceAndAzimuth's.
    static double Distance(const TGeoPointTrig &first, const TGeoPointTrig &second);

    friend bool operator==(const TGeoPoint &a, const TGeoPoint &b)
    {
        return a.Lat.Value == b.Lat.Value && a.Lng.Value == b.Lng.Value;
    }
};

struct TGeoBounds {
    TGeoPoint BottomLeft;
    TGeoPoint TopRight;

    void Clear() { *this = {}; }
    // Four numbers: bottom-left latitude and longitude, top-right latitude
    // and longitude; missing numbers leave 0.
    static TGeoBounds FromText(const QString &text);

    friend bool operator==(const TGeoBounds &, const TGeoBounds &) = default;
};

struct TGeoPath {
    std::vector<TGeoPoint> Value;

    void Clear() { Value.clear(); }
    int Count() const { return int(Value.size()); }
    void SetCount(int count) { Value.resize(count > 0 ? size_t(count) : 0); }
    void Add(const TGeoPoint &point) { Value.push_back(point); }
    void Assign(const std::vector<TGeoPoint> &points) { Value = points; }

    // Numbers in pairs (latitude, longitude); an unpaired last one is ignored.
    static TGeoPath FromText(const QString &text);

    friend bool operator==(const TGeoPath &, const TGeoPath &) = default;
};

} // namespace zemlar
