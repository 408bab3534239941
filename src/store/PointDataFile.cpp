/*
 * Reads, writes and imports day files of object points, each a header of typed values followed by
 * the point table's stream. File names carry server, object and day, and ObjectIDToFileName and
 * ObjectIDFromFileName convert between the two. Open reads only the header, Load reads the points
 * into FDataSet and Unload closes it again, keeping the counts. Import fills the table from a raw
 * server file, while the static ImportAs streams points straight to a new file without a table.
 * Every write goes through WriteDayFile and QSaveFile, so a failed write leaves any existing file
 * unchanged.
 */
#include "store/PointDataFile.h"

#include "store/ValueStream.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <limits>

namespace zemlar {

namespace {

// Written after the signature and compared on every header read; any other identifier rejects the
// file.
const QString FileIdent = QStringLiteral("TZemlarExpertObjectPointDataFile");
const QString Extension = QStringLiteral("mdat");
// Three-digit server, dash, six-digit object, dash, eight-digit day, dot and four-letter
// extension: 3 + 1 + 6 + 1 + 8 + 1 + 4 = 24.
constexpr int FileNameLength = 24;
// Used both for reading headers and as the writer buffer when a loaded table is saved, since the
// table then bypasses the writer.
constexpr int HeaderBufSize = 512;
// A day's stream goes to the file in pieces this large.
constexpr int ImportBufSize = 256 * 1024;

[[noreturn]] void Fail(const QString &text)
{
    throw EZemlarExpertObjectPointDataFileError(text);
}

// The day of a value (time part zero); false outside the calendar.
bool DayOf(TDateTime value, TDateTime &day)
{
    QDate date;
    QTime time;
    if (!DecodeCalendarDateTime(value, date, time))
        return false;
    // Keeps the date and sets the time of day to midnight.
    day = EncodeDateTime(date, QTime(0, 0));
    return true;
}

// The field order here must match ReadHeader exactly, or every later field is read as the wrong
// value.
void WriteHeader(TValueWriter &writer, const TZemlarExpertObjectPointDataFileHeader &header)
{
    writer.WriteSignature();
    writer.WriteIdent(FileIdent);
    writer.WriteDate(header.ObjectDate);
    writer.WriteInteger(header.ServerID);
    writer.WriteInteger(header.ObjectNumber);
    writer.WriteInteger(header.RecordCount);
    writer.WriteDate(header.DateTimeMin);
    writer.WriteDate(header.DateTimeMax);
    writer.WriteString(header.OriginalFileName);
    writer.WriteInteger(header.OriginalFileSize);
    writer.WriteString(header.OriginalFileHash);
}

// Leaves the device right after the header.
TZemlarExpertObjectPointDataFileHeader ReadHeader(QIODevice &device, int bufSize)
{
    TValueReader reader(device, bufSize);
    reader.ReadSignature();
    // A wrong identifier fails through the reader's own error path, like any other malformed
    // field.
    if (reader.ReadIdent() != FileIdent)
        TValueReader::Fail(QStringLiteral("идентификатор файла"));
    TZemlarExpertObjectPointDataFileHeader header;
    header.ObjectDate = reader.ReadDate();
    header.ServerID = reader.ReadInteger();
    header.ObjectNumber = reader.ReadInteger();
    header.RecordCount = reader.ReadInteger();
    header.DateTimeMin = reader.ReadDate();
    header.DateTimeMax = reader.ReadDate();
    header.OriginalFileName = reader.ReadString();
    header.OriginalFileSize = reader.ReadInteger();
    header.OriginalFileHash = reader.ReadString();
    reader.Finish();
    return header;
}

// The whole file, for an import.
QByteArray ReadDataFileBytes(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        Fail(QStringLiteral("Ошибка открытия файла (") + fileName + QStringLiteral("): ") + file.errorString());
    QByteArray bytes = file.readAll();
    // readAll does not raise errors itself, so the device's error state is checked after it.
    if (file.error() != QFileDevice::NoError)
        Fail(QStringLiteral("Ошибка чтения файла (") + fileName + QStringLiteral("): ") + file.errorString());
    return bytes;
}

// Writes fullName through a temporary file beside it: the header, then the
// record stream that write(writer, file) adds, through the writer or
// straight to the file once the writer is flushed.
template <class Stream>
void WriteDayFile(const QString &fullName, const TZemlarExpertObjectPointDataFileHeader &header, qint64 originalSize,
                  int bufSize, Stream write)
{
    // The header stores the original size as a 32-bit value; anything larger fails before the file
    // is even created.
    if (originalSize > std::numeric_limits<qint32>::max())
        Fail(QStringLiteral("Неожиданная ошибка (размер исходного файла)."));
    // QSaveFile writes to a temporary file and replaces fullName only on commit; a throw before
    // commit discards the temporary.
    QSaveFile file(fullName);
    if (!file.open(QIODevice::WriteOnly))
        Fail(QStringLiteral("Ошибка создания файла (") + fullName + QStringLiteral("): ") + file.errorString());
    TValueWriter writer(file, bufSize);
    WriteHeader(writer, header);
    write(writer, file);
    // Pushes the writer's buffered bytes out before the commit, which would otherwise drop them.
    writer.Flush();
    if (!file.commit())
        Fail(QStringLiteral("Ошибка записи файла (") + fullName + QStringLiteral("): ") + file.errorString());
}

} // namespace

TZemlarExpertObjectPointDataFile::TZemlarExpertObjectPointDataFile()
    : FDataSet(std::make_unique<TZemlarExpertObjectPointDataSet>())
{
    // Starts closed, so Loaded is false until Load opens the table.
    FDataSet->Close();
}

TZemlarExpertObjectPointDataFile::~TZemlarExpertObjectPointDataFile() = default;

QString TZemlarExpertObjectPointDataFile::ObjectIDToFileName(TDateTime ADate, int AServerID, int AObjectNumber)
{
    QDate day;
    QTime time;
    // A zero date is refused outright, even when the calendar could decode it.
    if (ADate == 0 || !DecodeCalendarDateTime(ADate, day, time))
        Fail(QStringLiteral("Параметр некорректен (дата объекта)."));
    if (!IsValidServerID(AServerID))
        Fail(QStringLiteral("Параметр некорректен (номер сервера)."));
    if (!IsValidObjectNumber(AObjectNumber))
        Fail(QStringLiteral("Параметр некорректен (номер объекта)."));
    // Example: server 1 and object 145 give 001-000145-, then the year, month and day as eight
    // digits, then .mdat.
    return ObjectSubDirName(AServerID, AObjectNumber) +
           QString::asprintf("-%.4u%.2u%.2u.", unsigned(day.year()), unsigned(day.month()), unsigned(day.day())) +
           Extension;
}

void TZemlarExpertObjectPointDataFile::ObjectIDFromFileName(const QString &AFileName, TDateTime &ADate,
                                                            int &AServerID, int &AObjectNumber)
{
    ADate = 0;
    AServerID = 0;
    AObjectNumber = 0;
    const QString name = QFileInfo(AFileName).fileName();
    // The extension is compared case-insensitively; the length check follows, so a wrong extension
    // is reported first.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || name.mid(dot + 1).toUpper() != Extension.toUpper())
        Fail(QStringLiteral("Имя файла некорректно (расширение)."));
    if (name.size() != FileNameLength)
        Fail(QStringLiteral("Имя файла некорректно (длина имени)."));
    // Empty parts are skipped, so doubled dashes do not shift the words; the fixed length still
    // limits what passes.
    const QStringList words = name.left(dot).split(QLatin1Char('-'), Qt::SkipEmptyParts);
    const auto number = [&words](int index, bool &ok) {
        ok = false;
        if (index >= words.size())
            return 0;
        const QString &word = words[index];
        // Only plain digits are accepted, which rules out signs and spaces that toInt would
        // otherwise take.
        for (QChar ch : word)
            if (ch < QLatin1Char('0') || ch > QLatin1Char('9'))
                return 0;
        return word.toInt(&ok);
    };
    bool ok = false;
    const int server = number(0, ok);
    if (!ok || !IsValidServerID(server))
        Fail(QStringLiteral("Имя файла некорректно (номер сервера)."));
    const int object = number(1, ok);
    if (!ok || !IsValidObjectNumber(object))
        Fail(QStringLiteral("Имя файла некорректно (номер объекта)."));
    // A missing third word gives an empty stamp, so every part reads 0 and the date check below
    // fails.
    const QString stamp = words.value(2);
    const auto part = [&stamp](int from, int length) {
        const QString digits = stamp.mid(from, length);
        bool ok = digits.size() == length;
        for (QChar ch : digits)
            ok = ok && ch >= QLatin1Char('0') && ch <= QLatin1Char('9');
        // A part that is short or has a non-digit reads as 0, which the range checks below reject.
        return ok ? digits.toInt() : 0;
    };
    const int year = part(0, 4), month = part(4, 2), dayOfMonth = part(6, 2);
    const QDate day(year, month, dayOfMonth);
    // The ranges reject obvious garbage, and QDate::isValid catches impossible days such as the
    // 30th of February.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || dayOfMonth < 1 || dayOfMonth > 31 || !day.isValid())
        Fail(QStringLiteral("Имя файла некорректно (дата объекта)."));
    ADate = EncodeDateTime(day, QTime(0, 0));
    AServerID = server;
    AObjectNumber = object;
}

QString TZemlarExpertObjectPointDataFile::ImportServerDataFile(
    const QString &ADataServerDir, const QString &ADataLocalDir, int AServerID, int AObjectNumber,
    TDateTime AFileDate, const TZemlarExpertObjectPointDataSetImportProgressEvent &AOnImportProgress,
    const TZemlarExpertObjectPointDataSetImportFilterEvent &AOnImportFilter)
{
    if (!IsValidServerID(AServerID))
        throw EZemlarExpertDatabaseError(QStringLiteral("Номер сервера некорректен."));
    if (!IsValidObjectNumber(AObjectNumber))
        throw EZemlarExpertDatabaseError(QStringLiteral("Номер объекта некорректен."));
    QDate day;
    QTime time;
    // Written as !(x > 0), so a NaN date is rejected along with zero and negative values.
    if (!(AFileDate > 0) || !DecodeCalendarDateTime(AFileDate, day, time))
        throw EZemlarExpertDatabaseError(QStringLiteral("Дата файла некорректна."));
    const QString subDir = ObjectSubDirName(AServerID, AObjectNumber);
    const QString target = QDir(ADataLocalDir).filePath(subDir);
    if (!QDir().mkpath(target))
        throw EZemlarExpertDatabaseError(QStringLiteral("Ошибка создания каталога.\r\nКаталог: ") +
                                         QDir::toNativeSeparators(target));
    // The source is the day's .dat file in the object's subfolder of the server folder.
    const QString source = QDir(QDir(ADataServerDir).filePath(subDir))
                               .filePath(QString::asprintf("%.4u%.2u%.2u.dat", unsigned(day.year()),
                                                           unsigned(day.month()), unsigned(day.day())));
    // Without a filter the points are streamed straight to the file with no table; with one, a
    // table is filled, filtered and saved.
    if (!AOnImportFilter)
        return ImportAs(source, AFileDate, AServerID, AObjectNumber, target, AOnImportProgress);
    TZemlarExpertObjectPointDataFile file;
    file.OnImportProgress = AOnImportProgress;
    file.OnImportFilter = AOnImportFilter;
    file.Import(source, AFileDate, AServerID, AObjectNumber);
    return file.SaveAs(target, file.ObjectDate(), file.ServerID(), file.ObjectNumber());
}

QString TZemlarExpertObjectPointDataFile::ImportAs(
    const QString &ADataFileName, TDateTime ADate, int AServerID, int AObjectNumber, const QString &AFolder,
    const TZemlarExpertObjectPointDataSetImportProgressEvent &AOnImportProgress)
{
    // Builds and checks the target name first, so bad parameters fail before the source is read.
    const QString name = ObjectIDToFileName(ADate, AServerID, AObjectNumber);
    QByteArray bytes;
    std::unique_ptr<TZemlarExpertObjectPointImportWriter> points;
    try {
        bytes = ReadDataFileBytes(ADataFileName);
        points = std::make_unique<TZemlarExpertObjectPointImportWriter>(bytes, ADate, AServerID, AObjectNumber,
                                                                        AOnImportProgress);
    } catch (const std::exception &e) {
        throw EZemlarExpertObjectPointDataFileError(WrapError(QStringLiteral("Ошибка импорта файла данных. "), e));
    }
    const QString fullName = QDir(AFolder).filePath(name);
    try {
        TZemlarExpertObjectPointDataFileHeader header;
        // The result is ignored because ObjectIDToFileName has already checked that ADate decodes.
        DayOf(ADate, header.ObjectDate);
        header.ServerID = AServerID;
        header.ObjectNumber = AObjectNumber;
        header.RecordCount = points->RecordCount();
        header.DateTimeMin = points->DateTimeMin();
        header.DateTimeMax = points->DateTimeMax();
        header.OriginalFileName = ADataFileName;
        // Clamped to 32 bits for the header; WriteDayFile refuses sizes above that limit anyway.
        header.OriginalFileSize = qint32(std::min<qint64>(bytes.size(), std::numeric_limits<qint32>::max()));
        header.OriginalFileHash = MD5HexText(bytes);
        WriteDayFile(fullName, header, bytes.size(), ImportBufSize,
                     [&points](TValueWriter &writer, QIODevice &) { points->WriteToStream(writer); });
    } catch (const std::exception &e) {
        throw EZemlarExpertObjectPointDataFileError(WrapError(QStringLiteral("Ошибка сохранения файла данных. "), e));
    }
    return fullName;
}

void TZemlarExpertObjectPointDataFile::ClearFields()
{
    FOpened = false;
    FFileName.clear();
    FObjectDate = 0;
    FServerID = 0;
    FObjectNumber = 0;
    FRecordCount = 0;
    FDateTimeMin = 0;
    FDateTimeMax = 0;
    FOriginalFileName.clear();
    FOriginalFileSize = 0;
    FOriginalFileHash.clear();
}

void TZemlarExpertObjectPointDataFile::Close()
{
    ClearFields();
    FDataSet->Close();
}

void TZemlarExpertObjectPointDataFile::Open(const QString &AFileName, bool AAutoLoad)
{
    TDateTime day = 0;
    int server = 0, object = 0;
    // The name is parsed before the try, so a bad name is thrown unwrapped and leaves the current
    // state untouched.
    ObjectIDFromFileName(AFileName, day, server, object);
    try {
        QFile file(AFileName);
        if (!file.open(QIODevice::ReadOnly))
            Fail(QStringLiteral("Ошибка открытия файла (") + AFileName + QStringLiteral("): ") + file.errorString());
        // Cleared only once the new file has opened; a header read failure after this leaves the
        // object closed.
        Close();
        const TZemlarExpertObjectPointDataFileHeader header = ReadHeader(file, HeaderBufSize);
        FOpened = true;
        FFileName = AFileName;
        // Day, server and object come from the file name; the header's copies are read but not
        // used.
        FObjectDate = day;
        FServerID = server;
        FObjectNumber = object;
        FRecordCount = header.RecordCount;
        FDateTimeMin = header.DateTimeMin;
        FDateTimeMax = header.DateTimeMax;
        FOriginalFileName = header.OriginalFileName;
        FOriginalFileSize = header.OriginalFileSize;
        FOriginalFileHash = header.OriginalFileHash;
    } catch (const std::exception &e) {
        throw EZemlarExpertObjectPointDataFileError(WrapError(QStringLiteral("Ошибка открытия файла данных. "), e));
    }
    if (AAutoLoad)
        Load();
}

void TZemlarExpertObjectPointDataFile::Load()
{
    if (!FOpened)
        Fail(QStringLiteral("Файл не открыт."));
    if (FFileName.isEmpty() || !QFileInfo(FFileName).isFile())
        Fail(QStringLiteral("Неожиданная ошибка: файл не найден или не указан."));
    try {
        // Read through the stream's own buffer: the file is never whole in
        // memory besides the table.
        QFile file(FFileName);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
            Fail(QStringLiteral("Ошибка открытия файла (") + FFileName + QStringLiteral("): ") + file.errorString());
        // Read only to move the device past the header to the start of the table stream.
        ReadHeader(file, HeaderBufSize);
        if (!FDataSet->Active())
            FDataSet->Open();
        FDataSet->ReadFromStream(&file, true);
        FDataSet->First();
        // Brings the count and time range up to date from the points actually read.
        Refresh();
    } catch (const std::exception &e) {
        throw EZemlarExpertObjectPointDataFileError(WrapError(QStringLiteral("Ошибка загрузки файла данных. "), e));
    }
}

void TZemlarExpertObjectPointDataFile::Unload()
{
    // Refreshed before closing so the loaded table's count and times stay in the fields once it is
    // gone.
    Refresh();
    FDataSet->Close();
}

void TZemlarExpertObjectPointDataFile::Import(const QString &ADataFileName, TDateTime ADate, int AServerID,
                                              int AObjectNumber)
{
    // Called only to check the parameters; the returned name is discarded.
    ObjectIDToFileName(ADate, AServerID, AObjectNumber);
    try {
        const QByteArray bytes = ReadDataFileBytes(ADataFileName);
        Close();
        FDataSet->OnImportProgress = OnImportProgress;
        FDataSet->OnImportFilter = OnImportFilter;
        FDataSet->Import(bytes, ADate, AServerID, AObjectNumber);
        // Stored unclamped here; Header clamps it to 32 bits and WriteDayFile refuses larger
        // sizes.
        FOriginalFileSize = bytes.size();
        FOriginalFileHash = MD5HexText(bytes);
        FOpened = true;
        DayOf(ADate, FObjectDate);
        FServerID = AServerID;
        FObjectNumber = AObjectNumber;
        FOriginalFileName = ADataFileName;
        Refresh();
    } catch (const std::exception &e) {
        // Any failure, the read included, leaves the object closed with a cleared table.
        FOpened = false;
        Close();
        throw EZemlarExpertObjectPointDataFileError(WrapError(QStringLiteral("Ошибка импорта файла данных. "), e));
    }
}

void TZemlarExpertObjectPointDataFile::Save(const QString &AFolder)
{
    SaveAs(AFolder, FObjectDate, FServerID, FObjectNumber);
}

QString TZemlarExpertObjectPointDataFile::SaveAs(const QString &AFolder, TDateTime ADate, int AServerID,
                                                 int AObjectNumber)
{
    if (!FOpened)
        Fail(QStringLiteral("Файл не открыт."));
    if (!Loaded())
        Fail(QStringLiteral("Файл не загружен."));
    const QString name = ObjectIDToFileName(ADate, AServerID, AObjectNumber);
    const QString fullName = QDir(AFolder).filePath(name);
    try {
        // The header names the day, server and object of the file written,
        // as its name does.
        TZemlarExpertObjectPointDataFileHeader header = Header();
        // Changes only the copy written; the object's own fields are updated after the write
        // succeeds.
        DayOf(ADate, header.ObjectDate);
        header.ServerID = AServerID;
        header.ObjectNumber = AObjectNumber;
        WriteDayFile(fullName, header, FOriginalFileSize, HeaderBufSize, [this](TValueWriter &writer, QIODevice &file) {
            // The header must reach the file before the table writes straight to the device, or
            // the two would land in the wrong order.
            writer.Flush();
            FDataSet->WriteToStream(&file);
        });
    } catch (const std::exception &e) {
        throw EZemlarExpertObjectPointDataFileError(WrapError(QStringLiteral("Ошибка сохранения файла данных. "), e));
    }
    // Reached only when the write has been committed, so a failed save leaves the old identity.
    DayOf(ADate, FObjectDate);
    FServerID = AServerID;
    FObjectNumber = AObjectNumber;
    return fullName;
}

bool TZemlarExpertObjectPointDataFile::LocateDateTime(TDateTime AValue, TdxMemDataExSmartLocateDateTimeMode AMode)
{
    if (!FOpened)
        Fail(QStringLiteral("Файл не открыт."));
    if (!Loaded())
        Fail(QStringLiteral("Файл не загружен."));
    return FDataSet->LocateDateTime(AValue, AMode);
}

bool TZemlarExpertObjectPointDataFile::Loaded() const
{
    return FDataSet->Active();
}

void TZemlarExpertObjectPointDataFile::Refresh() const
{
    // Does nothing when unloaded, so the values read from the header remain.
    if (!Loaded())
        return;
    const TZemlarExpertObjectPointDataSet &table = *FDataSet;
    FRecordCount = table.RecordCount();
    const auto timeAt = [&table](int row) {
        const QVariant value = table.CellValue(row, opvDateTime);
        // A null time cell counts as 0.
        return value.isNull() ? 0.0 : value.toDouble();
    };
    // The minimum and maximum are the first and last rows' times; an empty table gives 0 for both.
    FDateTimeMin = table.IsEmpty() ? 0 : timeAt(0);
    FDateTimeMax = table.IsEmpty() ? 0 : timeAt(table.RecordCount() - 1);
}

int TZemlarExpertObjectPointDataFile::RecordCount() const
{
    Refresh();
    return FRecordCount;
}

TDateTime TZemlarExpertObjectPointDataFile::DateTimeMin() const
{
    Refresh();
    return FDateTimeMin;
}

TDateTime TZemlarExpertObjectPointDataFile::DateTimeMax() const
{
    Refresh();
    return FDateTimeMax;
}

TZemlarExpertObjectPointDataFileHeader TZemlarExpertObjectPointDataFile::Header() const
{
    Refresh();
    TZemlarExpertObjectPointDataFileHeader header;
    header.ObjectDate = FObjectDate;
    header.ServerID = FServerID;
    header.ObjectNumber = FObjectNumber;
    header.RecordCount = FRecordCount;
    header.DateTimeMin = FDateTimeMin;
    header.DateTimeMax = FDateTimeMax;
    header.OriginalFileName = FOriginalFileName;
    // The size field is 32-bit, so larger sizes are capped at its maximum.
    header.OriginalFileSize = qint32(std::min<qint64>(FOriginalFileSize, std::numeric_limits<qint32>::max()));
    header.OriginalFileHash = FOriginalFileHash;
    return header;
}

} // namespace zemlar
