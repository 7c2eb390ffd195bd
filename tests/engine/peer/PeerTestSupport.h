#pragma once
// One question put to SQLite and to the engine, each answer read back as
// the same text: "a|b" a row, "; " between rows, NULL for a null, floats
// as %g.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <string>

#include "engine/SelectTestSupport.h"

namespace orrisel::engine::testing {

inline std::string PeerRows(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sql;
    std::string out;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        if (!out.empty()) out += "; ";
        for (int i = 0; i < sqlite3_column_count(statement); ++i) {
            if (i > 0) out += "|";
            if (sqlite3_column_type(statement, i) == SQLITE_NULL) {
                out += "NULL";
            } else if (sqlite3_column_type(statement, i) == SQLITE_FLOAT) {
                char text[64];
                std::snprintf(text, sizeof text, "%g", sqlite3_column_double(statement, i));
                out += text;
            } else {
                out += reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
            }
        }
    }
    sqlite3_finalize(statement);
    return out;
}

// The statement parsed and bound over the tables of `dir`.
inline void BindStatement(TDataQuery& query, const std::string& dir, const std::string& sql) {
    query.SetDatabaseDirectory(dir);
    query.ResetForParse(sql);
    query.ParseStatement();
    query.BindQuery();
}

// A SELECT over the tables of `dir`, from its result table.
inline std::string EngineRows(const std::string& dir, const std::string& sql) {
    TDataQuery query;
    BindStatement(query, dir, sql);
    query.ExecuteSelect();
    return RowsText(*query.Binding().resultTable);
}

// The scratch folder of the engine's tables beside an in-memory SQLite
// database, with a statement run through either one.
class PeerScratchTest : public EngineScratchTest<> {
protected:
    void SetUp() override {
        EngineScratchTest::SetUp();
        GetEngineSession().SetPrivateDirectory(dir_.string());
        ASSERT_EQ(sqlite3_open(":memory:", &db_), SQLITE_OK);
    }
    void TearDown() override {
        sqlite3_close(db_);
        EngineScratchTest::TearDown();
    }
    void PeerExec(const std::string& sql) {
        ASSERT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    }
    void EngineExec(const std::string& sql) {
        TDataQuery query;
        query.SetDatabaseDirectory(dir_.string());
        ASSERT_EQ(query.Prepare(sql), status::Ok) << sql;
        TDataFile* result = nullptr;
        ASSERT_EQ(query.Execute(result), status::Ok) << sql;
    }

    sqlite3* db_ = nullptr;
};

}  // namespace orrisel::engine::testing
