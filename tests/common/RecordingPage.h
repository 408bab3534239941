#pragma once
// A map page that is always loaded and records every call it is handed;
// a batch script is recorded as the calls it joins.

#include "map/JavaScripts.h"

#include <QStringList>

namespace zemlar::testkit {

class TRecordingPage : public IScriptPage {
public:
    bool IsLoaded() const override { return true; }
    void RunJavaScript(const QString &script) override
    {
        ++Scripts;
        // The joined form of TJavaScripts::BatchScript: each call in its own
        // try block; calls carry no raw line breaks, so the block ends are unique.
        static const QString head = QStringLiteral("(function(){var f=[];");
        static const QString open = QStringLiteral("try{");
        static const QString close = QStringLiteral("\n}catch(e){");
        if (!script.startsWith(head)) {
            Calls << script;
            return;
        }
        qsizetype at = head.size();
        while (script.mid(at, open.size()) == open) {
            const qsizetype end = script.indexOf(close, at);
            if (end < 0)
                break;
            Calls << script.mid(at + open.size(), end - at - open.size());
            at = script.indexOf(QStringLiteral("}"), end + close.size()) + 1; // past the catch block
        }
    }

    QStringList Calls;
    int Scripts = 0; // scripts handed over, a batch counting once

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
