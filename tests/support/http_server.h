// Runs tests/support/http_server.py on 127.0.0.1 for the length of one test (header-only, for the
// unit tests). The server stops on destruction, and by itself after its --lifetime anyway.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

// POSIX leaves the declaration of environ to the program. It goes to posix_spawn so that the child
// inherits the test's environment.
extern char** environ;

namespace orvik::testing {

// Construction blocks until the child has printed a port or ReadPort() gives up. On failure port_
// stays 0 and error_ holds the reason, so check ok() before using Url(). Copying is deleted
// because two owners would signal and reap the same pid.
class LocalHttpServer {
 public:
  // `args` are the server's switches ("--root", dir, "--status", "/versions.json=500", ...).
  explicit LocalHttpServer(const std::vector<std::string>& args) { Start(args); }
  ~LocalHttpServer() { Stop(); }
  LocalHttpServer(const LocalHttpServer&) = delete;
  LocalHttpServer& operator=(const LocalHttpServer&) = delete;

  bool ok() const { return port_ > 0; }
  const std::string& error() const { return error_; }
  int port() const { return port_; }
  // "http://127.0.0.1:PORT" followed by `path`.
  std::string Url(const std::string& path = "") const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

 private:
  void Start(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"/usr/bin/python3",
                                     ORVIK_SOURCE_DIR "/tests/support/http_server.py"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> raw;
    for (auto& a : argv) raw.push_back(a.data());
    raw.push_back(nullptr);
    int fds[2];
    // O_CLOEXEC closes both original descriptors in the child at exec, while the dup2 copy on
    // standard output stays open. Once the parent closes fds[1] too, the child's exit shows up as
    // end of file in ReadPort().
    if (::pipe2(fds, O_CLOEXEC) != 0) {
      error_ = "pipe failed";
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    int rc = ::posix_spawn(&pid_, raw[0], &actions, nullptr, raw.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) {
      // posix_spawn leaves the pid unspecified on failure, and -1 makes Stop() return at once.
      pid_ = -1;
      ::close(fds[0]);
      error_ = "cannot start /usr/bin/python3";
      return;
    }
    ReadPort(fds[0]);
    ::close(fds[0]);
  }

  // The first line is the port; give a loaded machine ample time to start Python.
  void ReadPort(int fd) {
    std::string line;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      pollfd p{fd, POLLIN, 0};
      // The 200 ms limit lets the loop look at the deadline again even when the child stays
      // silent.
      if (::poll(&p, 1, 200) <= 0) continue;
      char buf[64];
      ssize_t n = ::read(fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      line.append(buf, static_cast<size_t>(n));
    }
    try {
      // stoi stops at the newline, so "8123\n" gives 8123; empty output throws and ends up in
      // error_.
      port_ = std::stoi(line);
    } catch (...) {
      error_ = "the test server printed no port: \"" + line + "\"";
    }
  }

  void Stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    // 100 waits of 50 ms give the server about 5 seconds to end after SIGTERM. After that SIGKILL
    // and a blocking waitpid make sure that no zombie remains.
    for (int i = 0; i < 100; ++i) {
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }

  pid_t pid_ = -1;
  int port_ = 0;
  std::string error_;
};

}  // namespace orvik::testing
