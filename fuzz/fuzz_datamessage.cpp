// The data message and store readers on arbitrary text: loading either
// succeeds or raises EDataMessageError, and what loaded writes a text that
// loads again and writes the same text.

#define FUZZ_TARGET_NAME "fuzz_datamessage"
#include "FuzzCheck.h"

#include "shell/DataMessage.h"
#include "shell/Errors.h"
#include "shell/ExpertStore.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>

using namespace zemlar;

namespace {

template <class TMessage>
void LoadAndWriteBack(const QByteArray &bytes, bool silent)
{
    TMessage message;
    message.SetSilentRead(silent);
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    try {
        message.LoadFromStream(buffer);
    } catch (const EDataMessageError &) {
        return;
    }
    QStringList written;
    message.SaveToStrings(written, true);
    TMessage again;
    again.SetSilentRead(silent);
    try {
        again.LoadFromStrings(written);
    } catch (const EDataMessageError &) {
        zemlar::fuzz::Fail(FUZZ_TARGET_NAME, "a written message does not load again");
    }
    QStringList rewritten;
    again.SaveToStrings(rewritten, true);
    CHECK(rewritten == written);
}

// The plain message has no SilentRead; the same call shape for all three.
struct TPlainMessage : TDataMessage {
    void SetSilentRead(bool) {}
};

struct TTestStore : TZemlarExpertStore {
    void SetSilentRead(bool) {}
};

void ReadEveryKind(const QStringList &lines)
{
    int number = 0;
    QString text;
    QChar c;
    QUuid guid;
    bool flag = false;
    TDateTime when = 0;
    TTaggedStrings items;
    QByteArray binary;
    for (const QString &line : lines.mid(0, 8)) {
        const QString name = line.section(QLatin1Char('='), 0, 0);
        try {
            TDataMessage::ReadInteger(lines, name, number, false);
        } catch (const EDataMessageError &) {
        }
        try {
            TDataMessage::ReadString(lines, name, text, false);
            TDataMessage::ReadChar(lines, name, c, false);
        } catch (const EDataMessageError &) {
        }
        try {
            TDataMessage::ReadGUID(lines, name, guid, false);
        } catch (const EDataMessageError &) {
        }
        try {
            TDataMessage::ReadBoolean(lines, name, flag, false);
        } catch (const EDataMessageError &) {
        }
        try {
            if (TDataMessage::ReadDateTime(lines, name, when, false))
                CHECK(when >= 0);
        } catch (const EDataMessageError &) {
        }
    }
    for (const char *block : {"MsgTag", "ValueText", "StoredStrings", "ValueBinary"}) {
        try {
            TDataMessage::ReadStrings(lines, QLatin1String(block), items, false);
        } catch (const EDataMessageError &) {
        }
        try {
            TDataMessage::ReadBinary(lines, QLatin1String(block), binary, false);
        } catch (const EDataMessageError &) {
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    LoadAndWriteBack<TPlainMessage>(bytes, true);
    LoadAndWriteBack<TDataMessageEx>(bytes, true);
    LoadAndWriteBack<TDataMessageEx>(bytes, false);
    LoadAndWriteBack<TTestStore>(bytes, true);
    ReadEveryKind(SplitMessageText(QString::fromUtf8(bytes)));
    return 0;
}
