/*
 * Registers every command family's handlers into one table by calling each family's registration
 * function in turn. The table looks requests up by key, so the order of these calls does not
 * change which handler a request reaches. Because HandlerTable::add stops the server when a key is
 * registered twice, two families claiming the same request fail at startup.
 */
#include "server/handlers/handlers.h"

namespace moheng::server {

void registerAllHandlers(HandlerTable &table)
{
    registerLoginHandlers(table);
    registerPasswordHandlers(table);
    registerServerCfgHandlers(table);
    registerHostedServerHandlers(table);
    registerMessageHandlers(table);
    registerMarkingHandlers(table);
    registerAdminListHandlers(table);
    registerTeacherHandlers(table);
    registerTizuTeacherHandlers(table);
    registerTemplateHandlers(table);
    registerRosterHandlers(table);
    registerTeacherImportHandlers(table);
    registerProgressHandlers(table);
    registerTaskHandlers(table);
    registerXuanzuoHandlers(table);
    registerQualityHandlers(table);
    registerOnlineHandlers(table);
    registerSchoolProgressHandlers(table);
    registerMarkingControlHandlers(table);
    registerScoreHandlers(table);
    registerPassLineHandlers(table);
}

} // namespace moheng::server
