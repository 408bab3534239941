#pragma once
// A Windows profile ("ini") file held in memory: "[Section]" headers
// followed by "Key=Value" lines. Section and key names compare without
// regard to case; untouched lines, comments and blank lines are written back
// as they were read; a new key goes after the last key of its section and a
// new section to the end of the file, after a blank line. Values are trimmed
// on reading, and a value enclosed in matching quotes loses them.
//
// Files are written in UTF-8 with CR LF line ends, atomically and readable by
// the owner only. A file is read as Windows-1251 only when it holds no valid
// multi-byte UTF-8 sequence at all; otherwise as UTF-8, each invalid byte
// becoming U+FFFD. Before such a lossy reading is written back over its file,
// the file is kept as "<file name>.bak". Byte order marks at the start are
// dropped, however many there are.

#include "shell/Errors.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <vector>

namespace zemlar {

class EIniFileException : public EException {
public:
    using EException::EException;
    const char *ClassName() const noexcept override { return "EIniFileException"; }
};

class TProfileFile {
public:
    // Replaces the content by the file's; false (and empty content) when the
    // file is missing or cannot be read.
    bool LoadFromFile(const QString &fileName);
    void LoadFromBytes(const QByteArray &bytes);
    void LoadFromText(const QString &text);
    // False when the last reading replaced bytes it could not decode.
    bool IsLossless() const { return FLossless; }
    QByteArray ToBytes() const;
    // Atomic replace with mode 0600; creates missing folders. Over the file
    // of a lossy reading, first keeps that file as fileName + ".bak" (mode
    // 0600). On failure the old file stays and errorText (if given) says why.
    bool SaveToFile(const QString &fileName, QString *errorText = nullptr);

    void Clear();
    bool IsEmpty() const;

    QStringList Sections() const;
    QStringList Keys(const QString &section) const;
    bool SectionExists(const QString &section) const;
    bool ValueExists(const QString &section, const QString &key) const;

    QString ReadString(const QString &section, const QString &key, const QString &def) const;
    // Decimal, "$hex" or "0xhex"; anything else gives the default.
    int ReadInteger(const QString &section, const QString &key, int def) const;
    // An integer other than 0 is true.
    bool ReadBool(const QString &section, const QString &key, bool def) const;
    double ReadFloat(const QString &section, const QString &key, double def) const;
    QDateTime ReadDateTime(const QString &section, const QString &key, const QDateTime &def) const;

    void WriteString(const QString &section, const QString &key, const QString &value);
    void WriteInteger(const QString &section, const QString &key, int value);
    void WriteBool(const QString &section, const QString &key, bool value);
    void WriteFloat(const QString &section, const QString &key, double value);
    void WriteDateTime(const QString &section, const QString &key, const QDateTime &value);

    void EraseSection(const QString &section);
    void DeleteKey(const QString &section, const QString &key);

private:
    struct TLine {
        QString Key;    // empty for comments, blank and other lines
        QString Folded; // Key, case-folded
        QString Value;
        QString Raw; // the line as read; empty once the value changed
    };
    struct TSection {
        QString Name;
        QString Folded;
        QString HeaderRaw;
        std::vector<TLine> Lines;
    };

    const TSection *FindSection(const QString &folded) const;
    TSection *FindSection(const QString &folded);
    static const TLine *FindKey(const TSection &section, const QString &folded);

    void Parse(const QString &text);

    std::vector<TLine> FLeading; // lines before the first section
    std::vector<TSection> FSections;
    bool FLossless = true;
    QString FSourceFile; // absolute name of the file last loaded, if any
};

// Text forms shared by the options file.
// Shortest general form with up to 15 significant digits and "." ("13.2",
// "1E-5").
QString FormatProfileFloat(double value);
// Accepts "." or "," as the decimal separator; false when not a finite number.
bool ParseProfileFloat(const QString &text, double *value);
// "dd.MM.yyyy H:mm:ss".
QString FormatProfileDateTime(const QDateTime &value);
// Day, month, year separated by ".", "/" or "-" (two-digit years allowed),
// optionally followed by hours and minutes with or without seconds; also
// "yyyy-MM-dd[ H:mm[:ss]]" and a time alone (on 30.12.1899). Invalid result
// when the text is none of these.
QDateTime ParseProfileDateTime(const QString &text);
// Windows-1251 to text.
QString DecodeWindows1251(const QByteArray &bytes);
// True when the bytes hold at least one well-formed UTF-8 sequence of two or
// more bytes.
bool HasUtf8Sequence(const QByteArray &bytes);

} // namespace zemlar
