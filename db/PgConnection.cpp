/*
 * Opens a libpq connection, runs SQL on it and copies the answers into plain strings, so no
 * PGresult outlives the call that made it. Both forms of Exec report failure as false with a
 * trimmed message. PgTransaction sends its BEGIN, COMMIT and ROLLBACK through the Exec without
 * parameters, on a connection that must outlive it. Nothing here locks, so threads that share a
 * connection must take turns by a lock of their own.
 */
#include "db/PgConnection.h"

#include <libpq-fe.h>

namespace ictag {
namespace {

std::string Trimmed(const char* message) {
    std::string text = message != nullptr ? message : "";
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

}  // namespace

std::unique_ptr<PgConnection> PgConnection::Open(const std::string& conninfo, std::string& error) {
    PGconn* conn = PQconnectdb(conninfo.c_str());
    // libpq gives null only when it cannot allocate the object; any other failure comes back as an
    // object that must still be finished.
    if (conn == nullptr) {
        error = "cannot connect to the database: out of memory";
        return nullptr;
    }
    if (PQstatus(conn) != CONNECTION_OK) {
        // The message belongs to `conn`, so it is copied before PQfinish frees it.
        error = "cannot connect to the database: " + Trimmed(PQerrorMessage(conn));
        PQfinish(conn);
        return nullptr;
    }
    // The notices of CREATE ... IF NOT EXISTS are no news to the operator.
    PQsetNoticeProcessor(
        conn, [](void*, const char*) {}, nullptr);
    return std::unique_ptr<PgConnection>(new PgConnection(conn));
}

PgConnection::~PgConnection() { PQfinish(static_cast<PGconn*>(conn_)); }

bool PgConnection::Exec(const std::string& sql, const std::vector<std::optional<std::string>>& params, PgRows& result,
                        std::string& error) {
    PGconn* conn = static_cast<PGconn*>(conn_);
    std::vector<const char*> values;
    values.reserve(params.size());
    // The pointers borrow from `params`, which outlives the call. A null pointer is sent as NULL,
    // while an empty string stays an empty string.
    for (const auto& param : params) values.push_back(param ? param->c_str() : nullptr);
    // Without parameter types the server infers them from the statement, hence casts such as
    // $2::integer in ambiguous places. The final 0 asks for text results.
    PGresult* res = PQexecParams(conn, sql.c_str(), static_cast<int>(values.size()), nullptr, values.data(), nullptr,
                                 nullptr, 0);
    // Emptied before the status is known, so a failed call leaves no rows of an earlier statement
    // behind.
    result = PgRows();
    const ExecStatusType status = res != nullptr ? PQresultStatus(res) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        error = res != nullptr && PQresultErrorMessage(res)[0] != '\0' ? Trimmed(PQresultErrorMessage(res))
                                                                       : Trimmed(PQerrorMessage(conn));
        if (error.empty()) error = "the database did not answer";
        PQclear(res);
        return false;
    }
    const int rows = PQntuples(res), columns = PQnfields(res);
    for (int r = 0; r < rows; ++r) {
        auto& row = result.rows.emplace_back();
        for (int c = 0; c < columns; ++c) {
            if (PQgetisnull(res, r, c)) row.emplace_back(std::nullopt);
            else
                row.emplace_back(std::string(PQgetvalue(res, r, c), static_cast<std::size_t>(PQgetlength(res, r, c))));
        }
    }
    // Empty for statements without a count, such as CREATE TABLE, which gives 0. The text lies
    // inside `res` and is parsed before PQclear.
    const char* affected = PQcmdTuples(res);
    result.affected = affected != nullptr && affected[0] != '\0' ? std::stoll(affected) : 0;
    PQclear(res);
    return true;
}

bool PgConnection::Exec(const std::string& sql, std::string& error) {
    // Without parameters, as one or more statements.
    PGconn* conn = static_cast<PGconn*>(conn_);
    // PQexec runs several statements as one transaction unless they hold their own BEGIN or
    // COMMIT.
    PGresult* res = PQexec(conn, sql.c_str());
    const ExecStatusType status = res != nullptr ? PQresultStatus(res) : PGRES_FATAL_ERROR;
    const bool ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
    if (!ok) {
        error = res != nullptr && PQresultErrorMessage(res)[0] != '\0' ? Trimmed(PQresultErrorMessage(res))
                                                                       : Trimmed(PQerrorMessage(conn));
        if (error.empty()) error = "the database did not answer";
    }
    PQclear(res);
    return ok;
}

// An early return in the caller thus undoes its work; the message of the ROLLBACK is dropped so
// that the caller keeps the first error.
PgTransaction::~PgTransaction() {
    if (!open_) return;
    std::string ignored;
    conn_.Exec("ROLLBACK", ignored);
}

bool PgTransaction::Begin(std::string& error) {
    open_ = conn_.Exec("BEGIN", error);
    return open_;
}

bool PgTransaction::Commit(std::string& error) {
    // Cleared first, so the destructor sends no ROLLBACK after a COMMIT, even a failed one. After
    // a failed statement the caller must return instead of committing: PostgreSQL answers such a
    // COMMIT with a rollback, not with an error.
    open_ = false;
    return conn_.Exec("COMMIT", error);
}

}  // namespace ictag
