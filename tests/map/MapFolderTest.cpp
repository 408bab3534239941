// The map folder: every file written and overwritten, pages as built in,
// the fixed pictures, the settings script and the failures reported.

#include "DemoResource.h"
#include "common/TempEnv.h"
#include "map/MapPages.h"
#include "map/MapSettings.h"
#include "map/folder/FixedPictures.h"
#include "map/folder/MapFolder.h"
#include "shell/Errors.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <functional>
#include <vector>

using namespace zemlar;

namespace {

// Returns an empty array when the file cannot be opened, so callers check a known non-empty side
// before comparing.
QByteArray Bytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// True only if the file opened and every byte was written.
bool Put(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QString SourcePage(const QString &name)
{
    // ZEMLAR_SOURCE_DIR is pasted into the literal at compile time, so the pages are read from the
    // source tree itself.
    return QStringLiteral(ZEMLAR_SOURCE_DIR "/src/map/pages/") + name;
}

class MapFolderTest : public ::testing::Test {
protected:
    // Ends with a slash, the form MapsFolder and DataFolder append to.
    QString App() const { return FEnv.Path() + QStringLiteral("/app/"); }
    QString Maps() const { return MapsFolder(App()); }

    // Root of every path these tests write.
    testkit::TempXdg FEnv;
};

TEST_F(MapFolderTest, FolderNames)
{
    // The folder name is appended to the given path, and the result ends with a slash.
    EXPECT_EQ(MapsFolder(QStringLiteral("/a/b/")), QStringLiteral("/a/b/MAPS/"));
    EXPECT_EQ(DataFolder(QStringLiteral("/a/b/")), QStringLiteral("/a/b/DATA/"));
}

TEST_F(MapFolderTest, WritesEveryFile)
{
    TMapSettings settings;
    // A non-default setting, so the settings file is shown to follow the given settings.
    settings.GeocoderUrl = QStringLiteral("https://geo.example/reverse?lat={lat}&lon={lon}");
    ASSERT_NO_THROW(WriteMapFolder(App(), settings));

    for (const QString &page : MapPageFiles()) {
        SCOPED_TRACE(page.toStdString());
        const QByteArray source = Bytes(SourcePage(page));
        // Guards against both sides being empty, which would make the next check pass for a
        // missing file.
        ASSERT_FALSE(source.isEmpty());
        EXPECT_EQ(Bytes(Maps() + page), source);
    }
    for (const TFixedPicture &picture : FixedPictures()) {
        SCOPED_TRACE(picture.FileName.toStdString());
        const QImage written(Maps() + picture.FileName, "PNG");
        // Each picture is written as a PNG of the size its Draw function gives, with an alpha
        // channel.
        EXPECT_EQ(written.size(), picture.Draw().size());
        EXPECT_TRUE(written.hasAlphaChannel());
    }
    EXPECT_EQ(QString::fromUtf8(Bytes(Maps() + MapSettingsFileName)), MapSettingsScript(settings));

    // Real files, equal to the library's own.
    for (const char *file : {"leaflet.js", "leaflet.css", "images/marker-icon.png", "images/layers.png"}) {
        SCOPED_TRACE(file);
        // Copies of the Leaflet files go under MAPS/leaflet/ as real files, equal to those in
        // DefaultLeafletDir.
        const QFileInfo copy(Maps() + QStringLiteral("leaflet/") + QLatin1String(file));
        EXPECT_TRUE(copy.isFile());
        EXPECT_FALSE(copy.isSymLink());
        EXPECT_EQ(Bytes(copy.filePath()), Bytes(DefaultLeafletDir() + u'/' + QLatin1String(file)));
    }

    QTemporaryDir other;
    // Writes a reference demo.dat elsewhere, so the copy in DATA can be compared with it.
    ASSERT_TRUE(WriteDemoDataFile(other.path()));
    const QByteArray demo = Bytes(DataFolder(App()) + QStringLiteral("demo.dat"));
    EXPECT_FALSE(demo.isEmpty());
    EXPECT_EQ(demo, Bytes(other.filePath(QStringLiteral("demo.dat"))));
}

TEST_F(MapFolderTest, SecondRunReplacesChangedFiles)
{
    ASSERT_NO_THROW(WriteMapFolder(App(), TMapSettings{}));
    const QString page = Maps() + QStringLiteral("map_yandex.html");
    const QString picture = Maps() + QStringLiteral("StartMarker.png");
    const QString settings = Maps() + MapSettingsFileName;
    const QString demo = DataFolder(App()) + QStringLiteral("demo.dat");
    // Every file kind is overwritten with foreign bytes, to show that a second write replaces each
    // one.
    for (const QString &file : {page, picture, settings, demo})
        ASSERT_TRUE(Put(file, "changed"));

    TMapSettings changed;
    changed.RoadmapTiles = QStringLiteral("https://tiles.example/{z}/{x}/{y}.png");
    ASSERT_NO_THROW(WriteMapFolder(App(), changed));
    EXPECT_EQ(Bytes(page), Bytes(SourcePage(QStringLiteral("map_yandex.html"))));
    // 41 by 41 is the StartMarker size that FixedPicturesTest checks.
    EXPECT_EQ(QImage(picture, "PNG").size(), QSize(41, 41));
    EXPECT_EQ(QString::fromUtf8(Bytes(settings)), MapSettingsScript(changed));
    EXPECT_FALSE(Bytes(demo).isEmpty());
    EXPECT_NE(Bytes(demo), QByteArray("changed"));
}

TEST_F(MapFolderTest, LeafletSymlinksBecomeFiles)
{
    // The Leaflet folder given to WriteMapFolder holds symlinks to the files and to the images
    // folder.
    QTemporaryDir linked;
    for (const char *name : {"leaflet.js", "leaflet.css", "images"})
        ASSERT_TRUE(QFile::link(DefaultLeafletDir() + u'/' + QLatin1String(name), linked.filePath(QLatin1String(name))));
    ASSERT_NO_THROW(WriteMapFolder(App(), TMapSettings{}, linked.path()));
    // marker-shadow.png is reached only through the linked images folder, so the folder's contents
    // are copied too.
    for (const char *file : {"leaflet.js", "images/marker-icon.png", "images/marker-shadow.png"}) {
        SCOPED_TRACE(file);
        const QFileInfo copy(Maps() + QStringLiteral("leaflet/") + QLatin1String(file));
        EXPECT_FALSE(copy.isSymLink());
        // copy.path() is the folder holding the file, so this checks that the copied images folder
        // is not a link.
        EXPECT_FALSE(QFileInfo(copy.path()).isSymLink());
        EXPECT_EQ(Bytes(copy.filePath()), Bytes(DefaultLeafletDir() + u'/' + QLatin1String(file)));
    }
}

TEST_F(MapFolderTest, FailuresNameWhatFailed)
{
    // A Leaflet folder with its scripts but no images folder.
    QTemporaryDir leafletWithoutImages;
    for (const char *file : {"leaflet.js", "leaflet.css"})
        ASSERT_TRUE(Put(leafletWithoutImages.filePath(QLatin1String(file)), "x"));

    struct Case {
        const char *Name;
        std::function<void(const QString &app)> Prepare;  // app: the application folder
        QString LeafletDir;
        // Empty means the expected path is the Leaflet folder itself.
        QString Named;                                    // below the application folder
    };
    // Never created, so WriteMapFolder meets a Leaflet folder that does not exist.
    const QString noLeaflet = FEnv.Path() + QStringLiteral("/no-leaflet");
    // The preparations put a file where a folder is needed or a folder where a file is needed.
    // chopped(1) drops the trailing slash, so a file takes the application folder's name. The
    // extra "x" child leaves a non-empty folder where a page or demo.dat should be written.
    const std::vector<Case> cases = {
        {"missing Leaflet folder", [](const QString &) {}, noLeaflet, {}},
        {"Leaflet without images", [](const QString &) {}, leafletWithoutImages.path(), {}},
        {"application folder is a file",
         [](const QString &app) { Put(app.chopped(1), "file"); }, DefaultLeafletDir(), QStringLiteral("MAPS")},
        {"page is a folder",
         [](const QString &app) { QDir().mkpath(app + QStringLiteral("MAPS/map_google.html/x")); },
         DefaultLeafletDir(), QStringLiteral("MAPS/map_google.html")},
        {"demo file is a folder",
         [](const QString &app) { QDir().mkpath(app + QStringLiteral("DATA/demo.dat/x")); },
         DefaultLeafletDir(), QStringLiteral("DATA/demo.dat")},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case gets its own application folder, so one case's preparation cannot affect the
        // next.
        const QString app = FEnv.Path() + QStringLiteral("/case%1/").arg(n++);
        c.Prepare(app);
        const QString named = c.Named.isEmpty() ? c.LeafletDir : app + c.Named;
        try {
            WriteMapFolder(app, TMapSettings{}, c.LeafletDir);
            // Reached only if WriteMapFolder returned without throwing.
            ADD_FAILURE() << "no error";
        } catch (const EWebMapError &e) {
            // The error message must name the path that failed.
            EXPECT_TRUE(e.Message().contains(named)) << e.Message().toStdString();
        }
    }
}

// Pictures: size, transparent corners, an opaque anchor pixel and the
// colours of each picture.
enum class TColour { Black, Yellow, Red, Dark };

bool IsColour(QRgb p, TColour c)
{
    // Only fully opaque pixels count, so edge pixels blended with the background do not.
    if (qAlpha(p) != 255)
        return false;
    const int r = qRed(p), g = qGreen(p), b = qBlue(p);
    switch (c) {
    case TColour::Black: return r < 40 && g < 40 && b < 40;
    // Dark is a looser form of Black, so every Black pixel is also Dark.
    case TColour::Dark: return r < 90 && g < 90 && b < 90;
    case TColour::Yellow: return r > 200 && g > 200 && b < 80;
    case TColour::Red: return r > 200 && g < 60 && b < 60;
    }
    return false;
}

int CountColour(const QImage &img, TColour c)
{
    int count = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            count += IsColour(img.pixel(x, y), c);
    return count;
}

TEST(FixedPicturesTest, SizesTransparencyAndColours)
{
    struct Case {
        const char *File;
        QImage (*Draw)();
        QSize Size;
        QPoint Anchor;  // a pixel next to where the page anchors the picture
        std::vector<TColour> Colours;
    };
    const Case cases[] = {
        {"ParkingMarker.png", DrawParkingMarker, {13, 27}, {6, 26}, {TColour::Black, TColour::Yellow}},
        {"StartMarker.png", DrawStartMarker, {41, 41}, {20, 38}, {TColour::Red, TColour::Yellow}},
        {"FinishMarker.png", DrawFinishMarker, {41, 41}, {19, 40}, {TColour::Black, TColour::Yellow}},
        {"minimap_16.png", DrawMiniMapIcon, {16, 16}, {8, 2}, {TColour::Dark, TColour::Red}},
        {"search_16.png", DrawSearchIcon, {16, 16}, {12, 12}, {TColour::Dark}},
    };
    // The cases follow the order of FixedPictures, which the file-name check at each index relies
    // on.
    ASSERT_EQ(FixedPictures().size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.File);
        EXPECT_EQ(FixedPictures()[i].FileName.toStdString(), c.File);
        const QImage img = c.Draw();
        ASSERT_EQ(img.size(), c.Size);
        ASSERT_TRUE(img.hasAlphaChannel());
        // w and h are the last column and row, used for the corners and the loop bounds.
        const int w = img.width() - 1, h = img.height() - 1;
        for (const QPoint corner : {QPoint(0, 0), QPoint(w, 0), QPoint(0, h), QPoint(w, h)})
            EXPECT_EQ(qAlpha(img.pixel(corner)), 0) << corner.x() << "," << corner.y();
        EXPECT_EQ(qAlpha(img.pixel(c.Anchor)), 255);
        for (TColour colour : c.Colours)
            EXPECT_GE(CountColour(img, colour), 4) << int(colour);
        // Mostly background: a picture, not a filled box.
        int transparent = 0;
        for (int y = 0; y <= h; ++y)
            for (int x = 0; x <= w; ++x)
                transparent += qAlpha(img.pixel(x, y)) == 0;
        // More than a fifth transparent: for 16 by 16, 256 / 5 = 51, so 52 or more pixels must be
        // clear.
        EXPECT_GT(transparent, img.width() * img.height() / 5);
    }
}

TEST(MapSettingsScriptTest, OneQuotedLinePerSetting)
{
    TMapSettings s;
    // Each value exercises one escape: double quotes, backslashes, CR and LF, a closing script tag
    // and U+2028.
    s.SatelliteTiles = QStringLiteral("https://a.example/{z}/{x}/{y}.jpg?k=\"v\"");
    s.HybridTiles = QStringLiteral("C:\\tiles\\{z}");
    s.MailRuTiles = QStringLiteral("one\ntwo\r\nthree");
    s.GisTiles = QStringLiteral("</script><script>alert(1)</script>");
    s.MapQuestTiles = QStringLiteral("тайлы\u2028{z}");
    s.TileAttribution = QStringLiteral("&copy; <a href=\"https://osm.org\">OSM</a>");
    s.GeocoderUrl = QStringLiteral("https://geo.example/reverse?format=jsonv2&lat={lat}&lon={lon}");
    s.SearchUrl = QStringLiteral("https://geo.example/search?format=jsonv2&q={query}");

    const QStringList expected = {
        QStringLiteral(R"(var RoadmapTiles = "https://tile.openstreetmap.org/{z}/{x}/{y}.png";)"),
        QStringLiteral(R"(var SatelliteTiles = "https://a.example/{z}/{x}/{y}.jpg?k=\"v\"";)"),
        QStringLiteral(R"(var HybridTiles = "C:\\tiles\\{z}";)"),
        QStringLiteral(R"(var OSMTiles = "https://tile.openstreetmap.org/{z}/{x}/{y}.png";)"),
        QStringLiteral(R"(var MailRuTiles = "one\ntwo\r\nthree";)"),
        QStringLiteral(R"(var GisTiles = "<\/script><script>alert(1)<\/script>";)"),
        QStringLiteral(R"(var MapQuestTiles = "тайлы\u2028{z}";)"),
        QStringLiteral(R"(var TileAttribution = "&copy; <a href=\"https://osm.org\">OSM<\/a>";)"),
        QStringLiteral(R"(var GeocoderUrl = "https://geo.example/reverse?format=jsonv2&lat={lat}&lon={lon}";)"),
        QStringLiteral(R"(var SearchUrl = "https://geo.example/search?format=jsonv2&q={query}";)"),
    };
    // Ten settings give ten lines in a fixed order, each a var line with a double-quoted value
    // escaped like QuoteText. Roadmap and OSM default to the OpenStreetMap tile URL.
    const QString script = MapSettingsScript(s);
    ASSERT_TRUE(script.endsWith(u'\n'));
    // The trailing newline is cut before splitting, so no empty last line is counted.
    const QStringList lines = script.chopped(1).split(u'\n');
    ASSERT_EQ(lines.size(), expected.size()) << script.toStdString();
    for (qsizetype i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i].toStdString(), expected[i].toStdString());
    // Ten lines, seven of them empty and two OpenStreetMap, leave TileAttribution as the only
    // other setting with a default value.
    EXPECT_EQ(MapSettingsScript(TMapSettings{}).count(QStringLiteral(" = \"\";")), 7);  // five templates, geocoder, search
}

} // namespace
