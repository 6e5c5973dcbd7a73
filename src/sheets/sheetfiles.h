#pragma once
// Writing what the answer-sheet windows download: through a temporary file,
// so a failed write leaves nothing half written; an existing file is
// replaced only after the user agreed; a failure is said, and the caller
// says "下载成功!" only when this returned true.

#include <QByteArray>
#include <QString>

class Dialogs;
class QWidget;
class TImageV;

namespace moheng::sheets {

enum class Replace { Ask, Agreed };

bool writeDownload(Dialogs &dialogs, QWidget *parent, const QString &path, const QByteArray &bytes,
    Replace replace, const QString &caption);

// The view's image (without its objects) as a JPEG at path, through a
// temporary file; a failure is said.
bool saveViewJpeg(
    Dialogs &dialogs, QWidget *parent, const TImageV &view, const QString &path, const QString &caption);

} // namespace moheng::sheets
