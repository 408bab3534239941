/*
 * These tests drive TOptionsStore against a real INI file under a per-fixture temporary XDG data
 * home, and check the results through the store's getters, through TProfileFile, or by comparing
 * raw bytes. GetApplicationOptions creates the file with the full default record on first use;
 * whole-record saves and small savers then write their own keys into it. Positions passed to
 * SaveLastActivity go through a pending buffer. The buffer is written when a clock reports a quiet
 * second, when its timer fires, when another saver writes, on Flush, or on destruction.
 * Golden-file and stored-password tests skip unless the build constants have their default values.
 */
#include "monitor/OptionsStore.h"

#include "common/TempEnv.h"
#include "monitor/BuildSettings.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <memory>
#include <sys/stat.h>

namespace zemlar {
namespace {

// A file that cannot be opened reads as an empty array, so a missing file compares equal to an
// empty expectation instead of stopping the test.
QByteArray ReadBytes(const QString &name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Makes the parent folder first so a test can seed an INI before any store has created its folder.
// A failed ASSERT here returns only from this helper, not from the calling test.
void WriteBytes(const QString &name, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(name).absolutePath());
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Lets expectations be written with plain \n while matching the CRLF line ends that the store and
// TProfileFile write.
QByteArray Crlf(QByteArray text)
{
    return text.replace("\n", "\r\n");
}

QByteArray Fixture(const char *name)
{
    // A missing fixture reads as empty bytes, so the golden comparison fails instead of crashing.
    return ReadBytes(QStringLiteral(ZEMLAR_TESTDATA_DIR "/monitor/") + QLatin1String(name));
}

// The golden files and the stored password depend on the host, ports, demo credentials and options
// key fixed at build time. Any difference makes dependent tests skip instead of fail.
bool DefaultBuildSettings()
{
    return build::ServerHost == "127.0.0.1" && build::DataPort == 7788 && build::ArchivesPort == 2121 &&
           build::DemoLogin == "kvarnoplit" && build::DemoPassword == "kvarnoplit" &&
           build::OptionsKey == "74185296307418529630741852963074";
}

// Builds a TDateTime from calendar fields with seconds defaulting to zero. For example, At(2000,
// 1, 1, 9, 0) is the default start of the work hours.
TDateTime At(int y, int mo, int d, int h, int mi, int s = 0)
{
    return QDateTimeToDateTime(QDateTime(QDate(y, mo, d), QTime(h, mi, s)));
}

class OptionsStoreTest : public ::testing::Test {
protected:
    testkit::TempXdg Xdg;
    // The path a default-constructed store is expected to use; FirstStartWritesTheDefaults asserts
    // that it matches IniFileName.
    QString IniName() const { return Xdg.DataHome() + "/Zemlar 2011 Personal/Zemlar_2011_Personal.ini"; }
};

// --- first start ------------------------------------------------------------

TEST_F(OptionsStoreTest, FirstStartWritesTheDefaults)
{
    // Construction alone creates the folder but not the file; the file appears only with the first
    // GetApplicationOptions.
    TOptionsStore store;
    EXPECT_EQ(store.IniFileName(), IniName());
    EXPECT_TRUE(QFileInfo(IniName()).dir().exists()); // the folder is made at once
    EXPECT_FALSE(store.IniFileExists());

    QList<TConnectionParams> handed;
    // Records every TConnectionParams the store hands out; loading the defaults must hand out
    // exactly one, carrying the build host and demo login.
    store.SetOnConnectionParams([&](const TConnectionParams &p) { handed.append(p); });
    const TApplicationOptions options = store.GetApplicationOptions();

    EXPECT_EQ(options, GetDefaultOptions());
    EXPECT_TRUE(options.DemoMode);
    EXPECT_EQ(options.ObjectAmount, 1);
    EXPECT_EQ(options.ObjectNumber[0], 0);
    EXPECT_TRUE(store.IniFileExists());
    ASSERT_EQ(handed.size(), 1);
    EXPECT_EQ(handed[0].ServerIP, build::ServerHost);
    EXPECT_EQ(handed[0].Login, build::DemoLogin);
    EXPECT_EQ(handed[0].Password, build::DemoPassword);

    TProfileFile written;
    ASSERT_TRUE(written.LoadFromFile(IniName()));
    EXPECT_EQ(written.ReadInteger("APPLICATION_OPTIONS", "INI_VERSION", 0), 2);

    // The options file holds a login and password, so it must be readable by its owner only (mode
    // 0600).
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(IniName()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(OptionsStoreTest, FirstStartFileMatchesTheGoldenFile)
{
    if (!DefaultBuildSettings())
        GTEST_SKIP() << "built with other settings";
    TOptionsStore store;
    store.GetApplicationOptions();
    // Byte-for-byte comparison, so key order, float text, line ends and encoding all have to match
    // the fixture.
    EXPECT_EQ(ReadBytes(IniName()), Fixture("FirstStart.ini"));
}

TEST_F(OptionsStoreTest, SecondStartReadsTheDefaultsBackUnchanged)
{
    {
        TOptionsStore store;
        store.GetApplicationOptions();
    }
    // Snapshot after the first store is destroyed, so that any write made on destruction is
    // already in it.
    const QByteArray before = ReadBytes(IniName());
    TOptionsStore store;
    EXPECT_EQ(store.GetApplicationOptions(), GetDefaultOptions());
    // A file already at INI version 2 is read without any rewrite: zero writes, and the bytes stay
    // identical.
    EXPECT_EQ(store.FileWriteCount(), 0); // version 2: nothing to upgrade
    EXPECT_EQ(ReadBytes(IniName()), before);
}

// --- the whole record -------------------------------------------------------

TApplicationOptions SampleOptions()
{
    // Starts from the defaults and changes fields across options, objects, filters and columns,
    // including Cyrillic notes and a last position, so saving and loading are checked on values
    // that differ from the defaults.
    TApplicationOptions o = GetDefaultOptions();
    o.DemoMode = false;
    o.ObjectAmount = 2;
    o.ObjectNumber[0] = 17;
    o.ObjectNote[0] = QStringLiteral("Грузовик");
    o.FuelConsumption[0] = 31.5;
    o.LastActivity[0] = {{55.751244, 37.618423}, At(2011, 3, 5, 14, 7, 9)};
    o.ObjectNumber[1] = 4242;
    o.ObjectNote[1] = QStringLiteral("Легковая");
    o.FuelConsumption[1] = 8;
    o.Login = QStringLiteral("ivanov");
    o.Password = QStringLiteral("Secret1");
    o.MapIndex = 1;
    o.CurrentObjectIndex = 1;
    o.AutoLoadTrack = true;
    o.AutoLoadIndex = 2;
    o.FiltrEnable = true;
    o.MinVelocityFiltr = 5;
    o.MaxVelocityFiltr = 150;
    o.MaxDistanceFiltr = 250;
    o.EngineRunsFiltr = true;
    o.BoardVoltageFiltr = false;
    o.MinBoardVoltage = 12.5;
    o.MinParkingDuration = 15;
    o.PropertiesVisible[2] = false;
    o.PropertiesName[4] = QStringLiteral("Скорость, км/ч");
    return o;
}

TEST_F(OptionsStoreTest, EditedFileMatchesTheGoldenFile)
{
    if (!DefaultBuildSettings())
        GTEST_SKIP() << "built with other settings";
    {
        // Each saver after the first load writes its own keys. The store is destroyed before the
        // bytes are read, so the pending position for 4242 is already in the file.
        TOptionsStore store;
        store.GetApplicationOptions();
        store.SaveOptionsToIniFile(SampleOptions(), false);
        store.SaveAutoCenter(false);
        store.SaveWorkHourFilter(At(2000, 1, 1, 8, 30), At(2000, 1, 1, 17, 45));
        store.SaveWindowState({QRect(10, 20, 1024, 700), false, 200, false});
        store.WriteWebMapType(3);
        store.SaveLastActivity(4242, {{59.93863, 30.31413}, At(2011, 3, 5, 14, 8)});
    }
    EXPECT_EQ(ReadBytes(IniName()), Fixture("Edited.ini"));
}

TEST_F(OptionsStoreTest, RecordRoundTripsThroughTheFile)
{
    // Adds what SampleOptions leaves at defaults: a third object numbered 100000 (the top of the
    // range), negative coordinates, another server and ports, debug mode, and the voltage filter.
    TApplicationOptions saved = SampleOptions();
    saved.ObjectAmount = 3;
    saved.ObjectNumber[2] = 100000;
    saved.ObjectNote[2] = QStringLiteral("Последний");
    saved.FuelConsumption[2] = 12.25;
    saved.LastActivity[2] = {{-33.5, -70.25}, At(2012, 12, 31, 23, 59, 59)};
    saved.ServerIP = QStringLiteral("monitor.example");
    saved.DataServerPort = 17788;
    saved.ArchivesServerPort = 2221;
    saved.DebugMode = true;
    saved.BoardVoltageFiltr = true;
    saved.MinBoardVoltage = 11.75;
    {
        TOptionsStore store;
        store.SaveOptionsToIniFile(saved, false);
    }
    TOptionsStore store;
    TApplicationOptions loaded;
    // Both load paths, the explicit LoadOptionsFromIniFile and GetApplicationOptions, must give
    // back exactly the saved record.
    store.LoadOptionsFromIniFile(loaded);
    EXPECT_EQ(loaded, saved);
    EXPECT_EQ(store.GetApplicationOptions(), saved);
}

TEST_F(OptionsStoreTest, LoadReplacesTheWholeRecord)
{
    {
        TOptionsStore store;
        store.SaveOptionsToIniFile(SampleOptions(), true);
    }
    // The fields set here before loading (a fifth object, status flags, relay states) are not in
    // the file. Equality with SampleOptions afterwards shows that loading overwrites the whole
    // record rather than merging into it.
    TApplicationOptions options = SampleOptions();
    options.ObjectAmount = 5;
    options.ObjectNumber[4] = 99;
    options.LastObjectStatus[0].DataIsValid = true;
    options.RalayStatus[1] = {true, false, true};
    TOptionsStore store;
    store.LoadOptionsFromIniFile(options);
    EXPECT_EQ(options, SampleOptions());
}

TEST_F(OptionsStoreTest, InvalidRecordIsWrittenOnlyWhenForced)
{
    TApplicationOptions options = SampleOptions();
    // With DataIsValid false, a non-forced save writes nothing, not even an empty file; only
    // force=true writes.
    options.DataIsValid = false;
    TOptionsStore store;
    store.SaveOptionsToIniFile(options, false);
    EXPECT_FALSE(QFile::exists(IniName()));
    store.SaveOptionsToIniFile(options, true);
    EXPECT_TRUE(QFile::exists(IniName()));
}

TEST_F(OptionsStoreTest, GridPanelVisibilityComesFromTheWindowWhenThereIsOne)
{
    // With no source set, saving records the grid panel as visible. Once a source is set, the next
    // save takes the visibility from it.
    TOptionsStore store;
    store.SaveOptionsToIniFile(GetDefaultOptions(), true);
    EXPECT_TRUE(store.ReadGridPanelVisible());
    store.SetGridPanelVisibleSource([] { return false; });
    store.SaveOptionsToIniFile(GetDefaultOptions(), true);
    EXPECT_FALSE(store.ReadGridPanelVisible());
}

TEST_F(OptionsStoreTest, MissingKeysTakeTheirDefaults)
{
    // Only a version, an object count, one listed object and one column name are present; every
    // other value must come from its default.
    WriteBytes(IniName(), Crlf("[APPLICATION_OPTIONS]\n"
                               "INI_VERSION=2\n"
                               "OBJECT_AMOUNT=2\n"
                               "\n"
                               "[OBJECT_LIST]\n"
                               "OBJECT_0=12\n"
                               "\n"
                               "[PROPERTIES_3]\n"
                               "PROPERTIES_NAME=Мотор\n"));
    TOptionsStore store;
    const TApplicationOptions o = store.GetApplicationOptions();
    EXPECT_TRUE(o.DataIsValid);
    EXPECT_TRUE(o.DemoMode);
    EXPECT_EQ(o.ServerIP, build::ServerHost);
    EXPECT_EQ(o.DataServerPort, build::DataPort);
    EXPECT_EQ(o.ArchivesServerPort, build::ArchivesPort);
    EXPECT_EQ(o.Login, "");
    EXPECT_EQ(o.Password, "");
    EXPECT_FALSE(o.DebugMode);
    EXPECT_EQ(o.MapIndex, 0);
    EXPECT_FALSE(o.AutoLoadTrack);
    EXPECT_EQ(o.AutoLoadIndex, 3);
    EXPECT_FALSE(o.FiltrEnable);
    EXPECT_EQ(o.MinVelocityFiltr, 10);
    EXPECT_EQ(o.MaxVelocityFiltr, 220);
    EXPECT_EQ(o.MaxDistanceFiltr, 100);
    EXPECT_DOUBLE_EQ(o.MinBoardVoltage, 13.2);
    EXPECT_EQ(o.MinParkingDuration, 20);
    // OBJECT_AMOUNT says 2, but only OBJECT_0 is listed, so the loaded count drops to the listed
    // objects.
    ASSERT_EQ(o.ObjectAmount, 1); // "OBJECT_1" is missing: no object
    EXPECT_EQ(o.ObjectNumber[0], 12);
    // The object has no OBJECT_INFO_12 section, so its note and fuel consumption take their
    // defaults.
    EXPECT_EQ(o.ObjectNote[0], QStringLiteral("Нет комментария"));
    EXPECT_EQ(o.FuelConsumption[0], 10);
    EXPECT_EQ(o.LastActivity[0], TCoordStamp{});
    EXPECT_EQ(o.ObjectNote[1], "");
    EXPECT_EQ(o.PropertiesName[3], QStringLiteral("Мотор"));
    // Only column 3 is named in the file; column 4 keeps its default name, and column 3 keeps its
    // default visibility.
    EXPECT_EQ(o.PropertiesName[4], QStringLiteral("Не задан"));
    EXPECT_TRUE(o.PropertiesVisible[3]);
    EXPECT_TRUE(store.GetAutoCenter());
    EXPECT_EQ(store.GetStartWorkHour(), At(2000, 1, 1, 9, 0));
    EXPECT_EQ(store.GetFinishWorkHour(), At(2000, 1, 1, 18, 0));
}

TEST_F(OptionsStoreTest, MalformedPasswordReadsAsEmpty)
{
    // The PASSWORD text cannot be turned back into a password, so it reads as empty while the
    // login is still taken.
    WriteBytes(IniName(), Crlf("[APPLICATION_OPTIONS]\nINI_VERSION=2\nLOGIN=x\nPASSWORD=36233454B04F40538960F178138A2707\n"));
    TOptionsStore store;
    const TApplicationOptions o = store.GetApplicationOptions();
    EXPECT_EQ(o.Login, "x");
    EXPECT_EQ(o.Password, "");
}

// The amount and current index are kept as raw text so that negative and oversized values reach
// the parser unchanged.
struct ClampCase {
    const char *amount;
    const char *current;
    int expectedAmount;
    int expectedCurrent;
};

void PrintTo(const ClampCase &c, std::ostream *os)
{
    *os << c.amount << ' ' << c.current;
}

class OptionsClamp : public OptionsStoreTest, public ::testing::WithParamInterface<ClampCase> {};

TEST_P(OptionsClamp, CountAndCurrentIndexStayWithinTheObjects)
{
    const ClampCase &c = GetParam();
    QByteArray list = "[OBJECT_LIST]\n";
    // Lists 600 objects, more than the 500 cap, so only the amount key and the cap limit the
    // loaded count.
    for (int i = 0; i < 600; ++i)
        list += "OBJECT_" + QByteArray::number(i) + "=" + QByteArray::number(i + 1) + "\n";
    WriteBytes(IniName(), Crlf(QByteArray("[APPLICATION_OPTIONS]\nINI_VERSION=2\nOBJECT_AMOUNT=") + c.amount +
                               "\nCURRENT_OBJECT_INDEX=" + c.current + "\n" + list));
    TOptionsStore store;
    const TApplicationOptions o = store.GetApplicationOptions();
    EXPECT_EQ(o.ObjectAmount, c.expectedAmount);
    EXPECT_EQ(o.CurrentObjectIndex, c.expectedCurrent);
}

// Worked cases: with 3 objects, index 7 clamps to 2 and -1 to 0. An amount of 0 or -3 gives no
// objects and index 0. Amounts of 501 and 100000 cap at 500, so index 600 clamps to 499 while 499
// stays.
INSTANTIATE_TEST_SUITE_P(Values, OptionsClamp,
                         ::testing::Values(ClampCase{"3", "2", 3, 2}, ClampCase{"3", "7", 3, 2},
                                           ClampCase{"3", "-1", 3, 0}, ClampCase{"0", "4", 0, 0},
                                           ClampCase{"-3", "0", 0, 0}, ClampCase{"501", "499", 500, 499},
                                           ClampCase{"100000", "600", 500, 499}));

TEST_F(OptionsStoreTest, OnlyTheListedObjectsCount)
{
    const struct {
        const char *list;
        QList<int> numbers;
    } cases[] = {
        {"OBJECT_0=12\nOBJECT_1=15\n", {12, 15}},
        {"OBJECT_0=12\nOBJECT_2=20\n", {12, 20}},
        {"OBJECT_1=0\n", {0}},
        {"", {}},
    };
    for (const auto &c : cases) {
        WriteBytes(IniName(), Crlf(QByteArray("[APPLICATION_OPTIONS]\nINI_VERSION=2\nOBJECT_AMOUNT=500\n"
                                              "CURRENT_OBJECT_INDEX=7\n[OBJECT_LIST]\n") +
                                   c.list + "[OBJECT_INFO_20]\nOBJECT_NOTE=Камаз\n"));
        TOptionsStore store;
        const TApplicationOptions o = store.GetApplicationOptions();
        QList<int> numbers;
        for (int i = 0; i < o.ObjectAmount; ++i)
            numbers << o.ObjectNumber[size_t(i)];
        EXPECT_EQ(numbers, c.numbers) << c.list;
        // The stored index 7 is clamped to the last loaded object, or to 0 when there are none.
        EXPECT_EQ(o.CurrentObjectIndex, std::max(int(c.numbers.size()) - 1, 0)) << c.list;
        if (c.numbers.contains(20)) {
            // The note is found through the object's number (OBJECT_INFO_20), whichever slot that
            // object ends up in.
            EXPECT_EQ(o.ObjectNote[size_t(c.numbers.indexOf(20))], "Камаз");
        }
        // The slot just past the loaded count stays zero, so no stale number leaks in.
        EXPECT_EQ(o.ObjectNumber[size_t(c.numbers.size())], 0);
    }
}

TEST_F(OptionsStoreTest, SavingKeepsTheCountWithin500)
{
    TApplicationOptions options = SampleOptions();
    // A count of 900 is written as 500, with list keys OBJECT_0 through OBJECT_499 only.
    options.ObjectAmount = 900;
    TOptionsStore store;
    store.SaveOptionsToIniFile(options, true);
    TProfileFile written;
    ASSERT_TRUE(written.LoadFromFile(IniName()));
    EXPECT_EQ(written.ReadInteger("APPLICATION_OPTIONS", "OBJECT_AMOUNT", -1), 500);
    EXPECT_TRUE(written.ValueExists("OBJECT_LIST", "OBJECT_499"));
    EXPECT_FALSE(written.ValueExists("OBJECT_LIST", "OBJECT_500"));
}

// --- upgrade ----------------------------------------------------------------

class OptionsUpgrade : public OptionsStoreTest, public ::testing::WithParamInterface<const char *> {};

// An INI_VERSION of 1, 0 or none counts as old. Its values are kept, but its column names and
// visibility are replaced by SetDefaultColumns. The file is rewritten as version 2, with the
// PASSWORD text unchanged and APPLICATION_OPTIONS still the first section.
TEST_P(OptionsUpgrade, OldFilesKeepTheirValuesButGetTheDefaultColumns)
{
    QByteArray text = "[APPLICATION_OPTIONS]\n";
    text += GetParam();
    text += "DEMOMODE=0\nIP=10.0.0.5\nLOGIN=petrov\nPASSWORD=31F2926F35FEE5D03B\nMAP_INDEX=1\nOBJECT_AMOUNT=1\n"
            "VELOCITY_MAX_SPEED=180\n\n"
            "[OBJECT_LIST]\nOBJECT_0=321\n\n"
            "[OBJECT_INFO_321]\nOBJECT_NOTE=Самосвал\nFUEL_CONSUMPTION=40\n\n"
            "[PROPERTIES_0]\nPROPERTIES_NAME=Номер\nPROPERTIES_VISIBLE=0\n";
    WriteBytes(IniName(), Crlf(text));
    // The file is seeded before the skip; only reading the stored password depends on the default
    // options key.
    if (!DefaultBuildSettings())
        GTEST_SKIP() << "the stored password needs the default key";

    TOptionsStore store;
    const TApplicationOptions o = store.GetApplicationOptions();
    EXPECT_FALSE(o.DemoMode);
    EXPECT_EQ(o.ServerIP, "10.0.0.5");
    EXPECT_EQ(o.Login, "petrov");
    EXPECT_EQ(o.Password, "Secret1");
    EXPECT_EQ(o.MapIndex, 1);
    EXPECT_EQ(o.MaxVelocityFiltr, 180);
    ASSERT_EQ(o.ObjectAmount, 1);
    EXPECT_EQ(o.ObjectNumber[0], 321);
    EXPECT_EQ(o.ObjectNote[0], QStringLiteral("Самосвал"));
    EXPECT_EQ(o.FuelConsumption[0], 40);
    TApplicationOptions columns;
    SetDefaultColumns(columns);
    EXPECT_EQ(o.PropertiesName, columns.PropertiesName);
    EXPECT_EQ(o.PropertiesVisible, columns.PropertiesVisible);

    TProfileFile written;
    ASSERT_TRUE(written.LoadFromFile(IniName()));
    EXPECT_EQ(written.ReadInteger("APPLICATION_OPTIONS", "INI_VERSION", 0), 2);
    // The custom name and hidden flag of column 0 in the old file are both replaced by the
    // defaults in the rewritten file.
    EXPECT_EQ(written.ReadString("PROPERTIES_0", "PROPERTIES_NAME", ""), QStringLiteral("№ Объекта"));
    EXPECT_TRUE(written.ReadBool("PROPERTIES_0", "PROPERTIES_VISIBLE", false));
    EXPECT_EQ(written.ReadString("APPLICATION_OPTIONS", "PASSWORD", ""), "31F2926F35FEE5D03B");
    EXPECT_EQ(written.Sections().front(), "APPLICATION_OPTIONS");
}

INSTANTIATE_TEST_SUITE_P(Versions, OptionsUpgrade, ::testing::Values("INI_VERSION=1\n", "", "INI_VERSION=0\n"));

TEST_F(OptionsStoreTest, CurrentVersionKeepsItsColumns)
{
    // At version 2, custom column names and visibility are kept rather than reset.
    WriteBytes(IniName(), Crlf("[APPLICATION_OPTIONS]\nINI_VERSION=2\n\n"
                               "[PROPERTIES_0]\nPROPERTIES_NAME=Номер\nPROPERTIES_VISIBLE=0\n"));
    TOptionsStore store;
    const TApplicationOptions o = store.GetApplicationOptions();
    EXPECT_EQ(o.PropertiesName[0], QStringLiteral("Номер"));
    EXPECT_FALSE(o.PropertiesVisible[0]);
}

// --- objects removed --------------------------------------------------------

TEST_F(OptionsStoreTest, RemovedObjectsLoseTheirSections)
{
    TOptionsStore store;
    TApplicationOptions options = SampleOptions();
    options.ObjectAmount = 3;
    // Clears every slot first, so only objects 5, 6 and 7 are listed.
    options.ObjectNumber = {};
    options.ObjectNumber[0] = 5;
    options.ObjectNumber[1] = 6;
    options.ObjectNumber[2] = 7;
    store.SaveOptionsToIniFile(options, false);
    // Sections no object number of 0...100 000 can name survive.
    store.SaveLastActivity(99, {{1, 2}, 3});
    // Writes the pending position for 99 before the bytes are read, so OBJECT_INFO_99 exists when
    // the extra sections are appended.
    store.Flush();
    QByteArray extra = ReadBytes(IniName());
    extra += Crlf("\n[object_info_42]\nOBJECT_NOTE=x\n\n[OBJECT_INFO_007]\nOBJECT_NOTE=y\n\n"
                  "[OBJECT_INFO_100001]\nOBJECT_NOTE=z\n\n[OBJECT_INFO_X]\nOBJECT_NOTE=w\n");
    WriteBytes(IniName(), extra);

    // Drops object 6 from the list. The next save must erase OBJECT_INFO_6, the unlisted 99, and
    // also the lowercase object_info_42, which shows that section names match regardless of case.
    options.ObjectAmount = 2;
    options.ObjectNumber[1] = 7;
    options.ObjectNumber[2] = 0;
    store.SaveOptionsToIniFile(options, false);

    TProfileFile written;
    ASSERT_TRUE(written.LoadFromFile(IniName()));
    EXPECT_TRUE(written.SectionExists("OBJECT_INFO_5"));
    EXPECT_TRUE(written.SectionExists("OBJECT_INFO_7"));
    EXPECT_FALSE(written.SectionExists("OBJECT_INFO_6"));
    EXPECT_FALSE(written.SectionExists("OBJECT_INFO_99"));
    EXPECT_FALSE(written.SectionExists("OBJECT_INFO_42"));
    EXPECT_TRUE(written.SectionExists("OBJECT_INFO_007"));
    EXPECT_TRUE(written.SectionExists("OBJECT_INFO_100001"));
    EXPECT_TRUE(written.SectionExists("OBJECT_INFO_X"));
    // Keys beyond the count stay.
    EXPECT_EQ(written.ReadInteger("OBJECT_LIST", "OBJECT_1", 0), 7);
    // OBJECT_2 still holds 7 from the first save, although the amount is now 2.
    EXPECT_EQ(written.ReadInteger("OBJECT_LIST", "OBJECT_2", 0), 7);
    EXPECT_EQ(written.ReadInteger("APPLICATION_OPTIONS", "OBJECT_AMOUNT", 0), 2);
}

// --- single values ----------------------------------------------------------

TEST_F(OptionsStoreTest, SmallSaversWriteTheirKeys)
{
    TOptionsStore store;
    store.GetApplicationOptions();
    store.SaveCurrentObjectIndex(0);
    store.SaveCurrentMap(1);
    store.SaveAutoLoad(true, 4);
    store.SaveAutoCenter(false);
    store.SaveWorkHourFilter(At(2000, 1, 1, 7, 15), At(2000, 1, 1, 19, 5, 30));

    TOptionsStore other; // reads the file anew
    const TApplicationOptions o = other.GetApplicationOptions();
    EXPECT_EQ(o.MapIndex, 1);
    EXPECT_TRUE(o.AutoLoadTrack);
    EXPECT_EQ(o.AutoLoadIndex, 4);
    EXPECT_FALSE(other.GetAutoCenter());
    EXPECT_EQ(other.GetStartWorkHour(), At(2000, 1, 1, 7, 15));
    EXPECT_EQ(other.GetFinishWorkHour(), At(2000, 1, 1, 19, 5, 30));
    TProfileFile written;
    ASSERT_TRUE(written.LoadFromFile(IniName()));
    // Dates are written as dd.MM.yyyy with an unpadded hour.
    EXPECT_EQ(written.ReadString("APPLICATION_OPTIONS", "START_WORK_HOUR", ""), "01.01.2000 7:15:00");
    // The first full load writes 21 keys to this section. Only the three keys after them are new,
    // in call order; the other savers only change keys that already exist.
    EXPECT_EQ(written.Keys("APPLICATION_OPTIONS").mid(21),
              QStringList({"AUTO_CENTER", "START_WORK_HOUR", "FINISH_WORK_HOUR"}));
}

// The filter window writes its keys alone, on a file made first when there
// is none, and the options are taken up again as after a whole record.
TEST_F(OptionsStoreTest, TrackFilterKeysAreWrittenAlone)
{
    TOptionsStore store;
    int saved = 0;
    // Counts applicationOptionsSaved emissions; a filter save must emit it at least once.
    QObject::connect(&store, &TOptionsStore::applicationOptionsSaved, [&] { ++saved; });
    ASSERT_FALSE(store.IniFileExists());
    // The fields are positional: enabled, minimum and maximum velocity, maximum distance,
    // engine-runs and board-voltage flags, minimum voltage, minimum parking duration.
    const TTrackFilter filter{true, 5, 130, 450, true, false, 11.8, 90};
    store.SaveTrackFilter(filter);
    EXPECT_GE(saved, 1);

    TApplicationOptions expected = GetDefaultOptions();
    SetTrackFilter(expected, filter);
    // A fresh store must read the defaults with only the filter changed, so the filter save first
    // wrote a complete default file.
    EXPECT_EQ(TOptionsStore().GetApplicationOptions(), expected);
    TProfileFile written;
    ASSERT_TRUE(written.LoadFromFile(IniName()));
    // The voltage is stored in its shortest decimal form, with no trailing digits.
    EXPECT_EQ(written.ReadString("APPLICATION_OPTIONS", "MIN_BOARD_VOLTAGE", ""), "11.8");
    EXPECT_EQ(written.ReadString("APPLICATION_OPTIONS", "INI_VERSION", ""), "2");
}

TEST_F(OptionsStoreTest, UnreadableWorkHoursFallBackToTheDefaults)
{
    // "soon" cannot be parsed, so the start hour falls back to 9:00. The finish hour, which has a
    // one-digit day and no seconds, is still read leniently as 18:30.
    WriteBytes(IniName(), Crlf("[APPLICATION_OPTIONS]\nSTART_WORK_HOUR=soon\nFINISH_WORK_HOUR=1.01.2000 18:30\n"));
    TOptionsStore store;
    EXPECT_EQ(store.GetStartWorkHour(), At(2000, 1, 1, 9, 0));
    EXPECT_EQ(store.GetFinishWorkHour(), At(2000, 1, 1, 18, 30));
}

TEST_F(OptionsStoreTest, ChangesMadeByOthersAreSeen)
{
    TOptionsStore store;
    store.GetApplicationOptions();
    EXPECT_TRUE(store.GetAutoCenter());
    // Edits made behind the store's back are seen by the next getter.
    WriteBytes(IniName(), Crlf("[APPLICATION_OPTIONS]\nAUTO_CENTER=0\n"));
    EXPECT_FALSE(store.GetAutoCenter());
    QFile::remove(IniName());
    EXPECT_FALSE(store.IniFileExists());
    // After the file is deleted, the next load writes the defaults again.
    EXPECT_EQ(store.GetApplicationOptions(), GetDefaultOptions()); // recreated
    EXPECT_TRUE(QFile::exists(IniName()));
}

TEST_F(OptionsStoreTest, FailedWritesRaiseExceptForPositions)
{
    QTemporaryDir dir;
    // A plain file sits where the folder should be, so creating the folder and writing both fail.
    WriteBytes(dir.path() + "/blocker", "not a folder");
    TOptionsStore store(dir.path() + "/blocker/Zemlar_2011_Personal.ini");
    try {
        store.SaveCurrentMap(1);
        FAIL() << "no exception";
    } catch (const EIniFileException &e) {
        // Ordinary savers throw EIniFileException carrying this message when the file cannot be
        // written.
        EXPECT_EQ(e.Message(), "Unable to write to " + store.IniFileName());
    }
    // Position saves do not throw: they stay pending, Flush returns false, IsErrors is set, and
    // the position is still waiting to be written.
    EXPECT_NO_THROW(store.SaveLastActivity(1, {{1, 2}, 3}));
    EXPECT_FALSE(store.Flush());
    EXPECT_TRUE(store.IsErrors());
    EXPECT_TRUE(store.HasPendingWrites());
}

// --- last positions ---------------------------------------------------------

class ManualClock {
public:
    qint64 Now = 100000;
    TOptionsStore::TClock Function()
    {
        return [this] { return Now; };
    }
};

// Values that survive the file's decimal text exactly.
TCoordStamp Position(int step)
{
    TCoordStamp stamp;
    stamp.GeoCoords.Latitude = QStringLiteral("55.%1").arg(step, 3, 10, QLatin1Char('0')).toDouble();
    stamp.GeoCoords.Longitude = QStringLiteral("37.5%1").arg(step, 4, 10, QLatin1Char('0')).toDouble();
    stamp.DT = QDateTimeToDateTime(QDateTime(QDate(2011, 3, 5), QTime(10, 0)).addSecs(step));
    return stamp;
}

TEST_F(OptionsStoreTest, ManyPositionsGiveTheSameFileAsOneWriteOfEach)
{
    {
        TOptionsStore store;
        store.GetApplicationOptions();
        // Alternates objects 31 and 0 with the real clock. Whatever is throttled, the file must
        // end up as if only the last position of each (steps 1998 and 1999) had been saved.
        for (int step = 0; step < 2000; ++step)
            store.SaveLastActivity(step % 2 ? 0 : 31, Position(step));
    }
    const QByteArray throttled = ReadBytes(IniName());
    QFile::remove(IniName());
    {
        TOptionsStore store;
        store.GetApplicationOptions();
        store.SaveLastActivity(31, Position(1998));
        store.SaveLastActivity(0, Position(1999));
    }
    EXPECT_EQ(throttled, ReadBytes(IniName()));
    TOptionsStore store;
    EXPECT_EQ(store.ReadLastActivity(0), Position(1999));
    // Step 1998 is 10:00 plus 1998 seconds, which is 10:33:18.
    EXPECT_EQ(DateTimeToQDateTime(store.ReadLastActivity(31).DT), QDateTime(QDate(2011, 3, 5), QTime(10, 33, 18)));
}

TEST_F(OptionsStoreTest, PositionsAreWrittenAtMostOncePerSecond)
{
    ManualClock clock;
    TOptionsStore store;
    store.SetClock(clock.Function());
    store.GetApplicationOptions();
    const int start = store.FileWriteCount();

    // The first position after a quiet second is written at once.
    clock.Now += 1000;
    store.SaveLastActivity(0, Position(1));
    EXPECT_EQ(store.FileWriteCount(), start + 1);
    EXPECT_FALSE(store.HasPendingWrites());

    // 99 saves 10 ms apart within the same second; FlushIfDue declines each time, so only the
    // newest position, step 990, stays pending.
    for (int ms = 10; ms < 1000; ms += 10) {
        clock.Now += 10;
        store.SaveLastActivity(0, Position(ms));
        store.FlushIfDue();
    }
    EXPECT_EQ(store.FileWriteCount(), start + 1);
    EXPECT_TRUE(store.HasPendingWrites());
    EXPECT_EQ(TOptionsStore().ReadLastActivity(0), Position(1)); // the file still has the first

    // The clock is now 1000 ms after the write at step 1, so the pending position is due.
    clock.Now += 10; // one second after the last write
    EXPECT_TRUE(store.FlushIfDue());
    EXPECT_EQ(store.FileWriteCount(), start + 2);
    EXPECT_FALSE(store.HasPendingWrites());
    EXPECT_EQ(TOptionsStore().ReadLastActivity(0), Position(990));

    // Other savers write at once and take the pending position along.
    clock.Now += 5;
    store.SaveLastActivity(0, Position(2000));
    EXPECT_TRUE(store.HasPendingWrites());
    store.SaveCurrentObjectIndex(0);
    EXPECT_FALSE(store.HasPendingWrites());
    EXPECT_EQ(TOptionsStore().ReadLastActivity(0), Position(2000));
}

TEST_F(OptionsStoreTest, PendingPositionsAreWrittenOnDestruction)
{
    // The clock outlives the inner block, because the destructor's flush may still call it.
    ManualClock clock;
    {
        TOptionsStore store;
        store.SetClock(clock.Function());
        store.GetApplicationOptions();
        store.SaveLastActivity(7, Position(1));
        store.SaveLastActivity(7, Position(2));
        ASSERT_TRUE(store.HasPendingWrites());
        // A second store reading the file does not yet see the pending Position(2).
        EXPECT_NE(TOptionsStore().ReadLastActivity(7), Position(2));
    }
    EXPECT_EQ(TOptionsStore().ReadLastActivity(7), Position(2));
}

TEST_F(OptionsStoreTest, PendingPositionsAreWrittenByTheTimer)
{
    TOptionsStore store;
    store.GetApplicationOptions();
    store.SaveLastActivity(0, Position(1));
    store.SaveLastActivity(0, Position(2));
    ASSERT_TRUE(store.HasPendingWrites());
    // qWaitFor runs the event loop, which the store's timer needs in order to write the pending
    // position within three seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !store.HasPendingWrites(); }, 3000));
    EXPECT_EQ(TOptionsStore().ReadLastActivity(0), Position(2));
}

TEST_F(OptionsStoreTest, PositionOfAnUnknownObjectMakesItsSection)
{
    TOptionsStore store;
    // Without a prior GetApplicationOptions, the file gets only this object's section, with no
    // default options.
    store.SaveLastActivity(55, Position(3));
    store.Flush();
    EXPECT_EQ(ReadBytes(IniName()), Crlf("[OBJECT_INFO_55]\n"
                                         "OBJECT_LAST_DATETIME=05.03.2011 10:00:03\n"
                                         "OBJECT_LAST_LAT=55.003\n"
                                         "OBJECT_LAST_LNG=37.50003\n"));
}

// --- window layout ----------------------------------------------------------

TEST(WindowLayout, CenteredRect)
{
    // Centering inside the area: (1920 - 1024) / 2 = 448 and (1040 - 700) / 2 = 170. With an
    // offset area: 50 + (301 - 100) / 2 = 150 (integer division) and 30 + (200 - 100) / 2 = 80.
    EXPECT_EQ(CenteredRect(QSize(1024, 700), QRect(0, 0, 1920, 1040)), QRect(448, 170, 1024, 700));
    EXPECT_EQ(CenteredRect(QSize(100, 100), QRect(50, 30, 301, 200)), QRect(150, 80, 100, 100));
}

TEST_F(OptionsStoreTest, WindowLayoutRoundTrips)
{
    // The design layout is what RestoreWindowState returns for anything the file does not hold.
    const TWindowLayout design{QRect(448, 170, 1024, 700), false, 168, true};
    {
        TOptionsStore store;
        const TWindowLayout fresh = store.RestoreWindowState(design);
        EXPECT_EQ(fresh.Bounds, design.Bounds);
        EXPECT_TRUE(fresh.IsMaximized); // maximised unless stored otherwise
        EXPECT_EQ(fresh.GridPanelHeight, 168);
        EXPECT_TRUE(store.ReadGridPanelVisible());
        // Without a stored value, the web map type reads as 1.
        EXPECT_EQ(store.ReadWebMapType(), 1);

        store.SaveWindowState({QRect(5, 6, 800, 600), false, 240, false});
        store.WriteWebMapType(4);
    }
    {
        TOptionsStore store;
        const TWindowLayout restored = store.RestoreWindowState(design);
        EXPECT_EQ(restored.Bounds, QRect(5, 6, 800, 600));
        EXPECT_FALSE(restored.IsMaximized);
        EXPECT_EQ(restored.GridPanelHeight, 240);
        EXPECT_FALSE(store.ReadGridPanelVisible());
        EXPECT_EQ(store.ReadWebMapType(), 4);

        // A maximised window keeps the last normal bounds.
        store.SaveWindowState({QRect(0, 0, 1920, 1040), true, 300, true});
        store.WriteGridPanelVisible(false);
    }
    TOptionsStore store;
    const TWindowLayout restored = store.RestoreWindowState(design);
    EXPECT_EQ(restored.Bounds, QRect(5, 6, 800, 600));
    EXPECT_TRUE(restored.IsMaximized);
    EXPECT_EQ(restored.GridPanelHeight, 300);
    EXPECT_FALSE(store.ReadGridPanelVisible());
    // No options were ever loaded, so the file holds only the TMainForm section. Left and Top keep
    // the last normal bounds while IsMaximized is 1.
    EXPECT_EQ(ReadBytes(IniName()), Crlf("[TMainForm]\n"
                                         "IsMaximized=1\n"
                                         "Left=5\n"
                                         "Top=6\n"
                                         "Width=800\n"
                                         "Height=600\n"
                                         "GridPanel.Height=300\n"
                                         "GridPanel.Visible=0\n"
                                         "WebMapType=4\n"));
}

} // namespace
} // namespace zemlar

namespace zemlar {
namespace {

// Each key present in [WEB_MAP] replaces only its own default; absent keys keep the values of a
// default-constructed TMapSettings, and the geocoder and search URLs default to empty.
TEST(OptionsStoreMapSettings, KeysOfTheFileReplaceTheDefaultsOneByOne)
{
    testkit::TempXdg xdg;
    // The store is given an explicit path here, so the folder is made by the test.
    ASSERT_TRUE(QDir().mkpath(xdg.DataHome()));
    const QString name = xdg.DataHome() + "/map.ini";
    {
        TOptionsStore store(name);
        const TMapSettings defaults = store.ReadMapSettings();
        EXPECT_EQ(defaults.RoadmapTiles, TMapSettings{}.RoadmapTiles);
        EXPECT_TRUE(defaults.GeocoderUrl.isEmpty());
        EXPECT_TRUE(defaults.SearchUrl.isEmpty());
    }
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[WEB_MAP]\r\nSatelliteTiles=https://sat.example/{z}/{x}/{y}.jpg\r\n"
               "GeocoderUrl=https://geo.example/reverse?lat={lat}&lon={lon}\r\n"
               "SearchUrl=https://geo.example/search?q={query}\r\n");
    file.close();
    TOptionsStore store(name);
    const TMapSettings s = store.ReadMapSettings();
    EXPECT_EQ(s.SatelliteTiles, "https://sat.example/{z}/{x}/{y}.jpg");
    EXPECT_EQ(s.GeocoderUrl, "https://geo.example/reverse?lat={lat}&lon={lon}");
    EXPECT_EQ(s.SearchUrl, "https://geo.example/search?q={query}");
    EXPECT_EQ(s.RoadmapTiles, TMapSettings{}.RoadmapTiles);
    EXPECT_EQ(s.TileAttribution, TMapSettings{}.TileAttribution);
}

} // namespace
} // namespace zemlar
