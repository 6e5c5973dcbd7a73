// What the workstation tells about itself: the key help panel (F1 and the
// "?" button), the tooltips of its buttons, the accessible names of its
// controls and the paper view's accessible value and description; and
// focus going back to the paper after the marker used another control.
#include "marking/tformyuejuan.h"

#include "marking/paperaccessible.h"
#include "ui/imageview/imageview.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

using namespace moheng::marking;

namespace {

// Every key and mouse action of the workstation, as the help panel lists it.
const char *const KeyHelp[][2] = {
    {"数字键 0-9 和 .", "输入分数(分数显示在试卷左上角的红框中)"},
    {"回车", "提交分数,显示下一份试卷;回评中提交修改,不输入分数直接回车保留原分数"},
    {"Backspace", "删除最后输入的一位"},
    {"PageUp / PageDown", "进入回评;回评中看上一份 / 下一份"},
    {"F", "全屏显示试卷,再按一次恢复"},
    {"Esc", "退出全屏;关闭本帮助"},
    {"F1 或 ?", "显示 / 关闭本帮助"},
    {"鼠标给分: 左键单击试卷", "加一个步长的分(√),满分时自动提交"},
    {"鼠标给分: 右键单击试卷", "标记 ×;右键单击 × 将其删除"},
    {"单击红框中的分数", "鼠标给分时提交该分数"},
    {"给分列表的按钮", "给出该分数,0.9秒后自动提交(按任意键取消)"},
    {"批注: 选中批注按钮后单击试卷", "在该处放置批注;右键单击批注将其删除"},
    {"拖动", "按下后用鼠标拖动试卷;再按一次恢复"},
    {"小题给分: 回车 / ↑ / ↓", "下一小题(最后一题回车提交) / 上一小题 / 下一小题"},
};

} // namespace

// Builds the help panel once, hidden, as a child frame of the window. Its rows come from KeyHelp
// in table order, and its close button runs toggleKeyHelp just as F1 does.
void TFormYueJuan::buildKeyHelp()
{
    m_keyHelp = new QFrame(this);
    m_keyHelp->setObjectName(QStringLiteral("key_help"));
    m_keyHelp->setFrameShape(QFrame::StyledPanel);
    m_keyHelp->setAutoFillBackground(true);
    m_keyHelp->setAccessibleName(QStringLiteral("按键帮助"));
    auto *layout = new QVBoxLayout(m_keyHelp);
    QString rows;
    // Both cells are HTML-escaped before they go into the rich-text table, so characters such as
    // "<" or "&" in a key name show as typed.
    for (const auto &row : KeyHelp)
        rows
            += QStringLiteral("<tr><td style='padding:2px 12px 2px 0'><b>%1</b></td><td>%2</td></tr>")
                   .arg(QString::fromUtf8(row[0]).toHtmlEscaped(), QString::fromUtf8(row[1]).toHtmlEscaped());
    auto *text = new QLabel(
        QStringLiteral("<h3>阅卷按键和鼠标操作</h3><table>") + rows + QStringLiteral("</table>"), m_keyHelp);
    text->setObjectName(QStringLiteral("lbl_keyhelp"));
    text->setTextFormat(Qt::RichText);
    text->setWordWrap(true);
    layout->addWidget(text);
    auto *close = new QPushButton(QStringLiteral("关闭"), m_keyHelp);
    close->setObjectName(QStringLiteral("btn_keyhelp_close"));
    // With auto-default off, the button does not become the default when it has focus, so Enter is
    // not taken from score entry to close the panel.
    close->setAutoDefault(false);
    close->setToolTip(QStringLiteral("关闭帮助(F1 或 Esc)"));
    layout->addWidget(close, 0, Qt::AlignRight);
    connect(close, &QPushButton::clicked, this, &TFormYueJuan::toggleKeyHelp);
    m_keyHelp->hide();
}

// Returns the first column of KeyHelp in the order the panel lists it, so a check against this
// list matches the panel row for row.
QStringList TFormYueJuan::keyHelpKeys()
{
    QStringList keys;
    for (const auto &row : KeyHelp)
        keys << QString::fromUtf8(row[0]);
    return keys;
}

void TFormYueJuan::toggleKeyHelp()
{
    // Hiding the panel hands focus back to the paper so that number keys and Enter go to scoring
    // again.
    if (m_keyHelp->isVisible()) {
        m_keyHelp->hide();
        focusPaper();
        return;
    }
    // In the middle of the window, never larger than it.
    const QSize hint = m_keyHelp->sizeHint();
    // The width is at least 560 and at most the window width minus 20; the height is capped the
    // same way. For example, a 400x300 hint in a 1000x700 window gives 560x300, placed at (220,
    // 200). In a window 500 wide, the width becomes 480.
    const QSize size(qMin(qMax(hint.width(), 560), width() - 20), qMin(hint.height(), height() - 20));
    m_keyHelp->setGeometry(QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size));
    m_keyHelp->show();
    m_keyHelp->raise();
}

// In sub-question mode the view is not focused, so focus stays where it is; otherwise the view
// takes the keys.
void TFormYueJuan::focusPaper()
{
    if (!is_fenbu)
        SjView->setFocus();
}

void TFormYueJuan::describeControls()
{
    const QList<std::pair<QWidget *, const char *>> tips{
        {chk_filter, "回评时只看分数在下面范围内的试卷"},
        {spin_min, "回评范围的最低分"},
        {spin_max, "回评范围的最高分"},
        {btn_first, "回评第一份"},
        {btn_pre, "回评上一份(PageUp)"},
        {btn_next, "回评下一份(PageDown)"},
        {btn_last, "回评最后一份"},
        {chk_pizhu, "显示批注工具条,在试卷上放置批注"},
        {chk_huiping, "查看和修改已评的试卷(PageUp / PageDown)"},
        {chk_mouse, "用鼠标单击试卷给分"},
        {spin_step, "鼠标每单击一次增加的分数"},
        {chk_showlist, "显示给分按钮,单击即给分"},
        {btn_flag, "优秀试卷、下载优秀试卷、提交异常试卷、截屏保存"},
        {btn_progress, "查看本题组的阅卷进度"},
        {btn_hengpai, "把试卷的各块横向并排显示,或恢复竖排"},
        {btn_screenshot, "把当前试卷和分数保存为图片"},
        {btn_exit, "退出阅卷"},
    };
    // Only an empty tooltip is filled, so a tooltip set elsewhere, such as on the reconnect or
    // close buttons, is kept.
    for (const auto &[widget, tip] : tips)
        if (widget->toolTip().isEmpty())
            widget->setToolTip(QString::fromUtf8(tip));
    spin_min->setAccessibleName(QStringLiteral("回评最低分"));
    spin_max->setAccessibleName(QStringLiteral("回评最高分"));
    spin_step->setAccessibleName(QStringLiteral("单击鼠标改变分值"));
    m_annotationField->setAccessibleName(QStringLiteral("批注文本"));
    m_lineButton->setAccessibleName(QStringLiteral("画线"));
    SjView->setAccessibleName(QStringLiteral("试卷"));
    // Runs after the explicit names above, because it names only buttons that still have no
    // accessible name.
    nameControls();
}

// Drops the "&" mnemonic marker and collapses whitespace, so "  退出 " is named "退出".
void TFormYueJuan::nameControls()
{
    // Captions carry padding ("  退出 ", annotation buttons filled to 20
    // characters): the accessible name is the caption without it.
    for (QAbstractButton *button : findChildren<QAbstractButton *>())
        if (button->accessibleName().isEmpty())
            button->setAccessibleName(button->text().remove(QLatin1Char('&')).simplified());
}

void TFormYueJuan::updatePaperAccessible()
{
    QString value;
    // In sub-question mode the value pairs each name with its score, for example "a: 3; b: 未给分".
    // Otherwise it is the score shown.
    if (is_fenbu) {
        QStringList parts;
        // Bounded by both lists, so a state whose score list and group list differ in length reads
        // only the pairs both have.
        for (int i = 0; i < m_state.subScores.size() && i < tizu_list.size(); ++i)
            parts << tizu_list[i].name + QStringLiteral(": ")
                    + (m_state.subScores[i].isEmpty() ? QStringLiteral("未给分") : m_state.subScores[i]);
        value = parts.join(QStringLiteral("; "));
    } else {
        value = m_state.scoreShown;
    }
    QString description = m_state.tongjiStr;
    // The saved-score line is added only once its label exists and holds text.
    if (lbl_saved && !lbl_saved->text().isEmpty())
        description += QStringLiteral(" ") + lbl_saved->text();
    setPaperAccessible(SjView, value, description);
}
