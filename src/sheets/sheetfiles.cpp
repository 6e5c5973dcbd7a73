/*
 * Writes downloads and view images through QSaveFile, so the target is replaced only on a
 * successful commit. writeDownload asks first when told to. saveViewJpeg encodes into memory
 * first. Every failure shows a warning with the given caption and returns false.
 */
#include "sheets/sheetfiles.h"

#include "ui/dialogs.h"
#include "ui/imageview/imageview.h"

#include <QBuffer>
#include <QFileInfo>
#include <QSaveFile>

namespace moheng::sheets {

namespace {

bool commit(
    Dialogs &dialogs, QWidget *parent, const QString &path, const QByteArray &bytes, const QString &caption)
{
    QSaveFile file(path);
    // A short write counts as a failure. An uncommitted QSaveFile is discarded when it goes out of
    // scope, so the old file stays as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        dialogs.message(parent, QStringLiteral("文件“%1”没有写成：%2").arg(path, file.errorString()), caption,
            Dialogs::Icon::Warning);
        return false;
    }
    return true;
}

} // namespace

bool writeDownload(Dialogs &dialogs, QWidget *parent, const QString &path, const QByteArray &bytes,
    Replace replace, const QString &caption)
{
    // With Replace::Agreed, or when no file exists, there is no question. A declined question
    // returns false without a message.
    if (replace == Replace::Ask && QFileInfo::exists(path)
        && !dialogs.question(parent, QStringLiteral("文件“%1”已经存在，要替换它吗?").arg(path), caption))
        return false;
    return commit(dialogs, parent, path, bytes, caption);
}

bool saveViewJpeg(
    Dialogs &dialogs, QWidget *parent, const TImageV &view, const QString &path, const QString &caption)
{
    // Encoding into a memory buffer means a failed encode never opens the target path.
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    if (view.IsEmpty() || !view.SaveToStreamJpeg(&buffer)) {
        dialogs.message(parent, QStringLiteral("图像没有保存：%1").arg(view.lastError()), caption,
            Dialogs::Icon::Warning);
        return false;
    }
    return commit(dialogs, parent, path, jpeg, caption);
}

} // namespace moheng::sheets
