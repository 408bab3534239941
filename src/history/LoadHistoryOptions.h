#pragma once
// The result of a history request: which day files of which object the
// archive listed for the requested dates, and whether they are all present
// locally. The loader fills it; the track builder reads the files it names.

#include "core/GeoTypes.h"

#include <QList>
#include <QString>

namespace zemlar {

struct TLoadHistoryOptions {
    bool DataIsValid = false;       // the listed files are present locally
    bool DateIsInitialized = false; // the date fields were set
    int ObjectIndex = -1;           // index of the object in the object list
    TDateTime StartDate = 0;        // start of the request
    TDateTime FinishDate = 0;       // end of the request
    // Span requests ("За час" … "За неделю"): points at or before this time
    // are cut from the built track; 0 for date requests (no cut).
    TDateTime SpanThreshold = 0;
    QList<TDateTime> HistoryFileDate; // date of each listed file
    QList<QString> HistoryFileList;   // name of each listed file, as the server lists it
    int HistoryFileAmount = 0;        // number of listed files
};

} // namespace zemlar
