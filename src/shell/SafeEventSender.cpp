#include "shell/SafeEventSender.h"

#include <QCoreApplication>

namespace zemlar::safeevent {

namespace {

// The hidden object in the receiving thread that the events are posted to.
class TReceiver : public QObject {
public:
    TReceiver(std::shared_ptr<TChannel> channel, TDispatch dispatch, QObject *parent)
        : QObject(parent), FChannel(std::move(channel)), FDispatch(std::move(dispatch))
    {
        FChannel->Receiver = this;
    }

    // QObject's destructor then frees the events still queued for it.
    ~TReceiver() override
    {
        std::lock_guard guard(FChannel->Lock);
        FChannel->Receiver = nullptr;
    }

    bool event(QEvent *event) override
    {
        // Post held this lock while it queued the event: taking it here makes
        // the hand-over of the event visible to race checkers, which cannot
        // see into Qt's own lock of the queue.
        { std::lock_guard handOver(FChannel->Lock); }
        if (event->type() != EventType())
            return QObject::event(event);
        FDispatch(event);
        return true;
    }

private:
    std::shared_ptr<TChannel> FChannel;
    TDispatch FDispatch;
};

} // namespace

QEvent::Type EventType()
{
    static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
    return type;
}

bool Post(TChannel &channel, std::unique_ptr<QEvent> event)
{
    std::lock_guard guard(channel.Lock);
    if (!channel.Open || !channel.Receiver)
        return false;
    // Under the lock: the receiver cannot go away in between.
    QCoreApplication::postEvent(channel.Receiver, event.release());
    return true;
}

TSenderCore::TSenderCore(QObject *context, TDispatch dispatch) : FChannel(std::make_shared<TChannel>())
{
    new TReceiver(FChannel, std::move(dispatch), context);
}

TSenderCore::~TSenderCore()
{
    QObject *receiver;
    {
        std::lock_guard guard(FChannel->Lock);
        FChannel->Open = false;
        receiver = FChannel->Receiver;
    }
    if (!receiver)
        return; // died with its context
    QCoreApplication::sendPostedEvents(receiver, EventType());
    delete receiver;
}

} // namespace zemlar::safeevent
