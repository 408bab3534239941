// State and page functions the two map pages share. Each page adds its own
// variables and functions after this script.

var MaxObjectAmount = 500;
var InternetIsUnavailable = false;

// Tile URL templates per map type; an empty template shows the road map.
var RoadmapTiles = "https://tile.openstreetmap.org/{z}/{x}/{y}.png";
var SatelliteTiles = "";
var HybridTiles = "";
var TileAttribution = "&copy; OpenStreetMap";
// Reverse-geocoding URL with {lat} and {lon}, answered with JSON carrying
// "display_name"; empty: the map click shows no address.
var GeocoderUrl = "";

// Lines take a click this many pixels beside their stroke as well.
var TrackClickTolerance = 5;

var map = null;
var CurrentMapType = "";
var CurrentTileLayer = null;
var CurrentTileTemplate = "";
var InfoWindow = null;
var GeoCoder = null;

var FocusedCarMarker = [];
var FocusedCarMarkerInfoWindow = [];
var NormalCarMarker = [];
var NormalCarMarkerInfoWindow = [];
var ParkingMarker = [];
var ParkingMarkerInfoWindow = [];
var StartMarker = null;
var FinishMarker = null;
var TrackBuffer = [];
var TrackInfo = [];
var CarTrack = [];

// Info texts are HTML fragments that carry user text (object notes). Only
// bold and line breaks are taken as markup; everything else, any other tag
// included, becomes plain text, so a note can never run script.
function InfoContent(text) {
  var root = document.createElement("div");
  var cur = root;
  var re = /<(\/?)(b|br)\s*\/?>/ig;
  var pos = 0, m;
  text = String(text);
  while ((m = re.exec(text)) !== null) {
    if (m.index > pos) cur.appendChild(document.createTextNode(text.substring(pos, m.index)));
    pos = re.lastIndex;
    var tag = m[2].toLowerCase();
    if (tag == "br") {
      cur.appendChild(document.createElement("br"));
    } else if (m[1] == "") {
      var b = document.createElement("b");
      cur.appendChild(b);
      cur = b;
    } else if (cur !== root) {
      cur = cur.parentNode;
    }
  }
  if (pos < text.length) cur.appendChild(document.createTextNode(text.substring(pos)));
  return root;
}

// The canvas the map draws its lines on.
function MakeRenderer() {
  return L.canvas({ tolerance: TrackClickTolerance });
}

// A track line; a click on it shows its nearest point and goes no further
// (the map's own click would replace those details at once).
function MakeTrackLine(options) {
  options.bubblingMouseEvents = false;
  var line = L.polyline([], options);
  line.on("click", function (e) { on_track_click(e.latlng); });
  return line;
}

function MakeIcon(url, w, h, ax, ay) {
  return L.icon({ iconUrl: url, iconSize: [w, h], iconAnchor: [ax, ay], popupAnchor: [0, -ay] });
}

function SetMarkerTitle(marker, title) {
  marker.options.title = String(title);
  var el = marker.getElement();
  if (el) el.title = String(title);
}

function MakePopup(text) {
  return L.popup({ autoPan: false }).setContent(InfoContent(text));
}

function MakeMarker(icon, lat, lng, title, infoText, infoList, number) {
  var marker = L.marker([lat, lng], { icon: icon, title: String(title) });
  var popup = MakePopup(infoText);
  infoList[number] = popup;
  marker.on("click", function () {
    CloseAllInfoWindows();
    marker.unbindPopup();
    marker.bindPopup(infoList[number]);
    marker.openPopup();
  });
  return marker;
}

// One coordinate of a map click: the hemisphere letter, the distance from
// the equator or the meridian in degrees and the same in degrees, minutes
// and seconds.
function DegreesText(value, positive, negative) {
  var a = Math.abs(value);
  // Rounded once, in tenths of a second, so that 59.96 seconds carry into
  // the minutes and degrees instead of reading 60.
  var tenths = Math.round(a * 36000);
  var deg = Math.floor(tenths / 36000);
  var wholeMinutes = Math.floor((tenths % 36000) / 600);
  var seconds = (tenths % 600) / 10;
  return (value < 0 ? negative : positive) + " " + a.toFixed(6) + " = " + deg + "\u00b0" + wholeMinutes + "' " +
         seconds + "''" + "<br>";
}

// Opens the info window at a map click with the place in decimal degrees and
// in degrees, minutes and seconds. With an address service the address comes
// later, after addressLabel: it goes in only while the window still shows
// this click, and as text, never as markup.
function OpenClickInfo(location, addressLabel) {
  // A click on a copy of the world beside the first one names the same place.
  var place = location.wrap();
  var text = "\u0428\u0438\u0440\u043e\u0442\u0430  : " + DegreesText(place.lat, "N", "S") +
             "\u0414\u043e\u043b\u0433\u043e\u0442\u0430 : " + DegreesText(place.lng, "E", "W");
  var content = InfoContent(text);
  InfoWindow.setLatLng(location).setContent(content).openOn(map);
  if (!GeoCoder) return;
  GeoCoder(place, function (address) {
    if (!InfoWindow.isOpen() || InfoWindow.getContent() !== content) return;
    var line = InfoContent(addressLabel);
    while (line.firstChild) content.appendChild(line.firstChild);
    content.appendChild(document.createTextNode(address));
    InfoWindow.update();
  });
}

// Asks the address service about the place and hands the answer's
// display_name to done; a failed or empty answer is ignored.
function LookUpAddress(location, done) {
  var url = GeocoderUrl.split("{lat}").join(location.lat.toFixed(6))
                       .split("{lon}").join(location.lng.toFixed(6));
  fetch(url, { headers: { "Accept": "application/json" } })
    .then(function (r) { return r.ok ? r.json() : null; })
    .then(function (answer) { if (answer && answer.display_name) done(String(answer.display_name)); })
    .catch(function () {});
}

// Centres exactly: a shift below one pixel at a low zoom would otherwise be
// dropped, and a later zoom would start from the old centre.
function CentreOn(latlng) {
  map.setView(latlng, map.getZoom(), { reset: true });
}

function MapCentering(Lat, Lng) {
  if (InternetIsUnavailable) return;
  CentreOn([Lat, Lng]);
}

function MapZooming(Zoom) {
  if (InternetIsUnavailable) return;
  map.setZoom(Zoom, { animate: false });
}

function SetTitleFocusedCarMarker(MarkerNumber, MarkerTitle) {
  if (InternetIsUnavailable) return;
  if (FocusedCarMarker[MarkerNumber]) SetMarkerTitle(FocusedCarMarker[MarkerNumber], MarkerTitle);
}

function SetInfoTextFocusedCarMarker(MarkerNumber, InfoText) {
  if (InternetIsUnavailable) return;
  if (FocusedCarMarkerInfoWindow[MarkerNumber]) FocusedCarMarkerInfoWindow[MarkerNumber].setContent(InfoContent(InfoText));
}

function MoveNormalCarMarker(MarkerNumber, Lat, Lng) {
  if (InternetIsUnavailable) return;
  if (NormalCarMarker[MarkerNumber]) NormalCarMarker[MarkerNumber].setLatLng([Lat, Lng]);
}

function SetTitleNormalCarMarker(MarkerNumber, MarkerTitle) {
  if (InternetIsUnavailable) return;
  if (NormalCarMarker[MarkerNumber]) SetMarkerTitle(NormalCarMarker[MarkerNumber], MarkerTitle);
}

function SetInfoTextNormalCarMarker(MarkerNumber, InfoText) {
  if (InternetIsUnavailable) return;
  if (NormalCarMarkerInfoWindow[MarkerNumber]) NormalCarMarkerInfoWindow[MarkerNumber].setContent(InfoContent(InfoText));
}

function ClearParkingMarker() {
  if (InternetIsUnavailable) return;
  for (var i = 0; i < ParkingMarker.length; i++) ShowMarker(ParkingMarker[i], false);
}

function MoveParkingMarker(MarkerNumber, Lat, Lng) {
  if (InternetIsUnavailable) return;
  if (ParkingMarker[MarkerNumber]) ParkingMarker[MarkerNumber].setLatLng([Lat, Lng]);
}

function SetVisibleParkingMarker(MarkerNumber, Visible) {
  if (InternetIsUnavailable) return;
  ShowMarker(ParkingMarker[MarkerNumber], Visible);
}

function SetTitleParkingMarker(MarkerNumber, MarkerTitle) {
  if (InternetIsUnavailable) return;
  if (ParkingMarker[MarkerNumber]) SetMarkerTitle(ParkingMarker[MarkerNumber], MarkerTitle);
}

function SetInfoTextParkingMarker(MarkerNumber, InfoText) {
  if (InternetIsUnavailable) return;
  if (ParkingMarkerInfoWindow[MarkerNumber]) ParkingMarkerInfoWindow[MarkerNumber].setContent(InfoContent(InfoText));
}

function DeleteStartMarker() {
  if (InternetIsUnavailable) return;
  ShowMarker(StartMarker, false);
  StartMarker = null;
}

function DeleteFinishMarker() {
  if (InternetIsUnavailable) return;
  ShowMarker(FinishMarker, false);
  FinishMarker = null;
}

function ClearTrack(TrackNumber) {
  if (InternetIsUnavailable) return;
  if (!CarTrack[TrackNumber]) return;
  CarTrack[TrackNumber].setLatLngs([]);
  TrackBuffer[TrackNumber] = [];
  TrackInfo[TrackNumber] = [];
}

function AddPointToTrackBuffer(TrackNumber, Lat, Lng, CheckMaxLength) {
  if (InternetIsUnavailable) return;
  var buffer = TrackBuffer[TrackNumber];
  // Points added without the limit (a history display) may have left the
  // buffer longer than it: the oldest go, down to one below the limit.
  if (CheckMaxLength == 1 && buffer.length >= TrackBufferMaxLength)
    buffer.splice(0, buffer.length - TrackBufferMaxLength + 1);
  buffer.push(L.latLng(Lat, Lng));
}

function RedrawCarTrack(TrackNumber) {
  if (InternetIsUnavailable) return;
  if (CarTrack[TrackNumber]) CarTrack[TrackNumber].setLatLngs(TrackBuffer[TrackNumber].slice());
}

function AddPointToTrackInfo(TrackNumber, Lat, Lng, ObjectNumber, DateTime, Speed) {
  if (InternetIsUnavailable) return;
  TrackInfo[TrackNumber].push({ position: L.latLng(Lat, Lng), object: String(ObjectNumber),
                                date: String(DateTime), speed: String(Speed) });
}

function map_settype(mapid) {
  if (mapid == CurrentMapType) return;
  CurrentTileTemplate = TileTemplate(mapid);
  var layer = L.tileLayer(CurrentTileTemplate, { tileSize: 256, maxZoom: 19, attribution: TileAttribution });
  if (CurrentTileLayer) map.removeLayer(CurrentTileLayer);
  CurrentTileLayer = layer;
  layer.addTo(map);
  CurrentMapType = mapid;
}
