#pragma once
// Base of the worker threads: created suspended, started by its creator after
// it has set the properties; a finish status that only the first of success,
// error and cancellation sets; a guarded error list; a pause flag; a log hook.
//
// Every wait of a worker is cancellable: Stop (or RequestStop) wakes at once
// the thread's own waits (WaitWhilePaused, SleepFor) and any wait that was
// given StopToken(), such as TObjectQueue::WaitPopTop. Blocking work that
// cannot wait on a token (a socket transfer) registers a std::stop_callback
// on StopToken() that aborts it.
//
// A pool of workers is a list of threads over one shared queue: RequestStop
// on each of them, then Stop (or WaitFor) on each, so that they wind down
// together instead of one after another.

#include "shell/LoggerTypes.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>

namespace zemlar {

enum TThreadExFinishStatus { fsUnknown, fsOK, fsError, fsCancel };

class TThreadEx;
// Called on the thread that logs, which is usually the worker itself.
using TThreadExLogEvent = std::function<void(TThreadEx *sender, const QString &msgStr, TLoggerMessageType msgType,
                                             TLoggerMessageSender msgSender, TLoggerMessageEvent msgEvent)>;

class TThreadEx {
public:
    TThreadEx();
    // Stops the thread if it still runs. A descendant whose DoExecute uses
    // its own members calls Stop() in its own destructor: by the time this
    // one runs they are gone.
    virtual ~TThreadEx();
    TThreadEx(const TThreadEx &) = delete;
    TThreadEx &operator=(const TThreadEx &) = delete;

    // Resumes the suspended thread. Only the first call starts it; a thread
    // stopped before it was started never runs. False when it does not start.
    bool Start();
    // Finish status fsCancel (when still unknown), stop request, and the wait
    // for the body to end. From the worker itself it only requests.
    virtual void Stop();
    // The first half of Stop: returns at once.
    void RequestStop();
    // Waits while the body runs: returns at once for a thread that was never
    // started, and from the worker itself.
    void WaitFor();
    // The same with a bound; true when the body does not run (any more).
    bool WaitFor(std::chrono::milliseconds timeout);

    bool Started() const;
    bool Finished() const;
    // True once a stop was requested.
    bool Terminated() const { return FStop.stop_requested(); }
    std::stop_token StopToken() const { return FStop.get_token(); }

    TThreadExFinishStatus FinishStatus() const { return FFinishStatus.load(); }

    // DoLog, then the log hook.
    void Log(const QString &msgStr, TLoggerMessageType msgType, TLoggerMessageSender msgSender,
             TLoggerMessageEvent msgEvent);

    int ErrorsCount() const;
    QString ErrorsText() const;
    void ErrorsClear();

    bool IsPaused() const;
    void SetIsPaused(bool paused);
    void PauseBegin() { SetIsPaused(true); }
    void PauseEnd() { SetIsPaused(false); }

    // Both are read by the worker: set them before Start.
    bool DateTimeOnErrorText() const { return FDateTimeOnErrorText.load(); }
    void SetDateTimeOnErrorText(bool on) { FDateTimeOnErrorText.store(on); }
    void SetOnLog(TThreadExLogEvent handler) { FOnLog = std::move(handler); }

protected:
    // Adds error messages to the error list; other types are ignored.
    virtual void DoLog(const QString &msgStr, TLoggerMessageType msgType, TLoggerMessageSender msgSender,
                       TLoggerMessageEvent msgEvent);
    // The work. An exception ends it with fsError and an error line.
    virtual void DoExecute() = 0;

    // Sets the status only while it is fsUnknown; true when this call set it.
    bool SetFinishStatus(TThreadExFinishStatus status);

    // For the worker's loop: blocks while paused. False when a stop was
    // requested (at once, also in the middle of a pause).
    bool WaitWhilePaused();
    // Sleeps for the time or until a stop request; false when stopped.
    bool SleepFor(std::chrono::milliseconds time);

private:
    enum TRunState { rsSuspended, rsRunning, rsFinished };

    void Execute();
    void AddError(const QString &text);

    mutable std::mutex FCS; // guards the error list, the pause flag and the run state
    std::condition_variable_any FChanged; // pause ended, body ended, or a stop request
    QStringList FErrors;
    bool FIsPaused = false;
    TRunState FRunState = rsSuspended;

    std::atomic<bool> FDateTimeOnErrorText{true};
    std::atomic<TThreadExFinishStatus> FFinishStatus{fsUnknown};
    TThreadExLogEvent FOnLog;
    std::stop_source FStop;

    std::mutex FJoinLock; // one joiner at a time
    std::thread FThread;
};

} // namespace zemlar
