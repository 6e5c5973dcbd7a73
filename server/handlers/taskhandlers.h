#pragma once
// The block of 增加阅卷账号 arrives after the same announce as the teacher
// roster import ("setting&InsertTeacherlist"), so that import's block handler
// hands it on here.

namespace moheng::server {

class RequestContext;
struct ReceivedBlock;

void storeGroupAccounts(RequestContext &context, const ReceivedBlock &block);

} // namespace moheng::server
