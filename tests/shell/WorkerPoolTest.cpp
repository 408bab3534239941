// A pool of workers over one shared queue, reporting to the GUI thread
// through one event sender: the shape of the download threads.

#include "shell/Errors.h"
#include "shell/ObjectQueue.h"
#include "shell/SafeEventSender.h"
#include "shell/ThreadEx.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <set>
#include <vector>

using namespace zemlar;
using namespace std::chrono_literals;

namespace {

// Bound for waits that end far sooner when the pool works; used by WaitFor and by the
// stop-duration check.
constexpr auto Generous = 5s;

// Alive lets TearDown prove that every job was deleted, whether a worker took it or the queue
// still held it.
struct TJob {
    static inline std::atomic<int> Alive{0};
    TJob(int number, std::chrono::milliseconds work) : Number(number), Work(work) { ++Alive; }
    ~TJob() { --Alive; }
    int Number;
    std::chrono::milliseconds Work;
    bool Fails = false;
};

struct TJobDone {
    int Number;
};

using TJobQueue = TObjectQueue<TJob>;
using TDoneSender = TSafeEventSender<TJobDone>;

class TPoolWorker : public TThreadEx {
public:
    TPoolWorker(TJobQueue &jobs, TDoneSender::TPoster done) : FJobs(jobs), FDone(std::move(done)) {}
    // Stop in the destructor leaves the thread finished before FJobs and FDone go away; TearDown's
    // Workers.clear() relies on it.
    ~TPoolWorker() override { Stop(); }

protected:
    void DoExecute() override
    {
        while (WaitWhilePaused()) {
            // The unique_ptr owns the popped job, so it is deleted on each return and throw below
            // and Alive comes back to zero.
            std::unique_ptr<TJob> job(FJobs.WaitPopTop(StopToken()));
            if (!job)
                return; // the queue is closed and empty, or a stop came
            // An interrupted sleep drops the job without a report, which is why the cancel test
            // finds no report for jobs 1 and 2.
            if (!SleepFor(job->Work)) // the work, cancellable
                return;
            // Thrown after the work but before the post, so a failing job never reaches Done; the
            // exception ends this worker's loop.
            if (job->Fails)
                throw EFileDownloadError(QStringLiteral("job ") + QString::number(job->Number));
            if (!FDone.Post(this, std::make_unique<TJobDone>(TJobDone{job->Number})))
                throw EFileDownloadError(QStringLiteral("Неожиданная ошибка"));
        }
    }

private:
    TJobQueue &FJobs;
    TDoneSender::TPoster FDone;
};

class WorkerPool : public ::testing::Test {
protected:
    void SetUp() override { TJob::Alive = 0; }
    void TearDown() override
    {
        // Workers go first, so no thread is still popping while Clear deletes the jobs left in the
        // queue.
        Workers.clear();
        Jobs.Clear();
        EXPECT_EQ(TJob::Alive, 0);
    }

    void StartPool(int count)
    {
        for (int i = 0; i < count; ++i) {
            Workers.push_back(std::make_unique<TPoolWorker>(Jobs, Sender.Poster()));
            ASSERT_TRUE(Workers.back()->Start());
        }
    }

    // Requests every stop first, so that the workers wind down together.
    void StopPool()
    {
        for (auto &worker : Workers)
            worker->RequestStop();
        // Every worker was already asked to stop, so these waits overlap instead of adding up.
        for (auto &worker : Workers)
            worker->Stop();
    }

    TJobQueue Jobs;
    std::map<int, const void *> Done; // job number -> worker that did it
    int Duplicates = 0;
    // Reports reach Done only while the test spins events, through qWaitFor or sendPostedEvents.
    TDoneSender Sender{[this](const void *worker, std::unique_ptr<TJobDone> &done) {
        // emplace keeps the first report of a number; a second one only raises Duplicates.
        if (!Done.emplace(done->Number, worker).second)
            ++Duplicates;
    }};
    std::vector<std::unique_ptr<TPoolWorker>> Workers;
};

} // namespace

TEST_F(WorkerPool, WorkersShareTheQueueAndEveryJobIsReportedOnce)
{
    StartPool(4);
    // Every seventh job, 29 in all, takes 1 ms, giving the other workers time to take jobs.
    for (int i = 0; i < 200; ++i)
        Jobs.PushTail(new TJob(i, i % 7 == 0 ? 1ms : 0ms));
    // Closing lets WaitPopTop return null once the queue is empty, which ends each worker with
    // fsOK.
    Jobs.Close();

    for (auto &worker : Workers)
        ASSERT_TRUE(worker->WaitFor(Generous));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Done.size() == 200; }, 5000));
    EXPECT_EQ(Duplicates, 0);
    std::set<const void *> busy;
    for (const auto &[number, worker] : Done)
        busy.insert(worker);
    EXPECT_GT(busy.size(), 1u); // the work was shared
    for (auto &worker : Workers) {
        EXPECT_EQ(worker->FinishStatus(), fsOK);
        EXPECT_EQ(worker->ErrorsCount(), 0);
    }
}

TEST_F(WorkerPool, CancelStopsBusyAndIdleWorkersTogether)
{
    StartPool(4);
    // Two workers get an hour of work each; the other two wait for more.
    Jobs.PushTail(new TJob(1, std::chrono::hours(1)));
    Jobs.PushTail(new TJob(2, std::chrono::hours(1)));
    // Waits until both hour-long jobs were taken, so two workers are sleeping and two are waiting
    // on an empty queue.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Jobs.Count() == 0; }, 5000));
    Jobs.PushTail(new TJob(3, 0ms));

    const auto start = std::chrono::steady_clock::now();
    StopPool();
    EXPECT_LT(std::chrono::steady_clock::now() - start, Generous);
    for (auto &worker : Workers) {
        EXPECT_TRUE(worker->Finished());
        EXPECT_EQ(worker->FinishStatus(), fsCancel);
    }
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(Done.count(1) + Done.count(2), 0u);
}

TEST_F(WorkerPool, FailingWorkerReportsItsErrorAndTheOthersGoOn)
{
    for (int i = 0; i < 30; ++i)
        Jobs.PushTail(new TJob(i, 0ms));
    // The jobs are queued before any worker starts, so Get(10) reaches job 10 while it is still in
    // the queue.
    Jobs.Get(10)->Fails = true;
    Jobs.Close();
    StartPool(3);
    for (auto &worker : Workers)
        ASSERT_TRUE(worker->WaitFor(Generous));

    int failed = 0;
    for (auto &worker : Workers) {
        if (worker->FinishStatus() == fsError) {
            ++failed;
            EXPECT_TRUE(worker->ErrorsText().endsWith("EFileDownloadError: job 10")) << worker->ErrorsText().toStdString();
        } else {
            EXPECT_EQ(worker->FinishStatus(), fsOK);
        }
    }
    // Only the worker that took job 10 ends with fsError; the other two drain the rest.
    EXPECT_EQ(failed, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Done.size() == 29; }, 5000));
    EXPECT_EQ(Done.count(10), 0u);
}
