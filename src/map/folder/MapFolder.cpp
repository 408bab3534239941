#include "map/folder/MapFolder.h"

#include "map/MapPages.h"

#include "DemoResource.h"
#include "map/folder/FixedPictures.h"
#include "shell/Errors.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>

namespace zemlar {

namespace {

const QString PagesResource = QStringLiteral(":/zemlar/map/");
const QString LeafletFolderName = QStringLiteral("leaflet");
// Deep enough for images/; stops a symlink loop.
constexpr int MaxLeafletDepth = 8;

QString WithSlash(const QString &folder)
{
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

[[noreturn]] void FailFile(const QString &path)
{
    throw EWebMapError(QStringLiteral("Не удалось записать файл \"%1\"").arg(QDir::toNativeSeparators(path)));
}

void MakeFolder(const QString &path)
{
    if (!QDir().mkpath(path))
        throw EWebMapError(QStringLiteral("Не удалось создать папку \"%1\"").arg(QDir::toNativeSeparators(path)));
}

void WriteFile(const QString &path, const QByteArray &bytes)
{
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        FailFile(path);
}

QByteArray ReadFile(const QString &path)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        throw EWebMapError(QStringLiteral("Не удалось прочитать файл \"%1\"").arg(QDir::toNativeSeparators(path)));
    return in.readAll();
}

QByteArray PngBytes(const QImage &img)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !img.save(&buffer, "PNG"))
        return {};
    return bytes;
}

[[noreturn]] void FailLeaflet(const QString &path)
{
    throw EWebMapError(
        QStringLiteral("Не найдена библиотека Leaflet: \"%1\"").arg(QDir::toNativeSeparators(path)));
}

// Copies every file below from into to, reading through symlinks, so the
// copy holds real files only.
void CopyFolder(const QString &from, const QString &to, int depth, QSet<QString> &visited)
{
    const QString canonical = QFileInfo(from).canonicalFilePath();
    if (depth > MaxLeafletDepth || visited.contains(canonical))
        return;
    visited.insert(canonical);
    MakeFolder(to);
    const QFileInfoList entries =
        QDir(from).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    for (const QFileInfo &entry : entries) {
        const QString target = QDir(to).filePath(entry.fileName());
        if (entry.isDir())
            CopyFolder(entry.filePath(), target, depth + 1, visited);
        else
            WriteFile(target, ReadFile(entry.filePath()));
    }
}

} // namespace

QString DefaultLeafletDir()
{
    return QStringLiteral("/usr/share/javascript/leaflet");
}

QString MapsFolder(const QString &applicationDataFolder)
{
    return WithSlash(applicationDataFolder) + QStringLiteral("MAPS/");
}

QString DataFolder(const QString &applicationDataFolder)
{
    return WithSlash(applicationDataFolder) + QStringLiteral("DATA/");
}

void CopyLeaflet(const QString &leafletDir, const QString &mapsFolder)
{
    const QDir source(leafletDir);
    const QString images = source.filePath(QStringLiteral("images"));
    if (!QFileInfo(leafletDir).isDir())
        FailLeaflet(leafletDir);
    for (const QString &name : {QStringLiteral("leaflet.js"), QStringLiteral("leaflet.css")})
        if (!QFileInfo(source.filePath(name)).isFile())
            FailLeaflet(source.filePath(name));
    if (!QFileInfo(images).isDir())
        FailLeaflet(images);

    const QString target = mapsFolder + LeafletFolderName + u'/';
    MakeFolder(target);
    for (const QString &name : {QStringLiteral("leaflet.js"), QStringLiteral("leaflet.css")})
        WriteFile(target + name, ReadFile(source.filePath(name)));
    QSet<QString> visited;
    CopyFolder(images, target + QStringLiteral("images"), 0, visited);
}

void WriteMapFolder(const QString &applicationDataFolder, const TMapSettings &settings, const QString &leafletDir)
{
    const QString maps = MapsFolder(applicationDataFolder);
    const QString data = DataFolder(applicationDataFolder);
    MakeFolder(maps);
    MakeFolder(data);

    for (const QString &page : MapPageFiles())
        WriteFile(maps + page, ReadFile(PagesResource + page));
    for (const TFixedPicture &picture : FixedPictures()) {
        const QByteArray png = PngBytes(picture.Draw());
        if (png.isEmpty())
            FailFile(maps + picture.FileName);
        WriteFile(maps + picture.FileName, png);
    }
    WriteFile(maps + MapSettingsFileName, MapSettingsScript(settings).toUtf8());
    CopyLeaflet(leafletDir, maps);

    if (!WriteDemoDataFile(data))
        FailFile(data + QStringLiteral("demo.dat"));
}

} // namespace zemlar
