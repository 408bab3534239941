#pragma once
// A long operation run under the progress splash, without the splash: what
// the operation reports and polls, and the run itself.

#include <QString>
#include <functional>

namespace zemlar {

// What a long operation of the user-interface thread reports to, and polls.
class ISplashProgress {
public:
    virtual ~ISplashProgress() = default;
    virtual void SetComment(const QString &comment) = 0;
    virtual void SetProgress(double min, double max, double position) = 0;
    // Lets the pending events run, so the window stays responsive.
    virtual void ProcessMessages() = 0;
    // True once the user pressed Cancel.
    virtual bool Cancelled() const = 0;
};

// One run of an operation: it starts once, the splash may close only after
// it has ended, and its exception becomes its error text.
class TSplashJob {
public:
    using TOperation = std::function<void()>;

    explicit TSplashJob(TOperation operation) : FOperation(std::move(operation)) {}

    // Runs the operation unless it has run already (false then).
    bool Start();
    bool Started() const { return FStarted; }
    // False from creation until the operation has ended.
    bool CanClose() const { return FCanClose; }
    // "ClassName: message" of the operation's exception; empty on success.
    const QString &ErrorStr() const { return FErrorStr; }

private:
    TOperation FOperation;
    bool FStarted = false;
    bool FCanClose = false;
    QString FErrorStr;
};

} // namespace zemlar
