#pragma once
// The seven server switches an administrator sets in the server-parameters
// window, as the requests they govern read them. Switches are kept per
// target: "test" for clients that reach the server by address, the host
// name for a hosted server reached by name (the login's host field).

#include <QString>

namespace moheng::server {

class ServerConfigStore;

enum class ServerSwitch {
    KeepSubQuestions = 1, // 禁止删除小题
    HideProgressFromMarkers = 2, // 禁止查看进度
    KeepScoreFilesFromMarkers = 3, // 禁止普通教师下载成绩文件
    RoundTotals = 4, // 总分四舍五入
    LoginEndsOtherSessions = 5, // 允许登录自动退出已登录
    NoClientImageLookup = 6, // 禁止客户端查询图像
    NoWebScoreLookup = 7, // 禁止网页查询成绩
};

// The switch for a session that logged in with host (empty: reached by
// address). A switch never saved has its initial value; when the store
// cannot be read the initial value holds as well (and is logged).
bool serverSwitch(ServerConfigStore &store, const QString &host, ServerSwitch which);

} // namespace moheng::server
