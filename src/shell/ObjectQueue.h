#pragma once
// A thread-safe list of object pointers. The top is index 0, the tail the
// last index. An owning queue (AutoFree) deletes its items when it is
// cleared or destroyed; a popped item belongs to the caller.
//
// Workers of a pool wait on one queue with WaitPopTop: it wakes for a new
// item, for Close (no more items will come) and for a stop request of the
// token it was given, so a worker blocked on an empty queue stops at once.
//
// Every operation takes the queue's lock; Lock/UnLock (or Locked) extend it
// over an iteration of the underlying list. The lock is recursive, so the
// operations may be called inside such an iteration, but never wait on the
// queue while holding it: the producer could not get in. Items put straight
// into the locked list wake no waiter; push them with the operations.

#include "shell/ObjectEx.h"

#include <QList>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>

namespace zemlar {

template <class T>
class TObjectQueue : public TObjectEx {
public:
    using TList = QList<T *>;

    // The underlying list under the queue's lock for as long as it lives.
    class TLocked {
    public:
        explicit TLocked(TObjectQueue &queue) : FQueue(queue), FList(queue.Lock()) {}
        ~TLocked() { FQueue.UnLock(); }
        TLocked(const TLocked &) = delete;
        TLocked &operator=(const TLocked &) = delete;
        TList &List() const { return FList; }

    private:
        TObjectQueue &FQueue;
        TList &FList;
    };

    explicit TObjectQueue(bool autoFree = true) : FAutoFree(autoFree) {}
    ~TObjectQueue() override { Clear(); }

    int Count() const
    {
        std::lock_guard guard(FCS);
        return int(FList.size());
    }
    bool IsEmpty() const { return Count() == 0; }

    bool AutoFree() const
    {
        std::lock_guard guard(FCS);
        return FAutoFree;
    }
    void SetAutoFree(bool autoFree)
    {
        std::lock_guard guard(FCS);
        FAutoFree = autoFree;
    }

    void PushTail(T *item)
    {
        {
            std::lock_guard guard(FCS);
            FList.append(item);
            if (!FWaiting)
                return;
        }
        FItemAdded.notify_one();
    }
    void Add(T *item) { PushTail(item); }

    void PushTop(T *item)
    {
        {
            std::lock_guard guard(FCS);
            FList.prepend(item);
            if (!FWaiting)
                return;
        }
        FItemAdded.notify_one();
    }
    void Insert(T *item) { PushTop(item); }

    // nullptr when empty or out of range; the caller owns what it gets.
    T *PopTop() { return PopIndex(0); }
    T *PopTail()
    {
        std::lock_guard guard(FCS);
        return FList.isEmpty() ? nullptr : FList.takeLast();
    }
    T *PopIndex(int index)
    {
        std::lock_guard guard(FCS);
        if (index < 0 || index >= FList.size())
            return nullptr;
        return FList.takeAt(index);
    }

    // Waits for an item and pops the top one; nil entries on the way are
    // dropped. nullptr once the queue is closed and empty, or when a stop is
    // requested on the token (an item that is there then stays for others).
    T *WaitPopTop(std::stop_token stop)
    {
        std::unique_lock lock(FCS);
        TWaiter waiter(FWaiting);
        for (;;) {
            FItemAdded.wait(lock, stop, [this] { return !FList.isEmpty() || FClosed; });
            if (!StillWaited(stop) || FList.isEmpty())
                return nullptr;
            if (T *item = FList.takeFirst())
                return item;
        }
    }
    // The same, giving up after the timeout.
    T *WaitPopTop(std::stop_token stop, std::chrono::milliseconds timeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        std::unique_lock lock(FCS);
        TWaiter waiter(FWaiting);
        for (;;) {
            FItemAdded.wait_until(lock, stop, deadline, [this] { return !FList.isEmpty() || FClosed; });
            if (!StillWaited(stop) || FList.isEmpty())
                return nullptr; // stopped, closed or timed out
            if (T *item = FList.takeFirst())
                return item;
        }
    }

    // No more items will come: waits return once the queue is empty. Items
    // can still be added (and popped) afterwards.
    void Close()
    {
        {
            std::lock_guard guard(FCS);
            FClosed = true;
        }
        FItemAdded.notify_all();
    }
    // Waits block again on an empty queue.
    void Reopen()
    {
        std::lock_guard guard(FCS);
        FClosed = false;
    }
    bool Closed() const
    {
        std::lock_guard guard(FCS);
        return FClosed;
    }

    // Ownership stays with the queue.
    T *Get(int index) const
    {
        std::lock_guard guard(FCS);
        return index >= 0 && index < FList.size() ? FList.at(index) : nullptr;
    }
    int IndexOf(const T *item) const
    {
        std::lock_guard guard(FCS);
        return int(FList.indexOf(const_cast<T *>(item)));
    }

    // An owning queue deletes every real item; nil entries are just dropped.
    void Clear()
    {
        std::lock_guard guard(FCS);
        if (FAutoFree)
            qDeleteAll(FList);
        FList.clear();
    }

    // dest := the items; the queue keeps them.
    void Copy(TList &dest) const
    {
        std::lock_guard guard(FCS);
        dest = FList;
    }
    void AssignTo(TList &dest) const { Copy(dest); }
    // Appends the items of source.
    void CopyFrom(const TList &source)
    {
        {
            std::lock_guard guard(FCS);
            FList.append(source);
        }
        FItemAdded.notify_all();
    }
    // dest := the items, and the queue lets go of them without deleting any.
    void Move(TList &dest)
    {
        std::lock_guard guard(FCS);
        dest = std::move(FList);
        FList.clear();
    }

    // Drops the nil entries, keeping the others in order.
    void Pack()
    {
        std::lock_guard guard(FCS);
        FList.removeAll(nullptr);
    }

    TList &Lock()
    {
        FCS.lock();
        return FList;
    }
    void UnLock() { FCS.unlock(); }
    TLocked Locked() { return TLocked(*this); }

private:
    // Counts a waiting thread for as long as it is in a wait (under FCS).
    struct TWaiter {
        explicit TWaiter(int &count) : Count(count) { ++Count; }
        ~TWaiter() { --Count; }
        int &Count;
    };

    // After a wait, under FCS: false for a stopped waiter, which hands the
    // wake-up it may have had on to another one.
    bool StillWaited(const std::stop_token &stop)
    {
        if (!stop.stop_requested())
            return true;
        if (!FList.isEmpty() && FWaiting > 1)
            FItemAdded.notify_one();
        return false;
    }

    mutable std::recursive_mutex FCS;
    std::condition_variable_any FItemAdded; // an item came, or the queue was closed
    TList FList;
    bool FAutoFree;
    bool FClosed = false;
    int FWaiting = 0; // threads in WaitPopTop: pushes wake one only then
};

} // namespace zemlar
