#pragma once
// The typefaces the program ships: every font file of the Qt resource folder ":/fonts/",
// registered with Qt's font database at start, so that the text styles find their families by
// name. The weights a family ships (regular 400 … black 900) are matched by Qt from the files.
// Nunito ships (static instances, its licence beside them); Fredoka does not, so while no
// Fredoka is installed its styles are set in Nunito, through a font substitution that still
// names Fredoka first.

#include <QString>
#include <QStringList>

namespace qrvn {

// The resource folder the shipped fonts sit in.
inline constexpr const char* kBundledFontFolder = ":/fonts/";

// Registers every .ttf and .otf file of `folder` and the Fredoka substitution; returns the
// families the files added, each once. A file that is not a font is skipped. Call once the
// QGuiApplication exists, before the first window is shown.
QStringList registerBundledFonts(const QString& folder = QString::fromLatin1(kBundledFontFolder));

// Registers one font file; returns its families, empty when it is no font Qt can read.
QStringList registerFontFile(const QString& path);

} // namespace qrvn
