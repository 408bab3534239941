// Data file list lines and server lists on arbitrary bytes: the first byte
// picks the kind and place, the rest is the list's text (or, when it
// unpacks, the packed list). Nothing may crash; a parse error is the
// program's own; an accepted line names exactly the file its values name,
// writes back to itself, and every local name stays under its root in
// the characters a data file name has.

#define FUZZ_TARGET_NAME "fuzz_datafilelist"
#include "FuzzCheck.h"

#include "history/ArchiveFiles.h"
#include "store/ObjectDataFiles.h"

#include <QRegularExpression>

#include <cstddef>
#include <cstdint>

using namespace zemlar;

namespace {

const TZemlarExpertDataFolders Folders{QStringLiteral("/d/server/"), QStringLiteral("/d/local/"),
                                       QStringLiteral("/d/temp/")};

void CheckLocalName(const QString &name, const QString &root)
{
    static const QRegularExpression form(QStringLiteral("^\\d{3}-\\d{6}/[0-9a-z_.-]+$"));
    CHECK(name.startsWith(root));
    const QString rest = name.mid(root.size());
    CHECK(form.match(rest).hasMatch());
    CHECK(!rest.contains(QStringLiteral("..")));
}

void CheckLine(TZemlarExpertObjectDataFileType type, TZemlarExpertObjectDataFilePlace place, const QString &line)
{
    TZemlarExpertObjectDataFileInfo info(type, place);
    try {
        info.ReadFromString(line);
    } catch (const EZemlarExpertDataFileInfoError &) {
        return;
    }
    CHECK(type != odftUnknown);
    CHECK(IsValidServerID(info.ServerID) && IsValidObjectNumber(info.ObjectNumber));
    CHECK(info.FileSize >= 0);
    const QString name = line.left(line.indexOf(QLatin1Char('='))).toLower();
    CHECK(info.FileName() == name.split(QLatin1Char('\\'), Qt::SkipEmptyParts).value(1));

    TZemlarExpertObjectDataFileInfo again(type, place);
    again.ReadFromString(info.WriteToString());
    CHECK(again.WriteToString() == info.WriteToString());
    CHECK(again.FileDate == info.FileDate && again.FileNameSuffix == info.FileNameSuffix);

    CheckLocalName(info.FullFileName(Folders, odftUnknown, odfpServerLocal), Folders.DataServerDir);
    CheckLocalName(info.FullFileName(Folders, odftUnknown, odfpLocal), Folders.DataLocalDir);
}

void CheckList(TZemlarExpertObjectDataFileType type, TZemlarExpertObjectDataFilePlace place, const QByteArray &text)
{
    const QStringList lines = HistoryListLines(text);
    for (const QString &line : lines)
        CheckLine(type, place, line);

    TZemlarExpertObjectDataFileList list(type, place, 7, 145, Folders);
    try {
        list.ReadFromStrings(lines);
    } catch (const EZemlarExpertError &) {
        return;
    }
    CHECK(list.Count() == lines.size());
    if (place == odfpServer)
        CHECK(list.CheckServerIDs());
    list.SortByDate();
    CHECK(list.GetFileDateBeg() <= list.GetFileDateEnd());
    QStringList written;
    list.WriteToStrings(written);
    TZemlarExpertObjectDataFileList again(type, place, 7, 145, Folders);
    again.ReadFromStrings(written);
    QStringList rewritten;
    again.WriteToStrings(rewritten);
    CHECK(rewritten == written);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const auto type = TZemlarExpertObjectDataFileType(data[0] & 3);
    const auto place = TZemlarExpertObjectDataFilePlace((data[0] >> 2) & 3);
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));

    CheckList(type, place, bytes);
    QByteArray unpacked;
    if (InflateArchiveData(bytes, 1 << 20, unpacked))
        CheckList(type, place, unpacked);
    return 0;
}
