#pragma once
// The whole of a file as bytes, empty where it cannot be opened.

#include <QByteArray>
#include <QFile>
#include <QString>

inline QByteArray ReadAll(const QString &fileName) {
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
