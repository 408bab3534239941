/*
 * Builds and reads the export files for each exportable kind of data. A table indexed by the kind
 * supplies its name, file-name part, extension and description. When writing, the payload is
 * enciphered under a key derived from the password, turned into upper-case hexadecimal, and
 * written through TValueWriter as a signature, a type ident, a date, the text length, an MD5
 * digest of the text and the text itself. Reading takes the same fields in the same order, checks
 * the ident, length and digest, and only then deciphers. Table payloads are TdxMemDataEx streams,
 * and store text travels as a one-row table.
 */
#include "store/ExportFile.h"

#include "shell/Errors.h"
#include "store/Kdf.h"
#include "store/MemData.h"
#include "store/Rc6.h"
#include "store/ValueStream.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QSaveFile>

#include <array>
#include <limits>

namespace zemlar {

namespace {

struct TExportKindInfo {
    const char *Name;
    const char *NamePart;
    const char *Extension;
    const char *Description;
};

// The rows must stay in the enum's order, because Info indexes this array by the numeric value of
// the kind.
const std::array<TExportKindInfo, 7> ExportKinds = {{
    {"eiSystem", "-system-options", "zemlar-expert-system", "Системные настройки"},
    {"eiProxy", "-proxy-", "zemlar-expert-proxy", "Прокси-сервер"},
    {"eiServer", "-server-", "zemlar-expert-server", "Сервер"},
    {"eiFilter", "-filter-", "zemlar-expert-filter", "Фильтр"},
    {"eiObject", "-object-", "zemlar-expert-object", "Объект"},
    {"eiStore", "-system-store", "zemlar-expert-store", "Хранилище настроек"},
    {"eiDatabase", "-database", "zemlar-expert-database", "База данных"},
}};

const TExportKindInfo &Info(TZemlarExpertDBExportImport kind)
{
    // Rejects values outside the table: with seven rows, 6 (eiDatabase) passes and 7 throws.
    if (int(kind) < 0 || size_t(kind) >= ExportKinds.size())
        throw EZemlarExpertDatabaseError(QStringLiteral("Неожиданная ошибка (вид экспорта %1).").arg(int(kind)));
    return ExportKinds[size_t(kind)];
}

// "%.3u" and "%.6u": unsigned, zero-padded to at least that many digits.
QString Unsigned(int value, int digits)
{
    // The cast to quint32 makes a negative value print as a large number, for example -1 becomes
    // 4294967295; a value of 7 with three digits becomes 007.
    return QStringLiteral("%1").arg(quint32(value), digits, 10, QLatin1Char('0'));
}

[[noreturn]] void FormatFault(const char *what)
{
    throw EZemlarExpertDatabaseError(QStringLiteral("Формат потока некорректен (") + QString::fromUtf8(what) +
                                     QStringLiteral(")."));
}

int HexDigit(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    return -1;
}

QByteArray FromHex(const QString &text)
{
    // Each byte takes two hex characters, so an odd length cannot be decoded.
    if (text.size() % 2 != 0)
        FormatFault("данные блока");
    QByteArray bytes(text.size() / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const int high = HexDigit(text[2 * i].unicode());
        const int low = HexDigit(text[2 * i + 1].unicode());
        if (high < 0 || low < 0)
            FormatFault("данные блока");
        // The first character is the high nibble: "3F" gives 3 << 4 | 15 = 63. Lower-case digits
        // are also accepted, although WriteExportFile writes upper case.
        bytes[i] = char(high << 4 | low);
    }
    return bytes;
}

} // namespace

QString ExportKindName(TZemlarExpertDBExportImport kind)
{
    return QString::fromLatin1(Info(kind).Name);
}

QString ExportTypeIdent(TZemlarExpertDBExportImport kind)
{
    return QStringLiteral("ZemlarExpert.ExportFile[") + ExportKindName(kind) + QLatin1Char(']');
}

QString ExportExtension(TZemlarExpertDBExportImport kind)
{
    return QString::fromLatin1(Info(kind).Extension);
}

QString ExportDescription(TZemlarExpertDBExportImport kind)
{
    return QString::fromUtf8(Info(kind).Description);
}

QString ExportNamePart(TZemlarExpertDBExportImport kind, int id, int objectNumber)
{
    const QString part = QString::fromLatin1(Info(kind).NamePart);
    switch (kind) {
    case eiProxy:
    case eiServer:
    case eiFilter:
        return part + Unsigned(id, 3);
    case eiObject:
        // With id 1 and object number 145 this gives "-object-001-000145".
        return part + Unsigned(id, 3) + QLatin1Char('-') + Unsigned(objectNumber, 6);
    default:
        return part;
    }
}

QString ExportDefaultFileName(TZemlarExpertDBExportImport kind, const QDateTime &when, int id, int objectNumber)
{
    // For eiFilter with id 5 the name is the timestamp, then "-filter-005", a dot and
    // "zemlar-expert-filter".
    return when.toString(QStringLiteral("yyyyMMdd-HHmmss")) + ExportNamePart(kind, id, objectNumber) +
           QLatin1Char('.') + ExportExtension(kind);
}

QString ExportDialogFilter(TZemlarExpertDBExportImport kind, const QString &title)
{
    return ExportDescription(kind) + QLatin1Char(' ') + title + QStringLiteral(" (*.") + ExportExtension(kind) +
           QLatin1Char(')');
}

QByteArray ExportKey(const QByteArray &password)
{
    // The salt is the password's own MD5 hex text, so the same password always yields the same
    // key.
    const QByteArray salt = MD5HexText(password).toLatin1();
    return KDFx(password, salt, TRC6Key::MaxKeyLength, 1, QCryptographicHash::Sha512);
}

QByteArray EncipherExportPayload(const QByteArray &payload, const QByteArray &password)
{
    return EncodeCTSx(TRC6Key(ExportKey(password)), payload);
}

QByteArray DecipherExportPayload(const QByteArray &cipher, const QByteArray &password)
{
    return DecodeCTSx(TRC6Key(ExportKey(password)), cipher);
}

void WriteExportFile(QIODevice &device, TZemlarExpertDBExportImport kind, const QByteArray &payload, TDateTime when,
                     const QByteArray &password)
{
    const QString ident = ExportTypeIdent(kind);
    // Each byte becomes two hex characters and the length is written as a qint32, so larger
    // payloads could not have their text length recorded.
    if (payload.size() > std::numeric_limits<qint32>::max() / 2)
        throw EZemlarExpertDatabaseError(QStringLiteral("Объем экспортируемых данных слишком велик."));
    const QByteArray text = EncipherExportPayload(payload, password).toHex().toUpper();
    TValueWriter writer(device);
    writer.WriteSignature();
    writer.WriteIdent(ident);
    writer.WriteDate(when);
    writer.WriteInteger(qint32(text.size()));
    // The digest covers the hex text, not the cipher bytes. Hex is ASCII, so the reader's UTF-8
    // conversion yields the same bytes.
    writer.WriteString(MD5HexText(text));
    writer.WriteString(QString::fromLatin1(text));
    writer.Flush();
}

QByteArray ReadExportFile(QIODevice &device, TZemlarExpertDBExportImport kind, const QByteArray &password,
                          TDateTime *when)
{
    const QString expected = ExportTypeIdent(kind);
    TValueReader reader(device);
    reader.ReadSignature();
    QString ident;
    try {
        ident = reader.ReadIdent();
    } catch (const EValueStreamError &) {
        FormatFault("ExportTypeIdent");
    }
    if (ident != expected)
        FormatFault("ExportTypeIdent");
    const TDateTime stored = reader.ReadDate();
    const qint32 size = reader.ReadInteger();
    const QString digest = reader.ReadString();
    const QString text = reader.ReadString();
    reader.Finish();
    // The stored length must equal the count of hex characters read.
    if (text.size() != size)
        FormatFault("размер блока");
    if (MD5HexText(text.toUtf8()) != digest)
        FormatFault("хэш блока");
    // The caller's date is set only after the size and digest checks pass, and before deciphering.
    if (when)
        *when = stored;
    return DecipherExportPayload(FromHex(text), password);
}

void SaveExportFile(const QString &fileName, TZemlarExpertDBExportImport kind, const QByteArray &payload,
                    TDateTime when, const QByteArray &password)
{
    QSaveFile file(fileName);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so an exception
    // from WriteExportFile leaves any existing file untouched. The permissions limit the file to
    // its owner's reading and writing.
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw EZemlarExpertDatabaseError(QStringLiteral("Ошибка создания файла (") + fileName + QStringLiteral("): ") +
                                         file.errorString());
    WriteExportFile(file, kind, payload, when, password);
    if (!file.commit())
        throw EZemlarExpertDatabaseError(QStringLiteral("Ошибка записи файла (") + fileName + QStringLiteral("): ") +
                                         file.errorString());
}

QByteArray LoadExportFile(const QString &fileName, TZemlarExpertDBExportImport kind, const QByteArray &password,
                          TDateTime *when)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EZemlarExpertDatabaseError(QStringLiteral("Ошибка открытия файла (") + fileName + QStringLiteral("): ") +
                                         file.errorString());
    return ReadExportFile(file, kind, password, when);
}

QByteArray TableExportPayload(TdxMemDataEx &table)
{
    QBuffer buffer;
    // The buffer must be open for writing before the table streams into it. Its data then holds
    // the whole stream.
    buffer.open(QIODevice::WriteOnly);
    table.WriteToStream(&buffer);
    return buffer.data();
}

void ReadTableExportPayload(const QByteArray &payload, TdxMemDataEx &table)
{
    QBuffer buffer;
    buffer.setData(payload);
    buffer.open(QIODevice::ReadOnly);
    table.ReadFromStream(&buffer, false);
}

QByteArray StoreExportPayload(const QString &storeText)
{
    TdxMemDataEx table;
    // A one-row table whose Store column holds the text. The null value is given for the
    // auto-increment Row column.
    table.AddField(QStringLiteral("Row"), ftAutoInc);
    table.AddField(QStringLiteral("Store"), ftMemo);
    table.Open();
    table.AppendRecord({QVariant(), storeText});
    return TableExportPayload(table);
}

QString StoreTextFromExportPayload(const QByteArray &payload)
{
    TdxMemDataEx table;
    ReadTableExportPayload(payload, table);
    // Finds the column by name and reads it from the first row.
    const int field = table.FieldIndex(QStringLiteral("Store"));
    table.First();
    return table.Value(field).toString();
}

} // namespace zemlar
