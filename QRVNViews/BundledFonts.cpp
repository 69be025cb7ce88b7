#include "views/BundledFonts.h"

#include "views/QRVNTheme.h"

#include <QDir>
#include <QFont>
#include <QFontDatabase>

namespace qrvn {

QStringList registerFontFile(const QString& path) {
    int id = QFontDatabase::addApplicationFont(path);
    // Qt reports a file it cannot load with -1; the empty list lets the caller's loop pass over
    // it.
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
    const auto fredoka = QString::fromLatin1(QRVNTheme::fredokaFamily);
    const auto nunito = QString::fromLatin1(QRVNTheme::nunitoFamily);
    // Asked after the files are registered, so a Fredoka among them counts as present. The second
    // test keeps a repeated call from adding Nunito twice.
    if (!QFontDatabase::hasFamily(fredoka) && !QFont::substitutes(fredoka).contains(nunito))
        QFont::insertSubstitution(fredoka, nunito);
    return families;
}

} // namespace qrvn
