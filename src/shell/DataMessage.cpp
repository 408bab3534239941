#include "shell/DataMessage.h"

#include "shell/ApplicationEx.h"
#include "shell/Errors.h"
#include "shell/ShellTexts.h"

#include <QFile>
#include <QLocale>

#include <atomic>

namespace zemlar {

namespace {

// Binary blocks: the stream is cut into chunks, each chunk into lines.
constexpr int BinaryChunkSize = 65536;
constexpr int BinaryLineBytes = 30;

std::atomic<int> gMessageCounter{0};

int NextMessageID()
{
    return ++gMessageCounter;
}

QString NewGuidText()
{
    return QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
}

QString GuidText(const QUuid &value)
{
    return value.toString(QUuid::WithBraces).toUpper();
}

QString BlockBegin(const QString &name)
{
    return QLatin1Char('{') + name + QStringLiteral(".Begin}");
}

QString BlockEnd(const QString &name)
{
    return QLatin1Char('{') + name + QStringLiteral(".End}");
}

void CheckNoLineBreak(const QString &text, const QString &name)
{
    if (text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n')))
        throw EDataMessageError(texts::DataMessageLineBreak.arg(name));
}

// Control characters and blanks at both ends go.
QString TrimBlanks(const QString &text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text.at(first).unicode() <= 0x20)
        ++first;
    while (last > first && text.at(last - 1).unicode() <= 0x20)
        --last;
    return text.mid(first, last - first);
}

bool FindValue(const QStringList &list, const QString &name, QString &value)
{
    for (const QString &line : list) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0 || eq != name.size())
            continue;
        if (QStringView(line).left(eq).compare(name, Qt::CaseInsensitive) == 0) {
            value = TrimBlanks(line.mid(eq + 1));
            return true;
        }
    }
    return false;
}

// The lines strictly between a block's begin and end lines; false when
// either is missing or they are out of order.
bool FindBlock(const QStringList &list, const QString &name, qsizetype &first, qsizetype &end)
{
    const qsizetype begin = list.indexOf(BlockBegin(name));
    end = list.indexOf(BlockEnd(name));
    if (begin < 0 || end < 0 || begin > end)
        return false;
    first = begin + 1;
    return true;
}

// A run of ASCII digits at a fixed place.
bool DigitsAt(const QString &text, qsizetype pos, qsizetype count, int &value)
{
    if (pos + count > text.size())
        return false;
    value = 0;
    for (qsizetype i = pos; i < pos + count; ++i) {
        const QChar c = text.at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        value = value * 10 + (c.unicode() - '0');
    }
    return true;
}

bool AllDigits(const QString &text, int &value)
{
    return !text.isEmpty() && text.size() <= 9 && DigitsAt(text, 0, text.size(), value);
}

bool IsValidDate(int year, int month, int day)
{
    return year >= 1 && year <= 9999 && QDate::isValid(year, month, day);
}

// The date separator of the locale's short date format.
QChar LocaleDateSeparator()
{
    const QString format = QLocale().dateFormat(QLocale::ShortFormat);
    for (const QChar c : format) {
        if (!c.isLetter() && c != QLatin1Char('\''))
            return c;
    }
    return QLatin1Char('/');
}

// Two-digit years fall into the hundred years that start fifty years ago.
int WidenYear(int year)
{
    const int centuryBase = QDate::currentDate().year() - 50;
    year += centuryBase / 100 * 100;
    if (year < centuryBase)
        year += 100;
    return year;
}

bool ParseMessageDate(const QString &text, QDate &date)
{
    int year = 0, month = 0, day = 0;
    // "yyyy-mm-dd": the digits at their places in the format.
    if (DigitsAt(text, 0, 4, year) && DigitsAt(text, 5, 2, month) && DigitsAt(text, 8, 2, day)
        && IsValidDate(year, month, day)) {
        date = QDate(year, month, day);
        return true;
    }
    const QStringList parts = text.split(LocaleDateSeparator());
    if (parts.size() != 3 || !AllDigits(parts[0], year) || !AllDigits(parts[1], month) || !AllDigits(parts[2], day))
        return false;
    if (parts[0].size() <= 2)
        year = WidenYear(year);
    if (!IsValidDate(year, month, day))
        return false;
    date = QDate(year, month, day);
    return true;
}

bool ParseMessageTime(QString text, QTime &time)
{
    text.remove(QLatin1Char(' '));
    int hour = 0, minute = 0, second = 0, msec = 0;
    bool ok = false;
    switch (text.size()) {
    case 5:
        ok = DigitsAt(text, 0, 2, hour) && DigitsAt(text, 3, 2, minute);
        break;
    case 8:
        ok = DigitsAt(text, 0, 2, hour) && DigitsAt(text, 3, 2, minute) && DigitsAt(text, 6, 2, second);
        break;
    case 12:
        ok = DigitsAt(text, 0, 2, hour) && DigitsAt(text, 3, 2, minute) && DigitsAt(text, 6, 2, second)
             && DigitsAt(text, 9, 3, msec);
        break;
    default:
        break;
    }
    if (!ok || !QTime::isValid(hour, minute, second, msec))
        return false;
    time = QTime(hour, minute, second, msec);
    return true;
}

// "text".tag
bool ParseTaggedLine(const QString &line, TTaggedString &item)
{
    const QStringList words = line.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    if (words.size() < 2)
        return false;
    const qsizetype dot = line.lastIndexOf(QLatin1Char('.'));
    bool ok = false;
    const int tag = line.mid(dot + 1).toInt(&ok);
    if (!ok)
        return false;
    item.Text = UnquoteMessageString(line.left(dot));
    item.Tag = tag;
    return true;
}

int HexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    return -1;
}

} // namespace

QString FormatMessageDateTime(TDateTime value)
{
    QDate date;
    QTime time;
    if (!DecodeDateTime(value, date, time))
        return {};
    return date.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(',') + time.toString(QStringLiteral("hh:mm:ss.zzz"));
}

bool ParseMessageDateTime(const QString &text, TDateTime &value)
{
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() < 2)
        return false;
    QDate date;
    QTime time;
    if (!ParseMessageDate(parts[0], date) || !ParseMessageTime(parts[1], time))
        return false;
    const TDateTime result = EncodeDateTime(date, time);
    if (result < 0)
        return false;
    value = result;
    return true;
}

QString QuoteMessageString(const QString &value)
{
    QString quoted = value;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString UnquoteMessageString(const QString &text)
{
    if (!text.startsWith(QLatin1Char('"')))
        return text;
    QString result;
    for (qsizetype i = 1; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('"')) {
            result += c;
        } else if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('"')) {
            result += c;
            ++i;
        } else {
            return result;
        }
    }
    return text; // never closed
}

QStringList SplitMessageText(const QString &text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        lines.append(text.mid(start, i - start));
        if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}

// --- TDataMessage -----------------------------------------------------------

TDataMessage::TDataMessage()
    : FMsgDate(QDateTimeToDateTime(QDateTime::currentDateTime())),
      FMsgID(NextMessageID()),
      FMsgGUID(NewGuidText()),
      FMsgSessionDate(QDateTimeToDateTime(SessionStartDate())),
      FMsgSessionGUID(SessionGuid())
{
}

QString TDataMessage::GetMsgUniqueID() const
{
    QDate date;
    QTime time;
    DecodeDateTime(FMsgDate, date, time);
    return date.toString(QStringLiteral("yyyyMMdd")) + time.toString(QStringLiteral("hhmmsszzz")) + QLatin1Char('#')
           + QStringLiteral("%1").arg(quint32(FMsgID), 10, 10, QLatin1Char('0'));
}

void TDataMessage::Assign(const TDataMessage *source)
{
    if (source)
        DoAssign(*source);
}

void TDataMessage::Copy(const TDataMessage *source)
{
    if (!source)
        return;
    DoAssign(*source);
    FMsgID = NextMessageID();
    FMsgGUID = NewGuidText();
    FMsgSessionDate = QDateTimeToDateTime(SessionStartDate());
    FMsgSessionGUID = SessionGuid();
}

void TDataMessage::DoAssign(const TDataMessage &source)
{
    FMsgDate = source.FMsgDate;
    FMsgID = source.FMsgID;
    FMsgGUID = source.FMsgGUID;
    FMsgSessionDate = source.FMsgSessionDate;
    FMsgSessionGUID = source.FMsgSessionGUID;
    FMsgTag = source.FMsgTag;
}

void TDataMessage::SaveToStrings(QStringList &list, bool clearBefore) const
{
    QStringList body;
    DoWriteBody(body);
    if (clearBefore)
        list.clear();
    list.append(QLatin1Char('[') + ClassName() + QStringLiteral(".Begin]"));
    list.append(QString());
    list.append(body);
    list.append(QString());
    list.append(QLatin1Char('[') + ClassName() + QStringLiteral(".End]"));
}

void TDataMessage::LoadFromStrings(const QStringList &list)
{
    if (list.isEmpty() || list.first() != QLatin1Char('[') + ClassName() + QStringLiteral(".Begin]")
        || list.last() != QLatin1Char('[') + ClassName() + QStringLiteral(".End]"))
        RaiseReadError(ClassName());
    DoReadBody(list);
}

void TDataMessage::SaveToStream(QIODevice &stream) const
{
    QStringList lines;
    SaveToStrings(lines, true);
    QByteArray bytes;
    for (const QString &line : lines) {
        bytes += line.toUtf8();
        bytes += "\r\n";
    }
    stream.write(bytes);
}

void TDataMessage::LoadFromStream(QIODevice &stream)
{
    QByteArray bytes = stream.readAll();
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    LoadFromStrings(SplitMessageText(QString::fromUtf8(bytes)));
}

void TDataMessage::SaveToFile(const QString &fileName) const
{
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EDataMessageError(texts::DataMessageFileCreate.arg(fileName, file.errorString()));
    SaveToStream(file);
}

void TDataMessage::LoadFromFile(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EDataMessageError(texts::DataMessageFileOpen.arg(fileName, file.errorString()));
    LoadFromStream(file);
}

void TDataMessage::DoWriteBody(QStringList &list) const
{
    WriteDateTime(list, QStringLiteral("MsgDate"), FMsgDate);
    WriteInteger(list, QStringLiteral("MsgID"), FMsgID);
    WriteGUID(list, QStringLiteral("MsgGUID"), QUuid(FMsgGUID));
    WriteDateTime(list, QStringLiteral("MsgSessionDate"), FMsgSessionDate);
    WriteGUID(list, QStringLiteral("MsgSessionGUID"), QUuid(FMsgSessionGUID));
    WriteStrings(list, QStringLiteral("MsgTag"), FMsgTag);
}

void TDataMessage::DoReadBody(const QStringList &list)
{
    QUuid guid;
    ReadDateTime(list, QStringLiteral("MsgDate"), FMsgDate, true);
    ReadInteger(list, QStringLiteral("MsgID"), FMsgID, true);
    ReadGUID(list, QStringLiteral("MsgGUID"), guid, true);
    FMsgGUID = GuidText(guid);
    ReadDateTime(list, QStringLiteral("MsgSessionDate"), FMsgSessionDate, true);
    ReadGUID(list, QStringLiteral("MsgSessionGUID"), guid, true);
    FMsgSessionGUID = GuidText(guid);
    ReadStrings(list, QStringLiteral("MsgTag"), FMsgTag, true);
}

void TDataMessage::RaiseReadError(const QString &name)
{
    throw EDataMessageError(texts::DataMessageReadError.arg(name));
}

// --- Writers ----------------------------------------------------------------

void TDataMessage::WriteInteger(QStringList &list, const QString &name, int value)
{
    list.append(name + QLatin1Char('=') + QString::number(value));
}

void TDataMessage::WriteEnum(QStringList &list, const QString &name, const QMetaEnum &type, int value)
{
    list.append(name + QLatin1Char('=') + QString::fromLatin1(type.valueToKey(value)));
}

void TDataMessage::WriteString(QStringList &list, const QString &name, const QString &value)
{
    CheckNoLineBreak(value, name);
    list.append(name + QLatin1Char('=') + QuoteMessageString(value));
}

void TDataMessage::WriteChar(QStringList &list, const QString &name, QChar value)
{
    WriteString(list, name, QString(value));
}

void TDataMessage::WriteGUID(QStringList &list, const QString &name, const QUuid &value)
{
    list.append(name + QLatin1Char('=') + GuidText(value));
}

void TDataMessage::WriteBoolean(QStringList &list, const QString &name, bool value)
{
    list.append(name + QLatin1Char('=') + (value ? QStringLiteral("True") : QStringLiteral("False")));
}

void TDataMessage::WriteDateTime(QStringList &list, const QString &name, TDateTime value)
{
    list.append(name + QLatin1Char('=') + FormatMessageDateTime(value));
}

void TDataMessage::WriteStrings(QStringList &list, const QString &name, const TTaggedStrings &value)
{
    for (const TTaggedString &item : value)
        CheckNoLineBreak(item.Text, name);
    list.append(BlockBegin(name));
    for (const TTaggedString &item : value)
        list.append(QuoteMessageString(item.Text) + QLatin1Char('.') + QString::number(item.Tag));
    list.append(BlockEnd(name));
}

void TDataMessage::WriteBinary(QStringList &list, const QString &name, const QByteArray &value)
{
    list.append(BlockBegin(name));
    for (qsizetype chunk = 0; chunk < value.size(); chunk += BinaryChunkSize) {
        const qsizetype chunkEnd = std::min<qsizetype>(chunk + BinaryChunkSize, value.size());
        for (qsizetype line = chunk; line < chunkEnd; line += BinaryLineBytes) {
            const qsizetype count = std::min<qsizetype>(BinaryLineBytes, chunkEnd - line);
            list.append(QLatin1Char('"') + QString::fromLatin1(value.mid(line, count).toHex().toUpper())
                        + QLatin1Char('"'));
        }
    }
    list.append(BlockEnd(name));
}

// --- Readers ----------------------------------------------------------------

bool TDataMessage::ReadInteger(const QStringList &list, const QString &name, int &value, bool errorOnNotFound)
{
    if (errorOnNotFound)
        value = 0;
    QString text;
    if (!FindValue(list, name, text)) {
        if (errorOnNotFound)
            RaiseReadError(name);
        return false;
    }
    bool ok = false;
    const int result = text.toInt(&ok, 10);
    if (!ok)
        RaiseReadError(name);
    value = result;
    return true;
}

bool TDataMessage::ReadEnum(const QStringList &list, const QString &name, const QMetaEnum &type, int &value,
                            bool errorOnNotFound)
{
    if (errorOnNotFound)
        value = 0;
    QString text;
    if (!FindValue(list, name, text)) {
        if (errorOnNotFound)
            RaiseReadError(name);
        return false;
    }
    bool ok = false;
    const int result = text.isEmpty() ? 0 : type.keyToValue(text.toLatin1().constData(), &ok);
    if (!ok)
        RaiseReadError(name);
    value = result;
    return true;
}

bool TDataMessage::ReadString(const QStringList &list, const QString &name, QString &value, bool errorOnNotFound)
{
    if (errorOnNotFound)
        value.clear();
    QString text;
    if (!FindValue(list, name, text)) {
        if (errorOnNotFound)
            RaiseReadError(name);
        return false;
    }
    value = UnquoteMessageString(text);
    return true;
}

bool TDataMessage::ReadChar(const QStringList &list, const QString &name, QChar &value, bool errorOnNotFound)
{
    if (errorOnNotFound)
        value = QChar();
    QString text;
    if (!FindValue(list, name, text)) {
        if (errorOnNotFound)
            RaiseReadError(name);
        return false;
    }
    const QString unquoted = UnquoteMessageString(text);
    if (unquoted.size() != 1)
        RaiseReadError(name);
    value = unquoted.at(0);
    return true;
}

bool TDataMessage::ReadGUID(const QStringList &list, const QString &name, QUuid &value, bool errorOnNotFound)
{
    if (errorOnNotFound)
        value = QUuid();
    QString text;
    if (!FindValue(list, name, text)) {
        if (errorOnNotFound)
            RaiseReadError(name);
        return false;
    }
    // Registry form only: {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}.
    bool ok = text.size() == 38 && text.front() == QLatin1Char('{') && text.back() == QLatin1Char('}');
    for (qsizetype i = 1; ok && i < 37; ++i) {
        const bool dash = i == 9 || i == 14 || i == 19 || i == 24;
        ok = dash ? text.at(i) == QLatin1Char('-') : HexDigit(text.at(i)) >= 0;
    }
    if (!ok)
        RaiseReadError(name);
    value = QUuid::fromString(text);
    return true;
}

bool TDataMessage::ReadBoolean(const QStringList &list, const QString &name, bool &value, bool errorOnNotFound)
{
    if (errorOnNotFound)
        value = false;
    QString text;
    if (!FindValue(list, name, text)) {
        if (errorOnNotFound)
            RaiseReadError(name);
        return false;
    }
    if (text.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0)
        value = true;
    else if (text.compare(QLatin1String("FALSE"), Qt::CaseInsensitive) == 0)
        value = false;
    else
        RaiseReadError(name);
    return true;
}

bool TDataMessage::ReadDateTime(const QStringList &list, const QString &name, TDateTime &value, bool errorOnNotFound)
{
    if (errorOnNotFound)
        value = 0;
    QString text;
    if (!FindValue(list, name, text)) {
        if (errorOnNotFound)
            RaiseReadError(name);
        return false;
    }
    if (!ParseMessageDateTime(text, value))
        RaiseReadError(name);
    return true;
}

bool TDataMessage::ReadStrings(const QStringList &list, const QString &name, TTaggedStrings &value,
                               bool errorOnNotFound)
{
    if (errorOnNotFound)
        value.clear();
    qsizetype first = 0, end = 0;
    if (!FindBlock(list, name, first, end)) {
        if (errorOnNotFound)
            RaiseReadError(name);
        return false;
    }
    value.clear();
    for (qsizetype i = first; i < end; ++i) {
        TTaggedString item;
        if (!ParseTaggedLine(list.at(i), item))
            RaiseReadError(name);
        value.append(item);
    }
    return true;
}

bool TDataMessage::ReadBinary(const QStringList &list, const QString &name, QByteArray &value, bool errorOnNotFound)
{
    if (errorOnNotFound)
        value.clear();
    qsizetype first = 0, end = 0;
    if (!FindBlock(list, name, first, end)) {
        if (errorOnNotFound)
            RaiseReadError(name);
        return false;
    }
    value.clear();
    for (qsizetype i = first; i < end; ++i) {
        const QString hex = UnquoteMessageString(list.at(i));
        if (hex.isEmpty() || hex.size() % 2 != 0)
            RaiseReadError(name);
        for (qsizetype j = 0; j < hex.size(); j += 2) {
            const int high = HexDigit(hex.at(j));
            const int low = HexDigit(hex.at(j + 1));
            if (high < 0 || low < 0)
                RaiseReadError(name);
            value.append(char(high * 16 + low));
        }
    }
    return true;
}

// --- TDataMessageEx ---------------------------------------------------------

void TDataMessageEx::DoAssign(const TDataMessage &source)
{
    TDataMessage::DoAssign(source);
    if (auto *ex = dynamic_cast<const TDataMessageEx *>(&source)) {
        FValueInteger = ex->FValueInteger;
        FValueString = ex->FValueString;
        FValueBoolean = ex->FValueBoolean;
        FValueDateTime = ex->FValueDateTime;
        FValueText = ex->FValueText;
        FValueBinary = ex->FValueBinary;
        FSilentRead = ex->FSilentRead;
    }
}

void TDataMessageEx::DoWriteBody(QStringList &list) const
{
    TDataMessage::DoWriteBody(list);
    list.append(QString());
    WriteInteger(list, QStringLiteral("ValueInteger"), FValueInteger);
    WriteString(list, QStringLiteral("ValueString"), FValueString);
    WriteBoolean(list, QStringLiteral("ValueBoolean"), FValueBoolean);
    WriteDateTime(list, QStringLiteral("ValueDateTime"), FValueDateTime);
    WriteStrings(list, QStringLiteral("ValueText"), FValueText);
    WriteBinary(list, QStringLiteral("ValueBinary"), FValueBinary);
}

void TDataMessageEx::DoReadBody(const QStringList &list)
{
    TDataMessage::DoReadBody(list);
    const bool required = !FSilentRead;
    ReadInteger(list, QStringLiteral("ValueInteger"), FValueInteger, required);
    ReadString(list, QStringLiteral("ValueString"), FValueString, required);
    ReadBoolean(list, QStringLiteral("ValueBoolean"), FValueBoolean, required);
    ReadDateTime(list, QStringLiteral("ValueDateTime"), FValueDateTime, required);
    ReadStrings(list, QStringLiteral("ValueText"), FValueText, required);
    ReadBinary(list, QStringLiteral("ValueBinary"), FValueBinary, required);
}

} // namespace zemlar
