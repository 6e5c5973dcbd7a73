#pragma once
// What every area of the store shares. Each area of requests (accounts,
// lists, marking, ...) sees the server's data through its own interface, so
// its handlers reach only their part; one implementation (SQLite today,
// PostgreSQL where one machine is outgrown) may serve them all.
//
// Failures are never reported as success: a method returns false or an empty
// optional when the store could not do what was asked, and lastError() says
// why (for the log).

#include <QString>

namespace moheng::server {

enum class AddResult { Added, Duplicate, Failed };

class StoreArea
{
public:
    virtual ~StoreArea() = default;

    virtual QString lastError() const = 0;
};

} // namespace moheng::server
