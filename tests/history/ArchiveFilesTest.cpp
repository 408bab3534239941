// The archive's answers: list lines, list request names, local names and
// the bounded zlib inflation.

#include "history/ArchiveFiles.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QLocale>
#include <QTemporaryDir>

#include <zlib.h>

using namespace zemlar;

namespace {

TDateTime Day(int year, int month, int day)
{
    return double(QDate(1899, 12, 30).daysTo(QDate(year, month, day)));
}

QByteArray Packed(const QByteArray &data)
{
    uLongf size = compressBound(uLong(data.size()));
    QByteArray out(qsizetype(size), '\0');
    compress(reinterpret_cast<Bytef *>(out.data()), &size, reinterpret_cast<const Bytef *>(data.data()),
             uLong(data.size()));
    out.resize(qsizetype(size));
    return out;
}

} // namespace

TEST(ArchiveFiles, ListLines)
{
    const struct {
        const char *line;
        int object;
        bool ok;
        const char *name;
        qint64 size;
        TDateTime date;
    } cases[] = {
        {"123\\20110426.dat=1093973", 123, true, "123\\20110426.dat", 1093973, Day(2011, 4, 26)},
        {"12\\20260507.DAT=0", 12, true, "12\\20260507.DAT", 0, Day(2026, 5, 7)},
        {"12\\20240229.dat= 53 ", 12, true, "12\\20240229.dat", 53, Day(2024, 2, 29)},
        {"12\\20260507.dat=67108864", 12, true, "12\\20260507.dat", 67108864, Day(2026, 5, 7)},
        {"12\\20260507.dat=67108865", 12, false, "", 0, 0}, // beyond what is ever unpacked
        {"12\\20260507.dat", 12, false, "", 0, 0},
        {"12\\20260507.dat=", 12, false, "", 0, 0},
        {"12\\20260507.dat=-5", 12, false, "", 0, 0},
        {"12\\20260507.dat=5=6", 12, false, "", 0, 0},
        {"12\\20260507.dat=0x10", 12, false, "", 0, 0},
        {"12\\20230229.dat=5", 12, false, "", 0, 0}, // no such day
        {"12\\2026057.dat=5", 12, false, "", 0, 0},
        {"15\\20260507.dat=5", 12, false, "", 0, 0}, // another object
        {"012\\20260507.dat=5", 12, false, "", 0, 0},
        {"12/20260507.dat=5", 12, false, "", 0, 0},
        {"..\\..\\evil.dat=5", 12, false, "", 0, 0},
        {"12\\..\\..\\evil.dat=5", 12, false, "", 0, 0},
        {"12\\20260507.dat\\..\\x.dat=5", 12, false, "", 0, 0},
        {"\\12\\20260507.dat=5", 12, false, "", 0, 0},
        {"12\\20260507.exe=5", 12, false, "", 0, 0},
        {" 12\\20260507.dat=5", 12, false, "", 0, 0},
        {"", 12, false, "", 0, 0},
    };
    for (const auto &c : cases) {
        THistoryListLine line;
        ASSERT_EQ(ParseHistoryListLine(QString::fromUtf8(c.line), c.object, line), c.ok) << c.line;
        if (!c.ok)
            continue;
        EXPECT_EQ(line.Name, QString::fromUtf8(c.name)) << c.line;
        EXPECT_EQ(line.Size, c.size) << c.line;
        EXPECT_DOUBLE_EQ(line.Date, c.date) << c.line;
    }
}

TEST(ArchiveFiles, LocalNames)
{
    const QString folder = QStringLiteral("/home/u/.local/share/Zemlar 2011 Personal/");
    EXPECT_EQ(HistoryLocalFileName(folder, "123\\20110426.dat"), folder + "DATA/123/20110426.dat");
    EXPECT_EQ(HistoryDisplayName("123\\20110426.dat"), "20110426");
    EXPECT_EQ(HistoryListFileName(folder, 123), folder + "DATA/123.txt");
    EXPECT_EQ(HistoryObjectFolder(folder, 123), folder + "DATA/123");
}

// Loader and builder find a listed name here: inside the data folder only.
TEST(ArchiveFiles, LocalNamesStayInsideTheDataFolder)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + "/";
    struct Case {
        const char *listed;
        QString expected;
    };
    const QList<Case> cases{
        {"123\\20110426.dat", folder + "DATA/123/20110426.dat"},
        {"123/20110426.dat", folder + "DATA/123/20110426.dat"},
        {"123\\..\\124\\20110426.dat", folder + "DATA/124/20110426.dat"},
        {"..\\20110426.dat", {}},
        {"123\\..\\..\\x.dat", {}},
        {"/etc/passwd", {}},
        {"", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(HistoryLocalFileName(folder, QString::fromUtf8(c.listed)), c.expected) << c.listed;
}

// The data folder of an older copy may be named in another case; the
// program's own "DATA" comes first when both are there.
TEST(ArchiveFiles, DataFolderWhateverTheCaseOfItsName)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + "/";
    QDir().mkpath(folder + "Data");
    EXPECT_EQ(HistoryDataFolder(dir.path()), folder + "Data/");
    EXPECT_EQ(HistoryLocalFileName(dir.path(), "1\\a.dat"), folder + "Data/1/a.dat");
    EXPECT_EQ(HistoryListFileName(folder, 1), folder + "Data/1.txt");
    EXPECT_EQ(HistoryObjectFolder(folder, 1), folder + "Data/1");
    QDir().mkpath(folder + "DATA");
    EXPECT_EQ(HistoryLocalFileName(folder, "1\\a.dat"), folder + "DATA/1/a.dat");
}

TEST(ArchiveFiles, ListFileLines)
{
    EXPECT_EQ(HistoryListLines("a=1\r\nb=2\r\n"), (QStringList{"a=1", "b=2"}));
    EXPECT_EQ(HistoryListLines("a=1\nb=2"), (QStringList{"a=1", "b=2"}));
    EXPECT_EQ(HistoryListLines("a=1\r\r\nb=2\rc=3"), (QStringList{"a=1", "b=2", "c=3"}));
    EXPECT_EQ(HistoryListLines("\r\na=1\r\n\r\n  \r\nb=2\r\n"), (QStringList{"a=1", "b=2"}));
    EXPECT_TRUE(HistoryListLines("").isEmpty());
    EXPECT_TRUE(HistoryListLines("\r\n").isEmpty());
}

// The request names its dates as dd.MM.yyyy whatever the user's locale.
TEST(ArchiveFiles, ListRequestNameIgnoresTheLocale)
{
    const QLocale saved;
    for (const auto &locale : {QLocale(QLocale::English, QLocale::UnitedStates), QLocale(QLocale::German),
                               QLocale(QLocale::Russian), QLocale(QLocale::Japanese)}) {
        QLocale::setDefault(locale);
        EXPECT_EQ(HistoryListRequestName(123, Day(2011, 4, 26) + 0.75, Day(2011, 5, 3) + 0.1),
                  "_123_26.04.2011_03.05.2011")
            << locale.name().toStdString();
    }
    QLocale::setDefault(saved);
}

TEST(ArchiveFiles, InflationIsBoundedAndMustReachTheStreamEnd)
{
    QByteArray data;
    for (int i = 0; i < 50000; ++i)
        data += QByteArray::number(i * 7919 % 10007) + ',';
    const QByteArray packed = Packed(data);
    QByteArray corrupted = packed;
    corrupted[corrupted.size() / 2] = char(corrupted[corrupted.size() / 2] ^ 0x55);

    const struct {
        const char *what;
        QByteArray input;
        qint64 limit;
        bool ok;
    } cases[] = {
        {"whole", packed, data.size(), true},
        {"whole, trailing bytes", packed + "junk", data.size(), true},
        {"empty data packed", Packed(""), 0, true},
        {"one byte over the limit", packed, data.size() - 1, false},
        {"cut at the end", packed.left(packed.size() - 1), data.size(), false},
        {"cut in the middle", packed.left(packed.size() / 2), data.size(), false},
        {"header only", packed.left(2), data.size(), false},
        {"nothing", QByteArray(), data.size(), false},
        {"corrupted", corrupted, data.size(), false},
        {"not zlib", data.left(1000), data.size(), false},
    };
    for (const auto &c : cases) {
        QByteArray out = "old";
        QString error;
        EXPECT_EQ(InflateArchiveData(c.input, c.limit, out, &error), c.ok) << c.what;
        if (c.ok) {
            EXPECT_EQ(out, c.limit ? data : QByteArray()) << c.what;
            EXPECT_TRUE(error.isEmpty()) << c.what;
        } else {
            EXPECT_TRUE(out.isEmpty()) << c.what;
            EXPECT_FALSE(error.isEmpty()) << c.what;
        }
    }
}
