// libcrypto is opened with dlopen on first use, as libcurl is (platform/curl_shim.cpp): linking it
// would load it, and initialise it, for every command although only `upgrade` checks signatures.
// The headers give the types and constants; every call goes through a pointer looked up once.
#include "platform/crypto.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <mutex>

namespace orvik::crypto {
namespace {

// One pointer for each libcrypto function used here. The signatures must match the OpenSSL headers
// by hand, because Load casts whatever address it finds and the compiler cannot notice a
// difference. The pointers may be called only when loaded is true.
struct CryptoApi {
  EVP_MD_CTX* (*md_ctx_new)();
  void (*md_ctx_free)(EVP_MD_CTX*);
  const EVP_MD* (*sha256)();
  int (*digest_init_ex)(EVP_MD_CTX*, const EVP_MD*, ENGINE*);
  int (*digest_update)(EVP_MD_CTX*, const void*, size_t);
  int (*digest_final_ex)(EVP_MD_CTX*, unsigned char*, unsigned int*);
  int (*digest_verify_init)(EVP_MD_CTX*, EVP_PKEY_CTX**, const EVP_MD*, ENGINE*, EVP_PKEY*);
  int (*digest_verify)(EVP_MD_CTX*, const unsigned char*, size_t, const unsigned char*, size_t);
  BIO* (*bio_new_mem_buf)(const void*, int);
  int (*bio_free)(BIO*);
  EVP_PKEY* (*read_bio_pubkey)(BIO*, EVP_PKEY**, pem_password_cb*, void*);
  int (*pkey_get_base_id)(const EVP_PKEY*);
  void (*pkey_free)(EVP_PKEY*);
  void (*err_clear_error)();
  bool loaded = false;
};

// The pointer type is deduced from the slot. A missing symbol gives false, which ends the chain of
// loads in Api at that name.
template <typename F>
bool Load(void* lib, const char* name, F& slot) {
  slot = reinterpret_cast<F>(::dlsym(lib, name));
  return slot != nullptr;
}

// Loads the library on the first call, once for all threads. A failure is remembered as well:
// later calls do not try again, so callers check loaded before using a pointer.
const CryptoApi& Api() {
  static CryptoApi api{};
  static std::once_flag once;
  std::call_once(once, [] {
    // RTLD_NOW makes unresolved symbols fail here instead of at a later call, and RTLD_LOCAL keeps
    // the library's symbols from other libraries loaded afterwards. The handle is not closed on
    // success, because the pointers have to stay valid until the process ends.
    void* lib = ::dlopen("libcrypto.so.3", RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) return;
    api.loaded =
        Load(lib, "EVP_MD_CTX_new", api.md_ctx_new) &&
        Load(lib, "EVP_MD_CTX_free", api.md_ctx_free) && Load(lib, "EVP_sha256", api.sha256) &&
        Load(lib, "EVP_DigestInit_ex", api.digest_init_ex) &&
        Load(lib, "EVP_DigestUpdate", api.digest_update) &&
        Load(lib, "EVP_DigestFinal_ex", api.digest_final_ex) &&
        Load(lib, "EVP_DigestVerifyInit", api.digest_verify_init) &&
        Load(lib, "EVP_DigestVerify", api.digest_verify) &&
        Load(lib, "BIO_new_mem_buf", api.bio_new_mem_buf) && Load(lib, "BIO_free", api.bio_free) &&
        Load(lib, "PEM_read_bio_PUBKEY", api.read_bio_pubkey) &&
        Load(lib, "EVP_PKEY_get_base_id", api.pkey_get_base_id) &&
        Load(lib, "EVP_PKEY_free", api.pkey_free) &&
        Load(lib, "ERR_clear_error", api.err_clear_error);
  });
  return api;
}

constexpr const char* kNotLoaded = "libcrypto (libcrypto.so.3) could not be loaded";

// unique_ptr calls these deleters only for non-null objects, and such an object can only have come
// from the loaded library, so they need no check of loaded.
struct CtxFree {
  void operator()(EVP_MD_CTX* ctx) const { Api().md_ctx_free(ctx); }
};
struct BioFree {
  void operator()(BIO* bio) const { Api().bio_free(bio); }
};
struct KeyFree {
  void operator()(EVP_PKEY* key) const { Api().pkey_free(key); }
};
using CtxPtr = std::unique_ptr<EVP_MD_CTX, CtxFree>;

}  // namespace

// An empty ctx marks a digest that HexDigest has finished.
struct Sha256::State {
  CtxPtr ctx;
};

Sha256::Sha256(std::unique_ptr<State> state) : state_(std::move(state)) {}
// A moved-from object has a null state_, which Update and HexDigest report as already finished
// instead of following it.
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;
// Defaulted at a point where State is complete, as unique_ptr needs in order to delete it.
Sha256::~Sha256() = default;

Result<Sha256> Sha256::Start() {
  if (!Api().loaded) return Fail(kNotLoaded);
  CtxPtr ctx(Api().md_ctx_new());
  if (!ctx || Api().digest_init_ex(ctx.get(), Api().sha256(), nullptr) != 1) {
    return Fail("SHA-256: cannot start a digest");
  }
  return Sha256(std::make_unique<State>(State{std::move(ctx)}));
}

Status Sha256::Update(std::string_view data) {
  if (!state_ || !state_->ctx) return Fail("SHA-256: digest already finished");
  if (Api().digest_update(state_->ctx.get(), data.data(), data.size()) != 1) {
    return Fail("SHA-256: cannot add data");
  }
  return Ok();
}

// Works once per digest: the context is released before the result is checked, so after success or
// failure a further Update or HexDigest gets an error.
Result<std::string> Sha256::HexDigest() {
  if (!state_ || !state_->ctx) return Fail("SHA-256: digest already finished");
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int size = 0;
  int rc = Api().digest_final_ex(state_->ctx.get(), digest.data(), &size);
  state_->ctx.reset();
  if (rc != 1 || size != 32) return Fail("SHA-256: cannot finish the digest");
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < size; ++i) {
    // The high four bits come first: byte 0xaf gives "a" and then "f", and the 32 bytes make 64
    // lower-case characters.
    hex.push_back(kHex[digest[i] >> 4]);
    hex.push_back(kHex[digest[i] & 0xf]);
  }
  return hex;
}

// Reads the file in pieces of up to 65536 bytes, so memory use does not grow with its size. The
// digest starts before the file is opened, so a missing libcrypto is reported first.
Result<std::string> Sha256File(const std::string& path) {
  auto digest = Sha256::Start();
  if (!digest) return Fail(digest.error());
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Fail(PathError("open", path, errno));
  std::array<char, 1 << 16> buffer{};
  for (;;) {
    ssize_t n = ::read(fd, buffer.data(), buffer.size());
    // A signal interrupted the read before any data came; nothing is lost by trying again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Kept because close may change errno before the message is built.
      int code = errno;
      ::close(fd);
      return Fail(PathError("read", path, code));
    }
    if (n == 0) break;
    if (auto added = digest->Update(std::string_view(buffer.data(), static_cast<size_t>(n)));
        !added) {
      ::close(fd);
      return Fail(added.error());
    }
  }
  ::close(fd);
  return digest->HexDigest();
}

// Succeeds only when the key parses, is of the Ed25519 type and the signature fits the whole
// message; every other outcome is an error.
Status VerifyEd25519(std::string_view public_key_pem, std::string_view message,
                     std::string_view signature) {
  const CryptoApi& api = Api();
  if (!api.loaded) return Fail(kNotLoaded);
  // libcrypto keeps its own queue of error records per thread; ours are reported as values.
  struct ClearErrors {
    // Declared before the other objects, so it is destroyed after they are freed, and it runs on
    // every return below.
    ~ClearErrors() { Api().err_clear_error(); }
  } clear;
  // The BIO reads the caller's bytes in place, without a copy. The length is passed along, so the
  // text needs no terminating null.
  std::unique_ptr<BIO, BioFree> bio(
      api.bio_new_mem_buf(public_key_pem.data(), static_cast<int>(public_key_pem.size())));
  if (!bio) return Fail("public key: cannot read it");
  std::unique_ptr<EVP_PKEY, KeyFree> key(api.read_bio_pubkey(bio.get(), nullptr, nullptr, nullptr));
  if (!key) return Fail("public key: not a PEM public key");
  // The PEM reader accepts other key types too, such as RSA, so the type is checked before any
  // verification starts.
  if (api.pkey_get_base_id(key.get()) != EVP_PKEY_ED25519) {
    return Fail("public key: not an Ed25519 key");
  }
  CtxPtr ctx(api.md_ctx_new());
  // Ed25519 hashes the message itself: no digest is named.
  if (!ctx || api.digest_verify_init(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
    return Fail("signature check: cannot start it");
  }
  // Ed25519 is verified in a single call, with no piecewise update, so the whole message must be
  // in memory. The signature comes before the message in the arguments.
  int rc = api.digest_verify(
      ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
      reinterpret_cast<const unsigned char*>(message.data()), message.size());
  // Only 1 means a match. Zero is a mismatch and a negative value another failure, so testing for
  // non-zero would accept errors.
  if (rc != 1) return Fail("signature does not match");
  return Ok();
}

}  // namespace orvik::crypto
