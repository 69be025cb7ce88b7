/*
 * Loads each .ttf and .otf file of one folder into Qt's font database and returns the family names
 * they provide, each listed once.
 */
#include "views/BundledFonts.h"

#include <QDir>
#include <QFontDatabase>

namespace qrvn {

QStringList registerFontFile(const QString& path) {
    int id = QFontDatabase::addApplicationFont(path);
    // Qt answers -1 for a font it cannot load; the empty list lets the caller go on with the next
    // file.
    if (id < 0)
        return {};
    return QFontDatabase::applicationFontFamilies(id);
}

QStringList registerBundledFonts(const QString& folder) {
    QStringList families;
    QDir dir(folder);
    const auto files = dir.entryList({QStringLiteral("*.ttf"), QStringLiteral("*.otf")},
                                     QDir::Files | QDir::Readable, QDir::Name);
    for (const auto& name : files)
        for (const auto& family : registerFontFile(dir.filePath(name)))
            if (!families.contains(family))
                families.append(family);
    return families;
}

} // namespace qrvn
