#pragma once
// "zemlar-cli fetch": the download window's run without a window. Log lines
// go to stdout as the window shows them; Ctrl+C cancels the run.

#include "download/DataFileDownload.h"

#include <QStringList>
#include <QTextStream>

namespace zemlar {

// Arguments after "fetch". Exit code 0 after success, 1 after an error or
// a cancel, 2 for a mistake in the arguments.
int RunFetchCommand(const QStringList &arguments, QTextStream &out, QTextStream &err);

// The downloader's settings from the options file of the data folder (server,
// archive port, account) and the folders of the offline side; false with
// the error text when there is no options file. threads < 0: the default.
bool CliDownloadSettings(int threads, TDataFileDownloadSettings &settings, QString &error);

// Fetches and imports the day files of the objects over the period as the
// fetch command does, its log lines to log; the error text, empty when done.
QString CliDownloadDayFiles(const TZemlarExpertObjectHandles &objects, TDateTime first, TDateTime last,
                            QTextStream &log);

} // namespace zemlar
