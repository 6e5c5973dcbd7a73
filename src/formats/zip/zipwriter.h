#pragma once
// A ZIP archive built in memory with libzip: files handed out in one reply
// (the server's excellent-paper archives) and packages built around our own
// parts (the workbook reader's tests).

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace moheng {

// Entries are stored under their names (UTF-8) in order; empty on failure.
std::optional<QByteArray> makeZip(const QList<std::pair<QString, QByteArray>> &files);

} // namespace moheng
