#pragma once
// The files below a folder, as paths relative to it, sorted.

#include <QDir>
#include <QDirIterator>
#include <QStringList>

namespace zemlar::testkit {

inline QStringList FilesUnder(const QString &folder, QDir::Filters filters = QDir::Files | QDir::Hidden)
{
    QStringList files;
    QDirIterator it(folder, filters, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    files.sort();
    return files;
}

} // namespace zemlar::testkit
