#include "platform/interrupt.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <map>
#include <mutex>
#include <utility>

namespace orvik::interrupt {
namespace {

constexpr std::array<int, 2> kSignals = {SIGINT, SIGTERM};

volatile sig_atomic_t g_received = 0;
volatile sig_atomic_t g_forward = 0;
int g_wake[2] = {-1, -1};

std::mutex g_mutex;  // guards everything below
int g_windows = 0;
std::array<struct sigaction, 2> g_previous;
std::map<int, std::function<void()>> g_cleanups;
int g_next_id = 1;

// Only records: the signal, whether a process sent it to us alone, and a byte for the waiters.
void OnSignal(int signal_number, siginfo_t* info, void*) {
  int saved = errno;
  if (g_received == 0) g_received = signal_number;
  if (info == nullptr || info->si_code <= 0) g_forward = signal_number;
  if (g_wake[1] >= 0) {
    char byte = 1;
    (void)!::write(g_wake[1], &byte, 1);
  }
  errno = saved;
}

void OpenWakePipe() {
  if (g_wake[0] >= 0) return;
  if (::pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) != 0) g_wake[0] = g_wake[1] = -1;
}

}  // namespace

Window::Window() {
  std::lock_guard lock(g_mutex);
  if (g_windows++ > 0) return;
  OpenWakePipe();
  struct sigaction action {};
  action.sa_sigaction = OnSignal;
  action.sa_flags = SA_SIGINFO | SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (size_t i = 0; i < kSignals.size(); ++i) {
    ::sigaction(kSignals[i], &action, &g_previous[i]);
    // A signal our parent chose to ignore (a background job's SIGINT, nohup) stays ignored.
    if (g_previous[i].sa_handler == SIG_IGN) ::sigaction(kSignals[i], &g_previous[i], nullptr);
  }
}

Window::~Window() {
  std::lock_guard lock(g_mutex);
  if (--g_windows > 0) return;
  for (size_t i = 0; i < kSignals.size(); ++i) ::sigaction(kSignals[i], &g_previous[i], nullptr);
  // A handler of our own that was there before us (a full-screen program that stops its loop
  // on SIGTERM) is given the recorded signal once, so it stops as it would have.
  static bool handed_on = false;
  int signal_number = g_received;
  if (signal_number == 0 || handed_on) return;
  const struct sigaction& before = g_previous[signal_number == SIGINT ? 0 : 1];
  bool custom = (before.sa_flags & SA_SIGINFO) != 0
                    ? before.sa_sigaction != nullptr
                    : before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN;
  if (!custom) return;
  handed_on = true;
  ::raise(signal_number);
}

int Received() { return g_received; }

int WakeFd() { return g_wake[0]; }

int TakeForward() {
  if (g_wake[0] >= 0) {
    char buf[64];
    while (::read(g_wake[0], buf, sizeof buf) > 0) {
    }
  }
  int forward = g_forward;
  g_forward = 0;
  return forward;
}

const Error& ErrInterrupted() {
  static const Error kInterrupted = Error::Sentinel("interrupted");
  return kInterrupted;
}

int AddCleanup(std::function<void()> cleanup) {
  std::lock_guard lock(g_mutex);
  int id = g_next_id++;
  g_cleanups.emplace(id, std::move(cleanup));
  return id;
}

void RemoveCleanup(int id) {
  std::lock_guard lock(g_mutex);
  g_cleanups.erase(id);
}

void RunCleanups() {
  std::map<int, std::function<void()>> cleanups;
  {
    std::lock_guard lock(g_mutex);
    cleanups.swap(g_cleanups);
  }
  // Newest first: a file inside a folder goes before the folder.
  for (auto it = cleanups.rbegin(); it != cleanups.rend(); ++it) it->second();
}

RemoveOnInterrupt::RemoveOnInterrupt(std::string path)
    : id_(AddCleanup([path = std::move(path)] { ::unlink(path.c_str()); })) {}

RemoveOnInterrupt::~RemoveOnInterrupt() { RemoveCleanup(id_); }

void FinishIfInterrupted() {
  int signal_number = g_received;
  if (signal_number == 0) return;
  RunCleanups();
  std::fflush(nullptr);
  // The conventional end: the signal's own default action, so the parent sees how we ended.
  ::signal(signal_number, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal_number);
  ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(signal_number);
  ::_exit(128 + signal_number);
}

}  // namespace orvik::interrupt
