/*
 * Tests TZemlarExpertStore, a list of "key=value" entries. The checks cover its saved text against
 * golden files, case-insensitive key lookup, refusal of line breaks and of keys holding "=",
 * reading and writing through a text storage, stamped error lines, Assign, and calls from several
 * threads. Helpers read golden bytes, save a message into a memory buffer, fake the database memo
 * columns with a map, and catch the text of a thrown EDataMessageError. Each test fills a store
 * with StoreString, then checks it through Entries, SaveToStream or SaveToStrings, or Read and
 * Write.
 */
#include "shell/Errors.h"
#include "shell/ExpertStore.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QMap>
#include <QRegularExpression>

#include <thread>

using namespace zemlar;

namespace {

// If the file cannot be opened, the test records a failure and readAll returns empty bytes, so the
// comparison that follows fails too.
QByteArray GoldenBytes(const QString &name)
{
    QFile file(QStringLiteral(ZEMLAR_TESTDATA_DIR "/shell/") + name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    return file.readAll();
}

// Saves into memory so the exact bytes can be compared with a golden file.
QByteArray SavedBytes(const TDataMessage &message)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    message.SaveToStream(buffer);
    return buffer.data();
}

// Memo columns of tables in memory, as the database keeps them: the text of
// each table's single row.
class TMemoTables : public IDataMessageTextStorage {
public:
    // A non-empty failure makes both calls throw the database error before anything is logged or
    // stored. Each successful read is logged as "table.field", so tests can see which memo was
    // asked for.
    QStringList ReadStrings(const QString &tableName, const QString &fieldName) override
    {
        if (!failure.isEmpty())
            throw EZemlarExpertDatabaseError(failure);
        reads.append(tableName + "." + fieldName);
        return SplitMessageText(texts.value(tableName + "." + fieldName));
    }
    void WriteStrings(const QString &tableName, const QString &fieldName, const QStringList &lines) override
    {
        if (!failure.isEmpty())
            throw EZemlarExpertDatabaseError(failure);
        // Lines are joined with CRLF and no trailing break, which is why the read-write test
        // appends "\r\n" before comparing with a golden file.
        texts[tableName + "." + fieldName] = lines.join("\r\n");
    }

    // Keyed by "table.field"; a key that is absent reads as an empty text.
    QMap<QString, QString> texts;
    QStringList reads;
    QString failure;
};

// Returns the message of a thrown EDataMessageError, or an empty string when the call returns
// normally; other exception types pass through.
QString RaisedText(const std::function<void()> &call)
{
    try {
        call();
    } catch (const EDataMessageError &e) {
        return e.Message();
    }
    return {};
}

// An error line of the store's list: date stamp, " > ", "ClassName: message".
bool IsStampedError(const QString &line, const QString &text)
{
    // The stamp has 10 date characters, a space, 12 time characters and " > ", 26 characters in
    // all, so mid(26) is exactly the "ClassName: message" part.
    static const QRegularExpression stamp(R"(^\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d\.\d{3} > )");
    return stamp.match(line).hasMatch() && line.mid(26) == text;
}

} // namespace

TEST(ExpertStore, GoldenTexts)
{
    // The line counts show an empty store saving to 7 lines and each entry adding one: 7, 8, and 7
    // + 4 = 11.
    const struct {
        const char *file;
        int lineCount;
        QStringList entries;
    } cases[] = {
        {"store_empty.txt", 7, {}},
        {"store_one_entry.txt", 8, {"TFormZemlarExpertPlayer.CBoxMapType.ItemIndex=2"}},
        {"store.txt", 11,
         {"TFormZemlarExpertPlayer.WindowState=0", "TFormZemlarExpertPlayer.Caption=Плеер \"Земляр\" = 1.5",
          "TFormZemlarExpertPlayer.GridView=0A1B2C", "TFormZemlarExpertPlayer.GridView_Version=1.0"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        TZemlarExpertStore written;
        for (const QString &entry : c.entries) {
            // Splitting at the first "=" keeps later "=" signs in the value, as in the Caption
            // entry.
            const qsizetype eq = entry.indexOf('=');
            written.StoreString(entry.left(eq), entry.mid(eq + 1));
        }
        const QByteArray golden = GoldenBytes(c.file);
        EXPECT_EQ(SavedBytes(written), golden);
        QStringList lines;
        written.SaveToStrings(lines, true);
        EXPECT_EQ(lines.size(), c.lineCount);

        // The "Gone" entry must disappear, showing that LoadFromStream replaces the contents
        // rather than merging into them.
        TZemlarExpertStore read;
        read.StoreString("Gone", "1");
        QBuffer buffer;
        buffer.setData(golden);
        buffer.open(QIODevice::ReadOnly);
        read.LoadFromStream(buffer);
        EXPECT_EQ(read.Entries(), c.entries);
    }
}

TEST(ExpertStore, EntriesByKey)
{
    TZemlarExpertStore store;
    store.StoreString("TForm.Left", "10");
    store.StoreString("TForm.Окно", "a=b=c");
    store.StoreString("TForm.Top", "20");
    store.StoreString("tform.LEFT", "15"); // the same key: replaced in place
    store.StoreString("TForm.окно", "x");
    // A replaced key keeps its original position but takes the new spelling: "tform.LEFT" sits
    // where "TForm.Left" was.
    EXPECT_EQ(store.Entries(), (QStringList{"tform.LEFT=15", "TForm.окно=x", "TForm.Top=20"}));

    QString value = "stale";
    // RestoreString returns the index of the found entry and sets value; here the key is first, so
    // 0.
    EXPECT_EQ(store.RestoreString("TFORM.LEFT", value), 0);
    EXPECT_EQ(value, "15");
    store.StoreString("TForm.Value", "k=v=w");
    // "TForm.Value" was appended after three entries, so its index is 3.
    EXPECT_EQ(store.RestoreString("TForm.Value", value), 3);
    EXPECT_EQ(value, "k=v=w");
    // A missing key returns -1 and empties value instead of leaving the earlier content.
    EXPECT_EQ(store.RestoreString("TForm.Width", value), -1);
    EXPECT_EQ(value, "");
    EXPECT_EQ(store.RestoreStringDef("TForm.Width", "640"), "640");
    EXPECT_EQ(store.RestoreStringDef("TForm.Top", "640"), "20");

    // Deletion also ignores case, and deleting a key that is absent changes nothing.
    store.DeleteString("TFORM.окно");
    store.DeleteString("TForm.Missing");
    EXPECT_EQ(store.Entries(), (QStringList{"tform.LEFT=15", "TForm.Top=20", "TForm.Value=k=v=w"}));
    store.Zero();
    EXPECT_TRUE(store.Entries().isEmpty());
}

TEST(ExpertStore, LineBreaksAndKeysWithEqualsAreRefusedAndTheStoreStaysReadable)
{
    TZemlarExpertStore store;
    store.StoreString("TForm.Caption", "old");
    const struct {
        QString id;
        QString value;
    } cases[] = {
        {"TForm.Caption", "first\r\nsecond"},
        {"TForm.Caption", "first\nsecond"},
        {"TForm.Caption", "first\r"},
        {"TForm.Two\nLines", "1"},
    };
    // A CR or LF in either the value or the key raises the same message naming the key.
    for (const auto &c : cases) {
        EXPECT_EQ(RaisedText([&] { store.StoreString(c.id, c.value); }),
                  "Значение не может содержать перевод строки (ошибка записи " + c.id + ").");
    }
    // A key holding "=" could never be found again: each store would add a line.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(RaisedText([&] { store.StoreString("TForm.a=b", "1"); }),
                  "Ключ не может содержать знак \"=\" (ошибка записи TForm.a=b).");
    // None of the refused calls added or changed an entry.
    EXPECT_EQ(store.Entries(), QStringList{"TForm.Caption=old"});

    // A round trip through the memo storage shows the store is still written and read normally.
    TMemoTables tables;
    store.SetStorage(&tables);
    ASSERT_TRUE(store.Write());
    TZemlarExpertStore again;
    again.SetStorage(&tables);
    EXPECT_TRUE(again.Read());
    EXPECT_EQ(again.Entries(), QStringList{"TForm.Caption=old"});
}

TEST(ExpertStore, ReadAndWriteThroughTheTextStorage)
{
    TMemoTables tables;
    TZemlarExpertStore store;
    store.SetStorage(&tables);
    // Read and Write without arguments use these names, so the text lands under "TStore.Store".
    EXPECT_EQ(store.DefTableName(), "TStore");
    EXPECT_EQ(store.DefFieldName(), "Store");
    store.StoreString("TForm.Left", "10");
    ASSERT_TRUE(store.Write());
    QByteArray expected = GoldenBytes("store_empty.txt");
    // The expected text is the empty-store golden text with one quoted entry line, ending in ".0",
    // inserted after the begin marker.
    expected.replace("{StoredStrings.Begin}\r\n", "{StoredStrings.Begin}\r\n\"TForm.Left=10\".0\r\n");
    EXPECT_EQ(tables.texts.value("TStore.Store").toUtf8() + "\r\n", expected);

    // An empty table loads nothing and keeps what is in memory.
    TZemlarExpertStore other;
    other.SetStorage(&tables);
    other.StoreString("Kept", "1");
    // An absent memo makes Read return true and leaves "Kept=1" in place; the logged read confirms
    // which memo was used.
    EXPECT_TRUE(other.Read("TOther", "Memo"));
    EXPECT_EQ(tables.reads.last(), "TOther.Memo");
    EXPECT_EQ(other.Entries(), QStringList{"Kept=1"});
    // The default memo holds "TForm.Left=10", which replaces "Kept=1".
    EXPECT_TRUE(other.Read());
    EXPECT_EQ(other.Entries(), QStringList{"TForm.Left=10"});
    EXPECT_FALSE(other.IsErrors());
    EXPECT_EQ(other.Init(), "");

    // A text that is not the store's: False and a stamped error line; the
    // entries loaded before the faulty line stay.
    tables.texts["TStore.Store"] = "[TZemlarExpertStor.Begin]\r\n\r\n[TZemlarExpertStore.End]";
    // A begin marker that differs from the store's fails before any entry is touched, so the old
    // entries remain.
    EXPECT_FALSE(other.Read());
    ASSERT_EQ(other.Errors().size(), 1);
    EXPECT_TRUE(IsStampedError(other.Errors().first(),
                               "EDataMessageError: Формат сообщения некорректен (ошибка чтения TZemlarExpertStore)."))
        << other.Errors().first().toStdString();
    EXPECT_EQ(other.Entries(), QStringList{"TForm.Left=10"});
    // The header is valid here, so the old entries are dropped. "A=1" loads, then the "B=2" line
    // without ".0" stops reading and makes Read return false.
    tables.texts["TStore.Store"] = "[TZemlarExpertStore.Begin]\r\n{StoredStrings.Begin}\r\n\"A=1\".0\r\n\"B=2\"\r\n"
                                   "{StoredStrings.End}\r\n[TZemlarExpertStore.End]";
    EXPECT_FALSE(other.Read());
    EXPECT_EQ(other.Entries(), QStringList{"A=1"});

    // The storage's own faults, and no storage at all.
    tables.failure = "нет базы";
    // Write catches the exception thrown by WriteStrings, returns false and adds a stamped line
    // with the exception's class name.
    EXPECT_FALSE(store.Write());
    EXPECT_TRUE(IsStampedError(store.Errors().last(), "EZemlarExpertDatabaseError: нет базы"));
    EXPECT_FALSE(store.Read());
    TZemlarExpertStore unbound;
    // A store never given a storage fails Write with its own stamped error.
    EXPECT_FALSE(unbound.Write());
    EXPECT_TRUE(IsStampedError(unbound.Errors().last(),
                               "EDataMessageError: Неожиданная ошибка: хранилище текста сообщения не задано."));
}

TEST(ExpertStore, AssignAndConcurrentUse)
{
    TZemlarExpertStore source;
    source.StoreString("A", "1");
    TZemlarExpertStore target;
    target.StoreString("B", "2");
    // Assign replaces the target's entries, dropping "B=2", and copies the message id.
    target.Assign(&source);
    EXPECT_EQ(target.Entries(), QStringList{"A=1"});
    EXPECT_EQ(target.MsgID(), source.MsgID());

    constexpr int Threads = 4;
    constexpr int PerThread = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t) {
        // Each thread stores 200 keys of its own and keeps overwriting the shared key. It checks
        // that its own value reads back while the main thread saves the store.
        threads.emplace_back([&source, t] {
            for (int i = 0; i < PerThread; ++i) {
                const QString key = QString("T%1.K%2").arg(t).arg(i);
                source.StoreString(key, QString::number(i));
                source.StoreString("Shared", key);
                QString value;
                source.RestoreString(key, value);
                if (value != QString::number(i))
                    ADD_FAILURE() << key.toStdString();
            }
        });
    }
    QStringList lines;
    for (int i = 0; i < 50; ++i)
        source.SaveToStrings(lines, true); // while the others store
    for (std::thread &t : threads)
        t.join();
    // The count is "A", "Shared" and 4 × 200 distinct keys, 802 in all; the 800 stores of "Shared"
    // count once.
    EXPECT_EQ(source.Entries().size(), 1 + 1 + Threads * PerThread);
}
