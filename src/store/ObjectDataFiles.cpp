/*
 * Describes each object data file by its kind, place, server, object, day, suffix and size, builds
 * its names and paths from those values, and parses list lines back into them. A line is refused
 * unless its name is exactly the one its values rebuild. The list class owns such infos under its
 * lock: it reads them from text, files or a local folder, writes them back as lines, checks them
 * for foreign servers, objects and duplicate names, and sorts them by day. ReadForUpdate compares
 * a server list with a local one and keeps only the files to fetch; ImportFromServerLocal converts
 * fetched server files one by one. Failures throw EZemlarExpertDataFileInfoError for a line and
 * EZemlarExpertDatabaseError for a list.
 */
#include "store/ObjectDataFiles.h"

#include "store/ObjectDataFilesTexts.h"
#include "store/PointDataFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>

#include <algorithm>
#include <memory>

namespace zemlar {

namespace {

// Checked only for mdat names, after the extension test and before the leading dash parts are
// stripped.
constexpr int DayFileNameLength = 24; // "001-000145-20120306.mdat"

[[noreturn]] void FailInfo(const QString &text)
{
    throw EZemlarExpertDataFileInfoError(text);
}

[[noreturn]] void FailList(const QString &text)
{
    throw EZemlarExpertDatabaseError(text);
}

// The calendar day of a date-time, or an invalid QDate when the value does not decode.
QDate DateOf(TDateTime value)
{
    QDate date;
    QTime time;
    if (!DecodeDateTime(value, date, time))
        return {};
    return date;
}

// Midnight of that day, so two values on the same day compare equal; 0 when the value does not
// decode.
TDateTime DayOf(TDateTime value)
{
    const QDate date = DateOf(value);
    return date.isValid() ? EncodeDateTime(date, QTime(0, 0)) : 0;
}

// Eight digits such as "20120306"; empty when the value does not decode.
QString DayText(TDateTime value)
{
    return DateOf(value).toString(QStringLiteral("yyyyMMdd"));
}

// Non-empty words between runs of the separator.
QStringList Words(const QString &text, QChar separator)
{
    return text.split(separator, Qt::SkipEmptyParts);
}

// The text as a whole number; 0 when it is none.
int NumberOr0(const QString &text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? value : 0;
}

// Digits, Latin letters, "_", "-", "." and the "\" between sub-folder and
// file name: no data file name has anything else.
bool IsNameCharacters(const QString &name)
{
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        const bool ok = (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_' ||
                        u == '-' || u == '.' || u == '\\';
        if (!ok)
            return false;
    }
    return true;
}

// The day of an info, for sorting and comparing.
TDateTime DayKey(const TZemlarExpertObjectDataFileInfo *info)
{
    return DayOf(info->FileDate);
}

} // namespace

QString ObjectDataFileExtension(TZemlarExpertObjectDataFileType type)
{
    switch (type) {
    case odftDAT:
        return QStringLiteral("dat");
    case odftMDAT:
        return QStringLiteral("mdat");
    case odftJPG:
        return QStringLiteral("jpg");
    case odftUnknown:
        break;
    }
    return {};
}

// ---------------------------------------------------------------------------
// TZemlarExpertObjectDataFileInfo

TZemlarExpertObjectDataFileInfo::TZemlarExpertObjectDataFileInfo(TZemlarExpertObjectDataFileType fileType,
                                                                 TZemlarExpertObjectDataFilePlace filePlace)
{
    Init(fileType, filePlace);
}

void TZemlarExpertObjectDataFileInfo::Init(TZemlarExpertObjectDataFileType fileType,
                                           TZemlarExpertObjectDataFilePlace filePlace)
{
    FileType = fileType;
    FilePlace = filePlace;
    FileNameSuffix.clear();
    ServerID = 0;
    ObjectNumber = 0;
    FileDate = 0;
    FileSize = 0;
    FoundFileName.clear();
}

QString TZemlarExpertObjectDataFileInfo::SubDirName(TZemlarExpertObjectDataFilePlace place) const
{
    // The server names the folder by the bare object number, so object 145 gives "145"; the two
    // local places use ObjectSubDirName of server and object.
    switch (place == odfpUnknown ? FilePlace : place) {
    case odfpServer:
        return QString::number(uint(ObjectNumber));
    case odfpServerLocal:
    case odfpLocal:
        return ObjectSubDirName(ServerID, ObjectNumber);
    case odfpUnknown:
        break;
    }
    return {};
}

QString TZemlarExpertObjectDataFileInfo::FullPathName(const TZemlarExpertDataFolders &folders,
                                                      TZemlarExpertObjectDataFilePlace place) const
{
    const TZemlarExpertObjectDataFilePlace p = place == odfpUnknown ? FilePlace : place;
    switch (p) {
    case odfpServerLocal:
        return folders.DataServerDir + SubDirName(p) + QLatin1Char('/');
    case odfpLocal:
        return folders.DataLocalDir + SubDirName(p) + QLatin1Char('/');
    case odfpServer:
    case odfpUnknown:
        break;
    }
    return {};
}

QString TZemlarExpertObjectDataFileInfo::FileName(TZemlarExpertObjectDataFileType type,
                                                  TZemlarExpertObjectDataFilePlace place) const
{
    const QString extension = ObjectDataFileExtension(type == odftUnknown ? FileType : type);
    const QString day = DayText(FileDate);
    // Server and server-local names are day, suffix and extension, such as "20120306.dat"; the
    // local name puts the sub-folder name and a dash in front of that.
    switch (place == odfpUnknown ? FilePlace : place) {
    case odfpServer:
    case odfpServerLocal:
        return day + FileNameSuffix + QLatin1Char('.') + extension;
    case odfpLocal:
        return ObjectSubDirName(ServerID, ObjectNumber) + QLatin1Char('-') + day + FileNameSuffix + QLatin1Char('.') +
               extension;
    case odfpUnknown:
        break;
    }
    return {};
}

QString TZemlarExpertObjectDataFileInfo::SubDirFileName(TZemlarExpertObjectDataFileType type,
                                                        TZemlarExpertObjectDataFilePlace place) const
{
    return SubDirName(place) + QLatin1Char('\\') + FileName(type, place);
}

QString TZemlarExpertObjectDataFileInfo::FullFileName(const TZemlarExpertDataFolders &folders,
                                                      TZemlarExpertObjectDataFileType type,
                                                      TZemlarExpertObjectDataFilePlace place) const
{
    // The found name replaces the built one only for the item's own kind and place; a request for
    // another kind or place always builds the name from the values.
    const bool own = (type == odftUnknown || type == FileType) && (place == odfpUnknown || place == FilePlace);
    if (own && !FoundFileName.isEmpty())
        return FullPathName(folders, place) + FoundFileName;
    return FullPathName(folders, place) + FileName(type, place);
}

QString TZemlarExpertObjectDataFileInfo::WriteToString(TZemlarExpertObjectDataFileType type,
                                                       TZemlarExpertObjectDataFilePlace place) const
{
    return SubDirFileName(type, place) + QLatin1Char('=') + QString::number(FileSize);
}

void TZemlarExpertObjectDataFileInfo::ReadFromString(const QString &line)
{
    // Everything except kind and place is reset first, so a line that throws leaves only values
    // from this line, never values from an earlier one.
    Init(FileType, FilePlace);
    if (FileType == odftUnknown)
        FailInfo(texts::DfFileTypeNotSet);

    const qsizetype equals = line.indexOf(QLatin1Char('='));
    const QString name = (equals < 0 ? line : line.left(equals)).toLower();
    bool sizeOk = false;
    // A line without "=", or whose size is not a whole number, gets size -1 and is refused, as is
    // any negative size; "=0" is accepted.
    const qint64 size = equals < 0 ? -1 : line.mid(equals + 1).toLongLong(&sizeOk);
    FileSize = sizeOk ? size : -1;
    if (FileSize < 0)
        FailInfo(texts::DfFileSizeBad);

    // Sub-folder and file name, nothing else, in characters a name can have.
    const QStringList parts = Words(name, QLatin1Char('\\'));
    // Empty parts are skipped, so a doubled "\" still gives two parts, but a name without exactly
    // one sub-folder part is refused. The character test runs on the whole name, "\" included.
    if (parts.size() != 2 || !IsNameCharacters(name))
        FailInfo(texts::DfFileNameBad);

    const QString subDir = parts[0];
    // A server sub-folder is the bare object number, so "145" gives object 145 and leaves the
    // server at 0. A local sub-folder such as "001-000145" fails toInt as a whole and is split at
    // "-" instead, giving server 1 and object 145.
    ObjectNumber = NumberOr0(subDir);
    if (subDir.contains(QLatin1Char('-'))) {
        const QStringList ids = Words(subDir, QLatin1Char('-'));
        ServerID = NumberOr0(ids.value(0));
        ObjectNumber = NumberOr0(ids.value(1));
    }
    if (!IsValidServerID(ServerID))
        FailInfo(texts::DfServerBad);
    if (!IsValidObjectNumber(ObjectNumber))
        FailInfo(texts::DfObjectBad);

    const QString listedName = parts[1];
    QString fileName = listedName;
    // The text after the first "." must be exactly the list's extension. "x.mdat.bak" passes this
    // test and is refused later by the final name comparison.
    if (Words(fileName, QLatin1Char('.')).value(1) != ObjectDataFileExtension(FileType))
        FailInfo(texts::DfExtensionBad);
    // A day file's name always has the same length.
    if (FileType == odftMDAT && fileName.size() != DayFileNameLength)
        FailInfo(texts::DfDayFileNameLength);

    // Local names carry two dash-separated parts before the day, and up to two are dropped:
    // "001-000145-20120306.mdat" becomes "20120306.mdat". A name without dashes stays as it is.
    if (FilePlace == odfpServerLocal || FilePlace == odfpLocal)
        for (int i = 0; i < 2; ++i) {
            const qsizetype dash = fileName.indexOf(QLatin1Char('-'));
            if (dash >= 0)
                fileName = fileName.mid(dash + 1);
        }

    // The first eight characters of the stem are the day and the rest is the suffix: stem
    // "20120306a" gives 2012-03-06 and suffix "a". A stem shorter than eight characters, or an
    // impossible date such as month 13, is refused.
    const QString stem = fileName.left(fileName.indexOf(QLatin1Char('.')));
    bool yearOk = false, monthOk = false, dayOk = false;
    const int year = stem.mid(0, 4).toInt(&yearOk);
    const int month = stem.mid(4, 2).toInt(&monthOk);
    const int day = stem.mid(6, 2).toInt(&dayOk);
    const QDate date(year, month, day);
    if (stem.size() < 8 || !yearOk || !monthOk || !dayOk || !date.isValid())
        FailInfo(texts::DfFileDateBad);
    FileDate = EncodeDateTime(date, QTime(0, 0));
    FileNameSuffix = stem.mid(8);

    // The line must name the file these values name: no other file is ever
    // opened or written for it.
    if (FileName() != listedName)
        FailInfo(texts::DfFileNameBad);
}

// ---------------------------------------------------------------------------
// TZemlarExpertObjectDataFileList

TZemlarExpertObjectDataFileList::TZemlarExpertObjectDataFileList(TZemlarExpertObjectDataFileType fileType,
                                                                 TZemlarExpertObjectDataFilePlace filePlace,
                                                                 int serverID, int objectNumber,
                                                                 TZemlarExpertDataFolders folders)
    : TObjectQueue(true), FFileType(fileType), FFilePlace(filePlace), FServerID(serverID),
      FObjectNumber(objectNumber), FFolders(std::move(folders))
{
}

TZemlarExpertObjectDataFileType TZemlarExpertObjectDataFileList::FileType() const
{
    return FFileType;
}

TZemlarExpertObjectDataFilePlace TZemlarExpertObjectDataFileList::FilePlace() const
{
    return FFilePlace;
}

int TZemlarExpertObjectDataFileList::ServerID() const
{
    return FServerID;
}

int TZemlarExpertObjectDataFileList::ObjectNumber() const
{
    return FObjectNumber;
}

TZemlarExpertDataFolders TZemlarExpertObjectDataFileList::Folders() const
{
    // The const_cast only takes the lock inside a const method; the folders are copied out while
    // it is held.
    auto locked = const_cast<TZemlarExpertObjectDataFileList *>(this)->Locked();
    return FFolders;
}

void TZemlarExpertObjectDataFileList::SetFolders(const TZemlarExpertDataFolders &folders)
{
    auto locked = Locked();
    FFolders = folders;
}

void TZemlarExpertObjectDataFileList::SetServer(const TZemlarExpertDataServer &server)
{
    auto locked = Locked();
    FServer = server;
}

TZemlarExpertObjectDataFileInfo *TZemlarExpertObjectDataFileList::Add(const QString &line)
{
    auto locked = Locked();
    // The item stays owned by unique_ptr until parsing succeeds, so a refused line adds nothing
    // and the item is freed.
    auto info = std::make_unique<TInfo>(FFileType, FFilePlace);
    info->ReadFromString(line);
    if (FFilePlace == odfpServer)
        info->ServerID = FServerID;
    TInfo *added = info.release();
    PushTail(added);
    return added;
}

TZemlarExpertObjectDataFileInfo *TZemlarExpertObjectDataFileList::Add(const QString &suffix, int serverID,
                                                                      int objectNumber, TDateTime day, qint64 size)
{
    auto locked = Locked();
    // Nothing is parsed or checked here: the values are taken as given, and the day is stored as
    // passed, time part included.
    auto *info = new TInfo(FFileType, FFilePlace);
    info->FileNameSuffix = suffix;
    info->ServerID = serverID;
    info->ObjectNumber = objectNumber;
    info->FileDate = day;
    info->FileSize = size;
    PushTail(info);
    return info;
}

int TZemlarExpertObjectDataFileList::IndexOf(const QString &suffix, int serverID, int objectNumber,
                                             TDateTime day) const
{
    auto locked = const_cast<TZemlarExpertObjectDataFileList *>(this)->Locked();
    // Both sides are reduced to their day, so a time part in either the argument or an item does
    // not stop a match.
    const TDateTime wanted = DayOf(day);
    const TList &list = locked.List();
    for (int i = 0; i < list.size(); ++i) {
        const TInfo *info = list[i];
        if (info->FileNameSuffix == suffix && info->ServerID == serverID && info->ObjectNumber == objectNumber &&
            DayKey(info) == wanted)
            return i;
    }
    return -1;
}

bool TZemlarExpertObjectDataFileList::CheckServerIDs() const
{
    auto locked = const_cast<TZemlarExpertObjectDataFileList *>(this)->Locked();
    return std::all_of(locked.List().cbegin(), locked.List().cend(),
                       [this](const TInfo *info) { return info->ServerID == FServerID; });
}

bool TZemlarExpertObjectDataFileList::CheckObjectNumbers() const
{
    auto locked = const_cast<TZemlarExpertObjectDataFileList *>(this)->Locked();
    return std::all_of(locked.List().cbegin(), locked.List().cend(),
                       [this](const TInfo *info) { return info->ObjectNumber == FObjectNumber; });
}

bool TZemlarExpertObjectDataFileList::CheckDuplicates() const
{
    auto locked = const_cast<TZemlarExpertObjectDataFileList *>(this)->Locked();
    QSet<QString> names;
    for (const TInfo *info : locked.List()) {
        const QString name = info->SubDirFileName().toLower();
        if (names.contains(name))
            return false;
        names.insert(name);
    }
    return true;
}

void TZemlarExpertObjectDataFileList::SortByDate()
{
    auto locked = Locked();
    TList &list = locked.List();
    // A stable sort keeps items of the same day in their present order.
    std::stable_sort(list.begin(), list.end(),
                     [](const TInfo *a, const TInfo *b) { return DayKey(a) < DayKey(b); });
}

TDateTime TZemlarExpertObjectDataFileList::GetFileDateBeg() const
{
    auto locked = const_cast<TZemlarExpertObjectDataFileList *>(this)->Locked();
    const TList &list = locked.List();
    if (list.isEmpty())
        return 0;
    // The item with the earliest day is picked, but its FileDate is returned as stored, so any
    // time part set through the five-value Add comes back with it.
    return (*std::min_element(list.cbegin(), list.cend(),
                              [](const TInfo *a, const TInfo *b) { return DayKey(a) < DayKey(b); }))
        ->FileDate;
}

TDateTime TZemlarExpertObjectDataFileList::GetFileDateEnd() const
{
    auto locked = const_cast<TZemlarExpertObjectDataFileList *>(this)->Locked();
    const TList &list = locked.List();
    if (list.isEmpty())
        return 0;
    return (*std::max_element(list.cbegin(), list.cend(),
                              [](const TInfo *a, const TInfo *b) { return DayKey(a) < DayKey(b); }))
        ->FileDate;
}

void TZemlarExpertObjectDataFileList::WriteToStrings(QStringList &strings, TZemlarExpertObjectDataFileType type,
                                                     TZemlarExpertObjectDataFilePlace place) const
{
    auto locked = const_cast<TZemlarExpertObjectDataFileList *>(this)->Locked();
    strings.clear();
    for (const TInfo *info : locked.List())
        strings << info->WriteToString(type, place);
}

void TZemlarExpertObjectDataFileList::WriteToFile(const QString &fileName, TZemlarExpertObjectDataFileType type,
                                                  TZemlarExpertObjectDataFilePlace place) const
{
    // The lock is taken here and again inside WriteToStrings, which the list's recursive lock
    // allows; all lines are built before the file is opened.
    auto locked = const_cast<TZemlarExpertObjectDataFileList *>(this)->Locked();
    QStringList lines;
    WriteToStrings(lines, type, place);
    QByteArray text;
    for (const QString &line : lines)
        text += line.toUtf8() + "\r\n";
    // QSaveFile writes to a temporary file and replaces fileName only on commit. A failed open,
    // short write or commit therefore leaves any earlier file untouched and throws with the file's
    // error text.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        FailList(texts::DfWriteFailed.arg(file.errorString()) + texts::DfLocalFile + fileName);
}

void TZemlarExpertObjectDataFileList::WriteFullFileNameList(QStringList &strings,
                                                            TZemlarExpertObjectDataFileType type,
                                                            TZemlarExpertObjectDataFilePlace place) const
{
    auto locked = const_cast<TZemlarExpertObjectDataFileList *>(this)->Locked();
    strings.clear();
    for (const TInfo *info : locked.List())
        strings << info->FullFileName(FFolders, type, place);
}

void TZemlarExpertObjectDataFileList::ReadFromStrings(const QStringList &strings)
{
    auto locked = Locked();
    // Lines are added one by one after the clear, so a refused line throws with the earlier lines
    // already in the list.
    Clear();
    for (const QString &line : strings)
        Add(line);
}

void TZemlarExpertObjectDataFileList::ReadFromFile(const QString &fileName)
{
    auto locked = Locked();
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        FailList(texts::DfReadFailed + fileName);
    QStringList lines;
    // Splitting on "\n" and trimming also removes the "\r" that WriteToFile puts before each "\n",
    // so its files read back the same.
    for (const QByteArray &raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (!line.isEmpty())
            lines << line;
    }
    ReadFromStrings(lines);
}

void TZemlarExpertObjectDataFileList::CheckServerAndObject() const
{
    if (!IsValidServerID(FServerID))
        FailList(texts::DfServerBad);
    if (!IsValidObjectNumber(FObjectNumber))
        FailList(texts::DfObjectBad);
}

void TZemlarExpertObjectDataFileList::CheckDays(TDateTime firstDay, TDateTime lastDay) const
{
    // Only negative days are refused; 0 is allowed and means no bound in ReadFromLocal.
    if (firstDay < 0)
        FailList(texts::DfDateBegBad);
    if (lastDay < 0)
        FailList(texts::DfDateEndBad);
}

void TZemlarExpertObjectDataFileList::ReadFromLocal(TDateTime firstDay, TDateTime lastDay)
{
    auto locked = Locked();
    // The list is cleared before any check, so a failure below leaves it empty or holding only the
    // files read so far.
    Clear();
    CheckServerAndObject();
    if (FFileType == odftUnknown)
        FailList(texts::DfFilesTypeBad);
    if (FFilePlace != odfpServerLocal && FFilePlace != odfpLocal)
        FailList(texts::DfFilesPlaceBad);
    CheckDays(firstDay, lastDay);

    // A bare info carrying the list's server and object gives the folder path and sub-folder name
    // the files are read from.
    TInfo own(FFileType, FFilePlace);
    own.ServerID = FServerID;
    own.ObjectNumber = FObjectNumber;
    const QString folder = own.FullPathName(FFolders);
    // mkpath also succeeds for a folder that already exists; a failure throws with the folder
    // name.
    if (!QDir().mkpath(folder))
        FailList(texts::DfFolderNoAccess + folder);

    const QString extension = QLatin1Char('.') + ObjectDataFileExtension(FFileType);
    const TDateTime first = firstDay > 0 ? DayOf(firstDay) : 0;
    const TDateTime last = lastDay > 0 ? DayOf(lastDay) : 0;
    // Only files are listed, hidden ones included, in name order; sub-folders are not entered.
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QFileInfo &entry : entries) {
        const QString name = entry.fileName();
        if (!name.endsWith(extension, Qt::CaseInsensitive))
            continue;
        const qint64 size = entry.size();
        if (size < 0)
            FailList(texts::DfFileSizeFailed + entry.filePath());
        auto info = std::make_unique<TInfo>(FFileType, FFilePlace);
        // Each file name is turned into a list line and run through the same parser as outside
        // lines. A name it refuses, such as one containing a space, throws and ends the whole
        // reading.
        info->ReadFromString(own.SubDirName() + QLatin1Char('\\') + name + QLatin1Char('=') + QString::number(size));
        const TDateTime day = DayKey(info.get());
        // Days are filtered after parsing: with first 2012-03-01 and last 2012-03-31, 20120306 is
        // kept and 20120401 is skipped.
        if ((first != 0 && day < first) || (last != 0 && day > last))
            continue;
        // The parser lower-cases the name, so a file found as "...MDAT" keeps its real name in
        // FoundFileName for later opening.
        if (info->FileName() != name)
            info->FoundFileName = name;
        PushTail(info.release());
    }
    // Entries arrive in name order; this sort puts them in day order.
    SortByDate();
}

void TZemlarExpertObjectDataFileList::ReadForUpdate(TZemlarExpertObjectDataFileList *localList,
                                                    TZemlarExpertObjectDataFileList *serverList,
                                                    const TZemlarExpertDayFileHeaderReader &readHeader)
{
    auto self = Locked();
    // This list is cleared first, so it stays empty when any check below fails.
    Clear();
    if (!localList)
        FailList(texts::DfUpdLocalListBad);
    if (!serverList)
        FailList(texts::DfUpdServerListBad);
    // Both input lists stay locked for the whole comparison; the nested IndexOf, Check and
    // SortByDate calls lock them again.
    auto local = localList->Locked();
    auto server = serverList->Locked();

    const TZemlarExpertObjectDataFileList &l = *localList;
    const TZemlarExpertObjectDataFileList &s = *serverList;
    if (!IsValidServerID(l.FServerID))
        FailList(texts::DfUpdLocalServerBad);
    if (!IsValidObjectNumber(l.FObjectNumber))
        FailList(texts::DfUpdLocalObjectBad);
    if (l.FServerID != s.FServerID)
        FailList(texts::DfUpdServersDiffer);
    if (l.FObjectNumber != s.FObjectNumber)
        FailList(texts::DfUpdObjectsDiffer);
    if (server.List().isEmpty())
        FailList(texts::DfUpdServerListEmpty);
    // Two pairings are accepted. Local day files (mdat, local place) go against server history
    // files (dat), and photos (jpg, server-local place) go against server photos (jpg); the server
    // list must always be in the server place.
    if (l.FFileType != odftMDAT && l.FFileType != odftJPG)
        FailList(texts::DfUpdLocalTypeBad);
    if (s.FFileType != odftDAT && s.FFileType != odftJPG)
        FailList(texts::DfUpdServerTypeBad);
    if ((l.FFileType == odftMDAT && s.FFileType != odftDAT) || (l.FFileType == odftJPG && s.FFileType != odftJPG))
        FailList(texts::DfUpdTypesDiffer);
    if ((l.FFileType == odftMDAT && l.FFilePlace != odfpLocal) ||
        (l.FFileType == odftJPG && l.FFilePlace != odfpServerLocal))
        FailList(texts::DfUpdLocalPlaceBad);
    if (s.FFilePlace != odfpServer)
        FailList(texts::DfUpdServerPlaceBad);
    if (!l.CheckServerIDs())
        FailList(texts::DfUpdLocalServerIDs);
    if (!l.CheckObjectNumbers())
        FailList(texts::DfUpdLocalObjectNumbers);
    if (!s.CheckServerIDs())
        FailList(texts::DfUpdServerServerIDs);
    if (!s.CheckObjectNumbers())
        FailList(texts::DfUpdServerObjectNumbers);
    if (!l.CheckDuplicates())
        FailList(texts::DfUpdLocalDuplicates);
    if (!s.CheckDuplicates())
        FailList(texts::DfUpdServerDuplicates);

    // This list takes the server list's kind, place, server and object, so the server lines added
    // below parse as server lines and receive this list's server number.
    FFileType = s.FFileType;
    FFilePlace = s.FFilePlace;
    FServerID = s.FServerID;
    FObjectNumber = s.FObjectNumber;
    localList->SortByDate();
    serverList->SortByDate();

    for (const TInfo *wanted : server.List()) {
        const int index = l.IndexOf(wanted->FileNameSuffix, wanted->ServerID, wanted->ObjectNumber, wanted->FileDate);
        // A server file with no local match is always needed.
        bool needed = index < 0;
        if (!needed) {
            const TInfo *present = local.List().at(index);
            if (present->FileType == odftJPG) {
                // Photos are compared by their listed size alone.
                needed = present->FileSize != wanted->FileSize;
            } else {
                const QString file = present->FullFileName(l.FFolders);
                // Day files are compared through their header. Its server, object and day must
                // name the same file, or the whole check throws. The file is needed when the size
                // the header recorded differs from the server's size, such as 120000 against
                // 125000.
                const TZemlarExpertDayFileHeader header = readHeader ? readHeader(file) : ReadDayFileHeader(file);
                if (header.ServerID != wanted->ServerID || header.ObjectNumber != wanted->ObjectNumber ||
                    DayOf(header.ObjectDate) != DayOf(wanted->FileDate))
                    FailList(texts::DfUpdHeaderDiffers + file);
                needed = header.OriginalFileSize != wanted->FileSize;
            }
        }
        if (needed)
            Add(wanted->WriteToString());
    }
    SortByDate();
}

TZemlarExpertDayFileHeader ReadDayFileHeader(const QString &fileName)
{
    // Copies the four header values that the update check compares.
    TZemlarExpertObjectPointDataFile file;
    file.Open(fileName, false);
    TZemlarExpertDayFileHeader header;
    header.ServerID = file.ServerID();
    header.ObjectNumber = file.ObjectNumber();
    header.ObjectDate = file.ObjectDate();
    header.OriginalFileSize = file.OriginalFileSize();
    return header;
}

void TZemlarExpertObjectDataFileList::ImportFromServerLocal(
    const TZemlarExpertObjectPointDataSetImportProgressEvent &onImportProgress,
    const TZemlarExpertObjectPointDataSetImportFilterEvent &onImportFilter)
{
    auto locked = Locked();
    CheckServerAndObject();
    // An empty list, a list not of server history files, items of another object, or duplicate
    // names are all refused before anything is converted; server numbers are not checked here.
    if (locked.List().isEmpty())
        FailList(texts::DfListEmpty);
    if (FFileType != odftDAT)
        FailList(texts::DfImportListTypeBad);
    if (FFilePlace != odfpServer)
        FailList(texts::DfImportListPlaceBad);
    if (!CheckObjectNumbers())
        FailList(texts::DfImportObjectNumbers);
    if (!CheckDuplicates())
        FailList(texts::DfImportDuplicates);
    // Items are converted in list order and nothing is caught, so a throw leaves the earlier items
    // converted and the later ones untried.
    for (const TInfo *info : locked.List())
        TZemlarExpertObjectPointDataFile::ImportServerDataFile(FFolders.DataServerDir, FFolders.DataLocalDir,
                                                               info->ServerID, info->ObjectNumber, info->FileDate,
                                                               onImportProgress, onImportFilter);
}

} // namespace zemlar
