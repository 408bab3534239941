// zemlar-cli: an object's track over a period, from the archive server (as
// the client's statistics window loads it) or from the day files already in
// the data folder, printed as the statistics rows, the track's segments, or
// written as GPX, KML or CSV; the program's day files: "mdat" shows one,
// "import-dat" makes one from a history data file; "fetch" downloads and
// imports day files or photos of objects as the download window does.

#include "core/HeapTuning.h"
#include "CliTexts.h"
#include "SensorsCommand.h"
#include "FetchCommand.h"

#include "history/ArchiveFiles.h"
#include "history/TrackExport.h"
#include "history/loader/HistoryLoader.h"
#include "history/loader/LoadHistoryTexts.h"
#include "history/statistics/Statistics.h"
#include "history/statistics/StatisticsTexts.h"
#include "monitor/MonitorController.h"
#include "monitor/MonitorTexts.h"
#include "monitor/OptionsStore.h"
#include "player/route/RouteCommand.h"
#include "store/PointFileCommands.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

using namespace zemlar;

namespace {

// Usage errors (bad, unknown or missing options, missing or unknown command) end with 2, every
// other failure with 1; main returns the code of the caught TCliError.
enum TExitCode { ExitOk = 0, ExitFailed = 1, ExitUsage = 2 };

// Thrown with the text for stderr and the exit code.
struct TCliError {
    // Empty when the problem is already on stderr, as ArchiveFiles throws after the loader has
    // reported it; main then prints nothing more.
    QString Text;
    int Code = ExitFailed;
};

// Writes the text as UTF-8 bytes and flushes at once, so lines on stdout and stderr appear in the
// order they were printed.
void Print(FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

void PrintError(const QString &text)
{
    // A newline is added only when the text lacks one, so texts ending a line are not followed by
    // a blank line.
    Print(stderr, text.endsWith(QLatin1Char('\n')) ? text : text + QLatin1Char('\n'));
}

struct TArguments {
    QString Command;
    QHash<QString, QString> Values; // option name without dashes → value
    // Set by the exact word "--offline", which takes no value.
    bool Offline = false;
    bool Help = false;
};

TArguments ParseArguments(const QStringList &arguments)
{
    // These options take a value, inline as "--format=gpx" or as the next argument; any other
    // "--name" is rejected, and "--help" and "--offline" are matched only in their exact form, so
    // "--offline=1" is a bad argument.
    static const QStringList valued{"object", "from", "to", "work-from", "work-to", "fuel", "format", "output"};
    TArguments out;
    // Starts at 1 because the first argument is the program's path.
    for (int i = 1; i < arguments.size(); ++i) {
        QString argument = arguments[i];
        if (argument == QLatin1String("-h") || argument == QLatin1String("--help")) {
            out.Help = true;
            continue;
        }
        if (argument == QLatin1String("--offline")) {
            out.Offline = true;
            continue;
        }
        // "-o" is rewritten so it goes through the same valued-option path as "--output".
        if (argument == QLatin1String("-o"))
            argument = QStringLiteral("--output");
        if (argument.startsWith(QLatin1String("--"))) {
            QString name = argument.mid(2);
            QString value;
            const qsizetype equals = name.indexOf(QLatin1Char('='));
            const bool inline_ = equals >= 0;
            if (inline_) {
                value = name.mid(equals + 1);
                name = name.left(equals);
            }
            if (!valued.contains(name))
                throw TCliError{texts::CliBadArgument.arg(arguments[i]), ExitUsage};
            if (!inline_) {
                if (i + 1 >= arguments.size())
                    throw TCliError{texts::CliMissingOption.arg(name), ExitUsage};
                // The next argument is taken whatever it looks like, so "--output -x" stores "-x"
                // as the file name.
                value = arguments[++i];
            }
            // A repeated option replaces the earlier value: "--object 12 --object 15" keeps 15.
            out.Values.insert(name, value);
            continue;
        }
        // Only the first bare word is the command; a second one, or a single-dash word other than
        // -h and -o, falls through to the error below.
        if (out.Command.isEmpty() && !argument.startsWith(QLatin1Char('-'))) {
            out.Command = argument;
            continue;
        }
        throw TCliError{texts::CliBadArgument.arg(argument), ExitUsage};
    }
    return out;
}

// An option given with an empty value, as "--object=", counts as missing.
QString Required(const TArguments &arguments, const QString &name)
{
    const QString value = arguments.Values.value(name);
    if (value.isEmpty())
        throw TCliError{texts::CliMissingOption.arg(name), ExitUsage};
    return value;
}

QDate ParseDate(const QString &text)
{
    // Day and month must have two digits and the year four, separated by dots; a one-digit day is
    // rejected.
    const QDate date = QDate::fromString(text, QStringLiteral("dd.MM.yyyy"));
    if (!date.isValid())
        throw TCliError{texts::CliBadDate.arg(text), ExitUsage};
    return date;
}

QTime ParseTime(const QString &text)
{
    // The hour may have one or two digits, the minutes always two: "8:30" and "08:30" parse, "8:5"
    // does not.
    const QTime time = QTime::fromString(text, QStringLiteral("H:mm"));
    if (!time.isValid())
        throw TCliError{texts::CliBadTime.arg(text), ExitUsage};
    return time;
}

// The request, checked before anything is read or fetched.
struct TRequest {
    QString Command;
    int ObjectNumber = 0;
    QDate From;
    QDate To;
    bool Offline = false;
    // Unset when the option was absent; Run then takes the work hours and fuel figure from the
    // options file.
    std::optional<QTime> WorkFrom;
    std::optional<QTime> WorkTo;
    std::optional<double> Fuel;
    QString Format;
    QString Output;
};

// Checks in a fixed order (command, object number, period, then the options the command accepts),
// so the first problem found is the one reported, always with the usage exit code.
TRequest CheckArguments(const TArguments &arguments)
{
    TRequest request;
    request.Command = arguments.Command;
    if (request.Command.isEmpty())
        throw TCliError{texts::CliNoCommand, ExitUsage};
    if (request.Command != QLatin1String("stats") && request.Command != QLatin1String("track") &&
        request.Command != QLatin1String("export"))
        throw TCliError{texts::CliUnknownCommand.arg(request.Command), ExitUsage};

    const QString object = Required(arguments, QStringLiteral("object"));
    bool ok = false;
    request.ObjectNumber = object.toInt(&ok);
    // toInt accepts a leading sign, so "-3" converts and is rejected by the sign check.
    if (!ok || request.ObjectNumber < 0)
        throw TCliError{texts::CliBadObject.arg(object), ExitUsage};
    request.From = ParseDate(Required(arguments, QStringLiteral("from")));
    request.To = ParseDate(Required(arguments, QStringLiteral("to")));
    // A one-day period, From equal to To, is allowed.
    if (request.From > request.To)
        throw TCliError{texts::CliBadPeriod.arg(arguments.Values.value("from"), arguments.Values.value("to")),
                        ExitUsage};
    request.Offline = arguments.Offline;

    // Rejects any option the command does not take, e.g. --fuel with "track", naming it with its
    // dashes as typed.
    const auto allowed = [&](const QStringList &names) {
        for (auto it = arguments.Values.cbegin(); it != arguments.Values.cend(); ++it)
            if (!names.contains(it.key()))
                throw TCliError{texts::CliBadArgument.arg(QStringLiteral("--") + it.key()), ExitUsage};
    };
    const QStringList common{"object", "from", "to"};
    if (request.Command == QLatin1String("stats")) {
        allowed(common + QStringList{"work-from", "work-to", "fuel"});
        if (arguments.Values.contains("work-from"))
            request.WorkFrom = ParseTime(arguments.Values.value("work-from"));
        if (arguments.Values.contains("work-to"))
            request.WorkTo = ParseTime(arguments.Values.value("work-to"));
        if (arguments.Values.contains("fuel")) {
            const QString fuel = arguments.Values.value("fuel");
            const double value = fuel.toDouble(&ok);
            // The fuel figure must be a finite, non-negative number.
            if (!ok || !std::isfinite(value) || value < 0)
                throw TCliError{texts::CliBadFuel.arg(fuel), ExitUsage};
            request.Fuel = value;
        }
    } else if (request.Command == QLatin1String("track")) {
        allowed(common);
    } else {
        allowed(common + QStringList{"format", "output"});
        // Lowercased so "GPX" is accepted; the error below quotes the value as given.
        request.Format = Required(arguments, QStringLiteral("format")).toLower();
        if (request.Format != QLatin1String("gpx") && request.Format != QLatin1String("kml") &&
            request.Format != QLatin1String("csv"))
            throw TCliError{texts::CliBadFormat.arg(arguments.Values.value("format")), ExitUsage};
        request.Output = Required(arguments, QStringLiteral("output"));
    }
    return request;
}

// The day files of the period, as the loader would name them, that are
// present in the data folder.
TLoadHistoryOptions LocalFiles(const QString &dataFolder, int objectIndex, int objectNumber, const QDate &from,
                               const QDate &to)
{
    // Lists each day from `from` to `to` inclusive whose file exists, keeping names and day starts
    // in parallel lists in day order; days without a file are skipped, and none at all is an
    // error.
    TLoadHistoryOptions files;
    files.ObjectIndex = objectIndex;
    files.DateIsInitialized = true;
    files.StartDate = EncodeDateTime(from, QTime(0, 0));
    files.FinishDate = EncodeDateTime(to, QTime(0, 0));
    for (QDate day = from; day <= to; day = day.addDays(1)) {
        // The relative name "<object>\<yyyyMMdd>.dat" uses a backslash; HistoryLocalFileName
        // resolves it against the data folder for the existence check.
        const QString name = QString::number(objectNumber) + QLatin1Char('\\') +
                             day.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".dat");
        if (!QFileInfo(HistoryLocalFileName(dataFolder, name)).isFile())
            continue;
        files.HistoryFileList << name;
        files.HistoryFileDate << EncodeDateTime(day, QTime(0, 0));
    }
    files.HistoryFileAmount = int(files.HistoryFileList.size());
    if (files.HistoryFileAmount == 0)
        throw TCliError{texts::LoadHistoryEmptyList};
    // Marked valid only once at least one file is listed.
    files.DataIsValid = true;
    return files;
}

// The period's files through the archive server, as the statistics window
// asks for them; the loader's boxes and errors go to stderr.
TLoadHistoryOptions ArchiveFiles(TOptionsStore &store, const QString &dataFolder, int objectIndex,
                                 const QDate &from, const QDate &to)
{
    THistoryLoader loader(store, dataFolder);
    bool reported = false;
    // The box text is printed and OK answered at once, so the loader never waits for a user; both
    // hooks set reported so the caller knows a reason is already on stderr.
    loader.SetMessageBox([&reported](const QString &text, const QString &, int, bool, int, int,
                                     TqenMessageBoxDefButton, TqenMessageBoxButtons) {
        PrintError(text);
        reported = true;
        return int(mrOk);
    });
    loader.SetErrorHandler([&reported](const std::exception &error) {
        PrintError(DescribeApplicationError(error).Text);
        reported = true;
    });
    const TLoadHistoryOptions files =
        loader.LoadPeriod(objectIndex, EncodeDateTime(from, QTime(0, 0)), EncodeDateTime(to, QTime(0, 0)));
    // If the loader printed its reason, the thrown error has empty text and main adds nothing;
    // otherwise a generic load failure is printed.
    if (!files.DataIsValid)
        throw TCliError{reported ? QString() : texts::CliLoadFailed};
    return files;
}

void WriteFile(const QString &fileName, const QByteArray &data)
{
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed or
    // short write leaves an existing output file untouched.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
        throw TCliError{texts::CliWriteFailed.arg(fileName, file.errorString())};
}

int Run(const QStringList &arguments)
{
    const TArguments parsed = ParseArguments(arguments);
    const QString iniFileName = DefaultIniFileName();
    // Help is answered before the request is checked, so --help works without the required
    // options, though arguments ParseArguments rejects still fail first.
    if (parsed.Help) {
        Print(stdout, texts::CliUsage.arg(QFileInfo(arguments.value(0)).fileName(), iniFileName));
        return ExitOk;
    }
    const TRequest request = CheckArguments(parsed);

    // The options file must exist: the object's index, the track filter, work hours and fuel
    // figures all come from it.
    if (!QFileInfo(iniFileName).isFile())
        throw TCliError{texts::CliNoOptionsFile.arg(iniFileName)};
    TOptionsStore store(iniFileName);
    const TApplicationOptions options = store.GetApplicationOptions();
    // Clamped so a bad object count in the options file cannot index past ObjectNumber; the first
    // slot holding the requested number gives the index.
    const int amount = std::clamp(options.ObjectAmount, 0, MaxObjectAmount);
    int objectIndex = -1;
    for (int i = 0; i < amount && objectIndex < 0; ++i)
        if (options.ObjectNumber[size_t(i)] == request.ObjectNumber)
            objectIndex = i;
    if (objectIndex < 0)
        throw TCliError{texts::CliUnknownObject.arg(request.ObjectNumber)};

    const QString dataFolder = GetApplicationDataFolder();
    TLoadHistoryOptions files;
    if (request.Offline) {
        files = LocalFiles(dataFolder, objectIndex, request.ObjectNumber, request.From, request.To);
    } else {
        // Demo mode refuses the archive-server path; --offline still reads the local files.
        if (options.DemoMode)
            throw TCliError{texts::DemoTrackLoadText};
        files = ArchiveFiles(store, dataFolder, objectIndex, request.From, request.To);
    }

    if (request.Command == QLatin1String("stats")) {
        // The statistics need no statuses: the lean build.
        const TLeanTrack track = BuildLeanTrack(files, dataFolder, TrackFilterOf(options));
        // Reaching the segment limit only warns; the rows are still printed from the segments
        // built.
        if (track.SegmentLimitReached)
            PrintError(texts::SegmentLimitText);
        if (track.PointAmount() <= 0)
            throw TCliError{texts::StatisticsNoData};
        // Command-line times replace the stored start and finish separately, so only --work-from
        // keeps the stored finish hour.
        const TWorkHours hours =
            TWorkHours::FromTimes(request.WorkFrom.value_or(WorkHourTime(store.GetStartWorkHour())),
                                  request.WorkTo.value_or(WorkHourTime(store.GetFinishWorkHour())));
        // The object's own fuel figure from the options file unless --fuel was given.
        const double fuel = request.Fuel.value_or(options.FuelConsumption[size_t(objectIndex)]);
        Print(stdout, StatisticsCsv(EvaluateStatistics(track, hours, fuel)));
        return ExitOk;
    }

    // The full build serves both "track" and "export"; a track without points ends with an error
    // rather than an empty output.
    const THistoryTrack track = BuildTrack(false, files, dataFolder, TrackFilterOf(options));
    if (track.SegmentLimitReached)
        PrintError(texts::SegmentLimitText);
    if (track.HistoryPointAmount <= 0)
        throw TCliError{texts::NoHistoryPointsText};

    if (request.Command == QLatin1String("track")) {
        Print(stdout, TrackSegmentsCsv(track));
    } else {
        // The GPX and KML title is a fixed word followed by the object number.
        const QString title = QStringLiteral("Объект %1").arg(request.ObjectNumber);
        if (request.Format == QLatin1String("gpx"))
            WriteFile(request.Output, TrackGpx(track, title));
        else if (request.Format == QLatin1String("kml"))
            WriteFile(request.Output, TrackKml(track, title));
        else
            WriteFile(request.Output, TrackPointsCsv(track).toUtf8());
    }
    return ExitOk;
}

// The offline side's folders of day files and reports, as the client makes
// them.
TZemlarExpertRouteFolders ExpertRouteFolders()
{
    // Folders under the platform's generic data location: day files in data/local/ and reports in
    // report/, each path with a trailing slash.
    const QString home = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                         QStringLiteral("/Zemlar 2011 Expert/");
    return {home + QStringLiteral("data/local/"), home + QStringLiteral("report/")};
}

// Fetching and importing the day files of a period from the archive server
// named in the options file, as "fetch" does; its log goes to stderr, so
// stdout carries only the stages.
TZemlarExpertRouteFetch ArchiveRouteFetch()
{
    // Each call opens its own stderr stream for the download log, keeping it apart from the stages
    // on stdout.
    return [](const TZemlarExpertObjectHandles &objects, TDateTime first, TDateTime last) {
        QTextStream log(stderr);
        return CliDownloadDayFiles(objects, first, last, log);
    };
}

} // namespace

int main(int argc, char **argv)
{
    // Runs first, before the application object is created.
    TuneHeapForDayFiles();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zemlar-cli"));
    // The day file commands read their own arguments and report their own
    // errors.
    const QStringList arguments = QCoreApplication::arguments();
    // The first argument after the program path; empty when there is none, which falls through to
    // Run and its no-command error.
    const QString command = arguments.value(1);
    // These commands get only the arguments after their name and return their own exit codes; they
    // run outside the try below, so nothing they throw is caught here.
    if (command == QLatin1String("route")) {
        QTextStream out(stdout), err(stderr);
        return RunRouteCommand(arguments.mid(2), ExpertRouteFolders(), ArchiveRouteFetch(), out, err);
    }
    if (command == QLatin1String("fetch")) {
        QTextStream out(stdout), err(stderr);
        return RunFetchCommand(arguments.mid(2), out, err);
    }
    if (command == QLatin1String("mdat") || command == QLatin1String("import-dat")) {
        QTextStream out(stdout), err(stderr);
        return command == QLatin1String("mdat") ? RunMdatCommand(arguments.mid(2), out, err)
                                                : RunImportDatCommand(arguments.mid(2), out, err);
    }
    if (command == QLatin1String("sensors"))
        return RunSensorsCommand(arguments.mid(2));
    // Everything else, -h and unknown words included, goes through Run; a TCliError carries its
    // exit code, any other standard exception ends with 1.
    try {
        return Run(QCoreApplication::arguments());
    } catch (const TCliError &error) {
        if (!error.Text.isEmpty())
            PrintError(error.Text);
        return error.Code;
    } catch (const std::exception &error) {
        PrintError(DescribeApplicationError(error).Text);
        return ExitFailed;
    }
}
