/*
 * Builds and drives the window for one data file download run. The constructor lays out the log,
 * the overall progress bar, four counters, the file table and a single Cancel/OK button, then
 * routes the run's log, progress, statistics and file callbacks into those widgets. The first show
 * of the window schedules Start. Start runs the download on the GUI thread, pumping events through
 * the run's idle hook, and afterwards turns the button into OK or Close and handles auto-close or
 * the retry question. FormDownloadWindow wraps all of this in a callable that shows the window
 * modally and returns its error text and retry choice.
 */
#include "download/FormDownload.h"

#include "download/DataFileDownloadTexts.h"
#include "shell/MessageBox.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace zemlar {

namespace {

// Escapes first, so text in the line cannot act as markup. It then turns line breaks into <br> and
// wraps the result for the style; dlsNormal gets no wrapper.
QString LogHtml(const QString &line, TDownloadLogStyle style)
{
    QString text = line.toHtmlEscaped();
    // CR LF is replaced before a lone CR, so that a pair becomes one break rather than a break
    // followed by a stray LF.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("<br>"));
    text.replace(QLatin1Char('\r'), QStringLiteral("<br>"));
    switch (style) {
    case dlsBold:
        return QStringLiteral("<b>%1</b>").arg(text);
    case dlsGray:
        return QStringLiteral("<span style=\"color:gray\">%1</span>").arg(text);
    case dlsGreen:
        return QStringLiteral("<span style=\"color:green\">%1</span>").arg(text);
    case dlsSuccess:
        return QStringLiteral("<b><span style=\"color:blue\">%1</span></b>").arg(text);
    case dlsError:
        return QStringLiteral("<b><span style=\"color:red\">%1</span></b>").arg(text);
    case dlsNormal:
        break;
    }
    return text;
}

} // namespace

TFormDownload::TFormDownload(const TDataFileDownloadSettings &settings, bool confirmRetry, int autoConfirmTimeoutSec,
                             QWidget *parent)
    : TFormZemlarExpert(parent), FRun(settings), FConfirmRetry(confirmRetry),
      FAutoConfirmTimeoutSec(autoConfirmTimeoutSec)
{
    setObjectName(QStringLiteral("TFormDownload"));
    setWindowTitle(texts::DlCaption);
    resize(530, 450);
    auto *layout = new QVBoxLayout(this);
    FLog = new QTextEdit(this);
    FLog->setObjectName(QStringLiteral("MemoLog"));
    FLog->setReadOnly(true);
    layout->addWidget(FLog, 3);
    FProgress = new QProgressBar(this);
    FProgress->setTextVisible(false);
    layout->addWidget(FProgress);
    auto *counters = new QGridLayout;
    // Lays out a 2×2 grid, with each caption followed by its value label. Entry i goes to row i/2
    // and caption column (i%2)*2; for example, i=3 lands in row 1, columns 2 and 3.
    const QString captions[4] = {texts::DlFilesTotal, texts::DlFilesDone, texts::DlBytesIn, texts::DlBytesOut};
    for (int i = 0; i < 4; ++i) {
        counters->addWidget(new QLabel(captions[i], this), i / 2, (i % 2) * 2);
        FCounters[i] = new QLabel(QStringLiteral("0"), this);
        counters->addWidget(FCounters[i], i / 2, (i % 2) * 2 + 1);
    }
    layout->addLayout(counters);
    FTable = new QTableWidget(0, 4, this);
    FTable->setObjectName(QStringLiteral("GridFiles"));
    FTable->setHorizontalHeaderLabels({QString(), texts::DlColFile, texts::DlColDonePercent, texts::DlColDoneBytes});
    FTable->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    FTable->setColumnWidth(0, 24);
    FTable->verticalHeader()->hide();
    FTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(FTable, 2);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    FButton = new QPushButton(QStringLiteral("Отмена"), this);
    FButton->setObjectName(QStringLiteral("BtnCancel"));
    FButton->setFixedSize(90, 25);
    buttons->addWidget(FButton);
    layout->addLayout(buttons);
    connect(FButton, &QPushButton::clicked, this, &TFormDownload::ButtonClicked);

    // The run reports only through these hooks, and each one writes straight into this window's
    // widgets.
    FRun.OnLog = [this](const QString &line, TDownloadLogStyle style) { AddLogLine(line, style); };
    FRun.OnProgress = [this](int min, int max, int position) {
        FProgress->setRange(min, max);
        FProgress->setValue(position);
    };
    FRun.OnStat = [this] { RefreshCounters(); };
    FRun.OnFiles = [this](const TEventFiles &event) { ShowFileEvent(event); };
}

TFormDownload::~TFormDownload()
{
    // Asks a run that may still be going to cancel before the window is torn down.
    FRun.Cancel();
}

void TFormDownload::Init(const TFormDataFileDownloadParams &params)
{
    // The run is initialised first, so that the caption shown comes from the new parameters.
    FRun.Init(params);
    setWindowTitle(FRun.Caption());
    FLog->clear();
    FFiles.Clear();
    FTable->setRowCount(0);
    FProgress->setRange(0, 100);
    FProgress->setValue(0);
    RefreshCounters();
}

void TFormDownload::showEvent(QShowEvent *event)
{
    TFormZemlarExpert::showEvent(event);
    // FStarted limits the start to the first show. Closing is blocked while the run works. The
    // zero-delay timer lets the show complete before Start blocks inside the run.
    if (!FStarted) {
        FStarted = true;
        SetCanClose(false);
        QTimer::singleShot(0, this, &TFormDownload::Start);
    }
}

void TFormDownload::keyPressEvent(QKeyEvent *event)
{
    // Escape acts like the Cancel button only while the run works; otherwise the base class
    // handles it.
    if (event->key() == Qt::Key_Escape && FRunning) {
        ButtonClicked();
        return;
    }
    TFormZemlarExpert::keyPressEvent(event);
}

void TFormDownload::AddLogLine(const QString &line, TDownloadLogStyle style)
{
    FLog->append(LogHtml(line, style));
}

void TFormDownload::RefreshCounters()
{
    FCounters[0]->setText(FormatByteCount(FRun.FileCount()));
    FCounters[1]->setText(FormatByteCount(FRun.FileDone()));
    FCounters[2]->setText(FormatByteCount(FRun.TrafficIn()));
    FCounters[3]->setText(FormatByteCount(FRun.TrafficOut()));
}

void TFormDownload::ShowFileEvent(const TEventFiles &event)
{
    // Apply returns the row index the event touched, or a negative value when it touched none. The
    // table then grows to that index on demand.
    const int index = FFiles.Apply(event);
    if (index < 0)
        return;
    const TDownloadFileTable::TRow &row = FFiles.Rows()[index];
    if (index >= FTable->rowCount())
        FTable->setRowCount(index + 1);
    const bool list = TDownloadFileTable::IsListRequest(row.FileNameServer);
    const bool packed = TDownloadFileTable::IsHistoryDataFile(row.FileNameServer);
    // A row state of 0, 1 or 2 picks blue, dark green or red. State 2 also sets the file name in
    // bold red.
    static const QColor lamps[3] = {Qt::blue, Qt::darkGreen, Qt::red};
    auto *lamp = new QTableWidgetItem(QStringLiteral("●"));
    lamp->setForeground(lamps[row.FileState]);
    FTable->setItem(index, 0, lamp);
    auto *name = new QTableWidgetItem(list ? texts::DlListRequest : row.FileNameServer);
    if (row.FileState == 2) {
        name->setForeground(Qt::red);
        QFont bold = name->font();
        bold.setBold(true);
        name->setFont(bold);
    }
    FTable->setItem(index, 1, name);
    // The progress bar of a row is created on the first event for that row and reused on later
    // ones.
    auto *bar = qobject_cast<QProgressBar *>(FTable->cellWidget(index, 2));
    if (!bar) {
        bar = new QProgressBar(FTable);
        FTable->setCellWidget(index, 2, bar);
    }
    bar->setValue(row.Progress);
    bar->setTextVisible(!packed);
    const char *colour = row.FileState == 0 ? "blue" : row.FileState == 1 ? "green" : "red";
    bar->setStyleSheet(QStringLiteral("QProgressBar::chunk { background: %1; }").arg(QLatin1String(colour)));
    FTable->setItem(index, 3, new QTableWidgetItem(FormatByteCount(row.BytesReadCount)));
}

// Each pass processes events for up to 50 ms. Hiding the window ends the wait early.
void TFormDownload::Pause(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms && isVisible())
        QApplication::processEvents(QEventLoop::AllEvents, 50);
}

void TFormDownload::Start()
{
    FRunning = true;
    // Run blocks this thread. The idle hook keeps the window responsive, so the button and Escape
    // can still reach ButtonClicked during the run.
    FRun.OnIdle = [] { QApplication::processEvents(QEventLoop::AllEvents, 50); };
    const QString error = FRun.Run();
    FRunning = false;
    SetCanClose(true);
    const TFormDataFileDownloadParams &params = FRun.Params();
    if (error.isEmpty()) {
        FFinishedOK = true;
        FButton->setText(QStringLiteral("OK"));
        FButton->setObjectName(QStringLiteral("BtnOK"));
        FButton->setEnabled(true);
        FButton->setDefault(true);
        // Auto-close needs a positive timeout. The isVisible check skips the click when the window
        // was already closed during the pause.
        if (params.AutoCloseOnOK && params.AutoCloseOnOKTimeout > 0) {
            Pause(params.AutoCloseOnOKTimeout);
            if (isVisible())
                FButton->click();
        }
        return;
    }
    FButton->setText(texts::DlClose);
    FButton->setEnabled(true);
    // The retry question is asked only when enabled and the error was not a user cancel. The
    // timeout converts seconds to ms, with negative values clamped to 0 (5 becomes 5000). The
    // answer is kept for RetryOnError, and the window closes as rejected.
    if (FConfirmRetry && !FRun.UserCancelled()) {
        const int answer =
            ShowMessageBox(texts::DlRetryQuestion, texts::DlRetryCaption, qmbkWarning, true, 3000,
                           std::max(0, FAutoConfirmTimeoutSec) * 1000, qmbdbButton1, qmbbYesNo);
        FRetryOnError = answer == mrYes;
        done(QDialog::Rejected);
        return;
    }
    if (params.AutoCloseOnError && params.AutoCloseOnErrorTimeout > 0) {
        Pause(params.AutoCloseOnErrorTimeout);
        if (isVisible())
            done(QDialog::Rejected);
    }
}

void TFormDownload::ButtonClicked()
{
    // While the run works, the button cancels it and is disabled against repeated clicks.
    // Afterwards it closes the window, as Accepted only after a successful run.
    if (FRunning) {
        FButton->setEnabled(false);
        FRun.Cancel();
        return;
    }
    done(FFinishedOK ? QDialog::Accepted : QDialog::Rejected);
}

TZemlarExpertDownloader::TDownloadWindow FormDownloadWindow(QWidget *parent)
{
    // QPointer becomes null if the parent is destroyed before the callable runs; the form is then
    // created without a parent.
    return [owner = QPointer<QWidget>(parent)](const TDataFileDownloadSettings &settings,
                                               const TZemlarExpertSystemParams &params,
                                               const TFormDataFileDownloadParams &runParams) {
        // The form lives on the stack for one exec, and its error text and retry choice are read
        // before it is destroyed.
        TFormDownload form(settings, params.DownloadConfirmRetry, params.DownloadAutoConfirmTimeout, owner.data());
        form.Init(runParams);
        form.exec();
        return TZemlarExpertDownloader::TWindowResult{form.ErrorStr(), form.RetryOnError()};
    };
}

} // namespace zemlar
