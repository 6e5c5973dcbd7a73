/*
 * Builds the main window's menu table from UTF-16 literals. Each group entry gives the caption as
 * shown, whether the group starts open, and its items, made by window() for items that open a
 * class by name and by action() for the main window's own actions.
 */
#include "session/mainmenu.h"

namespace {

MainMenuItem window(const char16_t *caption, const char16_t *className, const char16_t *windowCaption)
{
    return {QString::fromUtf16(caption), MainMenuItem::Action::OpenWindow, QString::fromUtf16(className),
        QString::fromUtf16(windowCaption)};
}

MainMenuItem action(const char16_t *caption, MainMenuItem::Action action)
{
    return {QString::fromUtf16(caption), action, QString(), QString()};
}

} // namespace

const QList<MainMenuGroup> &mainMenu()
{
    using Action = MainMenuItem::Action;
    // Built on the first call and kept for the life of the process; every call returns a reference
    // to the same list. The leading spaces of the progress group's caption are shown, but the bar
    // names that group by its trimmed caption.
    static const QList<MainMenuGroup> menu = {
        {QStringLiteral("阅卷"), true, {window(u"阅卷选择", u"TFormYjSelect", u"阅卷选择")}},
        {QStringLiteral("       进度"), true, {window(u"进度查询", u"TFrmAllProgress", u"进度查询:")}},
        {QStringLiteral("成绩查询"), false,
            {window(u"成绩文件", u"TFrmScoreFile", u"成绩文件"),
                window(u"试卷查询", u"TfrmSjImageSearch", u" 试卷图像查询"),
                action(u"试卷文件", Action::SheetFilePage)}},
        {QStringLiteral("基本设置"), false,
            {window(u"用户管理", u"TFormUserManage", u"用户管理"),
                window(u"学科管理", u"TFormSubjectManage", u"学科管理"),
                window(u"年级管理", u"TFormGradeManage", u"年级管理"),
                window(u"考生管理", u"TFormStudentMan", u"考生管理")}},
        {QStringLiteral("项目相关"), true,
            {window(u"项目管理", u"TFormCreateNewXm", u"项目管理"),
                window(u"题组相关", u"TFormManage", u"题组管理"),
                window(u"进度查询", u"TFormYjProgress", u"阅卷进度查询"),
                window(u"在线统计", u"TFormOnline", u"在线统计"),
                window(u"成绩统计", u"TFormXmScore", u"成绩统计"),
                window(u"试卷相关", u"TFrmSjSearch", u"试卷查询"),
                window(u"任务管理", u"TFormRenwu", u"任务分配"),
                window(u"数据处理", u"TFrmJyMan", u"数据处理")}},
        {QStringLiteral("服务器设定"), false, {window(u"服务设定", u"TFrmSvrSet", u"服务器相关参数设定")}},
        {QStringLiteral("系统相关"), true,
            {window(u"修改密码", u"TFormModifyPassWd", u"修改密码"), action(u"退出登录", Action::Logout)}},
    };
    return menu;
}
