#pragma once
// One registration function per command family, each in its own file.
// A new family adds its function here and a line in registerAllHandlers.

namespace moheng::server {

class HandlerTable;

void registerLoginHandlers(HandlerTable &table);       // teacherlogin
void registerPasswordHandlers(HandlerTable &table);    // TeacherModifyPw
void registerServerCfgHandlers(HandlerTable &table);   // setting&servercfg
void registerHostedServerHandlers(HandlerTable &table); // setting&yuming
void registerMessageHandlers(HandlerTable &table);     // setting&sendMsg
void registerMarkingHandlers(HandlerTable &table);     // getyuejuaninfo, yuejuan
void registerAdminListHandlers(HandlerTable &table);   // projects, grades, subjects, streams
void registerTeacherHandlers(HandlerTable &table);     // the account list and account changes
void registerTizuTeacherHandlers(HandlerTable &table); // teacher lists of the question-group dialog
void registerTemplateHandlers(HandlerTable &table);    // getXmList, template pages and their save, optional marks
void registerRosterHandlers(HandlerTable &table);      // examinees of a grade and the roster import
void registerTeacherImportHandlers(HandlerTable &table); // the teacher roster import
void registerProgressHandlers(HandlerTable &table);    // marking progress
void registerTaskHandlers(HandlerTable &table);        // marking tasks, subject teachers, group quantities
void registerXuanzuoHandlers(HandlerTable &table);     // optional groups and the optional-mark repair
void registerQualityHandlers(HandlerTable &table);     // quality sampling, score changes, clearing a marker
void registerOnlineHandlers(HandlerTable &table);      // the online list, forcing a user off
void registerSchoolProgressHandlers(HandlerTable &table); // progress by school, projects and subjects
void registerMarkingControlHandlers(HandlerTable &table); // 数据处理: marking on and off, uploaded sheets
void registerScoreHandlers(HandlerTable &table);       // 成绩统计 and 成绩文件: score files, subject split
void registerPassLineHandlers(HandlerTable &table);    // 上线率: pass lines

void registerAllHandlers(HandlerTable &table);

} // namespace moheng::server
