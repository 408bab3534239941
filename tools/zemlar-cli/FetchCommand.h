#pragma once
// "zemlar-cli fetch": the download window's run without a window. Log lines
// go to stdout as the window shows them; Ctrl+C cancels the run.

#include <QStringList>
#include <QTextStream>

namespace zemlar {

// Arguments after "fetch". Exit code 0 after success, 1 after an error or
// a cancel, 2 for a mistake in the arguments.
int RunFetchCommand(const QStringList &arguments, QTextStream &out, QTextStream &err);

} // namespace zemlar
