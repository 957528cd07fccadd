// One connection to a PostgreSQL server and the few calls the jobs make of
// it: statements with parameters, their rows as text, and transactions.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ictag {

// The rows of a statement's result, every field as text; a NULL is nullopt.
struct PgRows {
    std::vector<std::vector<std::optional<std::string>>> rows;
    long long affected = 0;  // the rows an INSERT, UPDATE or DELETE touched
    // The field of row `r`, column `c`; "" for a NULL.
    std::string At(std::size_t r, std::size_t c) const { return rows.at(r).at(c).value_or(std::string()); }
};

class PgConnection {
public:
    // Connects with `conninfo` (a libpq connection string or URI). The
    // password comes from where libpq looks for it (PGPASSWORD, ~/.pgpass).
    static std::unique_ptr<PgConnection> Open(const std::string& conninfo, std::string& error);
    ~PgConnection();
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    // Runs `sql` with the parameters $1, $2, ... (nullopt: NULL); false with
    // `error` (the server's message) when it failed.
    bool Exec(const std::string& sql, const std::vector<std::optional<std::string>>& params, PgRows& result,
              std::string& error);
    // The same without parameters: `sql` may hold several statements.
    bool Exec(const std::string& sql, std::string& error);

private:
    explicit PgConnection(void* conn) : conn_(conn) {}
    void* conn_;  // PGconn
};

// A transaction on `conn`, rolled back unless committed.
class PgTransaction {
public:
    explicit PgTransaction(PgConnection& conn) : conn_(conn) {}
    ~PgTransaction();
    bool Begin(std::string& error);
    bool Commit(std::string& error);

private:
    PgConnection& conn_;
    bool open_ = false;
};

}  // namespace ictag
