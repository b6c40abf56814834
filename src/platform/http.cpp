/*
 * Performs one blocking HTTP GET per call through a fresh libcurl handle and turns the outcome
 * into a Response or an Error. Both Get overloads end in Perform, which opens an interrupt window
 * and hands a stack-held Transfer to libcurl's callbacks. Header lines update the latest status
 * there, and the body callback uses that status to choose between the sink and the kept body. A
 * callback that stops the transfer records its reason in Transfer, so Perform reads those fields
 * before libcurl's own result code. URL checks, handle setup and status text are separate helpers,
 * two of which are public.
 */
#include "platform/http.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/env.h"
#include "platform/interrupt.h"
#include "platform/text.h"

namespace orvik::http {
namespace {

// Error pages are kept for the caller to show; anything longer is of no use in a message.
constexpr size_t kErrorBodyLimit = 64 * 1024;

// The result of the single initialisation is kept, so a failure is permanent: later calls return
// the same code without trying again.
CURLcode GlobalInit() {
  static std::once_flag once;
  static CURLcode code = CURLE_OK;
  std::call_once(once, [] { code = curl_global_init(CURL_GLOBAL_DEFAULT); });
  return code;
}

// ParseURL stores both parts in lower case, which lets callers compare them with plain ==.
struct UrlParts {
  std::string scheme;
  std::string host;
};

// Parsed by libcurl itself, so the host we judge is the host libcurl will connect to.
std::optional<UrlParts> ParseURL(const std::string& url) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> handle(curl_url(), &curl_url_cleanup);
  // With flags 0 libcurl guesses no scheme, so "example.com/x" fails here and yields nullopt.
  if (!handle || curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
    return std::nullopt;
  }
  // curl_url_get allocates the string it hands out; the text is copied first and the original then
  // released with curl_free.
  auto part = [&](CURLUPart which) -> std::optional<std::string> {
    char* value = nullptr;
    if (curl_url_get(handle.get(), which, &value, 0) != CURLUE_OK) return std::nullopt;
    std::string text(value);
    curl_free(value);
    return text;
  };
  auto scheme = part(CURLUPART_SCHEME);
  auto host = part(CURLUPART_HOST);
  if (!scheme || !host) return std::nullopt;
  return UrlParts{text::AsciiLower(*scheme), text::AsciiLower(*host)};
}

bool IsLoopbackHost(std::string_view host) {
  return host == "127.0.0.1" || host == "[::1]" || host == "localhost";
}

// Returns an empty view for an unlisted code, which StatusText takes as the cue to print the
// number alone. The views point at string literals, so they stay valid after the call.
std::string_view ReasonPhrase(long code) {
  static constexpr std::array<std::pair<long, std::string_view>, 41> kPhrases = {{
      {100, "Continue"},
      {101, "Switching Protocols"},
      {200, "OK"},
      {201, "Created"},
      {202, "Accepted"},
      {203, "Non-Authoritative Information"},
      {204, "No Content"},
      {205, "Reset Content"},
      {206, "Partial Content"},
      {300, "Multiple Choices"},
      {301, "Moved Permanently"},
      {302, "Found"},
      {303, "See Other"},
      {304, "Not Modified"},
      {307, "Temporary Redirect"},
      {308, "Permanent Redirect"},
      {400, "Bad Request"},
      {401, "Unauthorized"},
      {402, "Payment Required"},
      {403, "Forbidden"},
      {404, "Not Found"},
      {405, "Method Not Allowed"},
      {406, "Not Acceptable"},
      {407, "Proxy Authentication Required"},
      {408, "Request Timeout"},
      {409, "Conflict"},
      {410, "Gone"},
      {411, "Length Required"},
      {412, "Precondition Failed"},
      {413, "Content Too Large"},
      {415, "Unsupported Media Type"},
      {416, "Range Not Satisfiable"},
      {422, "Unprocessable Entity"},
      {429, "Too Many Requests"},
      {451, "Unavailable For Legal Reasons"},
      {500, "Internal Server Error"},
      {501, "Not Implemented"},
      {502, "Bad Gateway"},
      {503, "Service Unavailable"},
      {504, "Gateway Timeout"},
      {505, "HTTP Version Not Supported"},
  }};
  for (const auto& [known, phrase] : kPhrases) {
    if (known == code) return phrase;
  }
  return {};
}

// State shared with libcurl's callbacks during one transfer.
struct Transfer {
  // Null means no sink was given: the body is then collected in `body`, whatever the status.
  const BodySink* sink = nullptr;
  size_t max_body = 0;
  long line_code = 0;  // from the latest status line: after redirects, the final answer's
  std::string line_reason;
  size_t received = 0;
  std::string body;
  std::optional<Error> sink_failure;  // the sink stopped the transfer
  bool too_large = false;             // the body went past max_body
  bool status_only = false;
  bool follows_redirects = false;
  bool headers_done = false;  // status_only: the final answer's headers ended the exchange
  std::string location;       // the Location of the latest redirect answer
};

// The Location header's value when `line` is one (the name in any case).
std::optional<std::string_view> LocationValue(std::string_view line) {
  constexpr std::string_view kName = "location:";
  if (line.size() < kName.size()) return std::nullopt;
  for (size_t i = 0; i < kName.size(); ++i) {
    char c = line[i];
    // Folds only A-Z by hand, so the comparison does not depend on the locale.
    if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != kName[i]) {
      return std::nullopt;
    }
  }
  std::string_view value = line.substr(kName.size());
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' ')) {
    value.remove_suffix(1);
  }
  return value;
}

// "HTTP/1.1 404 Not Found\r\n" -> 404, "Not Found"; "HTTP/2 200 \r\n" -> 200, "".
void ParseStatusLine(std::string_view line, Transfer& t) {
  // Trimming comes first so that "HTTP/2 200 \r\n" becomes "HTTP/2 200": no second space is left,
  // `end` is npos and the reason stays empty.
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ' ')) {
    line.remove_suffix(1);
  }
  size_t space = line.find(' ');
  if (space == std::string_view::npos) return;
  std::string_view rest = line.substr(space + 1);
  size_t end = rest.find(' ');
  std::string_view digits = rest.substr(0, end);
  long code = 0;
  for (char c : digits) {
    // The bound is tested before multiplying, so a long run of digits cannot overflow: for "12345"
    // the code is 1234 when the 5 arrives, and the line is dropped. Returning here leaves the
    // previous code and reason in `t` untouched.
    if (c < '0' || c > '9' || code > 999) return;
    code = code * 10 + (c - '0');
  }
  t.line_code = code;
  t.line_reason = end == std::string_view::npos ? "" : std::string(rest.substr(end + 1));
}

// libcurl calls this once per complete header line, status lines and the closing blank line
// included. The data is not null-terminated, hence the explicit length. Returning anything but
// size * count makes libcurl abort the transfer.
size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) ParseStatusLine(line, t);
  if (t.line_code >= 300 && t.line_code < 400) {
    if (auto location = LocationValue(line)) t.location = *location;
  }
  // The blank line ends one answer's headers: an interim (1xx) or followed redirect (3xx) answer
  // is not the final one.
  bool blank = line == "\r\n" || line == "\n";
  bool redirect = t.follows_redirects && t.line_code >= 300 && t.line_code < 400;
  // With redirects followed, the sequence 100, 302, 200 passes two blank lines and stops at the
  // third. With max_redirects 0, the 302 is itself the final answer and stops there.
  bool interim = t.line_code < 200 || redirect;
  if (t.status_only && blank && !interim) {
    t.headers_done = true;
    // This deliberate abort makes curl_easy_perform report a write error; Perform tests
    // headers_done before that code and so returns a normal Response.
    return 0;
  }
  return size * count;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  std::string_view chunk(data, size * count);
  t.received += chunk.size();
  // The count includes the current chunk and is checked before delivery. With a limit of 10,
  // chunks of 6 and 6 deliver the first and abort on the second, while a body of exactly 10
  // passes.
  if (t.max_body != 0 && t.received > t.max_body) {
    t.too_large = true;
    return 0;
  }
  bool success = t.line_code >= 200 && t.line_code < 300;
  if (t.sink != nullptr && success) {
    if (auto st = (*t.sink)(chunk); !st) {
      // The sink's error is stored because libcurl can only report a generic write error; Perform
      // returns the stored one unchanged.
      t.sink_failure = st.error();
      return 0;
    }
    return chunk.size();
  }
  size_t limit = t.sink != nullptr ? kErrorBodyLimit : std::string::npos;
  // The inner min keeps the subtraction from wrapping below zero. With 60000 bytes held and a
  // 10000-byte chunk, 5536 are appended. The full chunk size is still returned, so the excess is
  // dropped without ending the transfer.
  t.body.append(chunk.substr(0, std::min(chunk.size(), limit - std::min(limit, t.body.size()))));
  return chunk.size();
}

// SIGINT/SIGTERM during a transfer end it (the caller then removes what it wrote).
int OnProgress(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  // A nonzero return makes libcurl abort the transfer; Perform then sees the recorded signal and
  // reports the interruption.
  return interrupt::Received() != 0 ? 1 : 0;
}

using Easy = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;
using Headers = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

// libcurl keeps the pointers to `t` and `errbuf`, so both must outlive the transfer. The URL and
// user agent strings are copied by libcurl.
void Configure(CURL* curl, const std::string& url, const Options& o, Transfer& t, char* errbuf) {
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  // Keeps libcurl from using signals, such as an alarm for name lookup timeouts, which would be
  // unsuitable in a process with several threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errbuf);
  if (!o.user_agent.empty()) curl_easy_setopt(curl, CURLOPT_USERAGENT, o.user_agent.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  // An https start must not be downgraded by a redirect.
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, o.require_secure ? "https" : "http,https");
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, o.timeout_ms);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, o.connect_timeout_ms);
  if (o.stall_seconds > 0) {
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, o.stall_bytes_per_second);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, o.stall_seconds);
  }
  // Following is switched off for 0 because a redirect limit of 0 with following on would turn a
  // 3xx answer into an error.
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, o.max_redirects > 0 ? 1L : 0L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, o.max_redirects);
  // A proxy's answer to CONNECT is not the server's: only the server's headers reach OnHeader.
  curl_easy_setopt(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &OnHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &OnBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &OnProgress);
  // The progress callback runs only when this is 0; libcurl's default is 1, which would leave
  // OnProgress uncalled.
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  // A proxy from the environment must never see traffic meant for this machine.
  auto parts = ParseURL(url);
  if (parts && IsLoopbackHost(parts->host)) curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
}

Result<Response> Perform(const std::string& url, const Options& options, const BodySink* sink) {
  if (options.require_secure) ORVIK_TRY(CheckSecureURL(url));
  if (CURLcode code = GlobalInit(); code != CURLE_OK) {
    return Fail(fmt::format("Get {}: {}", text::Quote(url), curl_easy_strerror(code)));
  }
  Easy curl(curl_easy_init(), &curl_easy_cleanup);
  if (!curl) return Fail(fmt::format("Get {}: cannot create a libcurl handle", text::Quote(url)));
  Headers headers(nullptr, &curl_slist_free_all);
  for (const auto& line : options.headers) {
    // On failure the old list is intact and still owned by `headers`. On success the returned head
    // already contains the old list, so ownership is released before the reset; otherwise the
    // reset would free nodes still in use.
    curl_slist* next = curl_slist_append(headers.get(), line.c_str());
    if (next == nullptr) return Fail(fmt::format("Get {}: out of memory", text::Quote(url)));
    (void)headers.release();
    headers.reset(next);
  }
  Transfer t{.sink = sink,
             .max_body = options.max_body_bytes,
             .status_only = options.status_only,
             .follows_redirects = options.max_redirects > 0};
  char errbuf[CURL_ERROR_SIZE] = "";
  Configure(curl.get(), url, options, t, errbuf);
  curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, headers.get());
  // The window opens before the check, so a signal arriving between the check and the transfer is
  // still recorded and seen by OnProgress. A signal recorded in an earlier window also stops the
  // request here.
  interrupt::Window window;
  if (interrupt::Received() != 0) {
    return Fail(Error::Wrapped(fmt::format("Get {}: interrupted", text::Quote(url)),
                               interrupt::ErrInterrupted()));
  }
  CURLcode rc = curl_easy_perform(curl.get());
  // An interruption wins over every other outcome, even a transfer that finished.
  if (interrupt::Received() != 0) {
    return Fail(Error::Wrapped(fmt::format("Get {}: interrupted", text::Quote(url)),
                               interrupt::ErrInterrupted()));
  }
  if (t.sink_failure) return Fail(*t.sink_failure);
  if (t.too_large) {
    return Fail(
        fmt::format("Get {}: response body exceeds {} bytes", text::Quote(url), t.max_body));
  }
  if (t.headers_done) {
    return Response{.status_code = t.line_code,
                    .status_text = StatusText(t.line_code, t.line_reason)};
  }
  if (rc != CURLE_OK) {
    std::string detail = curl_easy_strerror(rc);
    if (errbuf[0] != '\0') detail += std::string(": ") + errbuf;
    // A redirect that was not followed (another scheme, one too many) names where it pointed.
    bool refused = rc == CURLE_UNSUPPORTED_PROTOCOL || rc == CURLE_TOO_MANY_REDIRECTS;
    // An unsupported scheme in the starting URL gives the same code, but then no Location was
    // stored and the plain message is kept.
    if (refused && !t.location.empty()) {
      detail = fmt::format("redirect to {} refused: {}", text::Quote(t.location), detail);
    }
    return Fail(fmt::format("Get {}: {}", text::Quote(url), detail));
  }
  Response response;
  curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &response.status_code);
  // The phrase belongs to the final answer only if its status line carried the same code.
  std::string reason;
  if (response.status_code == t.line_code) reason = std::move(t.line_reason);
  response.status_text = StatusText(response.status_code, reason);
  response.body = std::move(t.body);
  return response;
}

}  // namespace

Result<Response> Get(const std::string& url, const Options& options) {
  return Perform(url, options, nullptr);
}

// `sink` is borrowed for this blocking call only. It must hold a callable, since OnBody tests the
// pointer and not the function.
Result<Response> Get(const std::string& url, const Options& options, const BodySink& sink) {
  return Perform(url, options, &sink);
}

Status CheckSecureURL(const std::string& url) {
  auto parts = ParseURL(url);
  if (!parts) return Fail(fmt::format("invalid URL {}", text::Quote(url)));
  if (parts->scheme == "https") return Ok();
  if (parts->scheme == "http" && IsLoopbackHost(parts->host)) return Ok();
  return Fail(fmt::format(
      "refusing insecure URL {}: only https is allowed (plain http only for 127.0.0.1, ::1 or "
      "localhost)",
      text::Quote(url)));
}

std::string StatusText(long code, std::string_view reason) {
  if (reason.empty()) reason = ReasonPhrase(code);
  // Reached with nothing to add for a code outside the table: 299 without a reason gives "299".
  if (reason.empty()) return std::to_string(code);
  return fmt::format("{} {}", code, reason);
}

namespace {

class NetworkClientImpl : public Client {
 public:
  Result<Response> Get(const std::string& url, const Options& options,
                       const BodySink& sink) override {
    return http::Get(url, options, sink);
  }
};

}  // namespace

Client& NetworkClient() {
  // Created on first use and shared by all callers, who get a reference and own nothing; the
  // object has no fields of its own.
  static NetworkClientImpl client;
  return client;
}

}  // namespace orvik::http
