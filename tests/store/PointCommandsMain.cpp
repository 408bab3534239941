// A small program over the day file commands, run by the tests as the
// command-line tool would be: "<program> mdat FILE", "<program> import-dat ...".

#include "store/PointFileCommands.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QTextStream out(stdout), err(stderr);
    const QString command = args.isEmpty() ? QString() : args.takeFirst();
    if (command == QLatin1String("mdat"))
        return zemlar::RunMdatCommand(args, out, err);
    if (command == QLatin1String("import-dat"))
        return zemlar::RunImportDatCommand(args, out, err);
    err << "mdat FILE | import-dat FILE.dat --object N --day DD.MM.YYYY -o FILE.mdat" << Qt::endl;
    return 2;
}
