/*
 * Implements the mdat and import-dat commands. Each one parses its argument list and reports usage
 * or parameter errors on err with status 2. Any std::exception thrown by the day file code becomes
 * a message on err with status 1. mdat opens a day file and prints its header fields, then loads
 * the data set and prints only its first and last points through PointLine. import-dat gathers its
 * options and checks the server, object and day. It then derives the day file's name, checks the
 * output path against that name and hands the conversion to
 * TZemlarExpertObjectPointDataFile::ImportAs.
 */
#include "store/PointFileCommands.h"

#include "store/PointDataFile.h"

#include <QDir>
#include <QFileInfo>
#include <QTextStream>

namespace zemlar {

namespace {

const QString MdatUsage = QStringLiteral("Использование: mdat FILE");
const QString ImportUsage =
    QStringLiteral("Использование: import-dat FILE.dat --object N --day DD.MM.YYYY [--server N] -o FILE.mdat");

// The message of the program's own EException is preferred; any other exception gives only what(),
// read in the local 8-bit encoding.
QString ErrorText(const std::exception &e)
{
    if (const auto *own = dynamic_cast<const EException *>(&e))
        return own->Message();
    return QString::fromLocal8Bit(e.what());
}

// "DD.MM.YYYY HH:MM:SS"; empty for no time (0).
QString StampText(TDateTime value)
{
    return value == 0 ? QString() : FixedDateTimeText(value);
}

// One CSV row in the column order of mdat's title line: time, latitude, longitude, speed and
// ignition. A null value leaves its field empty, so a point with a time and a latitude only gives
// "T;L;;;".
QString PointLine(const TZemlarExpertObjectPoint &point)
{
    const auto number = [&point](TZemlarExpertObjectPointValue value) {
        return point.IsNull(value) ? QString() : DoubleToText(point.Number(value));
    };
    // The engine sensor is printed as a truncated integer, so 1.0 becomes "1", while the other
    // numbers go through DoubleToText.
    return QStringList{StampText(point.Number(opvDateTime)), number(opvLat), number(opvLng), number(opvSpeed),
                       point.IsNull(opvEngineSensor) ? QString()
                                                     : QString::number(int(point.Number(opvEngineSensor)))}
        .join(QLatin1Char(';'));
}

} // namespace

int RunMdatCommand(const QStringList &args, QTextStream &out, QTextStream &err)
{
    // Exactly one argument, the file path, is accepted; anything else is a usage error.
    if (args.size() != 1) {
        err << MdatUsage << Qt::endl;
        return 2;
    }
    try {
        TZemlarExpertObjectPointDataFile file;
        // The header is printed before Load. A file whose header opens but whose points fail to
        // load still shows the header lines ahead of the error.
        file.Open(args.first(), false);
        QDate day;
        QTime time;
        // Only the calendar day of ObjectDate is printed; the decoded time part is dropped.
        DecodeCalendarDateTime(file.ObjectDate(), day, time);
        out << "day: " << day.toString(QStringLiteral("yyyy-MM-dd")) << '\n'
            << "server: " << file.ServerID() << '\n'
            << "object: " << file.ObjectNumber() << '\n'
            << "count: " << file.RecordCount() << '\n'
            << "first: " << StampText(file.DateTimeMin()) << '\n'
            << "last: " << StampText(file.DateTimeMax()) << '\n'
            << "source: " << file.OriginalFileName() << '\n'
            << "size: " << file.OriginalFileSize() << '\n'
            << "md5: " << file.OriginalFileHash() << '\n';
        file.Load();
        TZemlarExpertObjectPointDataSet &table = *file.DataSet();
        out << "time;lat;lng;speed;ignition\n";
        // An empty table prints the column line alone. With a single record, that point is printed
        // twice, as first and as last.
        if (!table.IsEmpty()) {
            table.First();
            out << PointLine(table.RecordData()) << '\n';
            table.Last();
            out << PointLine(table.RecordData()) << '\n';
        }
        out.flush();
    } catch (const std::exception &e) {
        // Flushing out before writing err keeps the header lines already printed ahead of the
        // error message.
        out.flush();
        err << ErrorText(e) << Qt::endl;
        return 1;
    }
    return 0;
}

int RunImportDatCommand(const QStringList &args, QTextStream &out, QTextStream &err)
{
    // The server defaults to "0" when --server is absent; that default is validated like a given
    // value.
    QString source, output, objectText, dayText, serverText = QStringLiteral("0");
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        // Each option takes the next argument as its value, so a repeated option keeps its last
        // value.
        QString *option = arg == QLatin1String("--object") ? &objectText
                          : arg == QLatin1String("--day")  ? &dayText
                          : arg == QLatin1String("--server") ? &serverText
                          : arg == QLatin1String("-o")     ? &output
                                                           : nullptr;
        if (option) {
            if (i + 1 >= args.size()) {
                err << ImportUsage << Qt::endl;
                return 2;
            }
            *option = args[++i];
        } else if (source.isEmpty() && !arg.startsWith(QLatin1Char('-'))) {
            // Only the first bare argument is the source. A second bare argument, or any unknown
            // one starting with '-', is a usage error.
            source = arg;
        } else {
            err << ImportUsage << Qt::endl;
            return 2;
        }
    }
    // The source, -o, --object and --day are all required.
    if (source.isEmpty() || output.isEmpty() || objectText.isEmpty() || dayText.isEmpty()) {
        err << ImportUsage << Qt::endl;
        return 2;
    }
    bool objectOk = false, serverOk = false;
    const int object = objectText.toInt(&objectOk);
    const int server = serverText.toInt(&serverOk);
    // A text not in DD.MM.YYYY form, or a day that does not exist, gives an invalid QDate, which
    // is rejected below.
    const QDate day = QDate::fromString(dayText, QStringLiteral("dd.MM.yyyy"));
    // Checks run in the order server, object, day, so only the first bad parameter is reported.
    if (!serverOk || !IsValidServerID(server)) {
        err << "Параметр некорректен (номер сервера)." << Qt::endl;
        return 2;
    }
    if (!objectOk || !IsValidObjectNumber(object)) {
        err << "Параметр некорректен (номер объекта)." << Qt::endl;
        return 2;
    }
    if (!day.isValid()) {
        err << "Параметр некорректен (дата объекта)." << Qt::endl;
        return 2;
    }
    try {
        // The day is encoded at midnight, so the file name depends only on the calendar day, the
        // server and the object.
        const TDateTime date = EncodeDateTime(day, QTime(0, 0));
        const QString name = TZemlarExpertObjectPointDataFile::ObjectIDToFileName(date, server, object);
        // The file is only ever written under its own name: OUT is its
        // folder, or that name in a folder.
        QString folder = output;
        const QFileInfo target(output);
        // When OUT is an existing folder, the file goes into it under the derived name. Otherwise
        // OUT's last component must equal that name exactly, and its parent folder is used.
        if (!target.isDir()) {
            if (target.fileName() != name) {
                err << "Имя файла некорректно (ожидается " << name << ")." << Qt::endl;
                return 2;
            }
            folder = target.path();
        }
        // ImportAs returns the written file's path, which is printed with native separators.
        out << QDir::toNativeSeparators(TZemlarExpertObjectPointDataFile::ImportAs(source, date, server, object, folder))
            << Qt::endl;
    } catch (const std::exception &e) {
        err << ErrorText(e) << Qt::endl;
        return 1;
    }
    return 0;
}

} // namespace zemlar
