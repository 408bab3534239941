#pragma once
// The download window "Загрузка файлов данных": shows one data file
// download run (its log, progress, counters and file table) and forwards
// Cancel and OK; the run itself is TDataFileDownload.

#include "download/DataFileDownload.h"
#include "shell/FormZemlarExpert.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;
class QTextEdit;

namespace zemlar {

class TFormDownload : public TFormZemlarExpert {
    Q_OBJECT
public:
    TFormDownload(const TDataFileDownloadSettings &settings, bool confirmRetry, int autoConfirmTimeoutSec,
                  QWidget *parent = nullptr);
    ~TFormDownload() override;

    // Checks the parameters (raises) and resets the window.
    void Init(const TFormDataFileDownloadParams &params);
    QString ErrorStr() const { return FRun.ErrorStr(); }
    bool RetryOnError() const { return FRetryOnError; }

    QTextEdit *LogView() const { return FLog; }
    QPushButton *Button() const { return FButton; }
    QTableWidget *FileTable() const { return FTable; }

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void Start();
    void ButtonClicked();
    void AddLogLine(const QString &line, TDownloadLogStyle style);
    void RefreshCounters();
    void ShowFileEvent(const TEventFiles &event);
    // Waits that long with the window responsive.
    void Pause(int ms);

    TDataFileDownload FRun;
    TDownloadFileTable FFiles;
    const bool FConfirmRetry;
    const int FAutoConfirmTimeoutSec;
    bool FStarted = false;
    bool FRunning = false;
    bool FFinishedOK = false;
    bool FRetryOnError = false;
    QTextEdit *FLog = nullptr;
    QProgressBar *FProgress = nullptr;
    QLabel *FCounters[4] = {};
    QTableWidget *FTable = nullptr;
    QPushButton *FButton = nullptr;
};

// The program's downloader: the download window for day files and photos,
// over the system parameters it is given (owned by the application).
class TZemlarExpertDownloader {
public:
    TZemlarExpertDownloader(const TZemlarExpertSystemParams &params, const TZemlarExpertDataFolders &folders);

    // Shows the download window modally, again while the user asks for a
    // retry; returns the last run's error text, empty after success.
    QString DownloadDataFiles(TZemlarExpertObjectDataFileType fileType, const TZemlarExpertObjectHandles &objects,
                              TDateTime dateBeg, TDateTime dateEnd, bool force = false, bool autoCloseOnOK = false,
                              int autoCloseOnOKTimeout = 2000, bool autoCloseOnError = false,
                              int autoCloseOnErrorTimeout = 2000,
                              const TFormDataFileDownloadFinalFileFilterEvent &finalFileFilter = {},
                              QWidget *parent = nullptr);

private:
    const TZemlarExpertSystemParams &FParams;
    const TZemlarExpertDataFolders FFolders;
};

} // namespace zemlar
