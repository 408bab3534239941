#pragma once
// The command-line tool's route command, as a function over an argument
// list and text streams (the program only forwards to it):
//   route --object N --from DD.MM.YYYY --to DD.MM.YYYY [--filter KEY=VALUE ...] [--offline]
// Fetches the missing day files of the period first (unless --offline),
// builds the route of server 0 with the built-in filter changed by the
// --filter values, and prints one CSV row per stage. The arguments start
// after the command name; errors go to err; the result is the exit status
// (0 success, 1 no data or a failure, 2 a mistake in the arguments).

#include "player/route/RouteBuilder.h"

#include <QStringList>

#include <functional>

class QTextStream;

namespace zemlar {

// Brings the day files of the objects over [first, last] (days) into the
// data local folder; returns the error text, empty when done.
using TZemlarExpertRouteFetch =
    std::function<QString(const TZemlarExpertObjectHandles &objects, TDateTime first, TDateTime last)>;

// The route filter's parameter names, in the order of the parameter text.
QStringList RouteFilterParameterNames();
// Sets one parameter from its text ("MinMoveSpeed", "12.5"); false for an
// unknown name or a value that does not convert.
bool SetRouteFilterParameter(TZemlarExpertObjectFilter &filter, const QString &name, const QString &value);

// The stages as CSV: id;kind;from;to;points;m;max_kmh;avg_kmh.
QString RouteStagesCsv(const TZemlarExpertObjectStageArray &stages);

// fetch empty: online use is refused with a message pointing at --offline.
int RunRouteCommand(const QStringList &args, const TZemlarExpertRouteFolders &folders,
                    const TZemlarExpertRouteFetch &fetch, QTextStream &out, QTextStream &err);

} // namespace zemlar
