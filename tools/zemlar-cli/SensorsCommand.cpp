#include "SensorsCommand.h"

#include "FetchCommand.h"

#include "monitor/MonitorController.h"
#include "monitor/OptionsStore.h"
#include "player/report/ReportDiscreteSensors.h"
#include "player/report/ReportView.h"

#include <QDate>
#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>

#include <cmath>
#include <cstdio>

namespace zemlar {

namespace {

const QString SensorsUsage = QStringLiteral(
    "Использование:\n"
    "  zemlar-cli sensors --objects N[,N...] --from ДД.ММ.ГГГГ --to ДД.ММ.ГГГГ --sensor ДАТЧИК\n"
    "                     [--join С] [--min С] [--factor Ф] [--state СОСТОЯНИЕ] [--offline]\n"
    "                     [--format xlsx|html|xml|txt -o ФАЙЛ]\n"
    "\n"
    "Отчет по дискретным датчикам по файлам дней (.mdat) каталога data/local программы.\n"
    "Без -o выводит детальный уровень: строка заголовков, затем строки, поля через табуляцию,\n"
    "длительности в целых секундах. С --format и -o записывает все уровни отчета в файл.\n"
    "\n"
    "  --objects N,...   номера объектов (сервер 0)\n"
    "  --sensor ДАТЧИК   opvTankSensor, opvKungSensor, opvEngineSensor, opvExtOut1, opvExtOut2, opvAlertButton\n"
    "  --join С          максимальный интервал между точками, секунд (600)\n"
    "  --min С           минимальная длительность стадии, секунд (30)\n"
    "  --factor Ф        коэффициент расчетного параметра, единиц в час (10)\n"
    "  --state СОСТОЯНИЕ \"Включено\" или \"Выключено\" (Включено)\n"
    "  --offline         без загрузки недостающих файлов с сервера\n"
    "\n"
    "Код завершения: 0 - успешно, 1 - отчет не создан, 2 - ошибка в аргументах.\n");

enum { ExitOk = 0, ExitFailed = 1, ExitUsage = 2 };

struct TUsageError {
    QString Text;
};

void Print(FILE *AStream, const QString &AText)
{
    const QByteArray bytes = AText.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), AStream);
    std::fflush(AStream);
}

void PrintError(const QString &AText)
{
    Print(stderr, AText.endsWith(QLatin1Char('\n')) ? AText : AText + QLatin1Char('\n'));
}

QDate ParseDate(const QString &AText)
{
    const QDate date = QDate::fromString(AText, QStringLiteral("dd.MM.yyyy"));
    if (!date.isValid())
        throw TUsageError{QStringLiteral("Некорректная дата: \"%1\" (ожидается ДД.ММ.ГГГГ).").arg(AText)};
    return date;
}

int ParseSeconds(const QString &AName, const QString &AText)
{
    bool ok = false;
    const int value = AText.toInt(&ok);
    if (!ok)
        throw TUsageError{QStringLiteral("Некорректное значение --%1: \"%2\".").arg(AName, AText)};
    return value;
}

QString ExpertHomeDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Zemlar 2011 Expert/");
}

} // namespace

int RunSensorsCommand(const QStringList &AArguments)
{
    try {
        static const QStringList valued{"objects", "from", "to", "sensor", "join", "min", "factor", "state", "format",
                                        "output"};
        QHash<QString, QString> values;
        bool offline = false;
        for (int i = 0; i < AArguments.size(); ++i) {
            QString argument = AArguments[i];
            if (argument == QLatin1String("-h") || argument == QLatin1String("--help")) {
                Print(stdout, SensorsUsage);
                return ExitOk;
            }
            if (argument == QLatin1String("--offline")) {
                offline = true;
                continue;
            }
            if (argument == QLatin1String("-o"))
                argument = QStringLiteral("--output");
            const QString name = argument.mid(2);
            if (!argument.startsWith(QLatin1String("--")) || !valued.contains(name))
                throw TUsageError{QStringLiteral("Лишний аргумент: \"%1\". Справка: --help").arg(AArguments[i])};
            if (i + 1 >= AArguments.size())
                throw TUsageError{QStringLiteral("Не задан параметр --%1.").arg(name)};
            values.insert(name, AArguments[++i]);
        }
        const auto required = [&](const char *name) {
            const QString value = values.value(QString::fromLatin1(name));
            if (value.isEmpty())
                throw TUsageError{QStringLiteral("Не задан параметр --%1.").arg(QString::fromLatin1(name))};
            return value;
        };

        TZemlarExpertReportEnvironment env;
        env.DataLocalDir = ExpertHomeDir() + QStringLiteral("data/local/");
        env.ReportDir = ExpertHomeDir() + QStringLiteral("report/");
        // Missing day files come from the archive of the options file, as
        // "fetch" gets them; the download's log goes to stderr.
        env.Download = [](const TZemlarExpertObjectHandleArray &AObjects, TDateTime ADateBeg, TDateTime ADateEnd) {
            QTextStream log(stderr);
            return CliDownloadDayFiles(AObjects, ADateBeg, ADateEnd, log);
        };
        TZemlarExpertReportDiscreteSensors report(nullptr, env);
        TZemlarExpertReportDiscreteSensorsParams &params = *report.SensorsParams();
        for (const QString &number : required("objects").split(QLatin1Char(','))) {
            bool ok = false;
            const int object = number.trimmed().toInt(&ok);
            if (!ok)
                throw TUsageError{QStringLiteral("Некорректный номер объекта: \"%1\".").arg(number)};
            TZemlarExpertObjectHandle handle;
            handle.ObjectNumber = object;
            params.Objects.push_back(handle);
        }
        SortHandles(params.Objects);
        params.DateBeg = EncodeDateTime(ParseDate(required("from")), QTime(0, 0));
        params.DateEnd = EncodeDateTime(ParseDate(required("to")), QTime(0, 0));
        const QString sensor = required("sensor");
        if (!DiscreteSensorFromEnumName(sensor, params.ValueType))
            throw TUsageError{QStringLiteral("Неизвестный датчик: \"%1\".").arg(sensor)};
        params.BetweenPointMaxSeconds = ParseSeconds("join", values.value("join", QStringLiteral("600")));
        params.StageDurationMinSeconds = ParseSeconds("min", values.value("min", QStringLiteral("30")));
        bool ok = false;
        params.ResultFactor = values.value("factor", QStringLiteral("10")).toDouble(&ok);
        if (!ok || !std::isfinite(params.ResultFactor))
            throw TUsageError{QStringLiteral("Некорректное значение --factor: \"%1\".").arg(values.value("factor"))};
        const QString state = values.value("state", DiscreteSensorStateText(dssOn));
        params.ResultSensorState = dssUnknown;
        for (TDiscreteSensorState s : {dssUnknown, dssOff, dssOn})
            if (state == DiscreteSensorStateText(s))
                params.ResultSensorState = s;
        params.DownloadEnabled = !offline;
        params.CacheEnabled = true;

        const bool toFile = values.contains("format") || values.contains("output");
        TReportExportFormat format = refText;
        QString output;
        if (toFile) {
            if (!ReportExportFormatFromName(required("format"), format))
                throw TUsageError{
                    QStringLiteral("Неизвестный формат: \"%1\" (xlsx, html, xml или txt).").arg(values.value("format"))};
            output = required("output");
        }

        if (!offline) {
            // Online the data files would come from the archive of the
            // options file's server and account.
            const QString iniFileName = DefaultIniFileName();
            if (!QFileInfo(iniFileName).isFile()) {
                PrintError(QStringLiteral("Файл настроек не найден: %1").arg(iniFileName));
                return ExitFailed;
            }
        }
        report.Build();
        if (toFile)
            ExportReport(ReportSheets(report), format, output);
        else
            Print(stdout, ReportSheetText(ReportSheet(report, rlDetail)));
        return ExitOk;
    } catch (const TUsageError &error) {
        PrintError(error.Text);
        return ExitUsage;
    } catch (const EException &error) {
        PrintError(error.Message());
        return ExitFailed;
    } catch (const std::exception &error) {
        PrintError(DescribeException(error));
        return ExitFailed;
    }
}

} // namespace zemlar
