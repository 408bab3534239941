#include "FetchCommand.h"

#include "download/DataFileDownload.h"
#include "monitor/OptionsStore.h"

#include <QCoreApplication>
#include <QDate>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QStandardPaths>

#include <csignal>
#include <unistd.h>

namespace zemlar {

namespace {

const QString FetchUsage = QStringLiteral(
    "Использование: zemlar-cli fetch --objects N[,N...] --from ДД.ММ.ГГГГ --to ДД.ММ.ГГГГ [--photos]\n"
    "                               [--threads K] [--mode reconnect|relogon|keep] [--server N]\n"
    "Загружает файлы дней объектов (или фото) с сервера архива и импортирует их, как окно загрузки.\n"
    "Сервер, порт архива и учетная запись берутся из файла настроек клиента.");

int gSignalPipe[2] = {-1, -1};

void OnSigInt(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(gSignalPipe[1], &byte, 1);
}

} // namespace

bool CliDownloadSettings(int threads, TDataFileDownloadSettings &settings, QString &error)
{
    // The connection the client hands to its offline side: the options file.
    const QString iniFileName = DefaultIniFileName();
    if (!QFileInfo(iniFileName).isFile()) {
        error = QStringLiteral("Файл настроек не найден: %1").arg(iniFileName);
        return false;
    }
    TOptionsStore store(iniFileName);
    const TApplicationOptions options = store.GetApplicationOptions();
    TZemlarExpertSystemParams params;
    params.Defaults();
    params.ServerHost = options.ServerIP;
    params.ServerPortFTP = options.ArchivesServerPort;
    params.Login = options.Login;
    params.Password = options.Password;
    if (threads >= 0)
        params.DataFilesLoadThreadCount = threads;

    const QString home = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                         QStringLiteral("/Zemlar 2011 Expert/");
    const TZemlarExpertDataFolders folders{home + QStringLiteral("data/server/"), home + QStringLiteral("data/local/"),
                                           home + QStringLiteral("temp/")};
    settings = DataFileDownloadSettings(params, folders);
    return true;
}

QString CliDownloadDayFiles(const TZemlarExpertObjectHandles &objects, TDateTime first, TDateTime last,
                            QTextStream &log)
{
    TDataFileDownloadSettings settings;
    QString error;
    if (!CliDownloadSettings(-1, settings, error))
        return error;
    TFormDataFileDownloadParams runParams;
    runParams.FileType = odftMDAT;
    runParams.Objects = objects;
    runParams.DateBeg = first;
    runParams.DateEnd = last;
    TDataFileDownload run(settings);
    try {
        run.Init(runParams);
    } catch (const EException &e) {
        return e.Message();
    }
    run.OnLog = [&log](const QString &line, TDownloadLogStyle) {
        QString text = line;
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        log << text << Qt::endl;
    };
    return run.Run();
}

int RunFetchCommand(const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    QStringList objectsText;
    QDate from, to;
    bool photos = false;
    int threads = -1;
    int serverID = 0;
    TFileDownloadConnectionMode mode = dcmReLogon;
    const auto usage = [&](const QString &problem) {
        err << problem << Qt::endl << FetchUsage << Qt::endl;
        return 2;
    };
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString a = arguments[i];
        if (a == QLatin1String("--photos")) {
            photos = true;
            continue;
        }
        if (a == QLatin1String("-h") || a == QLatin1String("--help")) {
            out << FetchUsage << Qt::endl;
            return 0;
        }
        if (i + 1 >= arguments.size())
            return usage(QStringLiteral("Не задано значение %1.").arg(a));
        const QString v = arguments[++i];
        bool ok = true;
        if (a == QLatin1String("--objects"))
            objectsText = v.split(QLatin1Char(','), Qt::SkipEmptyParts);
        else if (a == QLatin1String("--from"))
            from = QDate::fromString(v, QStringLiteral("dd.MM.yyyy"));
        else if (a == QLatin1String("--to"))
            to = QDate::fromString(v, QStringLiteral("dd.MM.yyyy"));
        else if (a == QLatin1String("--threads"))
            threads = v.toInt(&ok);
        else if (a == QLatin1String("--server"))
            serverID = v.toInt(&ok);
        else if (a == QLatin1String("--mode")) {
            if (v == QLatin1String("reconnect"))
                mode = dcmForceReconnect;
            else if (v == QLatin1String("relogon"))
                mode = dcmReLogon;
            else if (v == QLatin1String("keep"))
                mode = dcmKeepLogon;
            else
                ok = false;
        } else
            return usage(QStringLiteral("Лишний аргумент: \"%1\".").arg(a));
        if (!ok)
            return usage(QStringLiteral("Некорректное значение %1: \"%2\".").arg(a, v));
    }
    if (objectsText.isEmpty() || !from.isValid() || !to.isValid() || from > to)
        return usage(QStringLiteral("Не заданы объекты или период."));
    TZemlarExpertObjectHandles objects;
    for (const QString &text : objectsText) {
        bool ok = false;
        const int number = text.toInt(&ok);
        if (!ok || !IsValidObjectNumber(number) || !IsValidServerID(serverID))
            return usage(QStringLiteral("Некорректный номер объекта: \"%1\".").arg(text));
        TZemlarExpertObjectHandle handle;
        handle.ServerID = quint8(serverID);
        handle.ObjectNumber = number;
        objects << handle;
    }

    TDataFileDownloadSettings settings;
    QString settingsError;
    if (!CliDownloadSettings(threads, settings, settingsError)) {
        err << settingsError << Qt::endl;
        return 1;
    }
    settings.Server.ConnectionMode = mode;

    TFormDataFileDownloadParams runParams;
    runParams.FileType = photos ? odftJPG : odftMDAT;
    runParams.Objects = objects;
    runParams.DateBeg = EncodeDateTime(from, QTime(0, 0));
    runParams.DateEnd = EncodeDateTime(to, QTime(0, 0));

    TDataFileDownload run(settings);
    try {
        run.Init(runParams);
    } catch (const EException &e) {
        err << e.Message() << Qt::endl;
        return 2;
    }
    run.OnLog = [&out](const QString &line, TDownloadLogStyle) {
        QString text = line;
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        out << text << Qt::endl;
    };

    // Ctrl+C: the handler only writes to a pipe; the run's thread cancels.
    if (::pipe(gSignalPipe) == 0) {
        auto *notifier = new QSocketNotifier(gSignalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
        QObject::connect(notifier, &QSocketNotifier::activated, [&run] {
            char byte;
            [[maybe_unused]] const auto got = ::read(gSignalPipe[0], &byte, 1);
            run.Cancel();
        });
        struct sigaction action = {};
        action.sa_handler = &OnSigInt;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, nullptr);
        sigaction(SIGTERM, &action, nullptr);
    }
    const QString error = run.Run();
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    return error.isEmpty() ? 0 : 1;
}

} // namespace zemlar
