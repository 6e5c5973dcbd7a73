/*
 * Runs the 成绩文件 dialog, which lists a project's score files and downloads the checked ones. On
 * start it asks for the project list. `ProcessCommand` fills the combo from the `<xm name="...">`
 * tags, then a short timer requests the first project's file list. Incoming frames are sorted by
 * `frameKind`: file bytes go to `ScoreFileList`, which returns the next name to fetch, so
 * downloads follow one request at a time. Text frames are decoded from GBK and handled by
 * `ProcessCommand`. `m_filling` stops the combo's own text changes from sending requests while it
 * is being refilled.
 */
#include "scores/tfrmscorefile.h"

#include "core/gbk.h"
#include "net/serverconnection.h"
#include "scores/passlinerules.h"
#include "scores/scorefilelist.h"
#include "scores/scorefilerules.h"
#include "session/appcontext.h"
#include "ui/dialogs.h"
#include "ui/windowconnection.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QVBoxLayout>

using namespace moheng::scores;

TFrmScoreFile::TFrmScoreFile(AppContext &context, QWidget *parent)
    : QDialog(parent), m_context(context), m_xm(new QComboBox(this)), m_files(new QListWidget(this)),
      m_all(new QPushButton(QStringLiteral("全选"), this)),
      m_none(new QPushButton(QStringLiteral("全不选"), this)),
      m_download(new QPushButton(QStringLiteral("下载"), this))
{
    setObjectName(QStringLiteral("TFrmScoreFile"));
    setWindowTitle(QStringLiteral("成绩文件"));
    m_fileList = new ScoreFileList(m_files, context.dialogs, this);
    m_connection = new WindowConnection(
        context.connection, this, [this](TCiaBuffer *buffer) { frameReceived(buffer->ReceiveStr()); },
        [this] {
            m_context.connection.sendRequest({QStringLiteral("setting"), QStringLiteral("getXmList")});
        },
        WindowConnection::Take::Now);
    // The combo is editable, so typing a project name also asks for that project's file list.
    m_xm->setEditable(true);
    m_xm->setEditText(QStringLiteral("选择项目"));
    m_files->addItem(QStringLiteral("//选择科目"));

    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("  选择项目：  "), this));
    top->addWidget(m_xm, 1);
    auto *box = new QGroupBox(QStringLiteral("成绩文件列表"), this);
    auto *boxLayout = new QVBoxLayout(box);
    boxLayout->addWidget(m_files, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_all);
    buttons->addWidget(m_none);
    buttons->addStretch();
    buttons->addWidget(m_download);
    boxLayout->addLayout(buttons);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(box, 1);
    resize(520, 460);

    // While `ProcessCommand` refills the combo, these changes are skipped. That stops `clear` and
    // `addItems` from sending a request for every intermediate text.
    connect(m_xm, &QComboBox::editTextChanged, this, [this](const QString &text) {
        if (m_filling)
            return;
        m_files->clear();
        sel_xm = text;
        request({QStringLiteral("setting"), QStringLiteral("getScoreFileList"), text});
    });
    connect(m_all, &QPushButton::clicked, this, [this] { m_fileList->checkAll(true); });
    connect(m_none, &QPushButton::clicked, this, [this] { m_fileList->checkAll(false); });
    // `startDownload` gives the first file to fetch. An empty name means nothing was started, and
    // no request is sent.
    connect(m_download, &QPushButton::clicked, this, [this] {
        const QString name = m_fileList->startDownload();
        if (!name.isEmpty())
            request({QStringLiteral("setting"), QStringLiteral("downScoreFile"), sel_xm, name});
    });
}

void TFrmScoreFile::request(const QStringList &fields)
{
    m_connection->bind();
    m_context.connection.sendRequest(fields);
}

void TFrmScoreFile::frameReceived(const QByteArray &frame)
{
    switch (frameKind(frame)) {
    case FrameKind::Ignored:
        return;
    case FrameKind::ScoreFile: {
        // The first `FileWordLength` bytes are dropped before the data is handed on. A non-empty
        // result names the next file, so each received file triggers the request for the following
        // one.
        const QString next = m_fileList->received(frame.mid(FileWordLength));
        if (!next.isEmpty())
            request({QStringLiteral("setting"), QStringLiteral("downScoreFile"), sel_xm, next});
        return;
    }
    case FrameKind::Text:
        ProcessCommand(moheng::fromGbk(frame));
        return;
    }
}

void TFrmScoreFile::ProcessCommand(const QString &reply)
{
    // `stop` is called on the file list before any reply is examined, whatever the reply turns out
    // to be.
    m_fileList->stop();
    // Only the first 23 characters, exactly the length of `getScoreFileListSuccess`, are compared,
    // in any case. Whatever follows is passed whole to `fileListNames`.
    if (reply.left(23).compare(QLatin1String("getScoreFileListSuccess"), Qt::CaseInsensitive) == 0) {
        m_fileList->show(fileListNames(reply));
        return;
    }
    if (const QString why = failureReason(reply); !why.isEmpty()) {
        // Refused (禁止普通教师下载成绩文件) or failed: said, not shown as an empty list.
        m_context.dialogs.message(this, why, workingCaption(), Dialogs::Icon::Warning);
        return;
    }
    const QStringList fields = reply.split(QLatin1Char('&'));
    // The project list reply must have exactly three '&' fields, starting with `getXmList` in any
    // case. The second field must then be exactly `success`; any other value shows 失败!.
    if (fields.size() != 3 || fields.at(0).compare(QLatin1String("getXmList"), Qt::CaseInsensitive) != 0)
        return;
    if (fields.at(1) != QLatin1String("success")) {
        m_context.dialogs.message(this, QStringLiteral("失败!"), workingCaption());
        return;
    }
    ReturnStr = fields.at(2);
    // The match is non-greedy, so each tag yields its own name. For example, `<xm name="A"><xm
    // name="B">` gives A and B.
    static const QRegularExpression xm(QStringLiteral("<xm name=\"(.*?)\">"));
    QStringList names;
    for (auto it = xm.globalMatch(ReturnStr); it.hasNext();)
        names << it.next().captured(1);
    m_filling = true;
    m_xm->clear();
    m_xm->addItems(names);
    if (!names.isEmpty()) {
        m_xm->setCurrentIndex(0);
        sel_xm = names.first();
    }
    m_filling = false;
    // The request for the first project goes out on a 40 ms timer only when there is at least one
    // project. The edit-text slot sent nothing during the fill, so this is the only request for
    // it.
    if (!names.isEmpty())
        QTimer::singleShot(40, this, [this] {
            request({QStringLiteral("setting"), QStringLiteral("getScoreFileList"), sel_xm});
        });
}
