#pragma once
// A worker thread whose body is a function, for the thread tests.

#include "shell/ThreadEx.h"

#include <functional>
#include <utility>

namespace zemlar::test {

class TLambdaThread : public TThreadEx {
public:
    using TBody = std::function<void(TLambdaThread &self)>;

    explicit TLambdaThread(TBody body) : FBody(std::move(body)) {}
    ~TLambdaThread() override { Stop(); }

    using TThreadEx::SetFinishStatus;
    using TThreadEx::SleepFor;
    using TThreadEx::WaitWhilePaused;

protected:
    void DoExecute() override { FBody(*this); }

private:
    TBody FBody;
};

} // namespace zemlar::test
