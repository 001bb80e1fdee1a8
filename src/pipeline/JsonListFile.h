// The JSON files the steps keep beside a database (what step 5 set aside,
// the domains waiting for step 4): written whole or not at all, read back
// with their format checked. What the members mean is the caller's.
#pragma once

#include <QJsonObject>
#include <QString>

namespace recodex {

// Writes `root` as indented JSON under `path`: a new file that takes the
// name once it is on disk. Raises recodex::Error naming the file.
void WriteJsonListFile(const QString& path, const QJsonObject& root);

// Reads the object of a file whose "format" member must be `format`. Raises
// recodex::Error "<what>, <path>, cannot be used: ..." for a file that is not
// such an object, "Cannot read <path>: ..." for one that cannot be read.
QJsonObject ReadJsonListFile(const QString& path, int format, const QString& what);

} // namespace recodex
