/*
 * Tests the day file type. Import reads a history .dat file into a point table with a header,
 * SaveAs writes it under a name built from day, server and object, and Open reads the header alone
 * or, with true, the table too. Load and Unload then bring the table in and out. The tests check
 * the name rules in both directions, the message of each failing operation, and that Load matches
 * columns by name. They also check that the static ImportAs and ImportServerDataFile write the
 * same bytes and failures as Import followed by SaveAs. Saved files are read back with
 * TValueReader: a signature, the class ident and the header values, then a second signature that
 * starts the table.
 */
#include "common/FileTree.h"
#include "PointFixture.h"

#include "store/PointDataFile.h"
#include "store/ValueStream.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>

#include <cmath>
#include <limits>

using namespace zemlar;
using namespace zemlar::test;
using testkit::FilesUnder;

namespace {

// Two records on day 6, out of order, and one on day 7. Importing as day 6 keeps the two of that
// day sorted, so the header counts 2 points from 10:00:00 to 10:00:10.
const std::vector<TDataFileRecord> DayRecords = {
    Record(At(6, 10, 0, 10), 51.71, 39.21, StatusBlock(false)),
    Record(At(6, 10, 0, 0), 51.70, 39.20),
    Record(At(7, 0, 0, 1), 51.72, 39.22),
};

// Every file under a folder, relative to it.

TEST(PointDataFile, ImportSaveAndReopenKeepHeaderAndPoints)
{
    QTemporaryDir dir;
    const QString dat = dir.filePath(QStringLiteral("20120306.dat"));
    const QByteArray bytes = EncodeDataFile(DayRecords);
    ASSERT_TRUE(WriteBytes(dat, bytes));

    TZemlarExpertObjectPointDataFile imported;
    // The day is given at 15:30; the header keeps only its midnight.
    imported.Import(dat, At(6, 15, 30, 0), 1, 145);
    EXPECT_TRUE(imported.Opened() && imported.Loaded());
    // Header fields in order: day, server, object, point count, first and last point time, source
    // path, source size, and the upper-case hex MD5 of the source bytes.
    const TZemlarExpertObjectPointDataFileHeader expected{
        At(6, 0, 0, 0), 1, 145, 2, At(6, 10, 0, 0), At(6, 10, 0, 10), dat, qint32(bytes.size()),
        QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().toUpper())};
    EXPECT_EQ(imported.Header(), expected);
    // With the same day, server and object, the name becomes 001-000145-20120306.mdat in the given
    // folder.
    const QString saved = imported.SaveAs(dir.path(), imported.ObjectDate(), 1, 145);
    EXPECT_EQ(saved, dir.filePath(QStringLiteral("001-000145-20120306.mdat")));

    TZemlarExpertObjectPointDataFile reopened;
    // false reads only the header; the table stays unloaded until Load.
    reopened.Open(saved, false);
    EXPECT_TRUE(reopened.Opened());
    EXPECT_FALSE(reopened.Loaded());
    EXPECT_EQ(reopened.Header(), expected) << "the header alone";
    EXPECT_EQ(reopened.FileName(), saved);
    reopened.Load();
    EXPECT_EQ(reopened.DataSet()->ToArray(), imported.DataSet()->ToArray());
    // After Load the table stands on its first record. The nearest search for 10:00:09 picks the
    // 10:00:10 point, record 2.
    EXPECT_EQ(reopened.DataSet()->RecNo(), 1);
    EXPECT_TRUE(reopened.LocateDateTime(At(6, 10, 0, 9), ldtmNearest));
    EXPECT_EQ(reopened.DataSet()->RecNo(), 2);

    // Unload keeps the header, so RecordCount still answers from it.
    reopened.Unload();
    EXPECT_FALSE(reopened.Loaded());
    EXPECT_EQ(reopened.RecordCount(), 2) << "the header stays known";
    reopened.Close();
    // Close resets the header to its default value.
    EXPECT_EQ(reopened.Header(), TZemlarExpertObjectPointDataFileHeader{});

    // The header is the one of the format: tagged values in their order.
    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The reads follow the fields of expected in order. The second signature begins the table,
    // whose first string is the data set's class name.
    TValueReader reader(file);
    reader.ReadSignature();
    EXPECT_EQ(reader.ReadIdent(), QStringLiteral("TZemlarExpertObjectPointDataFile"));
    EXPECT_EQ(reader.ReadDate(), At(6, 0, 0, 0));
    EXPECT_EQ(reader.ReadInteger(), 1);
    EXPECT_EQ(reader.ReadInteger(), 145);
    EXPECT_EQ(reader.ReadInteger(), 2);
    EXPECT_EQ(reader.ReadDate(), At(6, 10, 0, 0));
    EXPECT_EQ(reader.ReadDate(), At(6, 10, 0, 10));
    EXPECT_EQ(reader.ReadString(), dat);
    EXPECT_EQ(reader.ReadInteger(), bytes.size());
    EXPECT_EQ(reader.ReadString(), expected.OriginalFileHash);
    reader.ReadSignature();
    EXPECT_EQ(reader.ReadString(), QStringLiteral("TZemlarExpertObjectPointDataSet"));
}

// Saved under another day, server and object, the file's header names
// them as its name does.
TEST(PointDataFile, SaveAsWritesTheHeaderOfTheNewName)
{
    QTemporaryDir dir;
    TZemlarExpertObjectPointDataFile file;
    file.Open(MakeDayFile(dir.path(), 6, DayRecords), true);
    // The day given at 12:00 is stored as midnight, and both the name and the object's own fields
    // change to day 9, server 2, object 146.
    const QString saved = file.SaveAs(dir.path(), At(9, 12, 0, 0), 2, 146);
    EXPECT_EQ(saved, dir.filePath(QStringLiteral("002-000146-20120309.mdat")));
    EXPECT_TRUE(file.ObjectDate() == At(9, 0, 0, 0) && file.ServerID() == 2 && file.ObjectNumber() == 146);

    QFile written(saved);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    TValueReader reader(written);
    reader.ReadSignature();
    reader.ReadIdent();
    EXPECT_EQ(reader.ReadDate(), At(9, 0, 0, 0));
    EXPECT_EQ(reader.ReadInteger(), 2);
    EXPECT_EQ(reader.ReadInteger(), 146);
    // The point count stays 2, because only the naming fields change.
    EXPECT_EQ(reader.ReadInteger(), 2) << "points";
}

TEST(PointDataFile, OperationsNeedAnOpenedLoadedFile)
{
    QTemporaryDir dir;
    const QString saved = MakeDayFile(dir.path(), 6, DayRecords);
    TZemlarExpertObjectPointDataFile file;
    // Before Open, both SaveAs and Load raise the not-opened error.
    EXPECT_EQ(Raised([&] { file.SaveAs(dir.path(), At(6, 0, 0, 0), 1, 145); }),
              QStringLiteral("EZemlarExpertObjectPointDataFileError: Файл не открыт."));
    EXPECT_EQ(Raised([&] { file.Load(); }), QStringLiteral("EZemlarExpertObjectPointDataFileError: Файл не открыт."));
    file.Open(saved, false);
    // Opened without the table, SaveAs and LocateDateTime raise the not-loaded error.
    EXPECT_EQ(Raised([&] { file.SaveAs(dir.path(), At(6, 0, 0, 0), 1, 145); }),
              QStringLiteral("EZemlarExpertObjectPointDataFileError: Файл не загружен."));
    EXPECT_EQ(Raised([&] { file.LocateDateTime(At(6, 10, 0, 0), ldtmNearest); }),
              QStringLiteral("EZemlarExpertObjectPointDataFileError: Файл не загружен."));
    // Load reads the file again, so removing the file makes Load fail with the file-not-found
    // message.
    QFile::remove(saved);
    EXPECT_EQ(Raised([&] { file.Load(); }),
              QStringLiteral("EZemlarExpertObjectPointDataFileError: Неожиданная ошибка: файл не найден или не указан."));
}

TEST(PointDataFile, FailuresNameTheOperationAndTheCause)
{
    QTemporaryDir dir;
    TZemlarExpertObjectPointDataFile file;
    const QString missing = dir.filePath(QStringLiteral("001-000145-20120306.mdat"));
    // A valid name of a file that does not exist fails at opening. The message wraps the open
    // error, and its cause in parentheses is left unchecked.
    EXPECT_TRUE(Raised([&] { file.Open(missing, false); })
                    .startsWith(QStringLiteral("EZemlarExpertObjectPointDataFileError: Ошибка открытия файла данных. "
                                               "EZemlarExpertObjectPointDataFileError: Ошибка открытия файла (")));
    // A bad name raises the name error alone, without the open-failure wrapper.
    EXPECT_EQ(Raised([&] { file.Open(dir.filePath(QStringLiteral("x.mdat")), false); }),
              QStringLiteral("EZemlarExpertObjectPointDataFileError: Имя файла некорректно (длина имени)."));

    // A header and then no table: the header opens, the load fails.
    QBuffer header;
    // A hand-written header with point count 3 and no table after it. Open succeeds and reports 3
    // from the header; Load then fails at the missing table signature.
    header.open(QIODevice::WriteOnly);
    TValueWriter writer(header);
    writer.WriteSignature();
    writer.WriteIdent(QStringLiteral("TZemlarExpertObjectPointDataFile"));
    writer.WriteDate(At(6, 0, 0, 0));
    for (int value : {1, 145, 3})
        writer.WriteInteger(value);
    writer.WriteDate(At(6, 10, 0, 0));
    writer.WriteDate(At(6, 11, 0, 0));
    writer.WriteString(QStringLiteral("/x/20120306.dat"));
    writer.WriteInteger(159);
    writer.WriteString(QString(32, QLatin1Char('0')));
    writer.Flush();
    ASSERT_TRUE(WriteBytes(missing, header.data()));
    file.Open(missing, false);
    EXPECT_EQ(file.RecordCount(), 3);
    EXPECT_EQ(Raised([&] { file.Load(); }),
              QStringLiteral("EZemlarExpertObjectPointDataFileError: Ошибка загрузки файла данных. EValueStreamError: "
                             "Формат потока некорректен (сигнатура)."));
    // Keeping only the first 20 bytes cuts the header itself, so Open already fails with a stream
    // error.
    ASSERT_TRUE(WriteBytes(missing, header.data().left(20)));
    EXPECT_TRUE(Raised([&] { file.Open(missing, false); })
                    .startsWith(QStringLiteral("EZemlarExpertObjectPointDataFileError: Ошибка открытия файла данных. "
                                               "EValueStreamError: ")));

    // Import wraps its failures in the import message and leaves the file closed.
    EXPECT_TRUE(Raised([&] { file.Import(dir.filePath(QStringLiteral("none.dat")), At(6, 0, 0, 0), 1, 145); })
                    .startsWith(QStringLiteral("EZemlarExpertObjectPointDataFileError: Ошибка импорта файла данных. ")));
    EXPECT_FALSE(file.Opened()) << "a failed import leaves the file closed";
    // A day of 0 is refused as a parameter, before the missing source matters.
    EXPECT_EQ(Raised([&] { file.Import(dir.filePath(QStringLiteral("none.dat")), 0, 1, 145); }),
              QStringLiteral("EZemlarExpertObjectPointDataFileError: Параметр некорректен (дата объекта)."));
}

// A day file written with fewer columns reads into the full table with the
// missing columns null.
TEST(PointDataFile, LoadMatchesColumnsByName)
{
    QTemporaryDir dir;
    // An older table with three known columns and one other, written after a hand-built header as
    // a saved file would be.
    TdxMemDataEx older;
    older.AddField(QStringLiteral("DATE_TIME"), ftDateTime);
    older.AddField(QStringLiteral("LAT"), ftFloat);
    older.AddField(QStringLiteral("LNG"), ftFloat);
    older.AddField(QStringLiteral("OLD_COLUMN"), ftInteger);
    older.Open();
    // The values follow the field order: time, latitude, longitude, then the extra column.
    older.AppendRecord({At(6, 9, 0, 0), 51.7, 39.2, 5});
    QBuffer bytes;
    bytes.open(QIODevice::WriteOnly);
    TValueWriter writer(bytes);
    writer.WriteSignature();
    writer.WriteIdent(QStringLiteral("TZemlarExpertObjectPointDataFile"));
    writer.WriteDate(At(6, 0, 0, 0));
    for (int value : {1, 145, 1})
        writer.WriteInteger(value);
    writer.WriteDate(At(6, 9, 0, 0));
    writer.WriteDate(At(6, 9, 0, 0));
    writer.WriteString(QString());
    writer.WriteInteger(0);
    writer.WriteString(QString());
    writer.Flush();
    older.WriteToStream(&bytes);
    const QString name = dir.filePath(QStringLiteral("001-000145-20120306.mdat"));
    ASSERT_TRUE(WriteBytes(name, bytes.data()));

    TZemlarExpertObjectPointDataFile file;
    file.Open(name, true);
    ASSERT_EQ(file.RecordCount(), 1);
    // The known columns take their values, columns absent from the older table are null, and the
    // loaded table has all ObjectPointValueCount fields.
    const TZemlarExpertObjectPoint point = file.DataSet()->RecordData();
    EXPECT_EQ(point[opvLat], QVariant(51.7));
    EXPECT_EQ(point[opvDateTime], QVariant(At(6, 9, 0, 0)));
    EXPECT_TRUE(point[opvServerID].isNull());
    EXPECT_TRUE(point[opvEngineSensor].isNull());
    EXPECT_EQ(file.DataSet()->FieldCount(), ObjectPointValueCount);
}

TEST(PointDataFile, NamesAreBuiltAndParsed)
{
    const TDateTime day = At(6, 0, 0, 0);
    // Each case expects either a name or the raised message. The server must be 0..998 and the
    // object 0..100000, zero-padded to 3 and 6 digits; the time of day is dropped, and a day of 0
    // or NaN is refused.
    const struct {
        TDateTime Day;
        int Server, Object;
        const char *Result;
    } toName[] = {
        {day, 1, 145, "001-000145-20120306.mdat"},
        {At(6, 23, 0, 0), 998, 100000, "998-100000-20120306.mdat"},
        {day, 0, 0, "000-000000-20120306.mdat"},
        {0, 1, 145, "Параметр некорректен (дата объекта)."},
        {qQNaN(), 1, 145, "Параметр некорректен (дата объекта)."},
        {day, 999, 145, "Параметр некорректен (номер сервера)."},
        {day, -1, 145, "Параметр некорректен (номер сервера)."},
        {day, 1, 100001, "Параметр некорректен (номер объекта)."},
        {day, 1, -1, "Параметр некорректен (номер объекта)."},
    };
    for (const auto &c : toName) {
        QString result;
        try {
            // The call is static; a failure raises the file error, whose message is compared
            // instead of a name.
            result = TZemlarExpertObjectPointDataFile::ObjectIDToFileName(c.Day, c.Server, c.Object);
        } catch (const EZemlarExpertObjectPointDataFileError &e) {
            result = e.Message();
        }
        EXPECT_EQ(result, QString::fromUtf8(c.Result)) << c.Server << " " << c.Object;
    }

    // Name cases: the extension matches regardless of case, and folders are ignored. A wrong
    // length, an impossible or non-digit date, a year 0000, server 999, or a non-digit or sign in
    // a field is refused with that field named. The last name has the right length but no dashes
    // and is refused at the server field.
    const struct {
        const char *Name;
        const char *Error; // empty: parses to server 1, object 145, 2012-03-06
    } fromName[] = {
        {"001-000145-20120306.mdat", ""},
        {"001-000145-20120306.MDAT", ""},
        {"/data/local/001-000145/001-000145-20120306.mdat", ""},
        {"001-000145-20120306.dat", "Имя файла некорректно (расширение)."},
        {"001-000145-20120306", "Имя файла некорректно (расширение)."},
        {"1-145-20120306.mdat", "Имя файла некорректно (длина имени)."},
        {"001-000145-20120231.mdat", "Имя файла некорректно (дата объекта)."},
        {"001-000145-2012030x.mdat", "Имя файла некорректно (дата объекта)."},
        {"001-000145-00000306.mdat", "Имя файла некорректно (дата объекта)."},
        {"999-000145-20120306.mdat", "Имя файла некорректно (номер сервера)."},
        {"0x1-000145-20120306.mdat", "Имя файла некорректно (номер сервера)."},
        {"001-100001-20120306.mdat", "Имя файла некорректно (номер объекта)."},
        {"001-+00145-20120306.mdat", "Имя файла некорректно (номер объекта)."},
        {"001000145020120306x.mdat", "Имя файла некорректно (номер сервера)."},
    };
    for (const auto &c : fromName) {
        // The outputs start at -1 so the test can see that they are written: a good name sets them
        // to its values, and a failure sets all three to 0.
        TDateTime parsed = -1;
        int server = -1, object = -1;
        QString error;
        try {
            TZemlarExpertObjectPointDataFile::ObjectIDFromFileName(QString::fromUtf8(c.Name), parsed, server, object);
        } catch (const EZemlarExpertObjectPointDataFileError &e) {
            error = e.Message();
        }
        EXPECT_EQ(error, QString::fromUtf8(c.Error)) << c.Name;
        if (error.isEmpty())
            EXPECT_TRUE(parsed == day && server == 1 && object == 145) << c.Name;
        else
            EXPECT_TRUE(parsed == 0 && server == 0 && object == 0) << c.Name;
    }
}

// A day with every kind of record: out of order, one time twice, points of
// other days, no or a broken time, coordinates that are not numbers, tiny
// or at the edges, status blocks of both layouts, too short and empty, and
// a truncated record at the end.
QByteArray MixedDayImage()
{
    QByteArray flags(12, '\0');
    flags[0] = char(0x0E); // relays 2 to 4
    flags[1] = char(0x11); // alert button, relay 1
    flags[4] = char(0x3D); // every input
    flags[5] = char(0x03);
    flags[6] = char(0xFF); // the most fuel
    flags[7] = char(0x03);
    flags[8] = char(0xFF);
    QByteArray wide(24, '\0'); // long layout
    wide[3] = char(0x0F);
    wide[13] = char(0x1F);
    wide[14] = char(0x7F);
    wide[15] = char(0x01);
    wide[16] = char(0x05);
    wide[20] = char(0x40);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const long double infinity = std::numeric_limits<long double>::infinity();
    // Seven of these fall on day 6 and survive import: the 12:00, 08:00, second 12:00,
    // 23:59:59.999, 09:00, 09:30 and 00:00 records. Sorted, the 09:00 NaN point is index 2 and the
    // two 12:00 points are indexes 4 and 5.
    const std::vector<TDataFileRecord> records = {
        Record(At(6, 12, 0, 0), 51.7, 39.2, flags),
        Record(At(6, 8, 0, 0), -33.9, -151.2, wide),
        Record(At(6, 12, 0, 0), 51.8, 39.3, QByteArray(3, '\x0F')), // the same time, no status
        Record(At(6, 23, 59, 59, 999), 0, 0, QByteArray()),
        Record(At(7, 0, 0, 0), 51.9, 39.4),
        Record(At(5, 23, 59, 59), 51.9, 39.4),
        Record(0, 51, 39),
        Record(-1.5, 51, 39),
        Record(nan, 51, 39),
        TDataFileRecord{At(6, 9, 0, 0), std::numeric_limits<long double>::quiet_NaN(), -infinity, StatusBlock(false)},
        Record(At(6, 9, 30, 0), 89.999999, 179.999999, QByteArray(4, '\x0F')),
        Record(At(6, 0, 0, 0), 1e-310, -1e-300, QByteArray(19, '\xFF')),
    };
    // The first 50 bytes of another one-record image are appended, so the image ends in a cut
    // record, and import still succeeds with seven points.
    return EncodeDataFile(records) + EncodeDataFile({Record(At(6, 13, 0, 0), 51, 39)}).left(50);
}

// Returns the file's bytes, or an empty array when it cannot be opened.
QByteArray FileBytes(const QString &fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A history file converted straight into a day file gives the bytes that
// the import into the point table and its save give, with the same
// progress and the same failures.
TEST(PointDataFile, ImportAsWritesWhatImportAndSaveAsWrite)
{
    QTemporaryDir dir;
    // Separate output folders, because both ways write a file of the same name.
    const QString table = dir.filePath(QStringLiteral("table")), direct = dir.filePath(QStringLiteral("direct"));
    ASSERT_TRUE(QDir().mkpath(table) && QDir().mkpath(direct) && QDir().mkpath(dir.filePath(QStringLiteral("сервер"))));
    // The folder name is Cyrillic, so the source path stored in the header is non-ASCII text.
    const QString source = dir.filePath(QStringLiteral("сервер/20120306.dat")); // a name of UTF-8 in the header
    ASSERT_TRUE(WriteBytes(source, MixedDayImage()));

    using TProgress = std::vector<std::array<int, 3>>;
    // Builds a progress handler that appends each call's min, max and position to the given list.
    // The list is captured by reference and must outlive the handler.
    const auto recorder = [](TProgress &calls) {
        return [&calls](QObject *, int min, int max, int position, bool &) { calls.push_back({min, max, position}); };
    };
    const struct {
        TDateTime Day;
        int Server, Object, Points;
    } cases[] = {
        {At(6, 15, 30, 0), 1, 145, 7}, // the day's time part is dropped
        {At(6, 0, 0, 0), 998, 100000, 7},
        {At(9, 0, 0, 0), 0, 0, 0}, // a day without points
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Server);
        TProgress viaTable, straight;
        TZemlarExpertObjectPointDataFile file;
        file.OnImportProgress = recorder(viaTable);
        file.Import(source, c.Day, c.Server, c.Object);
        ASSERT_EQ(file.RecordCount(), c.Points);
        // Import plus SaveAs into table gives the reference; ImportAs writes into direct, and the
        // name, the bytes and the sequence of progress calls must all match.
        const QString expected = file.SaveAs(table, file.ObjectDate(), c.Server, c.Object);
        const QString written =
            TZemlarExpertObjectPointDataFile::ImportAs(source, c.Day, c.Server, c.Object, direct, recorder(straight));
        EXPECT_EQ(QFileInfo(written).fileName(), QFileInfo(expected).fileName());
        EXPECT_EQ(FileBytes(written), FileBytes(expected));
        EXPECT_EQ(straight, viaTable);
    }

    // The fixture holds what it is meant to: null readings, a point that
    // is not a number and two points of one time in file order.
    TZemlarExpertObjectPointDataFile written;
    // Reads back the first case. Index 2 is the 09:00 point with NaN latitude, still valid.
    // Indexes 4 and 5 are the 12:00 points in file order; the second, whose status block had three
    // bytes, is not valid and has no board voltage.
    written.Open(direct + QStringLiteral("/001-000145-20120306.mdat"), true);
    const TZemlarExpertObjectPointArray points = written.DataSet()->ToArray();
    ASSERT_EQ(points.size(), 7u);
    EXPECT_TRUE(std::isnan(points[2][opvLat].toDouble()));
    EXPECT_EQ(points[2][opvIsValid], QVariant(true));
    EXPECT_NEAR(points[4][opvLat].toDouble(), 51.7, 1e-9);
    EXPECT_NEAR(points[5][opvLat].toDouble(), 51.8, 1e-9);
    EXPECT_EQ(points[5][opvIsValid], QVariant(false));
    EXPECT_TRUE(points[5][opvBoardVoltage].isNull());

    // Feeds the same bad input to both Import plus SaveAs and ImportAs, and requires each to raise
    // the same non-empty message.
    const auto both = [&](const QString &name, TDateTime day, int server, const QString &folder,
                          const TZemlarExpertObjectPointDataSetImportProgressEvent &progress = {}) {
        TZemlarExpertObjectPointDataFile file;
        file.OnImportProgress = progress;
        const QString viaTable = Raised([&] {
            file.Import(name, day, server, 145);
            file.SaveAs(folder, day, server, 145);
        });
        const QString straight =
            Raised([&] { TZemlarExpertObjectPointDataFile::ImportAs(name, day, server, 145, folder, progress); });
        EXPECT_FALSE(straight.isEmpty());
        EXPECT_EQ(straight, viaTable);
    };
    // Failing inputs: an empty .dat, a missing one, server 999, an output folder that does not
    // exist, and a handler that cancels once position passes 100.
    const QString empty = dir.filePath(QStringLiteral("20120307.dat"));
    ASSERT_TRUE(WriteBytes(empty, QByteArray()));
    both(empty, At(7, 0, 0, 0), 1, direct);
    both(dir.filePath(QStringLiteral("none.dat")), At(6, 0, 0, 0), 1, direct);
    both(source, At(6, 0, 0, 0), 999, direct);
    both(source, At(6, 0, 0, 0), 1, dir.filePath(QStringLiteral("missing")));
    both(source, At(8, 0, 0, 0), 1, direct, [](QObject *, int, int, int position, bool &cancel) { cancel = position > 100; });
}

// The fetched history file of a day becomes a day file of the local tree,
// written through a temporary file beside it and nowhere else.
TEST(PointDataFile, ImportServerDataFileWritesOnlyTheDayFile)
{
    QTemporaryDir root;
    const QString server = root.filePath(QStringLiteral("server")), local = root.filePath(QStringLiteral("local"));
    // Only the server side exists beforehand; the local folder for server 1, object 145 is created
    // by the call.
    ASSERT_TRUE(QDir().mkpath(server + QStringLiteral("/001-000145")));
    ASSERT_TRUE(WriteBytes(server + QStringLiteral("/001-000145/20120306.dat"), EncodeDataFile(DayRecords)));

    int progressCalls = 0;
    const QString written = TZemlarExpertObjectPointDataFile::ImportServerDataFile(
        server, local, 1, 145, At(6, 0, 0, 0), [&](QObject *, int, int, int, bool &) { ++progressCalls; });
    EXPECT_EQ(written, local + QStringLiteral("/001-000145/001-000145-20120306.mdat"));
    EXPECT_GT(progressCalls, 0);
    // Afterwards only the two files remain, so the temporary file used for writing is gone.
    EXPECT_EQ(FilesUnder(root.path()), (QStringList{QStringLiteral("local/001-000145/001-000145-20120306.mdat"),
                                                    QStringLiteral("server/001-000145/20120306.dat")}));
    TZemlarExpertObjectPointDataFile file;
    file.Open(written, true);
    EXPECT_EQ(file.RecordCount(), 2);

    // Out-of-range server, object or day are refused with database errors.
    const struct {
        int Server, Object;
        TDateTime Day;
        const char *Error;
    } refused[] = {
        {999, 145, At(6, 0, 0, 0), "EZemlarExpertDatabaseError: Номер сервера некорректен."},
        {1, 100001, At(6, 0, 0, 0), "EZemlarExpertDatabaseError: Номер объекта некорректен."},
        {1, 145, 0, "EZemlarExpertDatabaseError: Дата файла некорректна."},
    };
    for (const auto &c : refused)
        EXPECT_EQ(Raised([&] { TZemlarExpertObjectPointDataFile::ImportServerDataFile(server, local, c.Server, c.Object, c.Day); }),
                  QString::fromUtf8(c.Error));
    // With no fetched file for day 7, the import failure is raised, and the final count shows that
    // none of the failures left a file behind.
    EXPECT_TRUE(Raised([&] { TZemlarExpertObjectPointDataFile::ImportServerDataFile(server, local, 1, 145, At(7, 0, 0, 0)); })
                    .startsWith(QStringLiteral("EZemlarExpertObjectPointDataFileError: Ошибка импорта файла данных. ")))
        << "no fetched file for that day";
    EXPECT_EQ(FilesUnder(root.path()).size(), 2);
}

} // namespace
