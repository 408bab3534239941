// Data file names and list lines, lists of a local folder, the update
// check, and the archive's list and files fetched from the stand-in archive.

#include "common/FileTree.h"
#include "store/ObjectDataFiles.h"
#include "store/ObjectDataFilesTexts.h"
#include "store/PointDataFile.h"

#include "common/ArchiveServer.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <mutex>

using namespace zemlar;
using testkit::ArchiveServer;
using testkit::FilesUnder;

namespace {

// Midnight of the given day as a TDateTime; list items hold whole days, so tests compare against
// this.
TDateTime Day(int year, int month, int day)
{
    return EncodeDateTime(QDate(year, month, day), QTime(0, 0));
}

// What Raised caught, with both fields left empty when the call returned normally, so an empty
// Message means success.
struct TRaised {
    QString ClassName;
    QString Message;
};

// Only EException and its subclasses are caught; any other exception leaves the test as a failure.
template <class F>
TRaised Raised(F &&f)
{
    try {
        f();
    } catch (const EException &e) {
        return {QString::fromLatin1(e.ClassName()), e.Message()};
    }
    return {};
}

// Parent folders are made first. ASSERT_TRUE returns only from this helper, so a failed open does
// not by itself stop the calling test.
void WriteBytes(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
}

// A file that cannot be opened reads as a marker text instead of as empty, so it cannot pass for
// an empty file.
QByteArray ReadBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Each test gets a fresh temporary folder holding the server, local and temp data folders, each
// path ending in a slash; the folders themselves are not created here.
class DataFilesTest : public ::testing::Test {
protected:
    DataFilesTest()
    {
        Folders.DataServerDir = Dir.path() + "/data/server/";
        Folders.DataLocalDir = Dir.path() + "/data/local/";
        Folders.TempDir = Dir.path() + "/temp/";
    }

    QTemporaryDir Dir;
    TZemlarExpertDataFolders Folders;
};

} // namespace

// ---------------------------------------------------------------------------
// Names and list lines

TEST(DataFileInfo, NamesOfEveryPlace)
{
    // The aggregate order is server folder, local folder, then temp folder.
    const TZemlarExpertDataFolders folders{"/d/server/", "/d/local/", "/d/temp/"};
    TZemlarExpertObjectDataFileInfo info(odftDAT, odfpServer);
    info.ObjectNumber = 145;
    info.FileDate = Day(2012, 3, 6);
    info.FileSize = 1093973;

    // On the server a file sits under its bare object number, named by its day as yyyymmdd with a
    // backslash separator; WriteToString adds =size.
    EXPECT_EQ(info.SubDirFileName(), "145\\20120306.dat");
    EXPECT_EQ(info.WriteToString(), "145\\20120306.dat=1093973");
    // A file placed on the server has no local path, so the full name comes out empty.
    EXPECT_EQ(info.FullPathName(folders), "");
    // Passing odftUnknown keeps the info's own type. Other places tag the folder with server and
    // object, zero-padded to three and six digits, so server 0 with object 145 gives 000-000145.
    EXPECT_EQ(info.SubDirFileName(odftUnknown, odfpServerLocal), "000-000145\\20120306.dat");
    // A full name joins the matching folder and turns the backslash into a slash.
    EXPECT_EQ(info.FullFileName(folders, odftUnknown, odfpServerLocal), "/d/server/000-000145/20120306.dat");
    // A local day file repeats the tag in its own name and goes under the local folder, not the
    // server one.
    EXPECT_EQ(info.SubDirFileName(odftMDAT, odfpLocal), "000-000145\\000-000145-20120306.mdat");
    EXPECT_EQ(info.FullFileName(folders, odftMDAT, odfpLocal), "/d/local/000-000145/000-000145-20120306.mdat");

    TZemlarExpertObjectDataFileInfo photo(odftJPG, odfpServer);
    photo.ObjectNumber = 601;
    photo.FileDate = Day(2013, 10, 21);
    // The suffix follows the yyyymmdd part directly.
    photo.FileNameSuffix = "185012_4";
    EXPECT_EQ(photo.SubDirFileName(), "601\\20131021185012_4.jpg");

    // A request name starts with _ for day files and ~ for photos, followed by the object and both
    // bounds as dd.mm.yyyy.
    EXPECT_EQ(TZemlarExpertObjectDataFileList::ServerListRequestName(odftDAT, 145, Day(2012, 3, 1), Day(2012, 3, 31)),
              "_145_01.03.2012_31.03.2012");
    // Times of day on either bound are dropped from the name.
    EXPECT_EQ(TZemlarExpertObjectDataFileList::ServerListRequestName(odftJPG, 145, Day(2012, 3, 1) + 0.75,
                                                                     Day(2012, 3, 31) + 0.25),
              "~145_01.03.2012_31.03.2012");
}

TEST(DataFileInfo, ListLines)
{
    struct Accepted {
        TZemlarExpertObjectDataFileType type;
        TZemlarExpertObjectDataFilePlace place;
        QString line;
        int server;
        int object;
        QDate date;
        QString suffix;
        qint64 size;
    };
    // Extensions match without case. The server comes from the folder tag, and a server-place
    // line, having no tag, gives server 0.
    const Accepted accepted[] = {
        {odftDAT, odfpServer, "145\\20120306.dat=1093973", 0, 145, QDate(2012, 3, 6), "", 1093973},
        {odftDAT, odfpServer, "145\\20120306.DAT=7", 0, 145, QDate(2012, 3, 6), "", 7},
        {odftMDAT, odfpLocal, "001-000145\\001-000145-20120306.mdat=5000", 1, 145, QDate(2012, 3, 6), "", 5000},
        {odftMDAT, odfpLocal, "001-000145\\001-000145-20120306.MDAT=5000", 1, 145, QDate(2012, 3, 6), "", 5000},
        {odftJPG, odfpServer, "601\\20131021185012_4.jpg=63002", 0, 601, QDate(2013, 10, 21), "185012_4", 63002},
        {odftJPG, odfpServerLocal, "002-000601\\20131021185012_4.jpg=1", 2, 601, QDate(2013, 10, 21), "185012_4", 1},
    };
    for (const Accepted &c : accepted) {
        SCOPED_TRACE(c.line.toStdString());
        TZemlarExpertObjectDataFileInfo info(c.type, c.place);
        // An empty message means the line parsed without raising.
        ASSERT_EQ(Raised([&] { info.ReadFromString(c.line); }).Message, "");
        EXPECT_EQ(info.ServerID, c.server);
        EXPECT_EQ(info.ObjectNumber, c.object);
        EXPECT_EQ(info.FileDate, EncodeDateTime(c.date, QTime(0, 0)));
        EXPECT_EQ(info.FileNameSuffix, c.suffix);
        EXPECT_EQ(info.FileSize, c.size);
        EXPECT_EQ(info.FileType, c.type);
        EXPECT_EQ(info.FilePlace, c.place);
    }

    struct Refused {
        TZemlarExpertObjectDataFileType type;
        TZemlarExpertObjectDataFilePlace place;
        QString line;
        QString error;
    };
    // Each line breaks one rule. Sizes must be present, numeric and not negative, and dates must
    // be eight digits naming a real day. The extension must fit the list's type, object 100001 and
    // server 999 are refused, and a local name needs both padded tags. The name must be the one
    // rebuilt from the parsed values, so extra extensions, path parts, spaces, non-ASCII letters
    // and a missing folder all fail.
    const Refused refused[] = {
        {odftDAT, odfpServer, "145\\20120306.dat=-5", texts::DfFileSizeBad},
        {odftDAT, odfpServer, "145\\20120306.dat", texts::DfFileSizeBad},
        {odftDAT, odfpServer, "145\\20120306.dat=12kb", texts::DfFileSizeBad},
        {odftDAT, odfpServer, "145\\2012030.dat=1", texts::DfFileDateBad},
        {odftDAT, odfpServer, "145\\20120231.dat=1", texts::DfFileDateBad},
        {odftDAT, odfpServer, "145\\20120306.mdat=1", texts::DfExtensionBad},
        {odftDAT, odfpServer, "100001\\20120306.dat=1", texts::DfObjectBad},
        {odftMDAT, odfpLocal, "999-000145\\999-000145-20120306.mdat=1", texts::DfServerBad},
        {odftMDAT, odfpLocal, "001-000145\\1-145-20120306.mdat=5000", texts::DfDayFileNameLength},
        // The file a line names must be the one its values name.
        {odftMDAT, odfpLocal, "001-000145\\002-000999-20120306.mdat=1", texts::DfFileNameBad},
        {odftDAT, odfpServer, "145\\20120306.dat.exe=1", texts::DfFileNameBad},
        // Path parts and characters no data file name has.
        {odftDAT, odfpServer, "145\\..\\20120306.dat=1", texts::DfFileNameBad},
        {odftJPG, odfpServer, "601\\20131021_a/../../b.jpg=1", texts::DfFileNameBad},
        {odftJPG, odfpServer, "601\\20131021_a b.jpg=1", texts::DfFileNameBad},
        {odftJPG, odfpServer, QString::fromUtf8("601\\20131021_\xC3\xA4.jpg=1"), texts::DfFileNameBad},
        {odftDAT, odfpServer, "20120306.dat=1", texts::DfFileNameBad},
        {odftUnknown, odfpServer, "145\\20120306.dat=1", texts::DfFileTypeNotSet},
    };
    for (const Refused &c : refused) {
        SCOPED_TRACE(c.line.toStdString());
        TZemlarExpertObjectDataFileInfo info(c.type, c.place);
        const TRaised raised = Raised([&] { info.ReadFromString(c.line); });
        // Every refusal raises EZemlarExpertDataFileInfoError with exactly the text of its rule.
        EXPECT_EQ(raised.ClassName, "EZemlarExpertDataFileInfoError");
        EXPECT_EQ(raised.Message, c.error);
    }
}

TEST(DataFileInfo, WriteAndReadBack)
{
    // A round trip for each type and place; a server-place line carries no server tag, so only
    // server 0 can come back there.
    for (auto [type, place, suffix] : {std::tuple{odftDAT, odfpServer, QString()},
                                       std::tuple{odftJPG, odfpServerLocal, QString("185012_4")},
                                       std::tuple{odftMDAT, odfpLocal, QString()}}) {
        TZemlarExpertObjectDataFileInfo written(type, place);
        written.ServerID = place == odfpServer ? 0 : 17;
        // Object 100000 is accepted here while 100001 was refused above, and the size 4294967296
        // needs more than 32 bits.
        written.ObjectNumber = 100000;
        written.FileDate = Day(2011, 4, 26);
        written.FileNameSuffix = suffix;
        written.FileSize = 4294967296LL;
        const QString line = written.WriteToString();
        SCOPED_TRACE(line.toStdString());

        TZemlarExpertObjectDataFileInfo read(type, place);
        read.ReadFromString(line);
        // Writing the read item again must give the same line, character for character.
        EXPECT_EQ(read.WriteToString(), line);
        EXPECT_EQ(read.ServerID, written.ServerID);
        EXPECT_EQ(read.ObjectNumber, written.ObjectNumber);
        EXPECT_EQ(read.FileDate, written.FileDate);
        EXPECT_EQ(read.FileNameSuffix, written.FileNameSuffix);
        EXPECT_EQ(read.FileSize, written.FileSize);
    }
}

// ---------------------------------------------------------------------------
// Lists

TEST_F(DataFilesTest, ServerListItemsCarryTheListsServer)
{
    // Server-place lines carry no server tag, so each item takes the list's server, 3.
    TZemlarExpertObjectDataFileList list(odftDAT, odfpServer, 3, 145, Folders);
    list.ReadFromStrings({"145\\20120307.dat=20", "145\\20120306.dat=10"});
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Get(0)->ServerID, 3);
    EXPECT_TRUE(list.CheckServerIDs());
    // IndexOf with an empty name matches by server, object and day, so noon of a listed day still
    // finds the second item while server 0 finds nothing.
    EXPECT_EQ(list.IndexOf("", 3, 145, Day(2012, 3, 6) + 0.5), 1);
    EXPECT_EQ(list.IndexOf("", 0, 145, Day(2012, 3, 6)), -1);

    // The local copy goes to the folder of the list's server.
    QStringList names;
    // odftUnknown keeps the list's type; the ServerLocal place puts each name under the server
    // folder with the 003-000145 tag, in list order.
    list.WriteFullFileNameList(names, odftUnknown, odfpServerLocal);
    EXPECT_EQ(names, QStringList({Folders.DataServerDir + "003-000145/20120307.dat",
                                  Folders.DataServerDir + "003-000145/20120306.dat"}));
}

TEST_F(DataFilesTest, ChecksOrderAndDates)
{
    // An empty list passes every check and reports 0 for both date bounds.
    TZemlarExpertObjectDataFileList list(odftJPG, odfpServer, 0, 601, Folders);
    EXPECT_TRUE(list.CheckServerIDs());
    EXPECT_TRUE(list.CheckObjectNumbers());
    EXPECT_TRUE(list.CheckDuplicates());
    EXPECT_EQ(list.GetFileDateBeg(), 0);
    EXPECT_EQ(list.GetFileDateEnd(), 0);

    list.Add("601\\20131021185012_4.jpg=1");
    list.Add("601\\20131020090000_1.jpg=2");
    list.Add("601\\20131022.jpg=3");
    EXPECT_TRUE(list.CheckDuplicates());
    // The bounds are the earliest and latest day, however the items are ordered.
    EXPECT_EQ(list.GetFileDateBeg(), Day(2013, 10, 20));
    EXPECT_EQ(list.GetFileDateEnd(), Day(2013, 10, 22));
    // SortByDate orders by day, and the suffixes stay with their items.
    list.SortByDate();
    QStringList lines;
    list.WriteToStrings(lines);
    EXPECT_EQ(lines, QStringList({"601\\20131020090000_1.jpg=2", "601\\20131021185012_4.jpg=1", "601\\20131022.jpg=3"}));

    // A name differing only in case counts as the same file.
    list.Add("601\\20131021185012_4.JPG=9"); // the same file again
    EXPECT_FALSE(list.CheckDuplicates());
    // A foreign object number fails CheckObjectNumbers, but server-place lines carry no server, so
    // CheckServerIDs still holds.
    list.Add("602\\20131023.jpg=1");
    EXPECT_FALSE(list.CheckObjectNumbers());
    EXPECT_TRUE(list.CheckServerIDs());

    TZemlarExpertObjectDataFileList local(odftJPG, odfpServerLocal, 1, 601, Folders);
    local.Add("", 1, 601, Day(2013, 10, 21), 5);
    local.Add("", 2, 601, Day(2013, 10, 22), 5);
    // These items carry their own servers, and server 2 in a list of server 1 fails.
    EXPECT_FALSE(local.CheckServerIDs());
}

TEST_F(DataFilesTest, FileWrittenAndReadBack)
{
    TZemlarExpertObjectDataFileList list(odftMDAT, odfpLocal, 1, 145, Folders);
    list.Add("", 1, 145, Day(2012, 3, 6), 5000);
    list.Add("", 1, 145, Day(2012, 3, 7), 6000);
    const QString file = Dir.filePath("list.txt");
    // Lines end with CR LF, and writing leaves no other file beside the list.
    list.WriteToFile(file);
    EXPECT_EQ(ReadBytes(file), "001-000145\\001-000145-20120306.mdat=5000\r\n"
                               "001-000145\\001-000145-20120307.mdat=6000\r\n");
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files), QStringList({"list.txt"}));

    // Blank lines and spaces around lines are dropped.
    WriteBytes(file, "\r\n  001-000145\\001-000145-20120308.mdat=1  \r\n\r\n\t001-000145\\001-000145-20120306.mdat=2\n");
    // Reading replaces the two items written above and keeps the file's order instead of sorting.
    list.ReadFromFile(file);
    QStringList lines;
    list.WriteToStrings(lines);
    EXPECT_EQ(lines, QStringList({"001-000145\\001-000145-20120308.mdat=1", "001-000145\\001-000145-20120306.mdat=2"}));
}

TEST_F(DataFilesTest, ReadFromLocalAnyLetterCase)
{
    // Server 1's folder for object 145; the day files are written out of order and with three
    // spellings of the extension's case.
    const QString folder = Folders.DataLocalDir + "001-000145/";
    WriteBytes(folder + "001-000145-20120307.MDAT", QByteArray(7, 'x'));
    WriteBytes(folder + "001-000145-20120305.mdat", QByteArray(5, 'x'));
    WriteBytes(folder + "001-000145-20120306.Mdat", QByteArray(6, 'x'));
    WriteBytes(folder + "notes.txt", "not a day file");
    // The .txt file is passed over too.
    QDir().mkpath(folder + "001-000145-20120309.mdat"); // a folder is no file

    TZemlarExpertObjectDataFileList list(odftMDAT, odfpLocal, 1, 145, Folders);
    // Bounds of 0 take every day. Each size comes from the file, the result is in day order, and
    // the lines show the extension in lower case.
    list.ReadFromLocal(0, 0);
    QStringList lines, files;
    list.WriteToStrings(lines);
    EXPECT_EQ(lines, QStringList({"001-000145\\001-000145-20120305.mdat=5", "001-000145\\001-000145-20120306.mdat=6",
                                  "001-000145\\001-000145-20120307.mdat=7"}));
    list.WriteFullFileNameList(files);
    // The full names still lead to the files on disk, whatever the case of their extension.
    for (const QString &file : files)
        EXPECT_TRUE(QFileInfo(file).isFile()) << file.toStdString();

    // Both bounds fall on the same day, the begin later in it than the end; only that day's file
    // is taken, so bounds are compared by whole day.
    list.ReadFromLocal(Day(2012, 3, 6) + 0.9, Day(2012, 3, 6) + 0.1);
    list.WriteToStrings(lines);
    EXPECT_EQ(lines, QStringList({"001-000145\\001-000145-20120306.mdat=6"}));

    // A folder not there yet is made; a foreign day file name fails.
    TZemlarExpertObjectDataFileList photos(odftJPG, odfpServerLocal, 0, 601, Folders);
    // A ServerLocal list of server 0 reads from the server folder, and makes 000-000601 when it is
    // absent.
    photos.ReadFromLocal(0, 0);
    EXPECT_EQ(photos.Count(), 0);
    EXPECT_TRUE(QFileInfo(Folders.DataServerDir + "000-000601").isDir());
    WriteBytes(folder + "copy of 001-000145-20120305.mdat", "x");
    // A name with the day-file extension that is not a day-file name makes the whole read fail.
    EXPECT_EQ(Raised([&] { list.ReadFromLocal(0, 0); }).ClassName, "EZemlarExpertDataFileInfoError");

    // A local read refuses a server-place list, an unknown type, server 999 and a negative begin
    // bound, each with its own text.
    const std::pair<std::function<void()>, QString> refusals[] = {
        {[&] { TZemlarExpertObjectDataFileList(odftMDAT, odfpServer, 1, 145, Folders).ReadFromLocal(0, 0); },
         texts::DfFilesPlaceBad},
        {[&] { TZemlarExpertObjectDataFileList(odftUnknown, odfpLocal, 1, 145, Folders).ReadFromLocal(0, 0); },
         texts::DfFilesTypeBad},
        {[&] { TZemlarExpertObjectDataFileList(odftMDAT, odfpLocal, 999, 145, Folders).ReadFromLocal(0, 0); },
         texts::DfServerBad},
        {[&] { TZemlarExpertObjectDataFileList(odftMDAT, odfpLocal, 1, 145, Folders).ReadFromLocal(-1, 0); },
         texts::DfDateBegBad},
    };
    for (const auto &[call, message] : refusals)
        EXPECT_EQ(Raised(call).Message, message);
}

// ---------------------------------------------------------------------------
// What needs fetching

TEST_F(DataFilesTest, UpdateTakesMissingAndChangedDayFiles)
{
    // The local list holds day files of server 3 for two days.
    TZemlarExpertObjectDataFileList local(odftMDAT, odfpLocal, 3, 145, Folders);
    local.Add("", 3, 145, Day(2012, 3, 6), 5000);
    local.Add("", 3, 145, Day(2012, 3, 7), 5000);
    // What the day files' headers recorded of the files they were made from.
    std::map<QString, TZemlarExpertDayFileHeader> headers;
    // Each day file's header records the server, object, day and size of the file it was made
    // from; both record 1093973 bytes.
    headers[local.Get(0)->FullFileName(Folders)] = {3, 145, Day(2012, 3, 6), 1093973};
    headers[local.Get(1)->FullFileName(Folders)] = {3, 145, Day(2012, 3, 7), 1093973};
    QStringList opened;
    // Each call is logged so the test can count header reads; headers.at throws for a path that is
    // not listed.
    const TZemlarExpertDayFileHeaderReader readHeader = [&](const QString &file) {
        opened << file;
        return headers.at(file);
    };

    TZemlarExpertObjectDataFileList server(odftDAT, odfpServer, 3, 145, Folders);
    // The third day is missing locally. The second was made from 1093973 bytes but the server now
    // has 1094026, and the first matches its header.
    server.ReadFromStrings({"145\\20120308.dat=10", "145\\20120307.dat=1094026", "145\\20120306.dat=1093973"});

    TZemlarExpertObjectDataFileList update(odftUnknown, odfpUnknown, 0, 0, Folders);
    update.ReadForUpdate(&local, &server, readHeader);
    QStringList lines;
    update.WriteToStrings(lines);
    // Only the changed and missing days are taken, and in day order, though the server listed the
    // latest first.
    EXPECT_EQ(lines, QStringList({"145\\20120307.dat=1094026", "145\\20120308.dat=10"}));
    // Each local day file's header is read once.
    EXPECT_EQ(opened.size(), 2);
    // An update list starting as unknown takes its type, place and server from the server list,
    // and its items carry that server.
    EXPECT_EQ(update.FileType(), odftDAT);
    EXPECT_EQ(update.FilePlace(), odfpServer);
    EXPECT_EQ(update.ServerID(), 3);
    EXPECT_EQ(update.Get(0)->ServerID, 3);

    // A day file whose header names another day is not taken for this one.
    headers[local.Get(0)->FullFileName(Folders)].ObjectDate = Day(2012, 3, 5);
    // The refusal's text ends with the path of that day file.
    EXPECT_EQ(Raised([&] { update.ReadForUpdate(&local, &server, readHeader); }).Message,
              texts::DfUpdHeaderDiffers + local.Get(0)->FullFileName(Folders));
}

// Photos have no header reader, so local and server sizes are compared directly: the equal 63002
// is skipped, 100 against 101 is fetched, and the photo missing locally is fetched.
TEST_F(DataFilesTest, UpdateComparesPhotoSizes)
{
    TZemlarExpertObjectDataFileList local(odftJPG, odfpServerLocal, 0, 601, Folders);
    local.ReadFromStrings({"000-000601\\20131021185012_4.jpg=63002", "000-000601\\20131021185013_1.jpg=100"});
    TZemlarExpertObjectDataFileList server(odftJPG, odfpServer, 0, 601, Folders);
    server.ReadFromStrings({"601\\20131021185012_4.jpg=63002", "601\\20131021185013_1.jpg=101",
                            "601\\20131021185014_1.jpg=5"});
    TZemlarExpertObjectDataFileList update(odftUnknown, odfpUnknown, 0, 0, Folders);
    update.ReadForUpdate(&local, &server);
    QStringList lines;
    update.WriteToStrings(lines);
    EXPECT_EQ(lines, QStringList({"601\\20131021185013_1.jpg=101", "601\\20131021185014_1.jpg=5"}));
}

TEST_F(DataFilesTest, UpdateRefusals)
{
    using L = TZemlarExpertObjectDataFileList;
    // Builds a list of any type, place and server from lines added one by one; it serves for local
    // lists as well as server ones.
    auto serverOf = [&](TZemlarExpertObjectDataFileType type, TZemlarExpertObjectDataFilePlace place, int server,
                        int object, const QStringList &lines) {
        auto list = std::make_unique<L>(type, place, server, object, Folders);
        for (const QString &line : lines)
            list->Add(line);
        return list;
    };
    const QStringList one{"145\\20120306.dat=1"};
    struct Case {
        std::unique_ptr<L> local, server;
        QString message;
    };
    std::vector<Case> cases;
    // One case per rule. In order: no server list, local server 999, servers 1 and 0, objects 146
    // and 145, an empty server list, photos against day files, a local day list in the ServerLocal
    // place, two objects on the server, a name repeated in another case on the server, then a
    // repeated local day.
    cases.push_back({serverOf(odftMDAT, odfpLocal, 0, 145, {}), nullptr, texts::DfUpdServerListBad});
    cases.push_back({serverOf(odftMDAT, odfpLocal, 999, 145, {}), serverOf(odftDAT, odfpServer, 999, 145, one),
                     texts::DfUpdLocalServerBad});
    cases.push_back({serverOf(odftMDAT, odfpLocal, 1, 145, {}), serverOf(odftDAT, odfpServer, 0, 145, one),
                     texts::DfUpdServersDiffer});
    cases.push_back({serverOf(odftMDAT, odfpLocal, 0, 146, {}), serverOf(odftDAT, odfpServer, 0, 145, one),
                     texts::DfUpdObjectsDiffer});
    cases.push_back({serverOf(odftMDAT, odfpLocal, 0, 145, {}), serverOf(odftDAT, odfpServer, 0, 145, {}),
                     texts::DfUpdServerListEmpty});
    cases.push_back({serverOf(odftJPG, odfpServerLocal, 0, 145, {}), serverOf(odftDAT, odfpServer, 0, 145, one),
                     texts::DfUpdTypesDiffer});
    cases.push_back({serverOf(odftMDAT, odfpServerLocal, 0, 145, {}), serverOf(odftDAT, odfpServer, 0, 145, one),
                     texts::DfUpdLocalPlaceBad});
    cases.push_back({serverOf(odftMDAT, odfpLocal, 0, 145, {}),
                     serverOf(odftDAT, odfpServer, 0, 145, {"145\\20120306.dat=1", "146\\20120307.dat=1"}),
                     texts::DfUpdServerObjectNumbers});
    cases.push_back({serverOf(odftMDAT, odfpLocal, 0, 145, {}),
                     serverOf(odftDAT, odfpServer, 0, 145, {"145\\20120306.dat=1", "145\\20120306.DAT=2"}),
                     texts::DfUpdServerDuplicates});
    cases.push_back({serverOf(odftMDAT, odfpLocal, 0, 145,
                              {"000-000145\\000-000145-20120306.mdat=1", "000-000145\\000-000145-20120306.mdat=2"}),
                     serverOf(odftDAT, odfpServer, 0, 145, one), texts::DfUpdLocalDuplicates});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        L update(odftUnknown, odfpUnknown, 0, 0, Folders);
        // No header reader is passed, so each refusal must come before any header is read; all
        // raise EZemlarExpertDatabaseError.
        const TRaised raised = Raised([&] { update.ReadForUpdate(c.local.get(), c.server.get(), {}); });
        EXPECT_EQ(raised.ClassName, "EZemlarExpertDatabaseError");
        EXPECT_EQ(raised.Message, c.message);
    }
}

// ---------------------------------------------------------------------------
// The archive server

namespace {

class ArchiveDataFilesTest : public DataFilesTest {
protected:
    // Returns false when the archive did not start, leaving Server unset. Otherwise Server points
    // at the archive's loopback port with a 10 second timeout and two download threads.
    bool StartArchive(const QStringList &arguments = {})
    {
        if (!Archive.Start(arguments))
            return false;
        Server.Host = "127.0.0.1";
        Server.Port = Archive.Port();
        Server.Login = Server.Password = "kvarnoplit";
        Server.TimeoutMs = 10000;
        Server.ThreadCount = 2;
        return true;
    }

    // A server-place list for the given server and object, set to use Server.
    std::unique_ptr<TZemlarExpertObjectDataFileList> ServerList(TZemlarExpertObjectDataFileType type, int server,
                                                                int object)
    {
        auto list = std::make_unique<TZemlarExpertObjectDataFileList>(type, odfpServer, server, object, Folders);
        list->SetServer(Server);
        return list;
    }

    // Every name in the folder and below it.

    ArchiveServer Archive;
    TZemlarExpertDataServer Server;
};

} // namespace

TEST_F(ArchiveDataFilesTest, ListAndFetchDayFiles)
{
    // Of four archive files, only the two of object 145 inside the requested month fall in range;
    // the returned paths give the sizes the list must show.
    const QString first = Archive.AddDayFile(145, QDate(2012, 3, 6), 200);
    const QString second = Archive.AddDayFile(145, QDate(2012, 3, 7), 300);
    Archive.AddDayFile(145, QDate(2012, 4, 1), 10);
    Archive.AddDayFile(146, QDate(2012, 3, 6), 10);
    ASSERT_TRUE(StartArchive());

    auto list = ServerList(odftDAT, 3, 145);
    // Handlers may be called from download threads, so both collect under the mutex.
    std::mutex mutex;
    std::vector<TFileDownloadFileInfo> events;
    qint64 bytesRead = 0;
    TZemlarExpertDownloadEvents on;
    on.OnDownloadFile = [&](const QString &, const TFileDownloadFileInfo &info, bool &) {
        std::lock_guard lock(mutex);
        events.push_back(info);
    };
    on.OnStatus = [&](const QString &, TFileDownloadStatusReason reason, const QString &value, bool &) {
        std::lock_guard lock(mutex);
        if (reason == dsrBytesRead)
            bytesRead += value.toLongLong();
    };
    // Reading the list sends one request, named as ServerListRequestName builds it. Its events
    // cover only the list file, start then finish, and the status events add up to more than zero
    // bytes.
    list->ReadFromServer(Day(2012, 3, 1), Day(2012, 3, 31), on);
    QStringList lines;
    list->WriteToStrings(lines);
    EXPECT_EQ(lines, QStringList({QString("145\\20120306.dat=%1").arg(QFileInfo(first).size()),
                                  QString("145\\20120307.dat=%1").arg(QFileInfo(second).size())}));
    EXPECT_TRUE(list->CheckServerIDs());
    EXPECT_EQ(Archive.Sent(), QStringList({"_145_01.03.2012_31.03.2012"}));
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].FileState, dfsStart);
    EXPECT_EQ(events[1].FileState, dfsFinish);
    EXPECT_EQ(events[1].FileNameServer, "_145_01.03.2012_31.03.2012");
    EXPECT_GT(bytesRead, 0);

    events.clear();
    // Each listed file is fetched into the server side's 003-000145 folder, nothing else lands
    // there, and each file gives one finish event with its local name.
    list->DownloadFromServer(on, true);
    const QString folder = Folders.DataServerDir + "003-000145/";
    EXPECT_EQ(FilesUnder(Folders.DataServerDir), QStringList({"003-000145/20120306.dat", "003-000145/20120307.dat"}));
    EXPECT_EQ(ReadBytes(folder + "20120306.dat"), ReadBytes(first));
    EXPECT_EQ(ReadBytes(folder + "20120307.dat"), ReadBytes(second));
    int finished = 0;
    for (const auto &e : events)
        finished += e.FileState == dfsFinish && e.FileNameLocal.startsWith(folder);
    EXPECT_EQ(finished, 2);
}

TEST_F(ArchiveDataFilesTest, ListAndFetchPhotos)
{
    // A day file in the photo folder must not appear in a photo list.
    Archive.AddFile(601, "20131021185012_4.jpg", QByteArray(63002, 'j'));
    Archive.AddFile(601, "20131022090000_1.jpg", "small");
    Archive.AddFile(601, "20131021.dat", "not a photo");
    ASSERT_TRUE(StartArchive());

    auto list = ServerList(odftJPG, 0, 601);
    // Bounds of 0 ask for every photo; the request name starts with ~ and the object number.
    list->ReadFromServer(0, 0);
    QStringList lines;
    list->WriteToStrings(lines);
    EXPECT_EQ(lines, QStringList({"601\\20131021185012_4.jpg=63002", "601\\20131022090000_1.jpg=5"}));
    EXPECT_TRUE(Archive.Sent().value(0).startsWith("~601_"));

    list->DownloadFromServer();
    EXPECT_EQ(ReadBytes(Folders.DataServerDir + "000-000601/20131021185012_4.jpg"), QByteArray(63002, 'j'));

    // What is there now is what the server has.
    TZemlarExpertObjectDataFileList local(odftJPG, odfpServerLocal, 0, 601, Folders);
    // ReadFromLocal takes the sizes from the fetched files, so an update against the server list
    // finds nothing.
    local.ReadFromLocal(0, 0);
    TZemlarExpertObjectDataFileList update(odftUnknown, odfpUnknown, 0, 0, Folders);
    update.ReadForUpdate(&local, list.get());
    EXPECT_EQ(update.Count(), 0);
}

TEST_F(ArchiveDataFilesTest, StaleListFileIsNeverRead)
{
    // The list of an earlier request for another object is still there;
    // this request's answer is empty.
    WriteBytes(TZemlarExpertObjectDataFileList::ServerListFileName(Folders), "146\\20120306.dat=10\r\n");
    ASSERT_TRUE(StartArchive({"--empty-list"}));
    auto list = ServerList(odftDAT, 0, 145);
    list->ReadFromServer(Day(2012, 3, 1), Day(2012, 3, 31));
    // The stale lines are not taken as this answer, and the file at ServerListFileName is gone
    // afterwards.
    EXPECT_EQ(list->Count(), 0);
    EXPECT_FALSE(QFileInfo::exists(TZemlarExpertObjectDataFileList::ServerListFileName(Folders)));
}

TEST_F(ArchiveDataFilesTest, ForeignNamesInTheServerListAreRefused)
{
    Archive.AddDayFile(145, QDate(2012, 3, 6), 10);
    // Each extra line in the archive's answer names a path that leaves the object's folder.
    // Reading the list must raise the file-name error and leave nothing under the data folder.
    for (const QString &line : {QString("145\\..\\..\\evil.dat=5"), QString("145\\20120306_/../../evil.dat=5")}) {
        SCOPED_TRACE(line.toStdString());
        ASSERT_TRUE(StartArchive({"--extra-line", line}));
        auto list = ServerList(odftDAT, 0, 145);
        const TRaised raised = Raised([&] { list->ReadFromServer(Day(2012, 3, 1), Day(2012, 3, 31)); });
        EXPECT_EQ(raised.ClassName, "EZemlarExpertDataFileInfoError");
        EXPECT_EQ(raised.Message, texts::DfFileNameBad);
        EXPECT_EQ(FilesUnder(Dir.path() + "/data/"), QStringList());
    }
}

TEST_F(ArchiveDataFilesTest, BrokenFilesLeaveNothing)
{
    const QString day = Archive.AddDayFile(145, QDate(2012, 3, 6), 3000, true);
    const qint64 size = QFileInfo(day).size();
    const QString local = Folders.DataServerDir + "000-000145/20120306.dat";
    // Only the part of the text before its %1 placeholder is fixed, so messages are compared by
    // that prefix.
    const QString inflateFailed = texts::DfInflateFailed.left(texts::DfInflateFailed.indexOf("%1"));

    struct Case {
        QStringList arguments;
        qint64 listedSize;
        QString message;
    };
    // A cut-short stream and a listed size far below the unpacked one both fail while unpacking. A
    // listed size just 10 bytes short lets the download finish, then fails the size check, naming
    // the local file.
    const Case cases[] = {
        // Sent only in half: the packed stream never ends.
        {{"--truncate"}, size, inflateFailed},
        // Unpacks to far more than the list said.
        {{}, 100, inflateFailed},
        // Unpacks to a little more than the list said.
        {{}, size - 10, texts::DfSizeMismatch + local},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        ASSERT_TRUE(StartArchive(c.arguments));
        auto list = ServerList(odftDAT, 0, 145);
        list->Add(QString("145\\20120306.dat=%1").arg(c.listedSize));
        const TRaised raised = Raised([&] { list->DownloadFromServer(); });
        EXPECT_TRUE(raised.Message.startsWith(c.message)) << raised.Message.toStdString();
        // Unpacking failures raise EFileDownloadError whose text ends by naming the local file,
        // and they leave no file in the server folder.
        if (c.message == inflateFailed) {
            EXPECT_EQ(raised.ClassName, "EFileDownloadError");
            EXPECT_TRUE(raised.Message.endsWith(texts::DfLocalFile + local));
            EXPECT_EQ(FilesUnder(Folders.DataServerDir), QStringList());
        }
    }
}

TEST_F(ArchiveDataFilesTest, CancelledDownloadLeavesNoPartialFile)
{
    Archive.AddDayFile(145, QDate(2012, 3, 6), 20);
    const QString big = Archive.AddDayFile(145, QDate(2012, 3, 7), 8000, true);
    // The archive starts with --rate 20000, and the large file is checked to exceed 100000 bytes,
    // so its transfer is still running when 30000 bytes have been counted.
    ASSERT_TRUE(StartArchive({"--rate", "20000"}));
    auto list = ServerList(odftDAT, 0, 145);
    list->ReadFromServer(Day(2012, 3, 6), Day(2012, 3, 7));
    ASSERT_EQ(list->Count(), 2);
    ASSERT_GT(QFileInfo(big).size(), 100000);

    // Cancelled from the window while the large file is on its way.
    std::atomic<qint64> bigBytes = 0;
    TZemlarExpertDownloadEvents on;
    // The count is written from status events and read in the wait handler, which may run on
    // another thread, hence the atomic.
    on.OnStatus = [&](const QString &, TFileDownloadStatusReason, const QString &value, bool &) {
        bigBytes += value.toLongLong();
    };
    // The wait handler asks to cancel once more than 30000 bytes have been reported.
    on.OnThreadWait = [&](bool &cancel) { cancel = bigBytes > 30000; };
    // One thread fetches the files one at a time, so the small file completes before the cancel;
    // SetServer is called again after the change.
    Server.ThreadCount = 1;
    list->SetServer(Server);
    const TRaised raised = Raised([&] { list->DownloadFromServer(on); });
    // The run raises EZemlarExpertUserCancelError, only the small file remains, and the archive
    // logs the large file's transfer as cut.
    EXPECT_EQ(raised.ClassName, "EZemlarExpertUserCancelError");
    EXPECT_EQ(FilesUnder(Folders.DataServerDir), QStringList({"000-000145/20120306.dat"}));
    EXPECT_EQ(Archive.Transfers("cut", 1), QStringList({"145\\20120307.dat"}));
}

TEST_F(ArchiveDataFilesTest, ErrorOfAHandlerEndsTheRun)
{
    Archive.AddDayFile(145, QDate(2012, 3, 6), 20);
    Archive.AddDayFile(145, QDate(2012, 3, 7), 20);
    ASSERT_TRUE(StartArchive());
    auto list = ServerList(odftDAT, 0, 145);
    list->ReadFromServer(Day(2012, 3, 6), Day(2012, 3, 7));

    std::vector<TFileDownloadFileInfo> errors;
    TZemlarExpertDownloadEvents on;
    // The handler throws on the first finished file, and dfsError events are recorded.
    on.OnDownloadFile = [&](const QString &, const TFileDownloadFileInfo &info, bool &) {
        if (info.FileState == dfsError)
            errors.push_back(info); // on the calling thread
        else if (info.FileState == dfsFinish)
            throw EZemlarExpertError("no room for the message");
    };
    const TRaised raised = Raised([&] { list->DownloadFromServer(on); });
    // The thrown error comes back as EFileDownloadError. Its text starts with the handler's class
    // and message, followed by the server-file text and name. Exactly one error event was sent,
    // and it carries that same text.
    EXPECT_EQ(raised.ClassName, "EFileDownloadError");
    EXPECT_TRUE(raised.Message.startsWith("EZemlarExpertError: no room for the message" + texts::DfServerFile + "145\\"))
        << raised.Message.toStdString();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].FileError, raised.Message);
}

// What the download dialog does for one object: the server list, what is
// missing locally, the fetch and the import into day files; a second pass
// finds nothing to fetch, a changed server file is fetched again.
TEST_F(ArchiveDataFilesTest, FetchedDayFilesAreImportedAndNotFetchedAgain)
{
    Archive.AddDayFile(145, QDate(2012, 3, 6), 200);
    const QString changed = Archive.AddDayFile(145, QDate(2012, 3, 7), 300);
    ASSERT_TRUE(StartArchive());

    // Does one pass: reads local days and the server list for the month, builds the update from
    // the day files' own headers, and fetches and imports only when something is missing or
    // changed. Returns the update's lines.
    const auto pass = [&]() -> QStringList {
        TZemlarExpertObjectDataFileList local(odftMDAT, odfpLocal, 3, 145, Folders);
        local.ReadFromLocal(Day(2012, 3, 1), Day(2012, 3, 31));
        auto server = ServerList(odftDAT, 3, 145);
        server->ReadFromServer(Day(2012, 3, 1), Day(2012, 3, 31));
        auto update = ServerList(odftDAT, 3, 145);
        update->ReadForUpdate(&local, server.get()); // the day files' own headers
        QStringList lines;
        update->WriteToStrings(lines);
        if (update->Count() > 0) {
            update->DownloadFromServer({}, false);
            update->ImportFromServerLocal();
        }
        return lines;
    };
    // The first pass fetches both days and imports them into local day files under server 3's tag.
    EXPECT_EQ(pass().size(), 2);
    EXPECT_EQ(FilesUnder(Folders.DataLocalDir),
              QStringList({"003-000145/003-000145-20120306.mdat", "003-000145/003-000145-20120307.mdat"}));
    TZemlarExpertObjectPointDataFile day;
    // The imported file holds the 300 records and keeps the size of the archive file it came from,
    // which the next pass compares.
    day.Open(Folders.DataLocalDir + "003-000145/003-000145-20120307.mdat", true);
    EXPECT_EQ(day.RecordCount(), 300);
    EXPECT_EQ(day.OriginalFileSize(), QFileInfo(changed).size());

    // Nothing changed, so nothing is fetched.
    EXPECT_EQ(pass(), QStringList());

    // The replaced day differs in size, so only it is fetched again, and its local day file now
    // holds 310 records.
    Archive.AddDayFile(145, QDate(2012, 3, 7), 310);
    EXPECT_EQ(pass(), QStringList({QString("145\\20120307.dat=%1").arg(QFileInfo(changed).size())}));
    day.Open(Folders.DataLocalDir + "003-000145/003-000145-20120307.mdat", true);
    EXPECT_EQ(day.RecordCount(), 310);
}

TEST_F(DataFilesTest, ImportRefusals)
{
    // Import needs a non-empty day-file list without repeated days, and a photo list is refused.
    TZemlarExpertObjectDataFileList empty(odftDAT, odfpServer, 0, 145, Folders);
    EXPECT_EQ(Raised([&] { empty.ImportFromServerLocal(); }).Message, texts::DfListEmpty);
    TZemlarExpertObjectDataFileList photos(odftJPG, odfpServer, 0, 601, Folders);
    photos.Add("601\\20131021185012_4.jpg=5");
    EXPECT_EQ(Raised([&] { photos.ImportFromServerLocal(); }).Message, texts::DfImportListTypeBad);
    TZemlarExpertObjectDataFileList twice(odftDAT, odfpServer, 0, 145, Folders);
    twice.ReadFromStrings({"145\\20120306.dat=5", "145\\20120306.dat=6"});
    EXPECT_EQ(Raised([&] { twice.ImportFromServerLocal(); }).Message, texts::DfImportDuplicates);
    // A listed day that was never fetched.
    TZemlarExpertObjectDataFileList missing(odftDAT, odfpServer, 0, 145, Folders);
    // The listed day was never fetched, so import raises, and the local object folder is either
    // absent or empty.
    missing.Add("145\\20120306.dat=5");
    EXPECT_FALSE(Raised([&] { missing.ImportFromServerLocal(); }).ClassName.isEmpty());
    EXPECT_FALSE(QDir(Folders.DataLocalDir + "000-000145").exists() &&
                 !QDir(Folders.DataLocalDir + "000-000145").isEmpty());
}
