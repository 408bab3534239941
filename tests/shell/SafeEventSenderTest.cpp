/*
 * TSafeEventSender takes unique_ptr-owned events posted from any thread, through copies of its
 * poster, and delivers them in order to a handler on the thread that created it, via the Qt event
 * queue. Every TNote counts itself alive. The fixture flushes posted events after each test and
 * demands a count of zero, so a leak or a double free fails the test. The tests cover order, a
 * handler keeping its event, a sender or context ending with events still queued, and posts racing
 * the sender's end.
 */
#include "shell/SafeEventSender.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <QThread>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using namespace zemlar;

namespace {

constexpr int Generous = 5000; // ms

// Counts the living events, so that a leak or a double free shows.
struct TNote {
    // The count is atomic because notes are created on worker threads and destroyed on the main
    // thread.
    static inline std::atomic<int> Alive{0};
    explicit TNote(int value) : Value(value) { ++Alive; }
    ~TNote() { --Alive; }
    int Value;
};

using TNoteSender = TSafeEventSender<TNote>;

struct TDelivery {
    const void *Sender;
    int Value;
    QThread *Thread;
};

class SafeEventSender : public ::testing::Test {
protected:
    // The count is reset so that a failed earlier test cannot carry its leftovers into this one.
    void SetUp() override { TNote::Alive = 0; }
    void TearDown() override
    {
        // Flushing first delivers or frees anything still queued before the count is checked.
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(TNote::Alive, 0);
    }

    // The recorder leaves the note in its unique_ptr, so the sender frees it after the call, as
    // the zero counts in the tests show.
    TNoteSender::TSafeEventHandler Recorder()
    {
        return [this](const void *sender, std::unique_ptr<TNote> &note) {
            Delivered.push_back({sender, note->Value, QThread::currentThread()});
        };
    }

    std::vector<TDelivery> Delivered;
};

} // namespace

TEST_F(SafeEventSender, WorkerEventsReachTheCreatingThreadInOrderAndAreFreed)
{
    TNoteSender sender(Recorder());
    const int worker = 0;
    // Each thread gets its own copy of the poster. Post returns true when the event is accepted.
    std::thread thread([&, poster = sender.Poster()] {
        for (int i = 0; i < 50; ++i)
            ASSERT_TRUE(poster.Post(&worker, std::make_unique<TNote>(i)));
    });
    thread.join();
    // Posting only queues the event. The handler runs when this thread processes events, here
    // inside qWaitFor.
    EXPECT_TRUE(Delivered.empty()); // nothing runs before the loop takes it

    ASSERT_TRUE(QTest::qWaitFor([&] { return Delivered.size() == 50; }, Generous));
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(Delivered[size_t(i)].Value, i);
        EXPECT_EQ(Delivered[size_t(i)].Sender, &worker);
        EXPECT_EQ(Delivered[size_t(i)].Thread, QThread::currentThread());
    }
    EXPECT_EQ(TNote::Alive, 0);
}

TEST_F(SafeEventSender, HandlerMayKeepTheEvent)
{
    std::unique_ptr<TNote> kept;
    // The handler moves the note out. The sender must then leave it alone, so one note stays alive
    // until kept goes out of scope.
    TNoteSender sender([&](const void *, std::unique_ptr<TNote> &note) { kept = std::move(note); });
    ASSERT_TRUE(sender.Post(nullptr, std::make_unique<TNote>(5)));
    QCoreApplication::sendPostedEvents();
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->Value, 5);
    EXPECT_EQ(TNote::Alive, 1);
}

TEST_F(SafeEventSender, DestroyingTheSenderDeliversWhatIsQueuedFirst)
{
    // The poster is declared outside the block so that it outlives the sender.
    TNoteSender::TPoster poster;
    {
        TNoteSender sender(Recorder());
        poster = sender.Poster();
        std::thread thread([&] {
            for (int i = 0; i < 10; ++i)
                poster.Post(nullptr, std::make_unique<TNote>(i));
        });
        thread.join();
        EXPECT_TRUE(Delivered.empty());
    }
    // Destroying the sender at the end of the block delivered all ten queued events first.
    ASSERT_EQ(Delivered.size(), 10u);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(Delivered[size_t(i)].Value, i);
    EXPECT_EQ(TNote::Alive, 0);

    // A worker still holding the poster is told no, and its event is freed.
    EXPECT_FALSE(poster.Post(nullptr, std::make_unique<TNote>(11)));
    // A refused post frees its event at once and queues nothing.
    EXPECT_EQ(TNote::Alive, 0);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(Delivered.size(), 10u);
}

TEST_F(SafeEventSender, ContextDestroyedWithEventsQueuedDeliversNothingAndFreesThem)
{
    auto context = std::make_unique<QObject>();
    // Once this context object is destroyed, whatever is still queued is dropped instead of
    // delivered.
    TNoteSender sender(Recorder(), context.get());
    std::thread thread([poster = sender.Poster()] {
        for (int i = 0; i < 10; ++i)
            poster.Post(nullptr, std::make_unique<TNote>(i));
    });
    thread.join();
    // All ten are queued, still alive, and none has been delivered yet.
    EXPECT_EQ(TNote::Alive, 10);

    context.reset();
    EXPECT_EQ(TNote::Alive, 0);
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(Delivered.empty());
    // After the context is gone, even a post on the sender itself is refused and the note freed.
    EXPECT_FALSE(sender.Post(nullptr, std::make_unique<TNote>(99)));
    EXPECT_EQ(TNote::Alive, 0);
}

TEST_F(SafeEventSender, PostsRacingTheSendersEndAreDeliveredOrRefusedNeverLost)
{
    // Each of the five rounds makes 4 × 500 = 2000 posts.
    constexpr int Workers = 4;
    constexpr int PerWorker = 500;
    for (int round = 0; round < 5; ++round) {
        std::atomic<int> accepted{0};
        std::atomic<int> started{0};
        std::vector<std::thread> threads;
        {
            TNoteSender sender(Recorder());
            for (int w = 0; w < Workers; ++w)
                threads.emplace_back([&, poster = sender.Poster()] {
                    ++started;
                    for (int i = 0; i < PerWorker; ++i)
                        if (poster.Post(nullptr, std::make_unique<TNote>(i)))
                            ++accepted;
                });
            // The sender ends only after every worker has begun posting, so its end races posts in
            // flight.
            while (started < Workers)
                std::this_thread::yield();
            QCoreApplication::sendPostedEvents(); // some now, the rest at the end
        }
        for (std::thread &t : threads)
            t.join();
        QCoreApplication::sendPostedEvents();
        // Every accepted post is delivered exactly once and every refused one is freed: the
        // deliveries equal the accepted count and no note stays alive.
        EXPECT_EQ(int(Delivered.size()), accepted.load()) << "round " << round;
        EXPECT_EQ(TNote::Alive, 0) << "round " << round;
        Delivered.clear();
    }
}
