#include "monitor/ProfileFile.h"

#include "core/GeoTypes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringConverter>
#include <cmath>
#include <iterator>
#include <limits>

namespace zemlar {

namespace {

const QString LineEnd = QStringLiteral("\r\n");

// Code points of the bytes 0x80...0xBF; 0xC0...0xFF are U+0410...U+044F.
// The unassigned 0x98 maps to U+0098.
constexpr char16_t Cp1251High[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
    0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x0098, 0x2122,
    0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
    0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
    0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457};

QString Fold(const QString &name)
{
    return name.trimmed().toCaseFolded();
}

// A value must stay on its line.
QString OneLine(QString text)
{
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

QString UnquoteValue(const QString &value)
{
    if (value.size() >= 2) {
        const QChar first = value.front();
        if ((first == QLatin1Char('"') || first == QLatin1Char('\'')) && value.back() == first)
            return value.mid(1, value.size() - 2);
    }
    return value;
}

bool IsBlank(const QString &raw)
{
    return raw.trimmed().isEmpty();
}

struct TDecodedText {
    QString Text;
    bool Lossless = true;
};

TDecodedText Decode(QStringConverter::Encoding encoding, QByteArrayView bytes)
{
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    TDecodedText result;
    result.Text = decoder(bytes);
    result.Lossless = !decoder.hasError();
    return result;
}

// Windows-1251, the old program's encoding, only for a file in which no
// UTF-8 text can be seen: one stray byte must not garble every Russian text.
TDecodedText DecodeFileText(const QByteArray &bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return Decode(QStringConverter::Utf8, QByteArrayView(bytes).sliced(3));
    if (bytes.startsWith("\xFF\xFE"))
        return Decode(QStringConverter::Utf16LE, QByteArrayView(bytes).sliced(2));
    TDecodedText utf8 = Decode(QStringConverter::Utf8, bytes);
    if (utf8.Lossless || HasUtf8Sequence(bytes))
        return utf8;
    return {DecodeWindows1251(bytes), true};
}

// Keeps the file as it is on disk under fileName + ".bak".
bool KeepBackup(const QString &fileName, QString *errorText)
{
    QFile source(fileName);
    if (!source.exists())
        return true;
    QSaveFile backup(fileName + QStringLiteral(".bak"));
    bool ok = source.open(QIODevice::ReadOnly) && backup.open(QIODevice::WriteOnly);
    if (ok) {
        backup.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        const QByteArray bytes = source.readAll();
        ok = source.error() == QFileDevice::NoError && backup.write(bytes) == bytes.size() && backup.commit();
    }
    if (!ok && errorText)
        *errorText = QStringLiteral("cannot keep a copy of ") + fileName + QStringLiteral(": ") +
                     (source.error() != QFileDevice::NoError ? source.errorString() : backup.errorString());
    return ok;
}

int TwoDigitYear(int year, int digits)
{
    if (digits > 2)
        return year;
    return year < 50 ? 2000 + year : 1900 + year;
}

} // namespace

QString DecodeWindows1251(const QByteArray &bytes)
{
    QString text;
    text.reserve(bytes.size());
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80)
            text.append(QChar(b));
        else if (b < 0xC0)
            text.append(QChar(Cp1251High[b - 0x80]));
        else
            text.append(QChar(char16_t(0x0410 + (b - 0xC0))));
    }
    return text;
}

bool HasUtf8Sequence(const QByteArray &bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype n = bytes.size();
    auto continues = [p, n](qsizetype i, unsigned low = 0x80, unsigned high = 0xBF) {
        return i < n && p[i] >= low && p[i] <= high;
    };
    for (qsizetype i = 0; i < n; ++i) {
        const unsigned b = p[i];
        if (b < 0xC2 || b > 0xF4)
            continue; // ASCII, a continuation byte, or never a lead byte
        if (b <= 0xDF) {
            if (continues(i + 1))
                return true;
        } else if (b <= 0xEF) {
            // No overlong forms, no surrogates.
            if (continues(i + 1, b == 0xE0 ? 0xA0 : 0x80, b == 0xED ? 0x9F : 0xBF) && continues(i + 2))
                return true;
        } else if (continues(i + 1, b == 0xF0 ? 0x90 : 0x80, b == 0xF4 ? 0x8F : 0xBF) && continues(i + 2) &&
                   continues(i + 3)) {
            return true;
        }
    }
    return false;
}

QString FormatProfileFloat(double value)
{
    QString text = QString::number(value, 'g', 15);
    const qsizetype e = text.indexOf(QLatin1Char('e'));
    if (e < 0)
        return text;
    // "1e-05" -> "1E-5", "1e+20" -> "1E20"
    QString mantissa = text.left(e);
    QString exponent = text.mid(e + 1);
    QString sign;
    if (exponent.startsWith(QLatin1Char('-')) || exponent.startsWith(QLatin1Char('+'))) {
        if (exponent.front() == QLatin1Char('-'))
            sign = QStringLiteral("-");
        exponent.remove(0, 1);
    }
    while (exponent.size() > 1 && exponent.front() == QLatin1Char('0'))
        exponent.remove(0, 1);
    return mantissa + QLatin1Char('E') + sign + exponent;
}

bool ParseProfileFloat(const QString &text, double *value)
{
    QString t = text.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    if (t.isEmpty())
        return false;
    bool ok = false;
    const double v = QLocale::c().toDouble(t, &ok);
    if (!ok || !std::isfinite(v))
        return false;
    *value = v;
    return true;
}

QString FormatProfileDateTime(const QDateTime &value)
{
    return DateTimeText(value);
}

QDateTime ParseProfileDateTime(const QString &text)
{
    static const QString timePart = QStringLiteral("(?:[\\sT]+(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2})(?:[.,](\\d{1,3}))?)?)?");
    static const QRegularExpression dayFirst(QStringLiteral("^(\\d{1,2})[./-](\\d{1,2})[./-](\\d{1,4})") + timePart +
                                             QStringLiteral("$"));
    static const QRegularExpression yearFirst(QStringLiteral("^(\\d{4})-(\\d{1,2})-(\\d{1,2})") + timePart +
                                              QStringLiteral("$"));
    static const QRegularExpression timeOnly(QStringLiteral("^(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2}))?$"));

    const QString t = text.trimmed();
    int day = 30, month = 12, year = 1899, hour = 0, minute = 0, second = 0, msec = 0;
    int timeGroup = 0;
    QRegularExpressionMatch m;
    if ((m = dayFirst.match(t)).hasMatch()) {
        day = m.captured(1).toInt();
        month = m.captured(2).toInt();
        year = TwoDigitYear(m.captured(3).toInt(), int(m.captured(3).size()));
        timeGroup = 4;
    } else if ((m = yearFirst.match(t)).hasMatch()) {
        year = m.captured(1).toInt();
        month = m.captured(2).toInt();
        day = m.captured(3).toInt();
        timeGroup = 4;
    } else if ((m = timeOnly.match(t)).hasMatch()) {
        timeGroup = 1;
    } else {
        return {};
    }
    if (m.hasCaptured(timeGroup)) {
        hour = m.captured(timeGroup).toInt();
        minute = m.captured(timeGroup + 1).toInt();
        if (m.hasCaptured(timeGroup + 2))
            second = m.captured(timeGroup + 2).toInt();
        if (timeGroup == 4 && m.hasCaptured(timeGroup + 3)) {
            const QString ms = m.captured(timeGroup + 3);
            msec = (ms + QStringLiteral("00")).left(3).toInt();
        }
    }
    const QDate date(year, month, day);
    const QTime time(hour, minute, second, msec);
    if (!date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time);
}

// --- TProfileFile -----------------------------------------------------------

void TProfileFile::Clear()
{
    FLeading.clear();
    FSections.clear();
    FLossless = true;
    FSourceFile.clear();
}

bool TProfileFile::IsEmpty() const
{
    return FLeading.empty() && FSections.empty();
}

bool TProfileFile::LoadFromFile(const QString &fileName)
{
    Clear();
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    LoadFromBytes(file.readAll());
    FSourceFile = QFileInfo(fileName).absoluteFilePath();
    return true;
}

void TProfileFile::LoadFromBytes(const QByteArray &bytes)
{
    TDecodedText decoded = DecodeFileText(bytes);
    // Byte order marks piled up by programs that add one on every save: the
    // first line would not read as what it is until a save dropped them.
    qsizetype marks = 0;
    while (marks < decoded.Text.size() && decoded.Text.at(marks) == QChar(0xFEFF))
        ++marks;
    LoadFromText(decoded.Text.mid(marks));
    FLossless = decoded.Lossless;
}

void TProfileFile::LoadFromText(const QString &text)
{
    Clear();
    Parse(text);
}

void TProfileFile::Parse(const QString &text)
{
    QString normalized = text;
    normalized.replace(LineEnd, QStringLiteral("\n"));
    normalized.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = normalized.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast(); // the end of the last line, not an empty line

    std::vector<TLine> *target = &FLeading;
    for (const QString &raw : lines) {
        const QString t = raw.trimmed();
        if (t.startsWith(QLatin1Char('['))) {
            const qsizetype close = t.indexOf(QLatin1Char(']'));
            TSection section;
            section.Name = (close > 0 ? t.mid(1, close - 1) : t.mid(1)).trimmed();
            section.Folded = Fold(section.Name);
            section.HeaderRaw = raw;
            FSections.push_back(std::move(section));
            target = &FSections.back().Lines;
            continue;
        }
        TLine line;
        line.Raw = raw;
        const qsizetype eq = t.indexOf(QLatin1Char('='));
        if (eq > 0 && !t.startsWith(QLatin1Char(';'))) {
            line.Key = t.left(eq).trimmed();
            line.Folded = Fold(line.Key);
            line.Value = t.mid(eq + 1).trimmed();
        }
        target->push_back(std::move(line));
    }
}

QByteArray TProfileFile::ToBytes() const
{
    QString text;
    auto put = [&text](const TLine &line) {
        text += line.Raw.isEmpty() && !line.Key.isEmpty() ? line.Key + QLatin1Char('=') + line.Value : line.Raw;
        text += LineEnd;
    };
    for (const TLine &line : FLeading)
        put(line);
    for (const TSection &section : FSections) {
        text += section.HeaderRaw + LineEnd;
        for (const TLine &line : section.Lines)
            put(line);
    }
    return text.toUtf8();
}

bool TProfileFile::SaveToFile(const QString &fileName, QString *errorText)
{
    const QFileInfo info(fileName);
    if (!QDir().mkpath(info.absolutePath())) {
        if (errorText)
            *errorText = QStringLiteral("cannot create folder ") + info.absolutePath();
        return false;
    }
    const bool overSource = !FSourceFile.isEmpty() && info.absoluteFilePath() == FSourceFile;
    if (overSource && !FLossless && !KeepBackup(fileName, errorText))
        return false;
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        if (errorText)
            *errorText = file.errorString();
        return false;
    }
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(ToBytes());
    if (!file.commit()) {
        if (errorText)
            *errorText = file.errorString();
        return false;
    }
    if (overSource)
        FLossless = true; // the file now holds what was read; the copy stays as it is
    return true;
}

const TProfileFile::TSection *TProfileFile::FindSection(const QString &folded) const
{
    for (const TSection &section : FSections)
        if (section.Folded == folded)
            return &section;
    return nullptr;
}

TProfileFile::TSection *TProfileFile::FindSection(const QString &folded)
{
    for (TSection &section : FSections)
        if (section.Folded == folded)
            return &section;
    return nullptr;
}

const TProfileFile::TLine *TProfileFile::FindKey(const TSection &section, const QString &folded)
{
    for (const TLine &line : section.Lines)
        if (!line.Key.isEmpty() && line.Folded == folded)
            return &line;
    return nullptr;
}

QStringList TProfileFile::Sections() const
{
    QStringList names;
    for (const TSection &section : FSections)
        names.append(section.Name);
    return names;
}

QStringList TProfileFile::Keys(const QString &section) const
{
    QStringList names;
    if (const TSection *s = FindSection(Fold(section)))
        for (const TLine &line : s->Lines)
            if (!line.Key.isEmpty())
                names.append(line.Key);
    return names;
}

bool TProfileFile::SectionExists(const QString &section) const
{
    return FindSection(Fold(section)) != nullptr;
}

bool TProfileFile::ValueExists(const QString &section, const QString &key) const
{
    const TSection *s = FindSection(Fold(section));
    return s && FindKey(*s, Fold(key));
}

QString TProfileFile::ReadString(const QString &section, const QString &key, const QString &def) const
{
    const TSection *s = FindSection(Fold(section));
    if (!s)
        return def;
    const TLine *line = FindKey(*s, Fold(key));
    return line ? UnquoteValue(line->Value) : def;
}

int TProfileFile::ReadInteger(const QString &section, const QString &key, int def) const
{
    QString t = ReadString(section, key, QString()).trimmed();
    if (t.isEmpty())
        return def;
    bool negative = false;
    if (t.front() == QLatin1Char('-') || t.front() == QLatin1Char('+')) {
        negative = t.front() == QLatin1Char('-');
        t.remove(0, 1);
    }
    int base = 10;
    if (t.startsWith(QLatin1Char('$'))) {
        base = 16;
        t.remove(0, 1);
    } else if (t.size() > 2 && t.front() == QLatin1Char('0') && (t[1] == QLatin1Char('x') || t[1] == QLatin1Char('X'))) {
        base = 16;
        t.remove(0, 2);
    }
    if (t.isEmpty() || t.front() == QLatin1Char('-') || t.front() == QLatin1Char('+'))
        return def;
    bool ok = false;
    const qulonglong magnitude = t.toULongLong(&ok, base);
    if (!ok)
        return def;
    if (base == 16 && !negative && magnitude <= 0xFFFFFFFFull)
        return int(quint32(magnitude)); // hexadecimal may set the sign bit
    const qlonglong limit = negative ? qlonglong(std::numeric_limits<int>::max()) + 1 : std::numeric_limits<int>::max();
    if (magnitude > qulonglong(limit))
        return def;
    return int(negative ? -qlonglong(magnitude) : qlonglong(magnitude));
}

bool TProfileFile::ReadBool(const QString &section, const QString &key, bool def) const
{
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

double TProfileFile::ReadFloat(const QString &section, const QString &key, double def) const
{
    double value = def;
    if (ParseProfileFloat(ReadString(section, key, QString()), &value))
        return value;
    return def;
}

QDateTime TProfileFile::ReadDateTime(const QString &section, const QString &key, const QDateTime &def) const
{
    const QDateTime value = ParseProfileDateTime(ReadString(section, key, QString()));
    return value.isValid() ? value : def;
}

void TProfileFile::WriteString(const QString &section, const QString &key, const QString &value)
{
    const QString sectionName = OneLine(section).trimmed();
    const QString keyName = OneLine(key).trimmed();
    const QString text = OneLine(value);
    TSection *s = FindSection(Fold(sectionName));
    if (!s) {
        std::vector<TLine> &previous = FSections.empty() ? FLeading : FSections.back().Lines;
        const bool somethingBefore = !FSections.empty() || !FLeading.empty();
        if (somethingBefore && (previous.empty() || !IsBlank(previous.back().Raw) || !previous.back().Key.isEmpty()))
            previous.push_back(TLine{});
        TSection added;
        added.Name = sectionName;
        added.Folded = Fold(sectionName);
        added.HeaderRaw = QLatin1Char('[') + sectionName + QLatin1Char(']');
        FSections.push_back(std::move(added));
        s = &FSections.back();
    }
    const QString folded = Fold(keyName);
    for (TLine &line : s->Lines) {
        if (!line.Key.isEmpty() && line.Folded == folded) {
            if (line.Value == text)
                return; // an untouched line keeps its spelling
            line.Value = text;
            line.Raw.clear();
            return;
        }
    }
    // after the last non-blank line of the section
    auto at = s->Lines.end();
    while (at != s->Lines.begin() && std::prev(at)->Key.isEmpty() && IsBlank(std::prev(at)->Raw))
        --at;
    TLine line;
    line.Key = keyName;
    line.Folded = folded;
    line.Value = text;
    s->Lines.insert(at, std::move(line));
}

void TProfileFile::WriteInteger(const QString &section, const QString &key, int value)
{
    WriteString(section, key, QString::number(value));
}

void TProfileFile::WriteBool(const QString &section, const QString &key, bool value)
{
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TProfileFile::WriteFloat(const QString &section, const QString &key, double value)
{
    WriteString(section, key, FormatProfileFloat(value));
}

void TProfileFile::WriteDateTime(const QString &section, const QString &key, const QDateTime &value)
{
    WriteString(section, key, FormatProfileDateTime(value));
}

void TProfileFile::EraseSection(const QString &section)
{
    const QString folded = Fold(section);
    std::erase_if(FSections, [&folded](const TSection &s) { return s.Folded == folded; });
}

void TProfileFile::DeleteKey(const QString &section, const QString &key)
{
    TSection *s = FindSection(Fold(section));
    if (!s)
        return;
    const QString folded = Fold(key);
    std::erase_if(s->Lines, [&folded](const TLine &line) { return !line.Key.isEmpty() && line.Folded == folded; });
}

} // namespace zemlar
