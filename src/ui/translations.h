#pragma once
// Qt's own texts (the standard buttons 确定 and 取消, the file dialogs,
// the context menus of text fields) in Chinese, as every other text of the
// client is.

class QCoreApplication;

// Installs the Chinese translation of Qt's base module from Qt's
// translations folder on app; false when it is not installed there (Qt's
// texts then stay in English; nothing else changes).
bool loadQtTranslations(QCoreApplication &app);
