#pragma once
// The data files of the monitored objects: one file per object and day (or
// per photo) in one of three places, its one-line text form
// "<sub-folder>\<file name>=<size>", and lists of such files that read a
// local folder, ask the archive server for its list, fetch the listed
// files and work out which of them need fetching.
//
// Places and their names (day yyyymmdd, suffix, extension):
//   server        "<object>\<day><suffix>.<ext>"                     on the archive server
//   server-local  "<sss>-<oooooo>/<day><suffix>.<ext>"               under the data server folder
//   local         "<sss>-<oooooo>/<sss>-<oooooo>-<day><suffix>.<ext>" under the data local folder
// Names from outside (lists, folders) are refused unless they are exactly
// the name their values give, so what is written is always a name built
// here, under those folders.

#include "core/GeoTypes.h"
#include "download/FileDownloadTypes.h"
#include "shell/Errors.h"
#include "shell/ObjectQueue.h"
#include "store/ObjectFolders.h"
#include "store/PointDataSet.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace zemlar {

enum TZemlarExpertObjectDataFileType : quint8 { odftUnknown, odftDAT, odftMDAT, odftJPG };
enum TZemlarExpertObjectDataFilePlace : quint8 { odfpUnknown, odfpServer, odfpServerLocal, odfpLocal };

// "", "dat", "mdat", "jpg".
QString ObjectDataFileExtension(TZemlarExpertObjectDataFileType type);

// A list line that does not parse.
class EZemlarExpertDataFileInfoError : public EZemlarExpertError {
public:
    using EZemlarExpertError::EZemlarExpertError;
    const char *ClassName() const noexcept override { return "EZemlarExpertDataFileInfoError"; }
};

// The working folders the local places live in, each ending in "/"
// (the application's data server, data local and temporary folders).
struct TZemlarExpertDataFolders {
    QString DataServerDir;
    QString DataLocalDir;
    QString TempDir;
};

class TZemlarExpertObjectDataFileInfo {
public:
    explicit TZemlarExpertObjectDataFileInfo(TZemlarExpertObjectDataFileType fileType = odftUnknown,
                                             TZemlarExpertObjectDataFilePlace filePlace = odfpUnknown);
    // Kind and place as given, everything else cleared.
    void Init(TZemlarExpertObjectDataFileType fileType, TZemlarExpertObjectDataFilePlace filePlace);

    // An unknown kind or place in the operations below means the item's own.
    QString SubDirName(TZemlarExpertObjectDataFilePlace place = odfpUnknown) const;
    // Root folder + sub-folder + "/"; empty for the server, which has no
    // local folder.
    QString FullPathName(const TZemlarExpertDataFolders &folders,
                         TZemlarExpertObjectDataFilePlace place = odfpUnknown) const;
    QString FileName(TZemlarExpertObjectDataFileType type = odftUnknown,
                     TZemlarExpertObjectDataFilePlace place = odfpUnknown) const;
    // Sub-folder + "\" + file name: the name in a list line and on the server.
    QString SubDirFileName(TZemlarExpertObjectDataFileType type = odftUnknown,
                           TZemlarExpertObjectDataFilePlace place = odfpUnknown) const;
    // FullPathName + FileName. For the item's own kind and place, a file
    // found in the folder under another letter case keeps its name.
    QString FullFileName(const TZemlarExpertDataFolders &folders, TZemlarExpertObjectDataFileType type = odftUnknown,
                         TZemlarExpertObjectDataFilePlace place = odfpUnknown) const;
    // SubDirFileName + "=" + size.
    QString WriteToString(TZemlarExpertObjectDataFileType type = odftUnknown,
                          TZemlarExpertObjectDataFilePlace place = odfpUnknown) const;
    // Parses a list line of the item's own kind and place; raises
    // EZemlarExpertDataFileInfoError. The name is taken in lower case.
    void ReadFromString(const QString &line);

    TZemlarExpertObjectDataFileType FileType = odftUnknown;
    TZemlarExpertObjectDataFilePlace FilePlace = odfpUnknown;
    QString FileNameSuffix; // between the 8 date characters and the extension
    int ServerID = 0;
    int ObjectNumber = 0;
    TDateTime FileDate = 0; // the day, no time part
    qint64 FileSize = 0;    // for server files the unpacked size
    // The file name as found in a local folder, when its letter case is not
    // the one FileName gives; empty otherwise.
    QString FoundFileName;
};

// What the update check needs of a local day file's header.
struct TZemlarExpertDayFileHeader {
    int ServerID = 0;
    int ObjectNumber = 0;
    TDateTime ObjectDate = 0;
    qint64 OriginalFileSize = 0;
};
// Reads the header of the day file of that full name; raises on failure.
using TZemlarExpertDayFileHeaderReader = std::function<TZemlarExpertDayFileHeader(const QString &fileName)>;
// The day file's own header (the file opened without its points).
TZemlarExpertDayFileHeader ReadDayFileHeader(const QString &fileName);

// The archive server of the data files: address, account and limits.
struct TZemlarExpertDataServer {
    QString Host;
    int Port = 21;
    QString Login;
    QString Password;
    int TimeoutMs = 30000; // connecting, and silence on either connection
    int ThreadCount = 1;   // transfers at once when fetching files (1 ... 8)
    TFileDownloadConnectionMode ConnectionMode = dcmReLogon;
};

// The events of a list's transfers (see FileDownloadTypes.h). The list
// stays locked while its transfers run: handlers never touch it.
using TZemlarExpertDownloadEvents = TFileDownloadEvents;

// A locked list of data file infos it owns. Every operation holds the
// list's (recursive) lock for its whole run.
class TZemlarExpertObjectDataFileList : public TObjectQueue<TZemlarExpertObjectDataFileInfo> {
public:
    using TInfo = TZemlarExpertObjectDataFileInfo;

    TZemlarExpertObjectDataFileList(TZemlarExpertObjectDataFileType fileType,
                                    TZemlarExpertObjectDataFilePlace filePlace, int serverID, int objectNumber,
                                    TZemlarExpertDataFolders folders = {});

    TZemlarExpertObjectDataFileType FileType() const;
    TZemlarExpertObjectDataFilePlace FilePlace() const;
    int ServerID() const;
    int ObjectNumber() const;
    TZemlarExpertDataFolders Folders() const;
    void SetFolders(const TZemlarExpertDataFolders &folders);
    void SetServer(const TZemlarExpertDataServer &server);

    // A list line parsed into a new item of the list's kind and place. Items
    // of a server list carry the list's server number (the server names its
    // folders by the object number alone).
    TInfo *Add(const QString &line);
    TInfo *Add(const QString &suffix, int serverID, int objectNumber, TDateTime day, qint64 size);
    // First item with this suffix, server and object whose date is that
    // day; -1 if none.
    int IndexOf(const QString &suffix, int serverID, int objectNumber, TDateTime day) const;
    // Every item carries the list's server (object); true when empty.
    bool CheckServerIDs() const;
    bool CheckObjectNumbers() const;
    // No two items with the same SubDirFileName, letter case aside.
    bool CheckDuplicates() const;
    // By day, earliest first.
    void SortByDate();
    // Day of the earliest (latest) item; 0 when empty.
    TDateTime GetFileDateBeg() const;
    TDateTime GetFileDateEnd() const;

    void WriteToStrings(QStringList &strings, TZemlarExpertObjectDataFileType type = odftUnknown,
                        TZemlarExpertObjectDataFilePlace place = odfpUnknown) const;
    // The lines, ended by CR LF, written through a temporary sibling.
    void WriteToFile(const QString &fileName, TZemlarExpertObjectDataFileType type = odftUnknown,
                     TZemlarExpertObjectDataFilePlace place = odfpUnknown) const;
    void WriteFullFileNameList(QStringList &strings, TZemlarExpertObjectDataFileType type = odftUnknown,
                               TZemlarExpertObjectDataFilePlace place = odfpUnknown) const;
    // Clears the list and adds every line.
    void ReadFromStrings(const QStringList &strings);
    // Lines trimmed, empty ones dropped.
    void ReadFromFile(const QString &fileName);

    // The files of the list's kind directly in its local folder (extension
    // in any letter case) whose day is in [firstDay, lastDay] (0: no
    // bound); creates the folder. A foreign name fails the whole reading.
    void ReadFromLocal(TDateTime firstDay, TDateTime lastDay);
    // The archive's list of the list's object over [firstDay, lastDay]
    // (0: a century back or ahead). A list that does not arrive leaves the
    // list empty.
    void ReadFromServer(TDateTime firstDay, TDateTime lastDay, const TZemlarExpertDownloadEvents &events = {});
    // Fetches every listed file into the data server folder, unpacked.
    void DownloadFromServer(const TZemlarExpertDownloadEvents &events = {}, bool sizeCheck = true);
    // This list := the server files that are missing locally or differ in
    // size (for day files: from the size their header recorded of the file
    // they were made from, read by readHeader, ReadDayFileHeader when
    // none is given).
    void ReadForUpdate(TZemlarExpertObjectDataFileList *localList, TZemlarExpertObjectDataFileList *serverList,
                       const TZemlarExpertDayFileHeaderReader &readHeader = {});
    // Converts every listed (fetched) history file of this server list into
    // the object's day file under the data local folder, in list order;
    // the first failure ends it.
    void ImportFromServerLocal(const TZemlarExpertObjectPointDataSetImportProgressEvent &onImportProgress = {},
                               const TZemlarExpertObjectPointDataSetImportFilterEvent &onImportFilter = {});

    // The file name the server list of a request is written to.
    static QString ServerListFileName(const TZemlarExpertDataFolders &folders);
    // The name the archive answers with the list of that object's files
    // of that kind over those days.
    static QString ServerListRequestName(TZemlarExpertObjectDataFileType type, int objectNumber, TDateTime firstDay,
                                         TDateTime lastDay);

private:
    void CheckServerAndObject() const;
    void CheckDays(TDateTime firstDay, TDateTime lastDay) const;
    void CheckServerKindAndPlace() const;

    TZemlarExpertObjectDataFileType FFileType;
    TZemlarExpertObjectDataFilePlace FFilePlace;
    int FServerID;
    int FObjectNumber;
    TZemlarExpertDataFolders FFolders;
    TZemlarExpertDataServer FServer;
};

} // namespace zemlar
