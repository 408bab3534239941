#pragma once
// The monitoring window against the stand-in server, its options file in a
// temporary data folder and its message boxes recorded.

#include "MonitorFixture.h"
#include "monitor/MainForm.h"
#include "monitor/MonitorWindows.h"
#include "monitor/OptionsForm.h"
#include "shell/MessageBox.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <memory>

namespace zemlar::testkit {

struct FormFixture : TServerEnv {
    std::unique_ptr<TMainForm> Form;
    QList<TMessageBoxRequest> Boxes;

    explicit FormFixture(const QList<int> &configured) : FormFixture(LiveOptions(0, configured), true) {}
    // With livePort the options are pointed at the stand-in server.
    FormFixture(TApplicationOptions options, bool livePort)
    {
        if (livePort)
            options.DataServerPort = Server->Port();
        WriteOptions(options);
        SetMessageBoxHook([this](const TMessageBoxRequest &r) {
            Boxes.append(r);
            return int(mrNo);
        });
        Form = std::make_unique<TMainForm>();
        Session().SetTimerDriven(false);
        Session().SetConnectTimeout(2000);
    }
    ~FormFixture()
    {
        Form.reset();
        SetMessageBoxHook(nullptr);
        TOptionsForm::SetChangePasswordHook({});
        TOptionsForm::SetTrackFilterHook({});
        TOptionsForm::SetObjectOptionsHook({});
    }

    // The windows the program opens from the main window, as the program wires them.
    void WireWindows() { WireMonitorWindows(*Form); }

    TMonitorController &Controller() { return Form->Controller(); }
    TMonitorSession &Session() { return Form->Controller().Session(); }
    const TObjectTableModel &Model() { return Form->Controller().Model(); }
    bool Until(const std::function<bool()> &done, int maxTicks = 400) { return TickUntil(Session(), done, maxTicks); }
    // Shows the window and waits for its own click on "Подключиться".
    bool ShowAndWaitForStart()
    {
        Form->show();
        for (int i = 0; i < 200 && !Controller().ProgramIsStarted(); ++i)
            Pump(5);
        return Controller().ProgramIsStarted();
    }
    QPushButton *Button(const char *name) { return Form->findChild<QPushButton *>(QLatin1String(name)); }
    QStringList BoxTexts() const
    {
        QStringList texts;
        for (const TMessageBoxRequest &box : Boxes)
            texts << box.text;
        return texts;
    }
};

// Runs act on the next modal window of type T once it is shown (the click
// that opens it does not return before the window closes).
template <class T> void OnModal(std::function<void(T *)> act)
{
    auto *poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, act] {
        auto *window = qobject_cast<T *>(QApplication::activeModalWidget());
        if (!window || !window->isVisible())
            return;
        poll->stop();
        poll->deleteLater();
        act(window);
    });
    poll->start();
}

} // namespace zemlar::testkit
