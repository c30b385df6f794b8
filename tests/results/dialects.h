#pragma once
#include <QTest>

#include "results/schema.h"

namespace rxtest {

// The rows of a test that runs on either store: the bench's SQLite file and the server.
inline void dialects()
{
    QTest::addColumn<rx::results::Dialect>("dialect");
    QTest::newRow("sqlite") << rx::results::Dialect::Sqlite;
    QTest::newRow("postgresql") << rx::results::Dialect::Postgres;
}

} // namespace rxtest
