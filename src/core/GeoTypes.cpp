#include "core/GeoTypes.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <math.h>

namespace zemlar {

namespace {

constexpr qint64 MSecsPerDay = 86400000;

QDate DateTimeEpoch()
{
    return QDate(1899, 12, 30);
}

} // namespace

QString DateTimeText(const QDateTime &value)
{
    return value.toString(QStringLiteral("dd.MM.yyyy H:mm:ss"));
}

QString DateTimeText(TDateTime value)
{
    return DateTimeText(DateTimeToQDateTime(value));
}

QString DateText(TDateTime value)
{
    QDate date;
    QTime time;
    return DecodeDateTime(value, date, time) ? date.toString(QStringLiteral("dd.MM.yyyy")) : QString();
}

QString TimeText(TDateTime value)
{
    QDate date;
    QTime time;
    return DecodeDateTime(value, date, time) ? time.toString(QStringLiteral("H:mm:ss")) : QString();
}

QString FixedDateTimeText(TDateTime value)
{
    QDate date;
    QTime time;
    if (!DecodeDateTime(value, date, time))
        return {};
    return date.toString(QStringLiteral("dd.MM.yyyy")) + QLatin1Char(' ') + time.toString(QStringLiteral("HH:mm:ss"));
}

int MinuteOfDay(TDateTime value)
{
    if (!std::isfinite(value))
        return -1;
    qint64 msecs = std::llround(std::fabs(value - std::trunc(value)) * MSecsPerDay);
    if (msecs >= MSecsPerDay)
        msecs -= MSecsPerDay;
    return int(msecs / 60000);
}

bool DecodeDateTime(TDateTime value, QDate &date, QTime &time)
{
    if (!std::isfinite(value))
        return false;
    const double wholeDays = std::trunc(value);
    qint64 msecs = std::llround(std::fabs(value - wholeDays) * MSecsPerDay);
    qint64 days = static_cast<qint64>(wholeDays);
    if (msecs >= MSecsPerDay) { // rounded up to the next midnight
        msecs -= MSecsPerDay;
        ++days;
    }
    date = DateTimeEpoch().addDays(days);
    time = QTime::fromMSecsSinceStartOfDay(int(msecs));
    return true;
}

TDateTime EncodeDateTime(const QDate &date, const QTime &time)
{
    const qint64 days = DateTimeEpoch().daysTo(date);
    const double fraction = double(time.msecsSinceStartOfDay()) / MSecsPerDay;
    return days >= 0 ? double(days) + fraction : double(days) - fraction;
}

QDateTime DateTimeToQDateTime(TDateTime value)
{
    QDate date;
    QTime time;
    if (!DecodeDateTime(value, date, time))
        return {};
    return QDateTime(date, time);
}

TDateTime QDateTimeToDateTime(const QDateTime &value)
{
    if (!value.isValid())
        return 0;
    const QDateTime local = value.toLocalTime();
    return EncodeDateTime(local.date(), local.time());
}

namespace {

// WGS-84
constexpr long double SemiMajorAxis = 6378137.0L;
constexpr long double EccentricitySquared = 0.00669437999014L;
constexpr long double OneMinusEccentricitySquared = 0.993305620009858683L;
constexpr long double PiForCoords = 3.14159265358979L;

constexpr double SpherePi = 3.14159265358979323846;
constexpr double SphereRadius = 6372795.0;

// Blanks are spaces, tabs and no-break spaces (a group separator of
// several locales); line breaks are separators and stay.
QString RemoveBlanks(const QString &text)
{
    QString result;
    result.reserve(text.size());
    for (const QChar c : text)
        if (c != u' ' && c != u'\t' && c != QChar(0x00A0))
            result.append(c);
    return result;
}

QString HemisphereText(double value, int precision, const char *positive, const char *negative)
{
    QString text = DegreesToDmsText(value, precision);
    if (text.isEmpty())
        return text;
    if (value > 0)
        text += QLatin1String(positive);
    else if (value < 0)
        text += QLatin1String(negative);
    return text;
}

// Sine and cosine of an 80-bit angle. Within a turn either way the x87
// FSINCOS instruction gives them to the last bit of sincosl at a tenth of its
// cost (glibc computes sincosl in software); larger angles, where the
// instruction's own reduction loses bits, go to sincosl.
inline void SinCos(long double angle, long double &sine, long double &cosine)
{
#if defined(__x86_64__) || defined(__i386__)
    if (std::fabs(angle) <= 6.3L) {
        asm("fsincos" : "=t"(cosine), "=u"(sine) : "0"(angle));
        return;
    }
#endif
    sincosl(angle, &sine, &cosine);
}

// Arc sine of a chord's half over the radius, 0 <= x <= 1. Neighbouring
// points give tiny arguments, where the series up to x^7 is exact to the last
// place (the next term is 3 % of a unit there) and far cheaper than asinl.
inline long double ArcSine(long double x)
{
    if (x <= 0x1p-8L) {
        const long double x2 = x * x;
        return x + x * x2 * (1.0L / 6 + x2 * (3.0L / 40 + x2 * (5.0L / 112)));
    }
    return std::asin(x);
}

} // namespace

TGeoCartesian GeoCartesian(const TGeoCoords &coords)
{
    const long double lat = coords.Latitude * PiForCoords / 180.0L;
    const long double lng = coords.Longitude * PiForCoords / 180.0L;
    long double sinLat, cosLat, sinLng, cosLng;
    SinCos(lat, sinLat, cosLat);
    SinCos(lng, sinLng, cosLng);
    const long double n = SemiMajorAxis / std::sqrt(1.0L - EccentricitySquared * sinLat * sinLat);
    return {n * cosLat * cosLng, n * cosLat * sinLng, n * OneMinusEccentricitySquared * sinLat, n};
}

long double CartesianDistance(const TGeoCartesian &p1, const TGeoCartesian &p2)
{
    const long double dx = p1.X - p2.X;
    const long double dy = p1.Y - p2.Y;
    const long double dz = p1.Z - p2.Z;
    const long double chord = std::sqrt(dx * dx + dy * dy + dz * dz);
    // The chord never exceeds 2a <= 2 N; rounding must not push asin past 1.
    const long double half = std::min(chord / (2.0L * p1.N), 1.0L);
    return 2.0L * p1.N * ArcSine(half);
}

TGeoCartesianQuick QuickGeoCartesian(const TGeoCoords &coords)
{
    constexpr double toRadians = double(PiForCoords / 180.0L);
    const double lat = double(coords.Latitude) * toRadians;
    const double lng = double(coords.Longitude) * toRadians;
    double sinLat, cosLat, sinLng, cosLng;
    sincos(lat, &sinLat, &cosLat);
    sincos(lng, &sinLng, &cosLng);
    const double n = double(SemiMajorAxis) / std::sqrt(1.0 - double(EccentricitySquared) * sinLat * sinLat);
    return {n * cosLat * cosLng, n * cosLat * sinLng, n * double(OneMinusEccentricitySquared) * sinLat, n};
}

double QuickCartesianDistance(const TGeoCartesianQuick &p1, const TGeoCartesianQuick &p2)
{
    const double dx = p1.X - p2.X;
    const double dy = p1.Y - p2.Y;
    const double dz = p1.Z - p2.Z;
    const double chord = std::sqrt(dx * dx + dy * dy + dz * dz);
    const double half = std::min(chord / (2.0 * p1.N), 1.0);
    return 2.0 * p1.N * std::asin(half);
}

long double CoordsDistance(const TGeoCoords &first, const TGeoCoords &second)
{
    return CartesianDistance(GeoCartesian(first), GeoCartesian(second));
}

QString DoubleToText(double value)
{
    if (value == 0)
        return QStringLiteral("0"); // also for -0
    return QString::number(value, 'g', 15);
}

QString FixedToText(double value, int decimals)
{
    return QString::number(value, 'f', std::max(decimals, 0));
}

double TextToDouble(const QString &text)
{
    QString t = RemoveBlanks(text);
    t.replace(u',', u'.');
    bool ok = false;
    const double value = QLocale::c().toDouble(t, &ok);
    return ok && std::isfinite(value) ? value : 0.0;
}

QList<double> TextToNumbers(const QString &text)
{
    QString t = RemoveBlanks(text);
    t.replace(QLatin1String("\r\n"), QLatin1String("\r"));
    t.replace(QLatin1String("\n\r"), QLatin1String("\r"));
    t.replace(u'\n', u'\r');
    t.replace(u'\r', u',');
    QList<double> numbers;
    const QStringList parts = t.split(u',');
    numbers.reserve(parts.size());
    for (const QString &part : parts)
        numbers.append(TextToDouble(part));
    return numbers;
}

QString DegreesToDmsText(double value, int precision)
{
    if (!std::isfinite(value))
        return {};
    precision = std::clamp(precision, 0, 2);
    const double a = std::fabs(value);
    const double degrees = std::trunc(a);
    const double m = (a - degrees) * 60.0;
    const double minutes = std::trunc(m);
    const double scale = precision == 0 ? 1.0 : precision == 1 ? 100.0 : 10000.0;
    const double s = std::round((m - minutes) * 60.0 * scale) / scale;

    QString text = QString::asprintf("%.2llu\u00B0 %.2llu' %.2llu", static_cast<unsigned long long>(degrees),
                                     static_cast<unsigned long long>(minutes),
                                     static_cast<unsigned long long>(std::trunc(s)));
    if (precision > 0 && s != 0) {
        const QString seconds = QString::asprintf(precision == 1 ? "%.2f" : "%.4f", s);
        text += u'.' + seconds.mid(seconds.indexOf(u'.') + 1);
    }
    text += u'"';
    return text;
}

QString TGeoPoint::ToText() const
{
    return Lat.ToText() + u',' + Lng.ToText();
}

TGeoPoint TGeoPoint::FromText(const QString &text)
{
    const QList<double> numbers = TextToNumbers(text);
    return TGeoPoint(numbers.value(0), numbers.value(1));
}

QString TGeoPoint::LatitudeToText(int precision) const
{
    return HemisphereText(Lat, precision, " N", " S");
}

QString TGeoPoint::LongitudeToText(int precision) const
{
    return HemisphereText(Lng, precision, " E", " W");
}

TGeoPointTrig TGeoPointTrig::Of(double lat, double lng)
{
    const double phi = lat * SpherePi / 180.0;
    return {lat, lng, std::sin(phi), std::cos(phi)};
}

TGeoPointTrig TGeoPointTrig::Of(const TGeoPoint &point)
{
    return Of(point.Lat.Value, point.Lng.Value);
}

namespace {

// The parts of the great circle between two points that distance and
// azimuth share: the east and north components of the direction and the
// central angle. Double precision is exact to far below a millimetre here.
struct TSphereLeg {
    double East;
    double North;
    double Sigma;
};

inline TSphereLeg SphereLeg(const TGeoPointTrig &first, const TGeoPointTrig &second)
{
    const double dLng = (second.Lng - first.Lng) * SpherePi / 180.0;
    const double cosD = std::cos(dLng), sinD = std::sin(dLng);
    const double east = second.CosLat * sinD;
    const double north = first.CosLat * second.SinLat - first.SinLat * second.CosLat * cosD;
    const double sigma = std::atan2(std::sqrt(east * east + north * north),
                                    first.SinLat * second.SinLat + first.CosLat * second.CosLat * cosD);
    return {east, north, sigma};
}

} // namespace

TGeoDistanceAzimuth TGeoPoint::DistanceAndAzimuth(const TGeoPoint &first, const TGeoPoint &second)
{
    return DistanceAndAzimuth(TGeoPointTrig::Of(first), TGeoPointTrig::Of(second));
}

TGeoDistanceAzimuth TGeoPoint::DistanceAndAzimuth(const TGeoPointTrig &first, const TGeoPointTrig &second)
{
    const TSphereLeg leg = SphereLeg(first, second);
    TGeoDistanceAzimuth result;
    result.Distance = leg.Sigma * SphereRadius;
    double azimuth = std::atan2(leg.East, leg.North) * 180.0 / SpherePi;
    azimuth = std::fmod(azimuth + 360.0, 360.0);
    if (!(azimuth >= 0 && azimuth < 360.0)) // a tiny negative angle rounds to 360
        azimuth = 0;
    result.Azimuth = azimuth;
    return result;
}

double TGeoPoint::Distance(const TGeoPointTrig &first, const TGeoPointTrig &second)
{
    return SphereLeg(first, second).Sigma * SphereRadius;
}

TGeoBounds TGeoBounds::FromText(const QString &text)
{
    const QList<double> numbers = TextToNumbers(text);
    TGeoBounds bounds;
    bounds.BottomLeft = TGeoPoint(numbers.value(0), numbers.value(1));
    bounds.TopRight = TGeoPoint(numbers.value(2), numbers.value(3));
    return bounds;
}

TGeoPath TGeoPath::FromText(const QString &text)
{
    const QList<double> numbers = TextToNumbers(text);
    TGeoPath path;
    for (qsizetype i = 0; i + 1 < numbers.size(); i += 2)
        path.Add(TGeoPoint(numbers[i], numbers[i + 1]));
    return path;
}

} // namespace zemlar
