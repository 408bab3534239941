/*
 * TLambdaThread runs a body on a worker thread under TThreadEx. The tests check five behaviours. A
 * finish status is set once: the first of the body's end, an error or a stop wins. Exceptions and
 * error-level log messages go into a text list. Pause holds a loop that calls WaitWhilePaused.
 * Stop wakes SleepFor at once. Stop works from inside the body. TProgress lets the test block
 * until the worker has made a given number of steps.
 */
#include "shell/LambdaThread.h"

#include "shell/Errors.h"
#include "shell/ThreadEx.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <latch>
#include <mutex>
#include <stdexcept>
#include <thread>

using namespace zemlar;
using namespace zemlar::test;
using namespace std::chrono_literals;

namespace {

// Far above any wake-up latency: the tests prove that a wait ends, not how fast.
constexpr auto Generous = 5s;

// Measures how long f takes on the steady clock.
template <class F>
std::chrono::steady_clock::duration Timed(F &&f)
{
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::steady_clock::now() - start;
}

// A counter the test can wait on.
struct TProgress {
    std::mutex Lock;
    std::condition_variable Changed;
    int Count = 0;

    // The count is raised under the lock and waiters are notified after it is released.
    void Step()
    {
        {
            std::lock_guard guard(Lock);
            ++Count;
        }
        Changed.notify_all();
    }
    int Value()
    {
        std::lock_guard guard(Lock);
        return Count;
    }
    bool WaitAbove(int value)
    {
        std::unique_lock lock(Lock);
        // Returns false if Generous passes without Count rising above value.
        return Changed.wait_for(lock, Generous, [&] { return Count > value; });
    }
};

} // namespace

TEST(ThreadEx, StoppedBeforeStartNeverRunsAndEndsCancelled)
{
    std::atomic<bool> ran{false};
    TLambdaThread thread([&](TLambdaThread &) { ran = true; });
    // Before Start the status is unknown and WaitFor returns at once, since nothing runs.
    EXPECT_EQ(thread.FinishStatus(), fsUnknown);
    EXPECT_FALSE(thread.Started());
    thread.WaitFor(); // nothing runs, nothing to wait for
    EXPECT_TRUE(thread.WaitFor(0ms));

    // A stop before start marks the thread cancelled, finished and terminated, and Start is then
    // refused.
    thread.Stop();
    EXPECT_EQ(thread.FinishStatus(), fsCancel);
    EXPECT_TRUE(thread.Finished());
    EXPECT_TRUE(thread.Terminated());
    EXPECT_FALSE(thread.Start());
    thread.WaitFor();
    EXPECT_FALSE(ran);
    EXPECT_EQ(thread.ErrorsCount(), 0);
}

TEST(ThreadEx, ExceptionInsideIsListedAndEndsWithError)
{
    struct TCase {
        const char *Name;
        std::function<void()> Raise;
        QString Text;
    };
    // An own error class reads "Class: message", a standard exception "Exception: " plus what(),
    // and a thrown non-exception "Exception: " plus a fixed text.
    const TCase cases[] = {
        {"own", [] { throw EFileDownloadError(QStringLiteral("Список файлов некорректен.")); },
         QStringLiteral("EFileDownloadError: Список файлов некорректен.")},
        {"foreign", [] { throw std::runtime_error("disk full"); }, QStringLiteral("Exception: disk full")},
        {"not an exception class", [] { throw 42; }, QStringLiteral("Exception: Неизвестная ошибка.")},
    };
    // A dated line is "dd.MM.yyyy hh:mm:ss.zzz > " followed by the text, which group 1 captures.
    static const QRegularExpression stamped(R"(^\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d\.\d{3} > (.*)$)");
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        for (bool dated : {true, false}) {
            TLambdaThread thread([&](TLambdaThread &) { c.Raise(); });
            // The date stamp is set before Start, so it applies to the error the body raises.
            thread.SetDateTimeOnErrorText(dated);
            ASSERT_TRUE(thread.Start());
            ASSERT_TRUE(thread.WaitFor(Generous));
            EXPECT_EQ(thread.FinishStatus(), fsError);
            ASSERT_EQ(thread.ErrorsCount(), 1);
            const QString line = thread.ErrorsText();
            if (dated) {
                const auto match = stamped.match(line);
                ASSERT_TRUE(match.hasMatch()) << line.toStdString();
                EXPECT_EQ(match.captured(1), c.Text);
            } else {
                EXPECT_EQ(line, c.Text);
            }
            // A later stop keeps the first status.
            thread.Stop();
            EXPECT_EQ(thread.FinishStatus(), fsError);
        }
    }
}

TEST(ThreadEx, LogHookSeesEveryMessageAndTheListOnlyErrors)
{
    struct TSeen {
        TThreadEx *Sender;
        QString Text;
        TLoggerMessageType Type;
        TLoggerMessageSender Source;
        TLoggerMessageEvent Event;
    };
    std::vector<TSeen> seen; // written by the worker, read after WaitFor
    TLambdaThread thread([](TLambdaThread &self) {
        self.Log("connected", lmtInfo, lmsFTP, lmeConnect);
        self.Log("no reply", lmtError, lmsFTP, lmeTimeOut);
        self.Log("trace", lmtDebug, lmsFTP, lmeRead);
        self.Log("second", lmtError, lmsHTTP, lmeReceive);
    });
    thread.SetDateTimeOnErrorText(false);
    // The hook is set before Start, so it sees all four messages.
    thread.SetOnLog([&](TThreadEx *sender, const QString &text, TLoggerMessageType type, TLoggerMessageSender source,
                        TLoggerMessageEvent event) { seen.push_back({sender, text, type, source, event}); });
    ASSERT_TRUE(thread.Start());
    thread.WaitFor();

    EXPECT_EQ(thread.FinishStatus(), fsOK);
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[1].Sender, &thread);
    EXPECT_EQ(seen[1].Text, "no reply");
    EXPECT_EQ(seen[1].Type, lmtError);
    EXPECT_EQ(seen[1].Source, lmsFTP);
    EXPECT_EQ(seen[1].Event, lmeTimeOut);
    EXPECT_EQ(seen[2].Type, lmtDebug);
    // Only the two lmtError messages enter the list, joined by CR LF.
    EXPECT_EQ(thread.ErrorsCount(), 2);
    EXPECT_EQ(thread.ErrorsText(), "no reply\r\nsecond");
    thread.ErrorsClear();
    EXPECT_EQ(thread.ErrorsCount(), 0);
}

TEST(ThreadEx, FirstFinishStatusWins)
{
    // The body ends first: a later stop keeps fsOK.
    {
        TLambdaThread thread([](TLambdaThread &) {});
        ASSERT_TRUE(thread.Start());
        thread.WaitFor();
        EXPECT_EQ(thread.FinishStatus(), fsOK);
        thread.Stop();
        EXPECT_EQ(thread.FinishStatus(), fsOK);
    }
    // The stop comes first: the body's normal return after it keeps fsCancel.
    {
        TLambdaThread thread([](TLambdaThread &self) { self.SleepFor(1h); });
        ASSERT_TRUE(thread.Start());
        thread.Stop();
        EXPECT_EQ(thread.FinishStatus(), fsCancel);
    }
    // Both at the same moment: exactly one of them sets the status.
    for (int i = 0; i < 200; ++i) {
        std::latch go(2);
        std::atomic<bool> bodyWon{false};
        TLambdaThread thread([&](TLambdaThread &self) {
            go.arrive_and_wait();
            // SetFinishStatus returns true only for the call that actually set the status.
            bodyWon = self.SetFinishStatus(fsError);
        });
        ASSERT_TRUE(thread.Start());
        go.arrive_and_wait();
        // RequestStop does not wait. WaitFor then waits for the body to end.
        thread.RequestStop();
        thread.WaitFor();
        // The status must be whichever side won, never a mix and never unset.
        ASSERT_EQ(thread.FinishStatus(), bodyWon ? fsError : fsCancel) << "round " << i;
    }
}

TEST(ThreadEx, PauseHoldsTheLoopAndResumeOrStopReleasesIt)
{
    TProgress progress;
    TLambdaThread thread([&](TLambdaThread &self) {
        // WaitWhilePaused blocks while paused and returns false once a stop is requested, which
        // ends the loop.
        while (self.WaitWhilePaused()) {
            progress.Step();
            self.SleepFor(1ms);
        }
    });
    ASSERT_TRUE(thread.Start());
    // The loop must be running before the pause is tested.
    ASSERT_TRUE(progress.WaitAbove(0));

    thread.PauseBegin();
    EXPECT_TRUE(thread.IsPaused());
    // At most the unit of work in flight completes; unpaused, the loop
    // would make a step every millisecond or so.
    const int atPause = progress.Value();
    std::this_thread::sleep_for(200ms);
    // One step is allowed: the one already in flight when the pause began.
    EXPECT_LE(progress.Value(), atPause + 1);

    thread.PauseEnd();
    EXPECT_FALSE(thread.IsPaused());
    // After resuming, the loop must make more than three new steps within Generous.
    EXPECT_TRUE(progress.WaitAbove(atPause + 3));

    // A stop ends a paused thread at once.
    thread.PauseBegin();
    // Stop must release the thread from WaitWhilePaused instead of waiting for a resume.
    const auto took = Timed([&] { thread.Stop(); });
    EXPECT_LT(took, Generous);
    EXPECT_TRUE(thread.Finished());
    EXPECT_EQ(thread.FinishStatus(), fsCancel);
}

TEST(ThreadEx, StopWakesSleepAtOnce)
{
    std::atomic<bool> sleptToEnd{true};
    TLambdaThread thread([&](TLambdaThread &self) { sleptToEnd = self.SleepFor(1h); });
    ASSERT_TRUE(thread.Start());
    // The body is still asleep after 50 ms, so WaitFor times out and returns false.
    EXPECT_FALSE(thread.WaitFor(50ms));
    const auto took = Timed([&] { thread.Stop(); });
    EXPECT_LT(took, Generous);
    // SleepFor returns false when a stop cuts the sleep short.
    EXPECT_FALSE(sleptToEnd);
    EXPECT_EQ(thread.FinishStatus(), fsCancel);
}

TEST(ThreadEx, StopFromInsideTheBodyDoesNotWaitForItself)
{
    TLambdaThread thread([](TLambdaThread &self) {
        // Called from the body, Stop only requests the end, since waiting for its own end could
        // never return. Terminated is true right after.
        self.Stop();
        if (!self.Terminated())
            throw std::logic_error("stop request not seen");
    });
    ASSERT_TRUE(thread.Start());
    ASSERT_TRUE(thread.WaitFor(Generous));
    // The body returned normally after its own stop, so the status is cancel with no error listed.
    EXPECT_EQ(thread.FinishStatus(), fsCancel);
    EXPECT_EQ(thread.ErrorsCount(), 0);
}
