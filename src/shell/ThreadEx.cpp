#include "shell/ThreadEx.h"

#include "shell/Errors.h"
#include "shell/ObjectEx.h"
#include "shell/ShellTexts.h"

#include <QDateTime>
#include <system_error>

namespace zemlar {

namespace {

// The TThreadEx whose body runs on this thread, if any.
thread_local const TThreadEx *CurrentThreadEx = nullptr;

} // namespace

TThreadEx::TThreadEx() = default;

TThreadEx::~TThreadEx()
{
    Stop();
}

bool TThreadEx::Start()
{
    std::lock_guard guard(FCS);
    if (FRunState != rsSuspended || FStop.stop_requested())
        return false;
    try {
        // Created under the lock: the body cannot report its end before
        // FThread holds it, so a joiner that saw the end finds it there.
        FThread = std::thread([this] { Execute(); });
    } catch (const std::system_error &e) {
        FRunState = rsFinished;
        SetFinishStatus(fsError);
        AddError(DescribeException(e));
        return false;
    }
    FRunState = rsRunning;
    return true;
}

void TThreadEx::RequestStop()
{
    SetFinishStatus(fsCancel);
    {
        std::lock_guard guard(FCS);
        if (FRunState == rsSuspended)
            FRunState = rsFinished; // never runs now
    }
    // Wakes every wait that holds the token, FChanged's included.
    FStop.request_stop();
}

void TThreadEx::Stop()
{
    RequestStop();
    WaitFor();
}

void TThreadEx::WaitFor()
{
    if (CurrentThreadEx == this)
        return;
    {
        std::unique_lock lock(FCS);
        FChanged.wait(lock, [this] { return FRunState != rsRunning; });
    }
    std::lock_guard join(FJoinLock);
    if (FThread.joinable())
        FThread.join();
}

bool TThreadEx::WaitFor(std::chrono::milliseconds timeout)
{
    if (CurrentThreadEx == this)
        return false;
    {
        std::unique_lock lock(FCS);
        if (!FChanged.wait_for(lock, timeout, [this] { return FRunState != rsRunning; }))
            return false;
    }
    std::lock_guard join(FJoinLock);
    if (FThread.joinable())
        FThread.join();
    return true;
}

bool TThreadEx::Started() const
{
    std::lock_guard guard(FCS);
    return FRunState != rsSuspended;
}

bool TThreadEx::Finished() const
{
    std::lock_guard guard(FCS);
    return FRunState == rsFinished;
}

bool TThreadEx::SetFinishStatus(TThreadExFinishStatus status)
{
    TThreadExFinishStatus expected = fsUnknown;
    return FFinishStatus.compare_exchange_strong(expected, status);
}

void TThreadEx::Execute()
{
    CurrentThreadEx = this;
    try {
        DoExecute();
        SetFinishStatus(fsOK);
    } catch (const std::exception &e) {
        SetFinishStatus(fsError);
        Log(DescribeException(e), lmtError, lmsApplication, lmeCommon);
    } catch (...) {
        SetFinishStatus(fsError);
        Log(EException(texts::UnknownError).Describe(), lmtError, lmsApplication, lmeCommon);
    }
    CurrentThreadEx = nullptr;
    std::lock_guard guard(FCS);
    FRunState = rsFinished;
    FChanged.notify_all();
}

void TThreadEx::Log(const QString &msgStr, TLoggerMessageType msgType, TLoggerMessageSender msgSender,
                    TLoggerMessageEvent msgEvent)
{
    DoLog(msgStr, msgType, msgSender, msgEvent);
    if (FOnLog)
        FOnLog(this, msgStr, msgType, msgSender, msgEvent);
}

void TThreadEx::DoLog(const QString &msgStr, TLoggerMessageType msgType, TLoggerMessageSender msgSender,
                      TLoggerMessageEvent msgEvent)
{
    if (msgType != lmtError)
        return;
    const QString line = FDateTimeOnErrorText.load()
                             ? FormatErrorStamp(QDateTime::currentDateTime()) + QStringLiteral(" > ") + msgStr
                             : msgStr;
    std::lock_guard guard(FCS);
    AddError(line);
}

void TThreadEx::AddError(const QString &text)
{
    FErrors.append(text);
}

int TThreadEx::ErrorsCount() const
{
    std::lock_guard guard(FCS);
    return int(FErrors.size());
}

QString TThreadEx::ErrorsText() const
{
    std::lock_guard guard(FCS);
    return FErrors.join(QStringLiteral("\r\n"));
}

void TThreadEx::ErrorsClear()
{
    std::lock_guard guard(FCS);
    FErrors.clear();
}

bool TThreadEx::IsPaused() const
{
    std::lock_guard guard(FCS);
    return FIsPaused;
}

void TThreadEx::SetIsPaused(bool paused)
{
    {
        std::lock_guard guard(FCS);
        FIsPaused = paused;
    }
    FChanged.notify_all();
}

bool TThreadEx::WaitWhilePaused()
{
    std::unique_lock lock(FCS);
    return FChanged.wait(lock, FStop.get_token(), [this] { return !FIsPaused; }) && !FStop.stop_requested();
}

bool TThreadEx::SleepFor(std::chrono::milliseconds time)
{
    std::unique_lock lock(FCS);
    FChanged.wait_for(lock, FStop.get_token(), time, [] { return false; });
    return !FStop.stop_requested();
}

} // namespace zemlar
