/*
 * Wraps the window's QListWidget of score files as checkable items and runs a DownloadChain over
 * the checked ones. startDownload must come first: it settles the folder and starts the chain.
 * Each file that arrives then goes to received, which saves it and returns the next name to
 * request until the chain ends. save asks the Dialogs before replacing a file and reports skipped
 * or failed writes. The object is parented to the window.
 */
#include "scores/scorefilelist.h"

#include "ui/dialogs.h"

#include <QDir>
#include <QFileInfo>
#include <QListWidget>
#include <QSaveFile>

ScoreFileList::ScoreFileList(QListWidget *list, Dialogs &dialogs, QWidget *window)
    : QObject(window), m_list(list), m_dialogs(dialogs), m_window(window)
{ }

void ScoreFileList::show(const QStringList &names)
{
    m_list->clear();
    for (const QString &name : names) {
        auto *item = new QListWidgetItem(name, m_list);
        // Each item gets a check box and starts unchecked.
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
}

QStringList ScoreFileList::items() const
{
    QStringList texts;
    for (int i = 0; i < m_list->count(); ++i)
        texts << m_list->item(i)->text();
    return texts;
}

QList<bool> ScoreFileList::checks() const
{
    QList<bool> checked;
    for (int i = 0; i < m_list->count(); ++i)
        checked << (m_list->item(i)->checkState() == Qt::Checked);
    return checked;
}

void ScoreFileList::checkAll(bool on)
{
    for (int i = 0; i < m_list->count(); ++i)
        m_list->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

void ScoreFileList::removeChecked()
{
    // The loop runs backward so takeItem leaves lower indices unchanged. takeItem only detaches
    // the item, so delete frees it.
    for (int i = m_list->count() - 1; i >= 0; --i) {
        if (m_list->item(i)->checkState() == Qt::Checked)
            delete m_list->takeItem(i);
    }
}

QString ScoreFileList::startDownload()
{
    const QList<bool> checked = checks();
    if (!checked.contains(true)) {
        m_dialogs.message(m_window, QStringLiteral("至少选择一个再下载!"), QString());
        return {};
    }
    // A cancelled folder dialog keeps the folder from an earlier download. The download fails to
    // start only when no folder was ever chosen.
    const QString chosen = m_dialogs.existingDirectory(m_window, QStringLiteral("选择成绩存放目录"), m_dir);
    if (!chosen.isEmpty())
        m_dir = chosen;
    if (m_dir.isEmpty())
        return {};
    // The chain gets its own copies of the names and check marks, so editing the list later does
    // not change the running chain.
    m_chain.start(items(), checked);
    return m_chain.currentName();
}

QString ScoreFileList::received(const QByteArray &bytes)
{
    // Bytes that arrive while no chain runs are dropped.
    if (!m_chain.running())
        return {};
    // Only a failed write stops the chain. A skipped name or a refused replacement returns true,
    // and the next file is still requested.
    if (!save(bytes)) {
        m_chain.stop();
        return {};
    }
    if (m_chain.next() < 0) {
        m_dialogs.message(m_window, QStringLiteral("成绩文件下载结束!"), workingCaption());
        return {};
    }
    return m_chain.currentName();
}

bool ScoreFileList::save(const QByteArray &bytes)
{
    // The server's name is used as a plain name only: whatever folders it
    // names, the file lands in the chosen folder.
    const QString name = moheng::scores::plainName(m_chain.currentName());
    if (name.isEmpty()) {
        m_dialogs.message(m_window,
            QStringLiteral("成绩文件名“%1”无法使用，已跳过。").arg(m_chain.currentName()), workingCaption(),
            Dialogs::Icon::Warning);
        // An unusable name skips this file only.
        return true;
    }
    const QString path = QDir(m_dir).filePath(name);
    if (QFileInfo::exists(path)
        && !m_dialogs.ask(m_window, QStringLiteral("文件“%1”已存在，是否替换？").arg(name), workingCaption(),
            Dialogs::Answers::YesNo, Dialogs::Preselect::Reject))
        return true;
    // QSaveFile replaces the path only on commit, so a failed write leaves any existing file as it
    // was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        m_dialogs.message(m_window,
            QStringLiteral("无法写入文件“%1”：%2，下载已停止。")
                .arg(QDir::toNativeSeparators(path), file.errorString()),
            workingCaption(), Dialogs::Icon::Warning);
        return false;
    }
    return true;
}
