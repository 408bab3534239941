/*
 * Parses a route command line into an object, a date range and filter settings, optionally fetches
 * data files through the supplied callback, then builds the period's route with caching on and
 * writes its stages as semicolon-separated CSV. Usage errors print their message and the usage
 * text and return 2; fetch and build failures print to err and return 1; success returns 0. Filter
 * parameters are matched by their position in RouteFilterParameterNames, so that list and the
 * switch in SetRouteFilterParameter must keep the same order.
 */
#include "player/route/RouteCommand.h"

#include "player/route/RouteStage.h"

#include <QTextStream>

#include <cmath>

namespace zemlar {

namespace {

const QString RouteUsage = QStringLiteral(
    "Использование: route --object N --from ДД.ММ.ГГГГ --to ДД.ММ.ГГГГ [--filter ИМЯ=ЗНАЧЕНИЕ ...] [--offline]\n"
    "Параметры фильтра: %1");
const QString RouteBadFilter = QStringLiteral("Неизвестный параметр фильтра или его значение: \"%1\".");
const QString RouteNoFetch = QStringLiteral(
    "Загрузка файлов данных с сервера архива в этой сборке недоступна; используйте --offline (только файлы .mdat, "
    "уже лежащие в каталоге данных).");
const QString RouteFetchFailed = QStringLiteral("Ошибка загрузки файлов данных: %1");

// Thrown only while parsing arguments; an empty Text prints just the usage text.
struct TUsageError {
    QString Text;
};

// Formats with fixed decimals, folding negative zero: -0.0001 with 3 decimals gives "-0.000", its
// sign bit is set and it parses back to 0, so "0.000" is returned.
QString Number(double value, int decimals)
{
    // -0.000 reads as 0.000
    const QString text = QString::number(value, 'f', decimals);
    return std::signbit(value) && text.toDouble() == 0 ? QString::number(0.0, 'f', decimals) : text;
}

QDate ParseDay(const QString &text)
{
    // Strict dd.MM.yyyy; a day that does not exist in its month yields an invalid QDate and a
    // usage error.
    const QDate date = QDate::fromString(text, QStringLiteral("dd.MM.yyyy"));
    if (!date.isValid())
        throw TUsageError{QStringLiteral("Некорректная дата: \"%1\" (ожидается ДД.ММ.ГГГГ).").arg(text)};
    return date;
}

} // namespace

QStringList RouteFilterParameterNames()
{
    return {"BetweenPointMaxSeconds", "StageDurationMinSeconds", "MinMoveSpeed",          "MaxSpeed",
            "IsStopEngineOff",        "IsStopByBoardVoltage",    "MinBoardVoltage",       "MaxSmoothAzimuthDelta",
            "MaxSmoothRadius",        "MaxPointFromPointDistance"};
}

bool SetRouteFilterParameter(TZemlarExpertObjectFilter &filter, const QString &name, const QString &value)
{
    // Each lambda sets ok, so a value that fails to parse leaves the field unchanged and the
    // function returns false.
    bool ok = false;
    const auto integer = [&](int &field) {
        const int v = value.toInt(&ok);
        if (ok)
            field = v;
    };
    const auto real = [&](double &field) {
        const double v = value.toDouble(&ok);
        ok = ok && std::isfinite(v);
        if (ok)
            field = v;
    };
    const auto flag = [&](bool &field) {
        // Only the exact strings "0" and "1" are accepted as flags.
        ok = value == QLatin1String("0") || value == QLatin1String("1");
        if (ok)
            field = value == QLatin1String("1");
    };
    // An unknown name gives -1 and returns false without touching the filter.
    switch (RouteFilterParameterNames().indexOf(name)) {
    case 0: integer(filter.BetweenPointMaxSeconds); break;
    case 1: integer(filter.StageDurationMinSeconds); break;
    case 2: real(filter.MinMoveSpeed); break;
    case 3: real(filter.MaxSpeed); break;
    case 4: flag(filter.IsStopEngineOff); break;
    case 5: flag(filter.IsStopByBoardVoltage); break;
    case 6: real(filter.MinBoardVoltage); break;
    case 7: integer(filter.MaxSmoothAzimuthDelta); break;
    case 8: integer(filter.MaxSmoothRadius); break;
    case 9: integer(filter.MaxPointFromPointDistance); break;
    default: return false;
    }
    return ok;
}

QString RouteStagesCsv(const TZemlarExpertObjectStageArray &stages)
{
    // Header columns follow the argument order below; distance uses 2 decimals, speeds 3.
    QString csv = QStringLiteral("id;kind;from;to;points;m;max_kmh;avg_kmh\n");
    for (const TZemlarExpertObjectStage &s : stages)
        csv += QStringLiteral("%1;%2;%3;%4;%5;%6;%7;%8\n")
                   .arg(s.StageID)
                   .arg(ObjectStageTypeName(s.StageType), FixedDateTimeText(s.DateBeg), FixedDateTimeText(s.DateEnd))
                   .arg(s.PointCount)
                   .arg(Number(s.Distance, 2), Number(s.SpeedMax, 3), Number(s.SpeedAvg, 3));
    return csv;
}

int RunRouteCommand(const QStringList &args, const TZemlarExpertRouteFolders &folders,
                    const TZemlarExpertRouteFetch &fetch, QTextStream &out, QTextStream &err)
{
    TZemlarExpertObjectHandle object;
    QDate from, to;
    bool offline = false;
    TZemlarExpertObjectFilter filter;
    // Defaults first, so parameters not given on the command line keep their default values.
    filter.Defaults(0);
    try {
        bool haveObject = false;
        // A repeated option overwrites the earlier value; repeated --filter settings accumulate.
        for (int i = 0; i < args.size(); ++i) {
            const QString &arg = args[i];
            if (arg == QLatin1String("--offline")) {
                offline = true;
                continue;
            }
            static const QStringList valued{"--object", "--from", "--to", "--filter"};
            if (!valued.contains(arg))
                throw TUsageError{QStringLiteral("Лишний аргумент: \"%1\".").arg(arg)};
            if (i + 1 >= args.size())
                throw TUsageError{QStringLiteral("Не задано значение %1.").arg(arg)};
            // Pre-increment consumes the value so the loop skips it.
            const QString value = args[++i];
            if (arg == QLatin1String("--object")) {
                bool ok = false;
                object.ObjectNumber = value.toInt(&ok);
                if (!ok || !object.IsValid())
                    throw TUsageError{QStringLiteral("Некорректный номер объекта: \"%1\".").arg(value)};
                haveObject = true;
            } else if (arg == QLatin1String("--from")) {
                from = ParseDay(value);
            } else if (arg == QLatin1String("--to")) {
                to = ParseDay(value);
            } else {
                const qsizetype equals = value.indexOf(QLatin1Char('='));
                // equals of -1 (no '=') or 0 (empty name) is rejected; the value is everything
                // after the first '=', so "A=1=2" passes "1=2".
                if (equals <= 0 || !SetRouteFilterParameter(filter, value.left(equals), value.mid(equals + 1)))
                    throw TUsageError{RouteBadFilter.arg(value)};
            }
        }
        // A missing required option prints only the usage text.
        if (!haveObject || !from.isValid() || !to.isValid())
            throw TUsageError{QString()};
        if (from > to)
            throw TUsageError{QStringLiteral("Начало периода %1 позже его конца %2.")
                                  .arg(from.toString(QStringLiteral("dd.MM.yyyy")), to.toString(QStringLiteral("dd.MM.yyyy")))};
    } catch (const TUsageError &e) {
        if (!e.Text.isEmpty())
            err << e.Text << '\n';
        err << RouteUsage.arg(RouteFilterParameterNames().join(QStringLiteral(", "))) << Qt::endl;
        return 2;
    }

    // The period covers from midnight of the first day to 23:59:59 of the last, while the fetch
    // receives the last day at midnight.
    const TDateTime first = EncodeDateTime(from, QTime(0, 0));
    const TDateTime last = EncodeDateTime(to, QTime(23, 59, 59));
    if (!offline) {
        if (!fetch) {
            err << RouteNoFetch << Qt::endl;
            return 1;
        }
        const QString error = fetch({object}, first, EncodeDateTime(to, QTime(0, 0)));
        // The fetch callback reports success with an empty string.
        if (!error.isEmpty()) {
            err << RouteFetchFailed.arg(error) << Qt::endl;
            return 1;
        }
    }
    try {
        TZemlarExpertObjectStageArray stages;
        TZemlarExpertObjectPointArray points;
        // Times are not limited at either end, and the route cache is always enabled here.
        TZemlarExpertFilterBuilderRoute(folders).BuildPeriod(object, first, last, false, false, filter, true, stages,
                                                             points);
        out << RouteStagesCsv(stages);
        out.flush();
    } catch (const EException &e) {
        err << e.Describe() << Qt::endl;
        return 1;
    }
    return 0;
}

} // namespace zemlar
