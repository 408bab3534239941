// Items per second through one TObjectQueue from one producer to 1, 2 and 4
// waiting consumer threads, and the cost of one event through
// TSafeEventSender, posted and delivered on one thread and from a worker.

#include "shell/ObjectQueue.h"
#include "shell/SafeEventSender.h"
#include "shell/ThreadEx.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using namespace zemlar;

namespace {

// Items pushed and consumed in each iteration.
constexpr int QueueItems = 100000;

struct TItem {
    int Value;
};

// Consumer thread that pops items until WaitPopTop returns null, summing their values. The
// destructor stops the thread.
class TConsumer : public TThreadEx {
public:
    explicit TConsumer(TObjectQueue<TItem> &queue) : FQueue(queue) {}
    ~TConsumer() override { Stop(); }
    long long Sum = 0; // read after the thread ended
    long long Count = 0;

protected:
    void DoExecute() override
    {
        while (TItem *item = FQueue.WaitPopTop(StopToken())) {
            Sum += item->Value;
            ++Count;
        }
    }

private:
    TObjectQueue<TItem> &FQueue;
};

void BM_QueueOneProducer(benchmark::State &state)
{
    const int consumers = int(state.range(0));
    // expected = 0 + 1 + … + 99 999 = 4 999 950 000, which needs long long.
    std::vector<TItem> items(QueueItems);
    long long expected = 0;
    for (int i = 0; i < QueueItems; ++i) {
        items[size_t(i)].Value = i;
        expected += i;
    }
    for (auto _ : state) {
        TObjectQueue<TItem> queue(false); // the items are the benchmark's
        std::vector<std::unique_ptr<TConsumer>> pool;
        // The consumers are started before the first push, so they are already waiting when the
        // items arrive.
        for (int c = 0; c < consumers; ++c) {
            pool.push_back(std::make_unique<TConsumer>(queue));
            pool.back()->Start();
        }
        for (TItem &item : items)
            queue.PushTail(&item);
        // Closed only after every item has been pushed.
        queue.Close();
        long long sum = 0;
        long long count = 0;
        for (auto &consumer : pool) {
            // Sum and Count are read only after WaitFor, so the consumer thread no longer writes
            // them.
            consumer->WaitFor();
            sum += consumer->Sum;
            count += consumer->Count;
        }
        // A lost item makes the sum and count too low; a duplicated one makes them too high. break
        // stops the remaining iterations.
        if (sum != expected || count != QueueItems) {
            state.SkipWithError("items lost or duplicated");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * QueueItems);
}
BENCHMARK(BM_QueueOneProducer)->ArgName("consumers")->Arg(1)->Arg(2)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);

struct TNote {
    int Value;
};

// Post and delivery on the receiving thread itself, delivered in batches.
void BM_SafeEventSameThread(benchmark::State &state)
{
    long long delivered = 0;
    TSafeEventSender<TNote> sender([&](const void *, std::unique_ptr<TNote> &) { ++delivered; });
    long long posted = 0;
    for (auto _ : state) {
        sender.Post(nullptr, std::make_unique<TNote>(TNote{1}));
        // Delivery every 256 posts keeps the number of pending events bounded, e.g. flushed at
        // posts 256, 512 and so on.
        if (++posted % 256 == 0)
            QCoreApplication::sendPostedEvents();
    }
    // Delivers the rest when the iteration count is not a multiple of 256, before delivered is
    // compared.
    QCoreApplication::sendPostedEvents();
    if (delivered != posted)
        state.SkipWithError("events lost");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SafeEventSameThread);

// A worker posts a run of events while the receiving thread's loop takes them.
void BM_SafeEventFromWorker(benchmark::State &state)
{
    constexpr int Events = 20000;
    long long delivered = 0;
    TSafeEventSender<TNote> sender([&](const void *, std::unique_ptr<TNote> &) { ++delivered; });
    for (auto _ : state) {
        // Reset every iteration, because the loop below waits for exactly Events deliveries.
        delivered = 0;
        // The worker posts through the Poster() copy taken here, and the callback runs on this
        // thread while it processes events.
        std::thread worker([poster = sender.Poster()] {
            for (int i = 0; i < Events; ++i)
                poster.Post(nullptr, std::make_unique<TNote>(TNote{i}));
        });
        // WaitForMoreEvents blocks while nothing is pending. The loop ends once all 20 000 events
        // have been delivered.
        while (delivered < Events)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        worker.join();
    }
    state.SetItemsProcessed(state.iterations() * Events);
}
BENCHMARK(BM_SafeEventFromWorker)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
