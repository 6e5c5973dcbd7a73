/*
 * A roster import window for marking accounts, built on RosterImportWindow. Rows come from the
 * first sheet of an opened workbook, from another picked sheet, or from the generator group, and
 * can be edited in the grid. upload checks every row, binds the connection, shows a wait notice
 * and sends InsertTeacherlist. Each later reply goes through ProcessCommand into uploadReply,
 * which gets the reply words, messages, pause, next request and a body builder.
 */
#include "rosters/tformteachermingdan.h"

#include "core/gbk.h"
#include "core/splitfields.h"
#include "formats/workbook/xlsworkbook.h"
#include "net/serverconnection.h"
#include "rosters/rostermodel.h"
#include "rosters/teacherrules.h"
#include "ui/dialogs.h"
#include "ui/requestsender.h"
#include "ui/waitnotice.h"
#include "ui/windowconnection.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QVBoxLayout>

namespace {
// Pause in milliseconds between the blocks that uploadReply sends.
constexpr int TeacherBlockPauseMs = 200;
// Shown when the read sheet lacks the expected header row.
const QString HeaderMessage = QStringLiteral("导入文件第一行格式为:登录名,姓名,科目,学校,年级!");
} // namespace

TFormTeacherMingDan::TFormTeacherMingDan(AppContext &context, QWidget *parent)
    : RosterImportWindow(
        context, rosters::teacherCaptions(), {0, 1, 2, 3, 4, 5}, QStringLiteral(" 总数:"), parent)
{
    setWindowTitle(QStringLiteral("导入教师名单"));
    resize(900, 520);
    // The login column has a fixed width of 140.
    m_grid->horizontalHeader()->setSectionResizeMode(rosters::LoginColumn, QHeaderView::Fixed);
    m_grid->setColumnWidth(rosters::LoginColumn, 140);

    auto *open = makeButton(QStringLiteral("打开名单"));
    auto *send = makeButton(QStringLiteral("导入"));
    auto *sample = makeButton(QStringLiteral("下载样表"));
    connect(open, &QPushButton::clicked, this, &TFormTeacherMingDan::openList);
    connect(send, &QPushButton::clicked, this, &TFormTeacherMingDan::upload);
    connect(sample, &QPushButton::clicked, this, &TFormTeacherMingDan::downloadSample);
    m_generator = new QCheckBox(QStringLiteral("生成名单工具"), this);

    m_group = new QGroupBox(QStringLiteral("自定义生成导入名单"), this);
    m_name = new QLineEdit(m_group);
    m_prefix = new QLineEdit(m_group);
    m_middle = new QLineEdit(m_group);
    m_count = new QSpinBox(m_group);
    // The generator makes between 2 and 500 accounts per click.
    m_count->setRange(2, 500);
    m_count->setValue(2);
    m_subject = new QLineEdit(m_group);
    m_school = new QLineEdit(m_group);
    m_grade = new QLineEdit(m_group);
    auto *make = new QPushButton(QStringLiteral("生成"), m_group);
    auto *clear = new QPushButton(QStringLiteral("重置"), m_group);
    m_buttons.append(make);
    m_buttons.append(clear);
    connect(make, &QPushButton::clicked, this, &TFormTeacherMingDan::generate);
    connect(clear, &QPushButton::clicked, this, &TFormTeacherMingDan::reset);
    auto *groupLayout = new QGridLayout(m_group);
    const QList<QPair<QString, QWidget *>> entries = {{QStringLiteral("姓名"), m_name},
        {QStringLiteral("登录名前缀"), m_prefix}, {QStringLiteral("登录名中缀"), m_middle},
        {QStringLiteral("数量"), m_count}, {QStringLiteral("科目"), m_subject},
        {QStringLiteral("学校"), m_school}, {QStringLiteral("年级"), m_grade}};
    for (int i = 0; i < entries.size(); ++i) {
        // Four label/edit pairs per grid row: the row is i / 4 and the label column is (i % 4) *
        // 2. For example, i = 5 (学校) goes to row 1, columns 2 and 3. Seven entries fill row 0 and
        // three pairs of row 1, which leaves columns 6 and 7 of row 1 for the two buttons.
        groupLayout->addWidget(new QLabel(entries.at(i).first, m_group), i / 4, (i % 4) * 2);
        groupLayout->addWidget(entries.at(i).second, i / 4, (i % 4) * 2 + 1);
    }
    groupLayout->addWidget(make, 1, 6);
    groupLayout->addWidget(clear, 1, 7);
    m_group->setVisible(false);

    auto *top = new QHBoxLayout;
    top->addWidget(open);
    top->addWidget(new QLabel(QStringLiteral("  选择工作表   "), this));
    top->addWidget(m_picker, 1);
    top->addStretch();
    top->addWidget(m_generator);
    top->addWidget(send);
    top->addWidget(sample);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_grid, 1);
    layout->addWidget(m_footer);
    layout->addWidget(m_group);
    connect(m_generator, &QCheckBox::toggled, this, &TFormTeacherMingDan::toggleGenerator);

    m_connection = new WindowConnection(
        context.connection, this,
        [this](TCiaBuffer *buffer) { ProcessCommand(moheng::fromGbk(buffer->ReceiveStr())); }, {},
        WindowConnection::Take::Now);
}

void TFormTeacherMingDan::toggleGenerator(bool shown)
{
    if (m_group->isVisible() == shown)
        return;
    // The extra 40 makes room for the group's margins; showing and hiding change the height by the
    // same amount.
    const int change = m_group->sizeHint().height() + 40;
    m_group->setVisible(shown);
    resize(width(), height() + (shown ? change : -change));
}

void TFormTeacherMingDan::openList()
{
    const QString path = m_context.dialogs.openFileName(this, QStringLiteral("打开名单"), QString(),
        QStringLiteral("Excel files (*.xls);;Excel files(2007以上) (*.xlsx)"));
    if (path.isEmpty() || !openBook(path))
        return;
    // Sheets are numbered from 1 here. A workbook with no sheets is treated like a missing header,
    // so the grid keeps its old rows.
    const rosters::SheetRead read = book().sheetCount() > 0 ? rosters::readTeacherFirstSheet(*book().sheet(1))
                                                            : rosters::SheetRead{{}, true};
    if (read.headerMissing) {
        m_context.dialogs.message(this, HeaderMessage, QString());
        return;
    }
    m_model->setRows(read.rows);
}

void TFormTeacherMingDan::sheetPicked(int index)
{
    // Other sheets are read with a separate rule; their rows replace the grid.
    const rosters::SheetRead read = rosters::readTeacherOtherSheet(*book().sheet(index));
    if (read.headerMissing) {
        m_context.dialogs.message(this, HeaderMessage, QString());
        return;
    }
    m_model->setRows(read.rows);
}

void TFormTeacherMingDan::generate()
{
    // The rows are appended, so repeated clicks build up a list; 重置 empties it.
    m_model->appendRows(rosters::generateTeachers(m_prefix->text().trimmed(), m_middle->text().trimmed(),
        m_count->value(), m_name->text().trimmed(), m_subject->text().trimmed(), m_school->text().trimmed(),
        m_grade->text().trimmed()));
}

void TFormTeacherMingDan::reset()
{
    if (m_model->rowCount() > 0)
        m_model->clear();
}

void TFormTeacherMingDan::upload()
{
    if (m_model->rowCount() == 0)
        return;
    // On the first bad row, its message is shown and, when a column is named, that cell is
    // focused; nothing is sent.
    const rosters::RowProblem problem = rosters::checkTeacherRows(m_model->rows());
    if (!problem.ok()) {
        message(problem.message);
        if (problem.column >= 0)
            focusCell(problem.row, problem.column);
        return;
    }
    // The rows are sent from the first one onward.
    m_rowIndex = 0;
    m_connection->bind();
    // Hashing hundreds of passwords takes the server a while: the notice
    // says the upload is under way until the server answers.
    WaitNotice::show(QStringLiteral("正在导入名单到服务器..."));
    m_context.connection.sendRequest({QStringLiteral("setting"), QStringLiteral("InsertTeacherlist"),
        QStringLiteral("aaa"), QStringLiteral("bbb"), QStringLiteral("ccc")});
}

void TFormTeacherMingDan::ProcessCommand(const QString &text)
{
    // The body builder runs when a reply asks for it, so it reads the grid's rows at that time.
    uploadReply(text,
        {QStringLiteral("saving_teacher_login_success"), QStringLiteral("InsertTeacherlistsuccess"),
            QStringLiteral("InsertTeacherlistfailure"), QStringLiteral("导入成功,用户默认密码为907718"),
            QStringLiteral("导入失败,账号没有创建: "), TeacherBlockPauseMs,
            QStringLiteral("setting&saving_tea_pwd"),
            [this] { return rosters::teacherBody(m_model->rows()); }});
}

void TFormTeacherMingDan::downloadSample()
{
    saveSample(QStringLiteral("教师名单样表.xls"), QStringLiteral("Excel Files (*.xls)"),
        QStringLiteral("xls"), rosters::writeTeacherSample);
}
