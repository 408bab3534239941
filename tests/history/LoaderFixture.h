/*
 * Gives each history loader test a loader wired to fakes that live in its public fields. The
 * constructor builds the options store inside the temporary home and hands it to the loader. It
 * then points the loader's clock, message box, error handler and close signal at `now`, `boxes`,
 * `errors` and `closes`. A test usually calls StartArchive, which also saves options for the
 * archive's port, and then installs a view with AnswerWith before the loader shows its window.
 * Afterwards the test reads the recorded boxes, errors and close counts and the files left under
 * the temporary home.
 */
#pragma once
// A history loader over its own options file and application data folder,
// pointed at the stand-in archive on a loopback port. Boxes, errors and
// closings are recorded; the clock stands at 07.05.2026 12:00.

#include "common/ArchiveServer.h"
#include "common/TempEnv.h"
#include "history/loader/HistoryLoader.h"
#include "monitor/ApplicationOptions.h"
#include "monitor/OptionsStore.h"
#include "shell/Errors.h"

#include <QDirIterator>
#include <QElapsedTimer>

#include <memory>

namespace zemlar::testkit {

// Converts a local date and time into a TDateTime through QDateTimeToDateTime; seconds are always
// zero.
inline TDateTime At(int year, int month, int day, int hour = 0, int minute = 0)
{
    return QDateTimeToDateTime(QDateTime(QDate(year, month, day), QTime(hour, minute)));
}

inline QByteArray ReadBytes(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened reads as an empty array, so a missing file and an empty one
    // look the same to the caller.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct TBox {
    QString Text;
    QString Caption;
    int Kind = -1;
};

class LoaderFixture {
public:
    LoaderFixture()
    {
        // The store is made first because the loader is given `*store`. Since `loader` is declared
        // after `store`, it is destroyed before the store it was given.
        store = std::make_unique<TOptionsStore>(xdg.Path() + "/Zemlar_2011_Personal.ini");
        loader = std::make_unique<THistoryLoader>(*store, AppFolder());
        loader->SetFtpLimits(5000, 10);
        // The clock reads `now` on each call, so a test may move the time after construction and
        // the loader sees the new value.
        loader->SetClock([this] { return now; });
        // Every box is recorded and answered with mrOk at once, so no dialog blocks the test; the
        // remaining parameters are ignored.
        loader->SetMessageBox([this](const QString &text, const QString &caption, int kind, bool, int, int,
                                     TqenMessageBoxDefButton, TqenMessageBoxButtons) {
            boxes.push_back({text, caption, kind});
            return int(mrOk);
        });
        loader->SetErrorHandler([this](const std::exception &error) { errors << DescribeException(error); });
        // Counts each closeRequested; AnswerWith compares this count before and after a load to
        // tell whether the loader closed its own window.
        QObject::connect(loader.get(), &THistoryLoader::closeRequested, [this] { ++closes; });
    }

    QString AppFolder() const { return xdg.Path() + "/app/"; }
    QString DataPath(const QString &relative) const { return AppFolder() + "DATA/" + relative; }

    // Options for the archive on this port: objects 12 and 15, live mode.
    TApplicationOptions Options(quint16 port) const
    {
        TApplicationOptions o = GetDefaultOptions();
        o.DemoMode = false;
        o.ObjectAmount = 2;
        o.ObjectNumber[0] = 12;
        o.ObjectNumber[1] = 15;
        o.ServerIP = QStringLiteral("127.0.0.1");
        o.ArchivesServerPort = port;
        o.Login = o.Password = QStringLiteral("kvarnoplit");
        return o;
    }
    // Writes the options through the same store the loader was built on.
    void Configure(const TApplicationOptions &options) { store->SaveOptionsToIniFile(options, true); }
    bool StartArchive(const QStringList &arguments = {})
    {
        // If the archive fails to start, nothing is saved and the options file keeps whatever it
        // held before.
        if (!archive.Start(arguments))
            return false;
        Configure(Options(archive.Port()));
        return true;
    }

    // The modal window's part: "Применить" with this input once it shows;
    // the user closes it when the load left it open (userCloses).
    void AnswerWith(const TLoadHistoryInput &input)
    {
        TLoadHistoryView view;
        // Captures `input` by value, so the caller's copy may be gone by the time the loader shows
        // the view.
        view.ShowModal = [this, input] {
            ++shown;
            const int closesBefore = closes;
            loader->Apply(input);
            WaitWhileLoading();
            // No closeRequested during the load means the window stayed open; the user's close is
            // counted and made through Close so that ShowModal returns.
            if (closes == closesBefore) {
                ++userCloses;
                loader->Close();
            }
        };
        loader->SetView(view);
    }
    static TLoadHistoryInput Span(int objectIndex, int spanIndex, bool autoLoad = false)
    {
        TLoadHistoryInput input;
        input.ObjectIndex = objectIndex;
        input.SpanIndex = spanIndex;
        input.AutoLoadTrack = autoLoad;
        return input;
    }
    static TLoadHistoryInput Period(int objectIndex, TDateTime start, TDateTime finish)
    {
        TLoadHistoryInput input;
        input.ObjectIndex = objectIndex;
        input.StartDate = start;
        input.FinishDate = finish;
        return input;
    }

    // Pumps events in slices of up to 10 ms so the loader's queued work and signals can run.
    // Returns true once IsLoading turns false, and false if `ms` pass while it is still loading.
    bool WaitWhileLoading(int ms = 30000)
    {
        QElapsedTimer timer;
        timer.start();
        while (loader->IsLoading()) {
            if (timer.elapsed() > ms)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return true;
    }

    // Every file below the temporary home, relative to it.
    QStringList FilesBelowHome() const
    {
        QStringList files;
        // Hidden and system files are included; sorting afterwards makes the list independent of
        // directory order.
        QDirIterator it(xdg.Path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << QDir(xdg.Path()).relativeFilePath(it.next());
        files.sort();
        return files;
    }

    // Declared before archive, store and loader, so it is destroyed after them and the folder
    // outlives everything that writes into it.
    TempXdg xdg;
    ArchiveServer archive;
    std::unique_ptr<TOptionsStore> store;
    std::unique_ptr<THistoryLoader> loader;
    std::vector<TBox> boxes;
    QStringList errors;
    int closes = 0;
    int userCloses = 0;
    int shown = 0;
    TDateTime now = At(2026, 5, 7, 12);
};

} // namespace zemlar::testkit
