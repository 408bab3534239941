#!/usr/bin/python3
"""Checks a GPX 1.1 or KML 2.2 file against what their schemas require of
the elements and attributes it uses: names and namespaces, the order and
number of child elements, required attributes, and the lexical forms and
ranges of the values. Elements the schemas do not define are errors.

usage: check_track_xml.py gpx|kml FILE   (exit 0 when valid; problems on stdout)
"""
import re
import sys

from lxml import etree

GPX = "http://www.topografix.com/GPX/1/1"
KML = "http://www.opengis.net/kml/2.2"
XSI = "http://www.w3.org/2001/XMLSchema-instance"

DECIMAL = re.compile(r"^[+-]?(\d+(\.\d*)?|\.\d+)$")
DATETIME = re.compile(r"^-?\d{4,}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d+)?(Z|[+-]\d{2}:\d{2})?$")
KML_TIME = re.compile(r"^-?\d{4}(-\d{2}(-\d{2}(T\d{2}:\d{2}:\d{2}(\.\d+)?(Z|[+-]\d{2}:\d{2})?)?)?)?$")
UNBOUNDED = 1 << 30

problems = []


def fail(element, text):
    problems.append("line %s: <%s>: %s" % (element.sourceline, etree.QName(element).localname, text))


def check_children(element, namespace, sequence):
    """sequence: (local name, max occurs) in schema order."""
    order = {name: i for i, (name, _) in enumerate(sequence)}
    limits = dict(sequence)
    last = -1
    counts = {}
    for child in element:
        if not isinstance(child.tag, str):
            continue
        qname = etree.QName(child)
        if qname.namespace != namespace or qname.localname not in order:
            fail(element, "unexpected child {%s}%s" % (qname.namespace, qname.localname))
            continue
        position = order[qname.localname]
        if position < last:
            fail(element, "child <%s> out of order" % qname.localname)
        last = max(last, position)
        counts[qname.localname] = counts.get(qname.localname, 0) + 1
        if counts[qname.localname] > limits[qname.localname]:
            fail(element, "too many <%s>" % qname.localname)


def check_attributes(element, required, optional=()):
    names = set()
    for name in element.attrib:
        qname = etree.QName(name)
        if qname.namespace == XSI:
            continue
        if qname.namespace is not None or (qname.localname not in required and qname.localname not in optional):
            fail(element, "unexpected attribute %s" % name)
        names.add(qname.localname)
    for name in required:
        if name not in names:
            fail(element, "missing attribute %s" % name)


def check_text(element, pattern, what):
    text = (element.text or "").strip()
    if not pattern.match(text):
        fail(element, "not %s: %r" % (what, text))
    return text


def check_no_children(element):
    for child in element:
        if isinstance(child.tag, str):
            fail(element, "unexpected child %s" % child.tag)


def check_number(element, value, low, high, high_open, what):
    if not DECIMAL.match(value):
        fail(element, "%s not a decimal: %r" % (what, value))
        return
    number = float(value)
    if number < low or number > high or (high_open and number >= high):
        fail(element, "%s out of range: %s" % (what, value))


# GPX 1.1

WPT = [("ele", 1), ("time", 1), ("magvar", 1), ("geoidheight", 1), ("name", 1), ("cmt", 1), ("desc", 1),
       ("src", 1), ("link", UNBOUNDED), ("sym", 1), ("type", 1), ("fix", 1), ("sat", 1), ("hdop", 1),
       ("vdop", 1), ("pdop", 1), ("ageofdgpsdata", 1), ("dgpsid", 1), ("extensions", 1)]
STRINGS = {"name", "cmt", "desc", "src", "sym", "type", "keywords"}


def check_gpx_point(point):
    check_attributes(point, ["lat", "lon"])
    check_number(point, point.get("lat", ""), -90, 90, False, "lat")
    check_number(point, point.get("lon", ""), -180, 180, True, "lon")
    check_children(point, GPX, WPT)
    for child in point:
        name = etree.QName(child).localname
        if name == "time":
            check_text(child, DATETIME, "an xsd:dateTime")
        elif name in ("ele", "magvar", "geoidheight", "hdop", "vdop", "pdop", "ageofdgpsdata"):
            check_text(child, DECIMAL, "a decimal")
        if name in STRINGS or name == "time" or name == "ele":
            check_no_children(child)


def check_gpx(root):
    if etree.QName(root).namespace != GPX or etree.QName(root).localname != "gpx":
        fail(root, "root is not {%s}gpx" % GPX)
        return
    check_attributes(root, ["version", "creator"])
    if root.get("version") != "1.1":
        fail(root, "version is not 1.1")
    check_children(root, GPX, [("metadata", 1), ("wpt", UNBOUNDED), ("rte", UNBOUNDED), ("trk", UNBOUNDED),
                               ("extensions", 1)])
    for metadata in root.findall("{%s}metadata" % GPX):
        check_children(metadata, GPX, [("name", 1), ("desc", 1), ("author", 1), ("copyright", 1),
                                       ("link", UNBOUNDED), ("time", 1), ("keywords", 1), ("bounds", 1),
                                       ("extensions", 1)])
        for time in metadata.findall("{%s}time" % GPX):
            check_text(time, DATETIME, "an xsd:dateTime")
    for wpt in root.findall("{%s}wpt" % GPX):
        check_gpx_point(wpt)
    for trk in root.findall("{%s}trk" % GPX):
        check_children(trk, GPX, [("name", 1), ("cmt", 1), ("desc", 1), ("src", 1), ("link", UNBOUNDED),
                                  ("number", 1), ("type", 1), ("extensions", 1), ("trkseg", UNBOUNDED)])
        for seg in trk.findall("{%s}trkseg" % GPX):
            check_children(seg, GPX, [("trkpt", UNBOUNDED), ("extensions", 1)])
            for point in seg.findall("{%s}trkpt" % GPX):
                check_gpx_point(point)


# KML 2.2

FEATURE = [("name", 1), ("visibility", 1), ("open", 1), ("address", 1), ("phoneNumber", 1), ("Snippet", 1),
           ("description", 1), ("Camera", 1), ("LookAt", 1), ("TimeStamp", 1), ("TimeSpan", 1),
           ("styleUrl", 1), ("Style", UNBOUNDED), ("StyleMap", UNBOUNDED), ("Region", 1), ("ExtendedData", 1)]
GEOMETRY = ["Point", "LineString", "LinearRing", "Polygon", "MultiGeometry", "Model"]
BOOLEAN = re.compile(r"^(0|1|true|false)$")
ALTITUDE_MODE = re.compile(r"^(clampToGround|relativeToGround|absolute)$")


def check_coordinates(element, at_least):
    tuples = (element.text or "").split()
    if len(tuples) < at_least:
        fail(element, "fewer than %d coordinate tuples" % at_least)
    for t in tuples:
        parts = t.split(",")
        if len(parts) not in (2, 3):
            fail(element, "tuple %r is not lon,lat[,alt]" % t)
            continue
        check_number(element, parts[0], -180, 180, False, "longitude")
        check_number(element, parts[1], -90, 90, False, "latitude")
        if len(parts) == 3:
            check_number(element, parts[2], -1e12, 1e12, False, "altitude")


def check_kml_feature_children(element, extra):
    check_children(element, KML, FEATURE + extra)
    for child in element:
        name = etree.QName(child).localname
        if name in ("visibility", "open"):
            check_text(child, BOOLEAN, "a boolean")
        elif name in ("name", "description"):
            check_no_children(child)
        elif name == "TimeSpan":
            check_children(child, KML, [("begin", 1), ("end", 1)])
            for t in child:
                check_text(t, KML_TIME, "a KML dateTime")
        elif name == "TimeStamp":
            check_children(child, KML, [("when", 1)])
            for t in child:
                check_text(t, KML_TIME, "a KML dateTime")


def check_geometry(geometry):
    name = etree.QName(geometry).localname
    if name == "Point":
        check_children(geometry, KML, [("extrude", 1), ("altitudeMode", 1), ("coordinates", 1)])
        at_least = 1
    elif name == "LineString":
        check_children(geometry, KML, [("extrude", 1), ("tessellate", 1), ("altitudeMode", 1),
                                       ("coordinates", 1)])
        at_least = 2
    else:
        fail(geometry, "geometry not checked by this script")
        return
    for child in geometry:
        child_name = etree.QName(child).localname
        if child_name in ("extrude", "tessellate"):
            check_text(child, BOOLEAN, "a boolean")
        elif child_name == "altitudeMode":
            check_text(child, ALTITUDE_MODE, "an altitude mode")
        elif child_name == "coordinates":
            check_coordinates(child, at_least)


def check_kml(root):
    if etree.QName(root).namespace != KML or etree.QName(root).localname != "kml":
        fail(root, "root is not {%s}kml" % KML)
        return
    check_attributes(root, [], ["hint"])
    check_children(root, KML, [("NetworkLinkControl", 1), ("Document", 1)])
    for document in root.findall("{%s}Document" % KML):
        check_attributes(document, [], ["id", "targetId"])
        check_kml_feature_children(document, [("Schema", UNBOUNDED), ("Placemark", UNBOUNDED),
                                              ("Folder", UNBOUNDED)])
        for placemark in document.findall("{%s}Placemark" % KML):
            check_attributes(placemark, [], ["id", "targetId"])
            check_kml_feature_children(placemark, [(g, 1) for g in GEOMETRY])
            geometries = [c for c in placemark if etree.QName(c).localname in GEOMETRY]
            if len(geometries) > 1:
                fail(placemark, "more than one geometry")
            for geometry in geometries:
                check_geometry(geometry)


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ("gpx", "kml"):
        print(__doc__)
        return 2
    try:
        root = etree.parse(sys.argv[2]).getroot()
    except etree.XMLSyntaxError as error:
        print("not well-formed: %s" % error)
        return 1
    (check_gpx if sys.argv[1] == "gpx" else check_kml)(root)
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
