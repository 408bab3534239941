#include "shell/LambdaThread.h"

#include "shell/ObjectQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

using namespace zemlar;
using namespace zemlar::test;
using namespace std::chrono_literals;

namespace {

constexpr auto Generous = 5s;

// Counts the living items, so that a leak or a double free shows.
struct TItem {
    static inline std::atomic<int> Alive{0};
    explicit TItem(int value) : Value(value) { ++Alive; }
    ~TItem() { --Alive; }
    int Value;
};

using TItemQueue = TObjectQueue<TItem>;

std::vector<int> Values(const TItemQueue::TList &list)
{
    std::vector<int> values;
    for (const TItem *item : list)
        values.push_back(item ? item->Value : -1);
    return values;
}

std::vector<int> Values(TItemQueue &queue)
{
    TItemQueue::TList list;
    queue.Copy(list);
    return Values(list);
}

class ObjectQueue : public ::testing::Test {
protected:
    void SetUp() override { TItem::Alive = 0; }
    void TearDown() override { EXPECT_EQ(TItem::Alive, 0); }
};

} // namespace

TEST_F(ObjectQueue, TopAndTailKeepTheirOrder)
{
    TItemQueue queue;
    queue.PushTail(new TItem(1));
    queue.Add(new TItem(2));
    queue.PushTop(new TItem(0));
    queue.Insert(new TItem(-5));
    queue.PushTail(new TItem(3));
    EXPECT_EQ(Values(queue), (std::vector<int>{-5, 0, 1, 2, 3}));
    EXPECT_EQ(queue.Count(), 5);

    std::unique_ptr<TItem> top(queue.PopTop());
    std::unique_ptr<TItem> tail(queue.PopTail());
    std::unique_ptr<TItem> middle(queue.PopIndex(1));
    EXPECT_EQ(top->Value, -5);
    EXPECT_EQ(tail->Value, 3);
    EXPECT_EQ(middle->Value, 1);
    EXPECT_EQ(Values(queue), (std::vector<int>{0, 2}));
    EXPECT_EQ(queue.IndexOf(queue.Get(1)), 1);
    EXPECT_EQ(queue.IndexOf(top.get()), -1);
}

TEST_F(ObjectQueue, EmptyQueueAndBadIndexGiveNothingAndChangeNothing)
{
    TItemQueue queue;
    EXPECT_EQ(queue.PopTop(), nullptr);
    EXPECT_EQ(queue.PopTail(), nullptr);
    EXPECT_EQ(queue.PopIndex(0), nullptr);

    queue.Add(new TItem(7));
    queue.Add(new TItem(8));
    for (int index : {-1, 2, 100}) {
        EXPECT_EQ(queue.PopIndex(index), nullptr) << index;
        EXPECT_EQ(queue.Get(index), nullptr) << index;
    }
    EXPECT_EQ(Values(queue), (std::vector<int>{7, 8}));
}

TEST_F(ObjectQueue, OwningQueueFreesOnlyRealItemsAndOthersFreeNothing)
{
    {
        TItemQueue owning(true);
        owning.Add(new TItem(1));
        owning.Add(nullptr);
        owning.Add(new TItem(2));
        owning.Add(nullptr);
        EXPECT_EQ(owning.Count(), 4);
        owning.Clear();
        EXPECT_EQ(owning.Count(), 0);
        EXPECT_EQ(TItem::Alive, 0);

        owning.Add(new TItem(3));
    } // the destructor frees what is left
    EXPECT_EQ(TItem::Alive, 0);

    TItem kept(4);
    {
        TItemQueue borrowing(false);
        borrowing.Add(&kept);
        borrowing.Add(nullptr);
        borrowing.Clear();
        borrowing.Add(&kept);
    }
    EXPECT_EQ(TItem::Alive, 1);
    EXPECT_EQ(kept.Value, 4);
}

TEST_F(ObjectQueue, CopyMoveAndPack)
{
    TItemQueue queue;
    queue.Add(new TItem(1));
    queue.Add(nullptr);
    queue.Add(new TItem(2));

    TItemQueue::TList copy{new TItem(99)};
    std::unique_ptr<TItem> replaced(copy.first());
    queue.AssignTo(copy);
    EXPECT_EQ(Values(copy), (std::vector<int>{1, -1, 2}));
    EXPECT_EQ(queue.Count(), 3);

    queue.Pack();
    EXPECT_EQ(Values(queue), (std::vector<int>{1, 2}));

    std::vector<std::unique_ptr<TItem>> extra;
    extra.emplace_back(new TItem(3));
    queue.CopyFrom({extra.back().release()});
    EXPECT_EQ(Values(queue), (std::vector<int>{1, 2, 3}));

    TItemQueue::TList moved;
    queue.Move(moved);
    EXPECT_EQ(queue.Count(), 0);
    EXPECT_EQ(TItem::Alive, 4); // nothing freed: the items now belong to moved (and replaced)
    EXPECT_EQ(Values(moved), (std::vector<int>{1, 2, 3}));
    qDeleteAll(moved);
}

TEST_F(ObjectQueue, LockedListAllowsTheOperationsInside)
{
    TItemQueue queue;
    for (int i = 0; i < 3; ++i)
        queue.Add(new TItem(i));
    {
        auto locked = queue.Locked();
        int sum = 0;
        for (TItem *item : locked.List())
            sum += item->Value;
        EXPECT_EQ(sum, 3);
        EXPECT_EQ(queue.Count(), 3); // the same thread gets in again
        delete locked.List()[1];
        locked.List()[1] = nullptr;
    }
    queue.Pack();
    EXPECT_EQ(Values(queue), (std::vector<int>{0, 2}));

    TItemQueue::TList &list = queue.Lock();
    EXPECT_EQ(list.size(), 2);
    queue.UnLock();
}

TEST_F(ObjectQueue, WaitingConsumerGetsItemsInOrderUntilClosed)
{
    TItemQueue queue;
    std::vector<int> got; // the worker's, read after it ended
    TLambdaThread consumer([&](TLambdaThread &self) {
        while (TItem *item = queue.WaitPopTop(self.StopToken())) {
            got.push_back(item->Value);
            delete item;
        }
    });
    ASSERT_TRUE(consumer.Start());
    for (int i = 0; i < 100; ++i) {
        queue.PushTail(new TItem(i));
        if (i % 10 == 0)
            std::this_thread::yield();
    }
    queue.Add(nullptr); // dropped by the wait, not taken for the end
    queue.Add(new TItem(100));
    queue.Close();
    ASSERT_TRUE(consumer.WaitFor(Generous));
    EXPECT_EQ(consumer.FinishStatus(), fsOK);
    ASSERT_EQ(got.size(), 101u);
    for (int i = 0; i <= 100; ++i)
        ASSERT_EQ(got[size_t(i)], i);
    EXPECT_EQ(queue.Count(), 0);

    // A closed, empty queue answers at once; reopened it waits again.
    std::stop_source never;
    EXPECT_EQ(queue.WaitPopTop(never.get_token()), nullptr);
    queue.Reopen();
    EXPECT_FALSE(queue.Closed());
    EXPECT_EQ(queue.WaitPopTop(never.get_token(), 20ms), nullptr);
}

TEST_F(ObjectQueue, StopWakesAWorkerBlockedOnAnEmptyQueue)
{
    TItemQueue queue;
    std::atomic<bool> gotNothing{false};
    TLambdaThread consumer([&](TLambdaThread &self) { gotNothing = queue.WaitPopTop(self.StopToken()) == nullptr; });
    ASSERT_TRUE(consumer.Start());
    EXPECT_FALSE(consumer.WaitFor(100ms)); // it is really blocked

    const auto start = std::chrono::steady_clock::now();
    consumer.Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - start, Generous);
    EXPECT_TRUE(consumer.Finished());
    EXPECT_TRUE(gotNothing);
    EXPECT_EQ(consumer.FinishStatus(), fsCancel);

    // A stopped waiter takes nothing, even when an item is there: it stays
    // for the workers that go on.
    queue.Add(new TItem(1));
    EXPECT_EQ(queue.WaitPopTop(consumer.StopToken()), nullptr);
    EXPECT_EQ(queue.WaitPopTop(consumer.StopToken(), 1h), nullptr);
    EXPECT_EQ(queue.Count(), 1);
}
