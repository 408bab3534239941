#pragma once
// Data messages: objects that write themselves to, and read themselves from,
// a list of "name=value" text lines framed by "[ClassName.Begin]" and
// "[ClassName.End]". String lists and binary data go into named blocks
// between "{Name.Begin}" and "{Name.End}". Every read fault raises
// EDataMessageError "Формат сообщения некорректен (ошибка чтения <name>).".

#include "core/GeoTypes.h"
#include "shell/ObjectEx.h"

#include <QByteArray>
#include <QList>
#include <QMetaEnum>
#include <QString>
#include <QStringList>
#include <QUuid>

class QIODevice;

namespace zemlar {

// A line of a string list and the integer attached to it.
struct TTaggedString {
    QString Text;
    int Tag = 0;

    friend bool operator==(const TTaggedString &, const TTaggedString &) = default;
};
using TTaggedStrings = QList<TTaggedString>;

// Value texts of the format, shared by the writers and readers.
// "yyyy-mm-dd,hh:mm:ss.zzz"
QString FormatMessageDateTime(TDateTime value);
// The date-time read rule; false when the text is no valid, non-negative
// date-time.
bool ParseMessageDateTime(const QString &text, TDateTime &value);
// The text in double quotes, inner double quotes doubled.
QString QuoteMessageString(const QString &value);
// A text starting with a double quote and closed by one gives what stands
// between them (doubled quotes become one; anything after the closing quote
// is dropped); any other text is returned unchanged.
QString UnquoteMessageString(const QString &text);
// Lines of a text cut at CR LF, CR or LF; a break at the very end adds no
// empty line.
QStringList SplitMessageText(const QString &text);

class TDataMessage : public TObjectEx {
public:
    TDataMessage();

    // Name of the actual class, written in the frame lines.
    virtual QString ClassName() const { return QStringLiteral("TDataMessage"); }
    // MsgDate as "yyyymmddhhmmsszzz", "#", MsgID as ten digits.
    virtual QString GetMsgUniqueID() const;

    TDateTime MsgDate() const { return FMsgDate; }
    int MsgID() const { return FMsgID; }
    const QString &MsgGUID() const { return FMsgGUID; }
    TDateTime MsgSessionDate() const { return FMsgSessionDate; }
    const QString &MsgSessionGUID() const { return FMsgSessionGUID; }
    TTaggedStrings &MsgTag() { return FMsgTag; }
    const TTaggedStrings &MsgTag() const { return FMsgTag; }

    // Copies every field; the copy keeps the source's identity.
    void Assign(const TDataMessage *source);
    // Copies every field, then takes a new number, GUID and this process's
    // session: a new message with the same content.
    void Copy(const TDataMessage *source);

    void SaveToStrings(QStringList &list, bool clearBefore) const;
    void LoadFromStrings(const QStringList &list);
    // The same text as UTF-8, each line ended by CR LF. Reading skips a
    // UTF-8 byte order mark and accepts any line break.
    void SaveToStream(QIODevice &stream) const;
    void LoadFromStream(QIODevice &stream);
    void SaveToFile(const QString &fileName) const;
    void LoadFromFile(const QString &fileName);

    // Value writers: each appends one line, or one block, to the list. Texts
    // with a line break are refused (EDataMessageError): the format has no
    // escape for them.
    static void WriteInteger(QStringList &list, const QString &name, int value);
    static void WriteEnum(QStringList &list, const QString &name, const QMetaEnum &type, int value);
    template <typename E>
    static void WriteEnum(QStringList &list, const QString &name, E value)
    {
        WriteEnum(list, name, QMetaEnum::fromType<E>(), int(value));
    }
    static void WriteString(QStringList &list, const QString &name, const QString &value);
    static void WriteChar(QStringList &list, const QString &name, QChar value);
    static void WriteGUID(QStringList &list, const QString &name, const QUuid &value);
    static void WriteBoolean(QStringList &list, const QString &name, bool value);
    static void WriteDateTime(QStringList &list, const QString &name, TDateTime value);
    static void WriteStrings(QStringList &list, const QString &name, const TTaggedStrings &value);
    static void WriteBinary(QStringList &list, const QString &name, const QByteArray &value);

    // Value readers. The value of the first line whose name (the text before
    // its first "=") equals the name, compared case-insensitively, blanks at
    // both ends removed. An absent value leaves the destination unchanged
    // and returns false, or with errorOnNotFound clears it and raises; a
    // present value that does not parse raises either way.
    static bool ReadInteger(const QStringList &list, const QString &name, int &value, bool errorOnNotFound);
    static bool ReadEnum(const QStringList &list, const QString &name, const QMetaEnum &type, int &value,
                         bool errorOnNotFound);
    template <typename E>
    static bool ReadEnum(const QStringList &list, const QString &name, E &value, bool errorOnNotFound)
    {
        int v = int(value);
        const bool found = ReadEnum(list, name, QMetaEnum::fromType<E>(), v, errorOnNotFound);
        value = E(v);
        return found;
    }
    static bool ReadString(const QStringList &list, const QString &name, QString &value, bool errorOnNotFound);
    static bool ReadChar(const QStringList &list, const QString &name, QChar &value, bool errorOnNotFound);
    static bool ReadGUID(const QStringList &list, const QString &name, QUuid &value, bool errorOnNotFound);
    static bool ReadBoolean(const QStringList &list, const QString &name, bool &value, bool errorOnNotFound);
    static bool ReadDateTime(const QStringList &list, const QString &name, TDateTime &value, bool errorOnNotFound);
    static bool ReadStrings(const QStringList &list, const QString &name, TTaggedStrings &value,
                            bool errorOnNotFound);
    static bool ReadBinary(const QStringList &list, const QString &name, QByteArray &value, bool errorOnNotFound);

protected:
    virtual void DoAssign(const TDataMessage &source);
    virtual void DoWriteBody(QStringList &list) const;
    virtual void DoReadBody(const QStringList &list);

    [[noreturn]] static void RaiseReadError(const QString &name);

private:
    TDateTime FMsgDate = 0;
    int FMsgID = 0;
    QString FMsgGUID;
    TDateTime FMsgSessionDate = 0;
    QString FMsgSessionGUID;
    TTaggedStrings FMsgTag;
};

// General-purpose values. With SilentRead (the default) they are optional
// when reading.
class TDataMessageEx : public TDataMessage {
public:
    QString ClassName() const override { return QStringLiteral("TDataMessageEx"); }

    int ValueInteger() const { return FValueInteger; }
    void SetValueInteger(int value) { FValueInteger = value; }
    const QString &ValueString() const { return FValueString; }
    void SetValueString(const QString &value) { FValueString = value; }
    bool ValueBoolean() const { return FValueBoolean; }
    void SetValueBoolean(bool value) { FValueBoolean = value; }
    TDateTime ValueDateTime() const { return FValueDateTime; }
    void SetValueDateTime(TDateTime value) { FValueDateTime = value; }
    TTaggedStrings &ValueText() { return FValueText; }
    const TTaggedStrings &ValueText() const { return FValueText; }
    QByteArray &ValueBinary() { return FValueBinary; }
    const QByteArray &ValueBinary() const { return FValueBinary; }
    bool SilentRead() const { return FSilentRead; }
    void SetSilentRead(bool value) { FSilentRead = value; }

protected:
    void DoAssign(const TDataMessage &source) override;
    void DoWriteBody(QStringList &list) const override;
    void DoReadBody(const QStringList &list) override;

    int FValueInteger = 0;
    QString FValueString;
    bool FValueBoolean = false;
    TDateTime FValueDateTime = 0;
    TTaggedStrings FValueText;
    QByteArray FValueBinary;
    bool FSilentRead = true;
};

} // namespace zemlar
