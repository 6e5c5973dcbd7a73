#pragma once
// A ZIP archive built in memory with libzip, for files the server hands out
// in one reply (excellent papers).

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace moheng::server {

// Entries are stored under their names (UTF-8) in order; empty on failure.
std::optional<QByteArray> makeZip(const QList<std::pair<QString, QByteArray>> &files);

} // namespace moheng::server
