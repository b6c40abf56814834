// A small HTTP client over libcurl: GET with request headers and time limits, the status code
// with its text ("404 Not Found"), and the body either as a string or streamed to a sink.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"

namespace orvik::http {

struct Options {
  std::vector<std::string> headers;  // "Name: value" lines sent with the request
  long timeout_ms = 0;               // the whole transfer; 0 = no limit
  long connect_timeout_ms = 30000;   // reaching the server; 0 = libcurl's own (300 s)
  // Stall guard: abort when fewer than stall_bytes_per_second arrive on average during
  // stall_seconds. stall_seconds 0 disables it.
  long stall_bytes_per_second = 1;
  long stall_seconds = 60;
  long max_redirects = 10;      // 0 = redirects are not followed (the 3xx is the answer)
  size_t max_body_bytes = 0;    // 0 = no limit; larger bodies fail the request
  bool require_secure = false;  // the URL (and every redirect) must pass CheckSecureURL
  // The exchange ends once the final answer's headers are in: its body is never read (a check
  // that needs the status alone must not depend on how long or endless the body is).
  bool status_only = false;
  std::string user_agent;  // sent as the User-Agent header when not empty
};

struct Response {
  long status_code = 0;
  std::string status_text;  // code and reason phrase: "200 OK", "401 Unauthorized"
  std::string body;
};

// Receives the body chunk by chunk; an error aborts the transfer and is what Get returns.
using BodySink = std::function<Status(std::string_view chunk)>;

// GET `url`. Any answer from the server, whatever its status, is a Response; an error means the
// request could not be made or completed ("Get \"URL\": <libcurl's reason>"): refused
// connection, time limit, stall, a body shorter than announced ("Transferred a partial file"),
// too many redirects, a body over max_body_bytes, or an insecure URL under require_secure.
Result<Response> Get(const std::string& url, const Options& options = {});

// As Get, but the body of a 2xx answer goes to `sink` and Response::body stays empty; the body
// of any other answer is kept in Response::body (at most 64 KiB) and never reaches the sink.
Result<Response> Get(const std::string& url, const Options& options, const BodySink& sink);

// The requests of a feature go through a Client, so that tests can answer them without a server.
class Client {
 public:
  virtual ~Client() = default;
  // As the free Get with a sink above.
  virtual Result<Response> Get(const std::string& url, const Options& options,
                               const BodySink& sink) = 0;
};

// The Client that sends real requests (the free functions above).
Client& NetworkClient();

// Accepts https URLs, and plain http only for the loopback hosts 127.0.0.1, ::1 and localhost
// (local test servers). Error: "refusing insecure URL \"...\": ...".
Status CheckSecureURL(const std::string& url);

// "404 Not Found": the server's reason phrase when it sent one, else the standard phrase for
// the code (HTTP/2 sends none), else the code alone.
std::string StatusText(long code, std::string_view reason);

}  // namespace orvik::http
