// The options file reader on arbitrary file contents: the profile file
// itself, then everything the options store reads from such a file. Nothing
// may crash, the options record stays within its limits, and a profile
// written back reads back the same: writing it again gives the same bytes.

#define FUZZ_TARGET_NAME "fuzz_options"
#include "FuzzCheck.h"

#include "monitor/OptionsStore.h"
#include "monitor/ProfileFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace zemlar;

namespace {

// The options file of this process, in a folder of its own.
const QString &IniFileName()
{
    static int argc = 1;
    static char name[] = "fuzz_options";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static QTemporaryDir dir;
    static const QString file = dir.filePath(QStringLiteral("Zemlar_2011_Personal.ini"));
    return file;
}

// Every value as text, integer, float and date-time.
void ReadEveryValue(const TProfileFile &ini)
{
    double number = 0;
    for (const QString &section : ini.Sections()) {
        for (const QString &key : ini.Keys(section)) {
            const QString value = ini.ReadString(section, key, QString());
            (void)ini.ReadInteger(section, key, 0);
            (void)ParseProfileFloat(value, &number);
            (void)ParseProfileDateTime(value);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));

    TProfileFile ini;
    ini.LoadFromBytes(bytes);
    ReadEveryValue(ini);
    const QByteArray written = ini.ToBytes();
    TProfileFile again;
    again.LoadFromBytes(written);
    CHECK(again.IsLossless());
    CHECK(again.ToBytes() == written);

    const QString &name = IniFileName();
    {
        QFile file(name);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            zemlar::fuzz::Fail(FUZZ_TARGET_NAME, "cannot write the options file");
    }
    TOptionsStore store(name);
    TApplicationOptions options;
    store.LoadOptionsFromIniFile(options);
    CHECK(options.DataIsValid);
    CHECK(options.ObjectAmount >= 0 && options.ObjectAmount <= MaxObjectAmount);
    CHECK(options.CurrentObjectIndex >= 0 && options.CurrentObjectIndex <= std::max(options.ObjectAmount - 1, 0));
    (void)store.GetAutoCenter();
    (void)store.GetStartWorkHour();
    (void)store.GetFinishWorkHour();
    (void)store.ReadGridPanelVisible();
    (void)store.ReadWebMapType();
    (void)store.ReadMapSettings();
    (void)store.RestoreWindowState(TWindowLayout{QRect(100, 100, 800, 600), false, 200, true});
    CHECK(!store.HasPendingWrites());
    return 0;
}
