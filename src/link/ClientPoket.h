#pragma once
// One protocol line as it travels between the socket thread and its owner.

#include <QByteArray>

namespace zemlar {

struct TClientPoket {
    static constexpr int DataSize = 32768; // bytes one line may carry at most, CR LF included
    QByteArray Data;                       // the line's bytes, CR LF included, and nothing more

    int Length() const { return int(Data.size()); }
};

} // namespace zemlar
