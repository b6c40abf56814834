// The dependencies a feature is given, made of fakes: a FakeRunner, a FakeConsole, a clock that
// stands still unless a pause moves it on, and an HTTP client that answers from a script. The
// run modes are plain fields, so a test chooses simulation or dry run without the environment.
//
//   fakes::FakeDeps fake;
//   fake.modes.dry_run = true;
//   EXPECT_TRUE(site::SetDevMode(fake.Deps(project), "on"));
//   EXPECT_EQ(fake.console.Output(), "...");
#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/http.h"
#include "routing/deps.h"
#include "support/fake_console.h"
#include "support/fake_runner.h"

namespace orvik::fakes {

// Now() is `now` (set by the test); Sleep() adds the pause to it and to the steady clock.
class FakeClock : public Clock {
 public:
  Timestamp now{.unix_seconds = 1700000000};

  Timestamp Now() override { return now; }
  std::chrono::steady_clock::time_point Steady() override { return steady_; }
  void Sleep(std::chrono::milliseconds duration) override {
    steady_ += duration;
    now.unix_seconds += std::chrono::duration_cast<std::chrono::seconds>(duration).count();
  }

 private:
  std::chrono::steady_clock::time_point steady_{};
};

// Records each requested URL and its options and answers through `answer`; without one every
// request fails as an unreachable server would.
class FakeHttp : public http::Client {
 public:
  struct Request {
    std::string url;
    http::Options options;
  };
  std::function<Result<http::Response>(const Request&)> answer;
  std::vector<Request> requests;

  // Safe to call from several threads at once (as the real client is); `answer` runs unlocked.
  Result<http::Response> Get(const std::string& url, const http::Options& options,
                             const http::BodySink& sink) override {
    Request request{url, options};
    {
      std::lock_guard lock(mutex_);
      requests.push_back(request);
    }
    if (!answer) return Fail("Get \"" + url + "\": no answer scripted");
    auto response = answer(request);
    if (response && response->status_code / 100 == 2 && sink && !response->body.empty()) {
      ORVIK_TRY(sink(response->body));
      response->body.clear();
    }
    return response;
  }

 private:
  std::mutex mutex_;
};

struct FakeDeps {
  FakeRunner runner;
  FakeConsole console;
  FakeHttp http;
  FakeClock clock;
  routing::RunModes modes;

  // A bundle over the fakes above for the project in `project_dir`; it refers to them, so it
  // must not outlive this object.
  routing::Deps Deps(const std::string& project_dir = ".") {
    return routing::Deps{.project_dir = project_dir,
                         .runner = runner,
                         .console = console,
                         .http = http,
                         .clock = clock,
                         .modes = modes};
  }
};

}  // namespace orvik::fakes
