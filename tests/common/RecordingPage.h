#pragma once
// A map page that is always loaded and records every call it is handed.

#include "map/JavaScripts.h"

#include <QStringList>

namespace zemlar::testkit {

class TRecordingPage : public IScriptPage {
public:
    bool IsLoaded() const override { return true; }
    void RunJavaScript(const QString &script) override { Calls << script; }

    QStringList Calls;

    QStringList Starting(const QString &prefix) const
    {
        QStringList out;
        for (const QString &call : Calls)
            if (call.startsWith(prefix))
                out << call;
        return out;
    }
};

} // namespace zemlar::testkit
