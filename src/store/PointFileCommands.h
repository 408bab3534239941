#pragma once
// The command-line tool's day file commands, as functions over argument
// lists and text streams (the program only forwards to them):
//   mdat FILE                       the header as "key: value" lines, then
//                                   the first and last points as CSV
//   import-dat FILE.dat --object N --day DD.MM.YYYY [--server N] -o OUT
//                                   converts a history data file; OUT is a
//                                   folder or the day file's own name in it
// The arguments start after the command name. Errors go to err; the result
// is the exit status (0 on success).

#include <QStringList>

class QTextStream;

namespace zemlar {

int RunMdatCommand(const QStringList &args, QTextStream &out, QTextStream &err);
int RunImportDatCommand(const QStringList &args, QTextStream &out, QTextStream &err);

} // namespace zemlar
