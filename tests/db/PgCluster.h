// A PostgreSQL cluster of a test's own: made with initdb in a temporary
// folder, listening on a Unix socket in that folder and on a free port of
// 127.0.0.1 only, stopped and removed at the end. Run as root, the server
// runs as the user nobody (PostgreSQL refuses to run as root).
#pragma once

#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <glob.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace ictag::test {

class PgCluster {
public:
    PgCluster() {
        glob_t found{};
        if (glob("/usr/lib/postgresql/*/bin/initdb", 0, nullptr, &found) != 0 || found.gl_pathc == 0) {
            why_ = "no PostgreSQL server (/usr/lib/postgresql/*/bin; scripts/setup database installs it)";
            globfree(&found);
            return;
        }
        bin_ = std::filesystem::path(found.gl_pathv[found.gl_pathc - 1]).parent_path().string();
        globfree(&found);
        char folder[] = "/tmp/ictag-pg-XXXXXX";
        if (mkdtemp(folder) == nullptr) {
            why_ = "no temporary folder";
            return;
        }
        dir_ = folder;
        if (geteuid() == 0) {
            const passwd* nobody = getpwnam("nobody");
            if (nobody == nullptr || chown(folder, nobody->pw_uid, nobody->pw_gid) != 0) {
                why_ = "running as root and cannot hand the cluster's folder to the user nobody";
                return;
            }
            as_ = {"setpriv", "--reuid=" + std::to_string(nobody->pw_uid), "--regid=" + std::to_string(nobody->pw_gid),
                   "--clear-groups", "--"};
        }
        if (!Run({bin_ + "/initdb", "-D", dir_ + "/data", "-U", "ictag", "--auth=trust", "-E", "UTF8", "--no-sync",
                  "--locale=C"})) {
            why_ = "initdb failed: " + Log();
            return;
        }
        // A port found free may be taken before the server binds it: a few tries.
        for (int attempt = 0; attempt < 5 && !running_; ++attempt) {
            port_ = FreePort();
            running_ = Start();
        }
        if (!running_) why_ = "the server did not start: " + Log();
    }
    ~PgCluster() {
        if (running_) Stop();
        if (!dir_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(dir_, ignored);
        }
    }
    PgCluster(const PgCluster&) = delete;
    PgCluster& operator=(const PgCluster&) = delete;

    // Empty when the cluster runs; else why it does not.
    const std::string& Why() const { return why_; }
    // The connection string over the socket; over TCP with `tcp`.
    std::string Conninfo(bool tcp = false) const {
        return (tcp ? "host=127.0.0.1" : "host=" + dir_) + " port=" + std::to_string(port_) +
               " user=ictag dbname=postgres";
    }
    bool Start() {
        running_ = Run({bin_ + "/pg_ctl", "-D", dir_ + "/data", "-l", dir_ + "/server.log", "-w", "-t", "30", "-o",
                        "-c listen_addresses=127.0.0.1 -p " + std::to_string(port_) + " -k " + dir_ + " -c fsync=off",
                        "start"});
        return running_;
    }
    bool Stop() {
        const bool stopped = Run({bin_ + "/pg_ctl", "-D", dir_ + "/data", "-m", "fast", "-w", "-t", "30", "stop"});
        if (stopped) running_ = false;
        return stopped;
    }

private:
    static int FreePort() {
        const int s = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof addr;
        int port = 0;
        if (bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
            getsockname(s, reinterpret_cast<sockaddr*>(&addr), &size) == 0)
            port = ntohs(addr.sin_port);
        close(s);
        return port;
    }
    // Runs the server's program as its user, its output into the folder's
    // command.log; true when it exits with 0.
    bool Run(const std::vector<std::string>& command) const {
        std::vector<std::string> full = as_;
        full.insert(full.end(), command.begin(), command.end());
        const pid_t pid = fork();
        if (pid == 0) {
            const std::string log = dir_ + "/command.log";
            if (freopen(log.c_str(), "w", stdout) == nullptr || dup2(fileno(stdout), 2) < 0) _exit(126);
            std::vector<char*> argv;
            for (const std::string& arg : full) argv.push_back(const_cast<char*>(arg.c_str()));
            argv.push_back(nullptr);
            execvp(argv[0], argv.data());
            _exit(127);
        }
        int status = 0;
        return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    std::string Log() const {
        std::ifstream in(dir_ + "/command.log");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::string bin_, dir_, why_;
    std::vector<std::string> as_;
    int port_ = 0;
    bool running_ = false;
};

}  // namespace ictag::test
