#pragma once
// The score file list both score windows show (LstSubject) and the download
// chain over its checked items: the folder asked once (and kept), each file
// saved under its plain name inside that folder, an existing file replaced
// only after asking, a failure said. The window routes every score-file
// frame here and sends what request() returns.

#include "scores/scorefilerules.h"

#include <QObject>

#include <functional>

class Dialogs;
class QListWidget;
class QWidget;

class ScoreFileList : public QObject
{
    Q_OBJECT

public:
    ScoreFileList(QListWidget *list, Dialogs &dialogs, QWidget *window);

    // Fills the list from a file list reply (unchecked items).
    void show(const QStringList &names);
    QStringList items() const;
    QList<bool> checks() const;
    void checkAll(bool on);
    // Removes the checked items (after the server deleted them).
    void removeChecked();

    // "下载": asks for the folder and returns the first file to request, or
    // an empty name when nothing is to be sent.
    QString startDownload();
    // A score file arrived (the bytes after the 20-byte word); returns the
    // next file to request, or empty when the chain is over.
    QString received(const QByteArray &bytes);
    // Any other reply ends the chain silently.
    void stop() { m_chain.stop(); }
    bool downloading() const { return m_chain.running(); }
    QString folder() const { return m_dir; }

private:
    bool save(const QByteArray &bytes);

    QListWidget *m_list;
    Dialogs &m_dialogs;
    QWidget *m_window;
    moheng::scores::DownloadChain m_chain;
    QString m_dir;
};
