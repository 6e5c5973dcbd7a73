#pragma once
// Group-4 TIFF images for the demo papers.

#include <QByteArray>
#include <QList>

namespace moheng::server {

QList<QByteArray> demoPaperImages();

} // namespace moheng::server
