#pragma once
// Saves a widget's picture under <build>/screenshots/ (the test program sits in <build>/tests/),
// for looking at a screen by eye; the tests never compare these files.

#include <QCoreApplication>
#include <QDir>
#include <QString>
#include <QWidget>

namespace qrvn::test {

inline QString saveScreenshot(QWidget& widget, const QString& name) {
    const QString folder = QCoreApplication::applicationDirPath() + "/../screenshots";
    QDir().mkpath(folder);
    const QString path = QDir(folder).absoluteFilePath(name + ".png");
    widget.grab().save(path);
    return path;
}

} // namespace qrvn::test
