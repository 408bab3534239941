#pragma once
// Carries event objects from any thread to the thread that created the
// sender (the GUI thread) through that thread's posted-event queue, where
// its handler gets them in posting order.
//
// The posted event belongs to the receiving side: the handler may take it
// (move it out of the reference); otherwise it is freed right after the
// handler. Destroying the sender first delivers every event still queued,
// then lets go of its receiver; a Post after that returns false and frees
// the event. With a context object the sender's receiver dies with it:
// events still queued then are freed without reaching the handler, and
// later posts return false.
//
// Workers get a TPoster, which stays safe to use after the sender is gone.
// Post never waits for the receiving thread.

#include <QEvent>
#include <QObject>
#include <functional>
#include <memory>
#include <mutex>

namespace zemlar {

namespace safeevent {

// What posting threads share with the receiving side.
struct TChannel {
    std::mutex Lock;
    QObject *Receiver = nullptr; // null once the receiver is gone
    bool Open = true;            // false from the start of the sender's destruction
};

// Posts the event to the channel's receiver; false (the event freed) when it is gone.
bool Post(TChannel &channel, std::unique_ptr<QEvent> event);
// The one event type of every sender.
QEvent::Type EventType();

using TDispatch = std::function<void(QEvent *event)>;

// The non-template part of every sender: the receiver and its end.
class TSenderCore {
public:
    TSenderCore(QObject *context, TDispatch dispatch);
    ~TSenderCore();
    TSenderCore(const TSenderCore &) = delete;
    TSenderCore &operator=(const TSenderCore &) = delete;

    const std::shared_ptr<TChannel> &Channel() const { return FChannel; }

private:
    std::shared_ptr<TChannel> FChannel;
};

} // namespace safeevent

template <class TEvent>
class TSafeEventSender {
public:
    // Called in the receiving thread with the sender passed to Post and the event.
    using TSafeEventHandler = std::function<void(const void *sender, std::unique_ptr<TEvent> &event)>;

    // A copyable handle for the posting threads.
    class TPoster {
    public:
        TPoster() = default;
        bool Post(const void *sender, std::unique_ptr<TEvent> event) const
        {
            return FChannel && safeevent::Post(*FChannel, std::make_unique<TPosted>(sender, std::move(event)));
        }

    private:
        friend class TSafeEventSender;
        explicit TPoster(std::shared_ptr<safeevent::TChannel> channel) : FChannel(std::move(channel)) {}
        std::shared_ptr<safeevent::TChannel> FChannel;
    };

    // Must run in the thread that is to receive the events. The context, if
    // given, must live in that thread too.
    explicit TSafeEventSender(TSafeEventHandler onEvent, QObject *context = nullptr)
        : FCore(context, [onEvent = std::move(onEvent)](QEvent *event) {
              auto *posted = static_cast<TPosted *>(event);
              if (onEvent)
                  onEvent(posted->Sender, posted->Event);
          })
    {
    }

    bool Post(const void *sender, std::unique_ptr<TEvent> event) const { return Poster().Post(sender, std::move(event)); }
    TPoster Poster() const { return TPoster(FCore.Channel()); }

private:
    struct TPosted : QEvent {
        TPosted(const void *sender, std::unique_ptr<TEvent> event)
            : QEvent(safeevent::EventType()), Sender(sender), Event(std::move(event))
        {
        }
        const void *Sender;
        std::unique_ptr<TEvent> Event;
    };

    safeevent::TSenderCore FCore;
};

} // namespace zemlar
