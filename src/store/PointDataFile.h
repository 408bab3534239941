#pragma once
// The program's own day file ("mdat"): a header of tagged values followed by
// the day's point table in its record stream form. In order: "TPF0", the
// identifier "TZemlarExpertObjectPointDataFile", the day (date), server,
// object, number of points (integers), first and last point time (dates),
// the imported history file's full name (string), size (integer) and MD5
// (string, 32 upper-case hexadecimal digits); then the record stream of a
// TZemlarExpertObjectPointDataSet.
//
// Its name is "<server %.3u>-<object %.6u>-<yyyymmdd>.mdat", always 24
// characters; files are written only under such names.

#include "shell/ObjectEx.h"
#include "store/ObjectFolders.h"
#include "store/PointDataSet.h"

#include <QString>

#include <memory>

namespace zemlar {

class EZemlarExpertObjectPointDataFileError : public EZemlarExpertError {
public:
    using EZemlarExpertError::EZemlarExpertError;
    const char *ClassName() const noexcept override { return "EZemlarExpertObjectPointDataFileError"; }
};

// The header of a day file.
struct TZemlarExpertObjectPointDataFileHeader {
    TDateTime ObjectDate = 0;
    qint32 ServerID = 0;
    qint32 ObjectNumber = 0;
    qint32 RecordCount = 0;
    TDateTime DateTimeMin = 0;
    TDateTime DateTimeMax = 0;
    QString OriginalFileName;
    qint32 OriginalFileSize = 0;
    QString OriginalFileHash;

    friend bool operator==(const TZemlarExpertObjectPointDataFileHeader &,
                           const TZemlarExpertObjectPointDataFileHeader &) = default;
};

class TZemlarExpertObjectPointDataFile : public TObjectEx {
public:
    TZemlarExpertObjectPointDataFile();
    ~TZemlarExpertObjectPointDataFile() override;

    // "001-000145-20120306.mdat". Refuses a zero day, a day outside the
    // calendar, a server outside 0…998 and an object outside 0…100000.
    static QString ObjectIDToFileName(TDateTime ADate, int AServerID, int AObjectNumber);
    // Parses such a name (a folder before it is ignored); the outputs are 0
    // when it fails.
    static void ObjectIDFromFileName(const QString &AFileName, TDateTime &ADate, int &AServerID, int &AObjectNumber);

    // Converts the fetched history file of a day,
    // ADataServerDir/<server>-<object>/yyyymmdd.dat, into
    // ADataLocalDir/<server>-<object>/<day file name>; returns its full name.
    // Without a filter straight (ImportAs), with one through the table.
    static QString ImportServerDataFile(const QString &ADataServerDir, const QString &ADataLocalDir, int AServerID,
                                        int AObjectNumber, TDateTime AFileDate,
                                        const TZemlarExpertObjectPointDataSetImportProgressEvent &AOnImportProgress = {},
                                        const TZemlarExpertObjectPointDataSetImportFilterEvent &AOnImportFilter = {});

    // Converts a history data file straight into the day file
    // AFolder/ObjectIDToFileName(ADate, AServerID, AObjectNumber), with no
    // point table between: the bytes, errors and progress of Import followed
    // by SaveAs (the progress sender is null). Returns the full name.
    static QString ImportAs(const QString &ADataFileName, TDateTime ADate, int AServerID, int AObjectNumber,
                            const QString &AFolder,
                            const TZemlarExpertObjectPointDataSetImportProgressEvent &AOnImportProgress = {});

    // Reads the header (and with AAutoLoad the points); day, server and
    // object come from the name.
    void Open(const QString &AFileName, bool AAutoLoad);
    void Load();
    void Unload();
    void Close();
    void Import(const QString &ADataFileName, TDateTime ADate, int AServerID, int AObjectNumber);
    void Save(const QString &AFolder);
    // Writes AFolder/ObjectIDToFileName(ADate, AServerID, AObjectNumber)
    // through a temporary file beside it; returns the full name.
    QString SaveAs(const QString &AFolder, TDateTime ADate, int AServerID, int AObjectNumber);
    bool LocateDateTime(TDateTime AValue, TdxMemDataExSmartLocateDateTimeMode AMode);

    bool Opened() const { return FOpened; }
    bool Loaded() const;
    QString FileName() const { return FFileName; }
    TDateTime ObjectDate() const { return FObjectDate; }
    int ServerID() const { return FServerID; }
    int ObjectNumber() const { return FObjectNumber; }
    int RecordCount() const;
    TDateTime DateTimeMin() const;
    TDateTime DateTimeMax() const;
    QString OriginalFileName() const { return FOriginalFileName; }
    qint64 OriginalFileSize() const { return FOriginalFileSize; }
    QString OriginalFileHash() const { return FOriginalFileHash; }
    TZemlarExpertObjectPointDataSet *DataSet() const { return FDataSet.get(); }
    // The header as it would be written now.
    TZemlarExpertObjectPointDataFileHeader Header() const;

    TZemlarExpertObjectPointDataSetImportProgressEvent OnImportProgress;
    TZemlarExpertObjectPointDataSetImportFilterEvent OnImportFilter;

private:
    void Refresh() const;
    void ClearFields();

    bool FOpened = false;
    QString FFileName;
    TDateTime FObjectDate = 0;
    int FServerID = 0;
    int FObjectNumber = 0;
    mutable int FRecordCount = 0;
    mutable TDateTime FDateTimeMin = 0;
    mutable TDateTime FDateTimeMax = 0;
    QString FOriginalFileName;
    qint64 FOriginalFileSize = 0;
    QString FOriginalFileHash;
    std::unique_ptr<TZemlarExpertObjectPointDataSet> FDataSet;
};

} // namespace zemlar
