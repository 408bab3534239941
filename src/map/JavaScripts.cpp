#include "map/JavaScripts.h"

#include "shell/OperationLog.h"

#include <exception>

namespace zemlar {

namespace {

constexpr int CoordDecimals = 8;

QString Bool(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString Int(int value)
{
    return QString::number(value);
}

QString Hex4(char16_t c)
{
    return QString::asprintf("\\u%04X", unsigned(c));
}

bool IsControl(char16_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

} // namespace

QString WebMapTypeName(TWebMapType type)
{
    switch (type) {
    case TWebMapType::wmtUnknown: return QStringLiteral("wmtUnknown");
    case TWebMapType::wmtRoadmap: return QStringLiteral("wmtRoadmap");
    case TWebMapType::wmtSatellite: return QStringLiteral("wmtSatellite");
    case TWebMapType::wmtHybrid: return QStringLiteral("wmtHybrid");
    case TWebMapType::wmtOSM: return QStringLiteral("wmtOSM");
    case TWebMapType::wmtMailRu: return QStringLiteral("wmtMailRu");
    case TWebMapType::wmt2GIS: return QStringLiteral("wmt2GIS");
    case TWebMapType::wmtMapQuest: return QStringLiteral("wmtMapQuest");
    }
    return {};
}

TJavaScripts::TJavaScripts(TLogSink logSink) : FLogSink(std::move(logSink))
{
    if (!FLogSink)
        FLogSink = [](const QString &mess, const QString &sender, int level) { LogOperations(mess, sender, level); };
}

void TJavaScripts::Init(quintptr handle, IScriptPage *webBrowser)
{
    Handle = handle;
    WebBrowser = webBrowser;
    PageLoaded();
}

// Calls made while no document is loaded wait here and run in order once one
// has. They belong to the document being loaded: a further load drops them,
// and whoever loads a page makes its calls for it anew.
void TJavaScripts::PageReplaced()
{
    FPending.clear();
    FBatch.clear();
}

void TJavaScripts::PageLoaded()
{
    while (!FPending.isEmpty() && WebBrowser && WebBrowser->IsLoaded())
        Execute(FPending.takeFirst());
}

void TJavaScripts::ScriptFailed(const QString &message, const QString &script)
{
    Log(message + QStringLiteral(" скрипт : ") + script, LogLevelError);
}

void TJavaScripts::Log(const QString &mess, int level)
{
    try {
        FLogSink(mess, LogSender, level);
    } catch (...) {
    }
}

void TJavaScripts::BeginBatch()
{
    ++FBatchDepth;
}

void TJavaScripts::EndBatch()
{
    if (FBatchDepth > 0 && --FBatchDepth == 0)
        FlushBatch();
}

QString TJavaScripts::BatchScript(const QStringList &calls)
{
    // The line break keeps a trailing comment in a call from eating the catch.
    static const QString open = QStringLiteral("try{");
    static const QString close = QStringLiteral("\n}catch(e){f.push(String((e&&e.message)||e))}");
    qsizetype size = 100;
    for (const QString &call : calls)
        size += call.size() + open.size() + close.size();
    QString out;
    out.reserve(size);
    out += QStringLiteral("(function(){var f=[];");
    for (const QString &call : calls) {
        out += open;
        out += call;
        out += close;
    }
    out += QStringLiteral("if(f.length)throw new Error(f.join('; '));})()");
    return out;
}

void TJavaScripts::FlushBatch()
{
    if (FBatch.isEmpty())
        return;
    const QString script = FBatch.size() == 1 ? FBatch.first() : BatchScript(FBatch);
    FBatch.clear();
    HandToPage(script);
}

void TJavaScripts::RunScript(const QString &script)
{
    const QString text = script.trimmed();
    if (text.isEmpty())
        return;
    if (FBatchDepth > 0) {
        FBatch.append(text);
        if (FBatch.size() >= MaxBatchCalls)
            FlushBatch();
        return;
    }
    HandToPage(text);
}

void TJavaScripts::HandToPage(const QString &text)
{
    if (!WebBrowser || !WebBrowser->IsLoaded() || !FPending.isEmpty()) {
        if (FPending.size() >= MaxPendingScripts)
            ScriptFailed(QStringLiteral("Страница не загружена, вызов отброшен"), FPending.takeFirst());
        FPending.append(text);
        PageLoaded();
        return;
    }
    Execute(text);
}

bool TJavaScripts::Execute(const QString &script)
{
    try {
        WebBrowser->RunJavaScript(script);
        Log(script, LogLevelRun);
        return true;
    } catch (const std::exception &e) {
        ScriptFailed(QString::fromLocal8Bit(e.what()), script);
    } catch (...) {
        ScriptFailed(QStringLiteral("Ошибка"), script);
    }
    return false;
}

QString TJavaScripts::QuoteText(const QString &text, QChar quote)
{
    QString out;
    out.reserve(text.size() + 2);
    out += quote;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        switch (c) {
        case u'\'': out += QStringLiteral("\\'"); break;
        case u'"': out += QStringLiteral("\\\""); break;
        case u'\\': out += QStringLiteral("\\\\"); break;
        case u'\r': out += QStringLiteral("\\r"); break;
        case u'\n': out += QStringLiteral("\\n"); break;
        case 0x2028: out += QStringLiteral("\\u2028"); break;
        case 0x2029: out += QStringLiteral("\\u2029"); break;
        case u'/':
            if (i > 0 && text.at(i - 1) == u'<')
                out += QStringLiteral("\\/");
            else
                out += u'/';
            break;
        default:
            if (IsControl(c))
                out += Hex4(c);
            else
                out += QChar(c);
        }
    }
    out += quote;
    return out;
}

QString TJavaScripts::CoordsText(const TGeoCoords &geoCoords)
{
    return FixedToText(double(geoCoords.Latitude), CoordDecimals) + u','
           + FixedToText(double(geoCoords.Longitude), CoordDecimals);
}

QString TJavaScripts::SpeedText(double speed)
{
    return FixedToText(speed, 1) + QStringLiteral(" км/ч");
}

void TJavaScripts::InitMap()
{
    RunScript(QStringLiteral("Init(0,0)"));
}

void TJavaScripts::Debug()
{
    RunScript(QStringLiteral("Debug()"));
}

void TJavaScripts::SimpleLabel(const QString &name, const TGeoCoords &geoCoords, const QString &)
{
    RunScript(QStringLiteral("SimpleLabel(%1,%2)").arg(QuoteText(name), CoordsText(geoCoords)));
}

void TJavaScripts::CloseInfoWindow()
{
    RunScript(QStringLiteral("CloseInfoWindow()"));
}

void TJavaScripts::MapCentering(const TGeoCoords &geoCoords)
{
    RunScript(QStringLiteral("MapCentering(%1)").arg(CoordsText(geoCoords)));
}

void TJavaScripts::MapZooming(unsigned zoom)
{
    RunScript(QStringLiteral("MapZooming(%1)").arg(zoom));
}

void TJavaScripts::MapRebound()
{
    RunScript(QStringLiteral("MapRebound()"));
}

void TJavaScripts::MapCenteringOnFocusedCarPosition()
{
    RunScript(QStringLiteral("MapCenteringOnFocusedCarPosition()"));
}

bool TJavaScripts::MapSetType(TWebMapType aMapType)
{
    const QString name = WebMapTypeName(aMapType);
    if (name.isEmpty())
        return false;
    const QString script = QStringLiteral("map_settype(%1)").arg(QuoteText(name));
    if (FBatchDepth > 0 || !WebBrowser || !WebBrowser->IsLoaded() || !FPending.isEmpty()) {
        RunScript(script);
        return true;
    }
    return Execute(script);
}

void TJavaScripts::CreateFocusedCarMarker(const QString &markerName, int markerNumber, const TGeoCoords &geoCoords,
                                          const QString &markerTitle, const QString &infoText)
{
    RunScript(QStringLiteral("CreateFocusedCarMarker(%1,%2,%3,%4,%5)")
                  .arg(QuoteText(markerName), Int(markerNumber), CoordsText(geoCoords), QuoteText(markerTitle),
                       QuoteText(infoText)));
}

void TJavaScripts::ClearFocusedCarMarker()
{
    RunScript(QStringLiteral("ClearFocusedCarMarker()"));
}

void TJavaScripts::MoveFocusedCarMarker(int markerNumber, const TGeoCoords &geoCoords, bool automaticCentering)
{
    RunScript(QStringLiteral("MoveFocusedCarMarker(%1, %2,%3)")
                  .arg(Int(markerNumber), CoordsText(geoCoords), automaticCentering ? u"1" : u"0"));
}

void TJavaScripts::SetVisibleFocusedCarMarker(int markerNumber, bool visible)
{
    RunScript(QStringLiteral("SetVisibleFocusedCarMarker(%1,%2)").arg(Int(markerNumber), Bool(visible)));
}

void TJavaScripts::SetTitleFocusedCarMarker(int markerNumber, const QString &markerTitle)
{
    RunScript(QStringLiteral("SetTitleFocusedCarMarker(%1,%2)").arg(Int(markerNumber), QuoteText(markerTitle)));
}

void TJavaScripts::SetInfoTextFocusedCarMarker(int markerNumber, const QString &infoText)
{
    RunScript(QStringLiteral("SetInfoTextFocusedCarMarker(%1,%2)").arg(Int(markerNumber), QuoteText(infoText)));
}

void TJavaScripts::CreateNormalCarMarker(const QString &markerName, int markerNumber, const TGeoCoords &geoCoords,
                                         const QString &markerTitle, const QString &infoText)
{
    RunScript(QStringLiteral("CreateNormalCarMarker(%1,%2,%3,%4,%5)")
                  .arg(QuoteText(markerName), Int(markerNumber), CoordsText(geoCoords), QuoteText(markerTitle),
                       QuoteText(infoText)));
}

void TJavaScripts::ClearNormalCarMarker()
{
    RunScript(QStringLiteral("ClearNormalCarMarker()"));
}

void TJavaScripts::MoveNormalCarMarker(int markerNumber, const TGeoCoords &geoCoords)
{
    RunScript(QStringLiteral("MoveNormalCarMarker(%1,%2)").arg(Int(markerNumber), CoordsText(geoCoords)));
}

void TJavaScripts::SetVisibleNormalCarMarker(int markerNumber, bool visible)
{
    RunScript(QStringLiteral("SetVisibleNormalCarMarker(%1,%2)").arg(Int(markerNumber), Bool(visible)));
}

void TJavaScripts::SetTitleNormalCarMarker(int markerNumber, const QString &markerTitle)
{
    RunScript(QStringLiteral("SetTitleNormalCarMarker(%1,%2)").arg(Int(markerNumber), QuoteText(markerTitle)));
}

void TJavaScripts::SetInfoTextNormalCarMarker(int markerNumber, const QString &infoText)
{
    RunScript(QStringLiteral("SetInfoTextNormalCarMarker(%1,%2)").arg(Int(markerNumber), QuoteText(infoText)));
}

void TJavaScripts::CreateParkingMarker(int markerNumber, const TGeoCoords &geoCoords, const QString &markerTitle,
                                       const QString &infoText)
{
    RunScript(QStringLiteral("CreateParkingMarker(%1,%2,%3,%4)")
                  .arg(Int(markerNumber), CoordsText(geoCoords), QuoteText(markerTitle), QuoteText(infoText)));
}

void TJavaScripts::ClearParkingMarker()
{
    RunScript(QStringLiteral("ClearParkingMarker()"));
}

void TJavaScripts::MoveParkingMarker(int markerNumber, const TGeoCoords &geoCoords)
{
    RunScript(QStringLiteral("MoveParkingMarker(%1,%2)").arg(Int(markerNumber), CoordsText(geoCoords)));
}

void TJavaScripts::SetVisibleParkingMarker(int markerNumber, bool visible)
{
    RunScript(QStringLiteral("SetVisibleParkingMarker(%1,%2)").arg(Int(markerNumber), Bool(visible)));
}

void TJavaScripts::SetTitleParkingMarker(int markerNumber, const QString &markerTitle)
{
    RunScript(QStringLiteral("SetTitleParkingMarker(%1,%2)").arg(Int(markerNumber), QuoteText(markerTitle)));
}

void TJavaScripts::SetInfoTextParkingMarker(int markerNumber, const QString &infoText)
{
    RunScript(QStringLiteral("SetInfoTextParkingMarker(%1,%2)").arg(Int(markerNumber), QuoteText(infoText)));
}

void TJavaScripts::ViewParkingMarkerInfoWindow(int markerNumber)
{
    RunScript(QStringLiteral("ViewParkingMarkerInfoWindow(%1)").arg(markerNumber));
}

void TJavaScripts::CloseParkingMarkerInfoWindow()
{
    RunScript(QStringLiteral("CloseParkingMarkerInfoWindow()"));
}

void TJavaScripts::CreateCarTrack(int trackNumber, const QString &trackColor)
{
    RunScript(QStringLiteral("CreateCarTrack(%1,%2)").arg(Int(trackNumber), QuoteText(trackColor)));
}

void TJavaScripts::ClearCarTrack(int trackNumber)
{
    // The page function has the shorter name.
    RunScript(QStringLiteral("ClearTrack(%1)").arg(trackNumber));
}

void TJavaScripts::AddPointToTrackBuffer(int trackNumber, const TGeoCoords &geoCoords, bool checkMaxLength)
{
    RunScript(QStringLiteral("AddPointToTrackBuffer(%1,%2,%3)")
                  .arg(Int(trackNumber), CoordsText(geoCoords), checkMaxLength ? u"1" : u"0"));
}

void TJavaScripts::RedrawCarTrack(int trackNumber)
{
    RunScript(QStringLiteral("RedrawCarTrack(%1)").arg(trackNumber));
}

void TJavaScripts::AddPointToTrackInfo(int trackNumber, const TCoordStamp &coordStamp, const QString &markerTitle,
                                       double speed)
{
    RunScript(QStringLiteral("AddPointToTrackInfo(%1,%2,%3,%4,%5)")
                  .arg(Int(trackNumber), CoordsText(coordStamp.GeoCoords), QuoteText(markerTitle, u'"'),
                       QuoteText(DateTimeText(coordStamp.DT), u'"'), QuoteText(SpeedText(speed), u'"')));
}

void TJavaScripts::CreateStartMarker(const TGeoCoords &geoCoords, const QString &markerTitle)
{
    RunScript(QStringLiteral("CreateStartMarker(%1,%2)").arg(CoordsText(geoCoords), QuoteText(markerTitle)));
}

void TJavaScripts::DeleteStartMarker()
{
    RunScript(QStringLiteral("DeleteStartMarker()"));
}

void TJavaScripts::CreateFinishMarker(const TGeoCoords &geoCoords, const QString &markerTitle)
{
    RunScript(QStringLiteral("CreateFinishMarker(%1,%2)").arg(CoordsText(geoCoords), QuoteText(markerTitle)));
}

void TJavaScripts::DeleteFinishMarker()
{
    RunScript(QStringLiteral("DeleteFinishMarker()"));
}

} // namespace zemlar
