// libcurl is loaded on first use instead of at start-up: linking it pulls in a large tree of
// libraries (TLS, LDAP, SSH, ...) whose loading and initialisation would be paid by every
// command, `orvik --version` included, although only `github login` and `upgrade` talk HTTP.
// These definitions stand in for the few libcurl functions the HTTP client uses and forward to
// the shared library opened with dlopen.
#define CURL_DISABLE_TYPECHECK 1
#include <curl/curl.h>
#include <dlfcn.h>

#include <cstdarg>
#include <mutex>

// The two variadic entry points must keep libcurl's own signatures, whose last named parameter
// is an int-sized enum (libcurl reads its arguments the same way); clang flags that pattern.
#if defined(__clang__)
#pragma clang diagnostic ignored "-Wvarargs"
#endif

namespace {

struct CurlApi {
  CURLcode (*global_init)(long);
  CURL* (*easy_init)();
  void (*easy_cleanup)(CURL*);
  CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
  CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
  CURLcode (*easy_perform)(CURL*);
  const char* (*easy_strerror)(CURLcode);
  char* (*easy_escape)(CURL*, const char*, int);
  void (*free_)(void*);
  curl_slist* (*slist_append)(curl_slist*, const char*);
  void (*slist_free_all)(curl_slist*);
  CURLU* (*url)();
  void (*url_cleanup)(CURLU*);
  CURLUcode (*url_get)(CURLU*, CURLUPart, char**, unsigned int);
  CURLUcode (*url_set)(CURLU*, CURLUPart, const char*, unsigned int);
  bool loaded = false;
};

template <typename F>
bool Load(void* lib, const char* name, F& slot) {
  slot = reinterpret_cast<F>(::dlsym(lib, name));
  return slot != nullptr;
}

const CurlApi& Api() {
  static CurlApi api{};
  static std::once_flag once;
  std::call_once(once, [] {
    void* lib = ::dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) return;
    api.loaded = Load(lib, "curl_global_init", api.global_init) &&
                 Load(lib, "curl_easy_init", api.easy_init) &&
                 Load(lib, "curl_easy_cleanup", api.easy_cleanup) &&
                 Load(lib, "curl_easy_setopt", api.easy_setopt) &&
                 Load(lib, "curl_easy_getinfo", api.easy_getinfo) &&
                 Load(lib, "curl_easy_perform", api.easy_perform) &&
                 Load(lib, "curl_easy_strerror", api.easy_strerror) &&
                 Load(lib, "curl_easy_escape", api.easy_escape) &&
                 Load(lib, "curl_free", api.free_) &&
                 Load(lib, "curl_slist_append", api.slist_append) &&
                 Load(lib, "curl_slist_free_all", api.slist_free_all) &&
                 Load(lib, "curl_url", api.url) && Load(lib, "curl_url_cleanup", api.url_cleanup) &&
                 Load(lib, "curl_url_get", api.url_get) && Load(lib, "curl_url_set", api.url_set);
  });
  return api;
}

}  // namespace

extern "C" {

CURLcode curl_global_init(long flags) {
  return Api().loaded ? Api().global_init(flags) : CURLE_FAILED_INIT;
}
CURL* curl_easy_init() { return Api().loaded ? Api().easy_init() : nullptr; }
void curl_easy_cleanup(CURL* handle) {
  if (Api().loaded && handle != nullptr) Api().easy_cleanup(handle);
}

// The option's number tells the type of its one argument, as libcurl itself reads it.
CURLcode curl_easy_setopt(CURL* handle, CURLoption option, ...) {
  if (!Api().loaded) return CURLE_FAILED_INIT;
  va_list args;
  va_start(args, option);
  CURLcode rc;
  if (option < CURLOPTTYPE_OBJECTPOINT) {
    rc = Api().easy_setopt(handle, option, va_arg(args, long));
  } else if (option < CURLOPTTYPE_FUNCTIONPOINT) {
    rc = Api().easy_setopt(handle, option, va_arg(args, void*));
  } else if (option < CURLOPTTYPE_OFF_T) {
    rc = Api().easy_setopt(handle, option, va_arg(args, void (*)()));
  } else if (option < CURLOPTTYPE_BLOB) {
    rc = Api().easy_setopt(handle, option, va_arg(args, curl_off_t));
  } else {
    rc = Api().easy_setopt(handle, option, va_arg(args, void*));
  }
  va_end(args);
  return rc;
}

// Every information item is returned through a pointer.
CURLcode curl_easy_getinfo(CURL* handle, CURLINFO info, ...) {
  if (!Api().loaded) return CURLE_FAILED_INIT;
  va_list args;
  va_start(args, info);
  CURLcode rc = Api().easy_getinfo(handle, info, va_arg(args, void*));
  va_end(args);
  return rc;
}

CURLcode curl_easy_perform(CURL* handle) {
  return Api().loaded ? Api().easy_perform(handle) : CURLE_FAILED_INIT;
}
const char* curl_easy_strerror(CURLcode code) {
  return Api().loaded ? Api().easy_strerror(code) : "libcurl (libcurl.so.4) could not be loaded";
}
char* curl_easy_escape(CURL* handle, const char* text, int length) {
  return Api().loaded ? Api().easy_escape(handle, text, length) : nullptr;
}
void curl_free(void* p) {
  if (Api().loaded) Api().free_(p);
}
curl_slist* curl_slist_append(curl_slist* list, const char* text) {
  return Api().loaded ? Api().slist_append(list, text) : nullptr;
}
void curl_slist_free_all(curl_slist* list) {
  if (Api().loaded) Api().slist_free_all(list);
}
CURLU* curl_url() { return Api().loaded ? Api().url() : nullptr; }
void curl_url_cleanup(CURLU* handle) {
  if (Api().loaded) Api().url_cleanup(handle);
}
CURLUcode curl_url_get(CURLU* handle, CURLUPart what, char** part, unsigned int flags) {
  return Api().loaded ? Api().url_get(handle, what, part, flags) : CURLUE_OUT_OF_MEMORY;
}
CURLUcode curl_url_set(CURLU* handle, CURLUPart what, const char* part, unsigned int flags) {
  return Api().loaded ? Api().url_set(handle, what, part, flags) : CURLUE_OUT_OF_MEMORY;
}

}  // extern "C"
