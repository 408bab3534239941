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

// The download window for TZemlarExpertDownloader::SetWindow.
TZemlarExpertDownloader::TDownloadWindow FormDownloadWindow(QWidget *parent = nullptr);

} // namespace zemlar
