// The checks between download and swap: SHA256SUMS, its signature by the release key, and the
// asset's digest. The update server is the scripted fake HTTP client; signatures are made here with
// libcrypto itself, by a key pair generated for each test.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "config/settings.h"
#include "platform/crypto.h"
#include "platform/fs.h"
#include "support/fake_deps.h"
#include "support/temp_project.h"
#include "upgrade/upgrade.h"

namespace orvik::upgrade {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Both constants have 64 hex digits, the length of a SHA-256 digest. kHexB starts with
// 0123456789abcdef so that one case below can swap its first 16 characters for upper case and
// still expect the lower-case text back.
constexpr const char* kHexA = "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";
constexpr const char* kHexB = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

TEST(ChecksumForTest, ReadsTheLinesSha256sumWrites) {
  const std::string a(kHexA), b(kHexB);
  // An empty error means the lookup must succeed with want; otherwise it must fail with exactly
  // this text, and want stays empty.
  struct Case {
    std::string sums, want, error;
  };
  // The asset name must match whole: a ".deb" suffix or a "./" prefix counts as another file.
  // Repeated lines are fine while they agree, but two different sums for the name are an error
  // rather than first or last wins. A malformed line fails the lookup even when a good line for
  // the asset stands before it, and lines are numbered from 1 in that message.
  const std::vector<Case> cases = {
      {a + "  orvik-linux-amd64\n", a, ""},
      {b + "  orvik-linux-arm64\n" + a + "  orvik-linux-amd64\n", a, ""},
      {a + " *orvik-linux-amd64\n", a, ""},                                   // binary mode
      {"0123456789ABCDEF" + b.substr(16) + "  orvik-linux-amd64", b, ""},     // upper case, no end
      {"\n" + a + "  orvik-linux-amd64\r\n\n", a, ""},                        // blank lines, CRLF
      {a + "  orvik-linux-amd64\n" + a + "  orvik-linux-amd64\n", a, ""},     // a repeat agrees
      {"\\" + a + "  orvik\\nlinux\n" + a + "  orvik-linux-amd64\n", a, ""},  // escaped name
      {a + "  orvik-linux-amd64\n" + b + "  orvik-linux-amd64\n", "",
       "two different checksums for orvik-linux-amd64"},
      {b + "  orvik-linux-arm64\n", "", "no checksum for orvik-linux-amd64"},
      {a + "  orvik-linux-amd64.deb\n", "", "no checksum for orvik-linux-amd64"},
      {a + "  ./orvik-linux-amd64\n", "", "no checksum for orvik-linux-amd64"},
      {"", "", "no checksum for orvik-linux-amd64"},
      {a + "  orvik-linux-amd64\nnot a sum\n", "", "line 2 is not a checksum line"},
      {a.substr(1) + "  orvik-linux-amd64\n", "", "line 1 is not a checksum line"},
      {a + " orvik-linux-amd64\n", "", "line 1 is not a checksum line"},  // one blank only
      {"g" + a.substr(1) + "  orvik-linux-amd64\n", "", "line 1 is not a checksum line"},
      {a + "  \n", "", "line 1 is not a checksum line"},  // no name
  };
  // The input text is streamed into each assertion because the cases have no names.
  for (const auto& c : cases) {
    auto got = ChecksumFor(c.sums, "orvik-linux-amd64");
    if (c.error.empty()) {
      ASSERT_TRUE(got) << c.sums << ": " << got.error().Text();
      EXPECT_EQ(*got, c.want) << c.sums;
    } else {
      ASSERT_FALSE(got) << c.sums;
      EXPECT_EQ(got.error().Text(), c.error) << c.sums;
    }
  }
}

// An Ed25519 key pair made for one test: the public half as PEM, and signatures by the private
// half.
class KeyPair {
 public:
  // The key belongs to the unique_ptr from the moment it is generated, so EVP_PKEY_free runs once,
  // when the KeyPair goes. Two KeyPair objects hold unrelated keys, which the "wrong signer" cases
  // rely on.
  KeyPair() : key_(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), EVP_PKEY_free) {}

  // Writes the key into a memory BIO and copies the text out. On failure it returns "", which
  // would then be refused as a public key.
  std::string PublicPem() const {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
    if (!bio || PEM_write_bio_PUBKEY(bio.get(), key_.get()) != 1) return "";
    char* data = nullptr;
    // BIO_get_mem_data hands out a pointer into the BIO's own buffer, so the string has to be
    // built while bio is still alive.
    long size = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<size_t>(size));
  }

  // Returns the raw Ed25519 signature, 64 bytes and not hex or base64, or "" when libcrypto
  // refuses.
  std::string Sign(const std::string& message) const {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    std::string signature(64, '\0');
    size_t size = signature.size();
    // Ed25519 does its own hashing, so the digest argument must be null, and the message has to go
    // through the one-shot EVP_DigestSign instead of separate update and final calls.
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key_.get()) != 1 ||
        EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &size,
                       reinterpret_cast<const unsigned char*>(message.data()),
                       message.size()) != 1) {
      return "";
    }
    // size went in as the room available and came back as the length written.
    signature.resize(size);
    return signature;
  }

 private:
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key_;
};

TEST(CryptoTest, DigestsAndSignatures) {
  // No Update call at all: this is the digest of zero bytes, so an object that was only started
  // must already be able to finish.
  auto empty = crypto::Sha256::Start();
  ASSERT_TRUE(empty) << empty.error().Text();
  auto digest = empty->HexDigest();
  ASSERT_TRUE(digest);
  EXPECT_EQ(*digest, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  auto abc = crypto::Sha256::Start();
  ASSERT_TRUE(abc);
  // "abc" is fed in two pieces to show that the digest depends on the bytes and not on how they
  // were split between the calls.
  ASSERT_TRUE(abc->Update("a"));
  ASSERT_TRUE(abc->Update("bc"));
  EXPECT_EQ(abc->HexDigest().value_or(""),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

  KeyPair key, other;
  std::string signature = key.Sign("message");
  EXPECT_TRUE(crypto::VerifyEd25519(key.PublicPem(), "message", signature));
  struct Case {
    std::string pem, message, signature, error;
  };
  // Each row spoils one part of a triple that was just accepted. A signature of 63 bytes or of
  // none is reported like any other mismatch, while text that is no PEM key gets its own message,
  // so the two kinds of trouble can be told apart.
  const std::vector<Case> refused = {
      {key.PublicPem(), "messagE", signature, "signature does not match"},
      {other.PublicPem(), "message", signature, "signature does not match"},
      {key.PublicPem(), "message", signature.substr(1), "signature does not match"},
      {key.PublicPem(), "message", "", "signature does not match"},
      {"not a key", "message", signature, "public key: not a PEM public key"},
  };
  for (const auto& c : refused) {
    auto st = crypto::VerifyEd25519(c.pem, c.message, c.signature);
    ASSERT_FALSE(st) << c.error;
    EXPECT_EQ(st.error().Text(), c.error);
  }
}

TEST(ReleasePublicKeyTest, BuiltInOrTheFileTheEnvironmentNames) {
  support::TempDir dir;
  fakes::EnvScope env;
  // The variable may be set in the shell that runs the tests, and then the built-in key would not
  // be the one returned.
  env.Unset("ORVIK_RELEASE_PUBLIC_KEY");
  auto built_in = config::settings::ReleasePublicKey();
  ASSERT_TRUE(built_in);
  EXPECT_THAT(*built_in, StartsWith("-----BEGIN PUBLIC KEY-----\n"));
  // The built-in key is a usable Ed25519 key: only a signature check can tell.
  EXPECT_EQ(crypto::VerifyEd25519(*built_in, "m", std::string(64, 'x')).error().Text(),
            "signature does not match");

  // "PEM TEXT" is not a key, yet it comes back unchanged: the setting only reads the file, and a
  // bad key shows up later, when a signature is checked.
  env.Set("ORVIK_RELEASE_PUBLIC_KEY", dir.Write("release.pub", "PEM TEXT"));
  EXPECT_EQ(config::settings::ReleasePublicKey().value_or(""), "PEM TEXT");
  env.Set("ORVIK_RELEASE_PUBLIC_KEY", dir.Path("absent.pub"));
  auto missing = config::settings::ReleasePublicKey();
  // A named file that cannot be read is an error; there is no falling back to the built-in key,
  // which would hide a mistyped path.
  ASSERT_FALSE(missing);
  EXPECT_THAT(missing.error().Text(), StartsWith("ORVIK_RELEASE_PUBLIC_KEY: "));
}

// RunUpgrade against a scripted server: each published file is a path below the server's root;
// anything not published answers 404.
class VerifiedUpgradeTest : public support::TempProject {
 protected:
  void SetUp() override {
    // The installed program and the release differ only in the marker at the end, so comparing
    // contents tells which of them is in place.
    exe_ = Write("bin/orvik", Program(""), 0755);
    release_ = Program("release 2.0.0");
    files_["/versions.json"] = R"(["2.0.0", "1.3.1"])";
    // The lambda looks into files_ and status_ when a request arrives, so a test can publish,
    // withdraw or break paths after SetUp and between two runs.
    fake_.http.answer = [this](const fakes::FakeHttp::Request& request) {
      // Every requested URL is expected to start with kBase; the rest, from the slash on, is the
      // key used in both maps.
      std::string path = request.url.substr(std::string(kBase).size());
      http::Response response;
      // A forced status is looked up before the published files, so a path can be published and
      // still answer 500.
      if (auto it = status_.find(path); it != status_.end()) {
        response.status_code = it->second;
        response.status_text = std::to_string(it->second) + " Internal Server Error";
        return Result<http::Response>(response);
      }
      auto it = files_.find(path);
      response.status_code = it == files_.end() ? 404 : 200;
      response.status_text = it == files_.end() ? "404 Not Found" : "200 OK";
      if (it != files_.end()) response.body = it->second;
      return Result<http::Response>(response);
    };
  }

  // A program of this system that runs, with `marker` appended.
  static std::string Program(const std::string& marker) {
    return fs::ReadFile("/usr/bin/true").value_or("") + marker;
  }
  // Lower-case hex digest through the same Sha256 class the upgrade uses, or "" when hashing
  // fails. CryptoTest checks that class against fixed digests, so the expectations built here do
  // not rest on it alone.
  static std::string Sum(const std::string& content) {
    auto digest = crypto::Sha256::Start();
    if (!digest || !digest->Update(content)) return "";
    return digest->HexDigest().value_or("");
  }
  // The line for another asset comes first, so a lookup that took the first sum without comparing
  // names would fail the good release.
  std::string SumsFor(const std::string& content) const {
    return Sum("other") + "  orvik-linux-other\n" + Sum(content) + "  " + AssetName() + "\n";
  }
  // Publishes 2.0.0: the asset, and, when given, SHA256SUMS and its signature.
  void Publish(const std::string& asset, const std::string& sums = "",
               const std::string& signature = "") {
    files_["/dist/2.0.0/" + AssetName()] = asset;
    // An empty string means "not published": the path stays out of files_ and the server answers
    // 404, which is different from serving an empty file.
    if (!sums.empty()) files_["/dist/2.0.0/SHA256SUMS"] = sums;
    if (!signature.empty()) files_["/dist/2.0.0/SHA256SUMS.sig"] = signature;
  }

  // Passes the test's own public key, so neither the built-in key nor the environment decides.
  // With no version given as the second argument, the tests see 2.0.0 chosen from versions.json.
  Status Run() {
    Options options;
    options.server_base = kBase;
    options.executable_path = exe_;
    options.current_version = "1.3.1";
    options.release_public_key = key_.PublicPem();
    return RunUpgrade(fake_.Deps(root_), std::nullopt, options);
  }
  std::vector<std::string> Requested() const {
    std::vector<std::string> paths;
    for (const auto& r : fake_.http.requests)
      paths.push_back(r.url.substr(std::string(kBase).size()));
    return paths;
  }
  // Checks the bytes of the executable and also the listing of its folder, since a refused upgrade
  // could leave the program intact and still drop files beside it.
  void ExpectUntouched() const {
    EXPECT_EQ(fs::ReadFile(exe_).value_or(""), Program("")) << "the executable changed";
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(Path("bin"))) {
      names.push_back(entry.path().filename().string());
    }
    EXPECT_THAT(names, ElementsAre("orvik"));  // no backup, no temporary file
  }

  static constexpr const char* kBase = "https://releases.example.test/orvik";
  std::string exe_;
  std::string release_;
  // GoogleTest builds a new fixture for each test, so each test signs with a key of its own.
  KeyPair key_;
  std::map<std::string, std::string> files_;
  std::map<std::string, long> status_;
  fakes::FakeDeps fake_;
};

TEST_F(VerifiedUpgradeTest, ASignedMatchingReleaseIsInstalled) {
  // The signature covers the exact text of SHA256SUMS, so the same string has to be published and
  // signed.
  std::string sums = SumsFor(release_);
  Publish(release_, sums, key_.Sign(sums));
  auto st = Run();
  ASSERT_TRUE(st) << st.error().Text();
  EXPECT_EQ(fs::ReadFile(exe_).value_or(""), release_);
  EXPECT_EQ(fake_.console.Errors(), "");
  // The small proofs come first: a release that cannot be proven is never downloaded.
  EXPECT_THAT(Requested(), ElementsAre("/versions.json", "/dist/2.0.0/SHA256SUMS",
                                       "/dist/2.0.0/SHA256SUMS.sig", "/dist/2.0.0/" + AssetName()));
  // The flag must be on the small files too, not just on the asset, as the decision to install
  // rests on them.
  for (const auto& request : fake_.http.requests) EXPECT_TRUE(request.options.require_secure);
}

TEST_F(VerifiedUpgradeTest, AReleaseWithoutChecksumsIsInstalledWithAWarning) {
  // Nothing but the asset is published, so SHA256SUMS answers 404. That alone leads to the
  // warning; a 500 for the same path refuses the upgrade, as ServerAndKeyTroubleRefuses shows.
  Publish(release_);
  auto st = Run();
  ASSERT_TRUE(st) << st.error().Text();
  EXPECT_EQ(fs::ReadFile(exe_).value_or(""), release_);
  EXPECT_EQ(fake_.console.Errors(),
            "Warning: release 2.0.0 publishes no checksums; the download could not be verified\n");
  EXPECT_THAT(fake_.console.Output(),
              HasSubstr("Successfully upgraded orvik CLI to version 2.0.0!"));
}

TEST_F(VerifiedUpgradeTest, WhatCannotBeProvenIsRefusedBeforeTheSwap) {
  KeyPair stranger;
  std::string sums = SumsFor(release_);
  std::string tampered = release_;
  // Flipping the lowest bit of the middle byte keeps the length, so only the digest can reveal the
  // change.
  tampered[tampered.size() / 2] = static_cast<char>(tampered[tampered.size() / 2] ^ 1);
  std::string other_sums = Sum("other") + "  orvik-linux-other\n";
  const std::string prefix = "failed to verify download: ";
  struct Case {
    std::string name, asset, sums, signature, error;
    // Whether the asset was fetched before the refusal. Only a wrong digest needs the asset
    // itself; the other cases must fail on the sums or the signature alone.
    bool asset_requested;
  };
  const std::vector<Case> cases = {
      {"one flipped byte", tampered, sums, key_.Sign(sums),
       prefix + AssetName() + ": SHA-256 is " + Sum(tampered) + ", SHA256SUMS says " +
           Sum(release_),
       true},
      {"signed by another key", release_, sums, stranger.Sign(sums),
       prefix + "SHA256SUMS.sig: signature does not match", false},
      {"sums changed after signing", release_, SumsFor(tampered), key_.Sign(sums),
       prefix + "SHA256SUMS.sig: signature does not match", false},
      {"sums without a signature", release_, sums, "",
       prefix + "SHA256SUMS is published without its signature SHA256SUMS.sig", false},
      {"no line for this asset", release_, other_sums, key_.Sign(other_sums),
       prefix + "SHA256SUMS: no checksum for " + AssetName(), false},
      {"a signature that is no signature", release_, sums, "garbage",
       prefix + "SHA256SUMS.sig: signature does not match", false},
  };
  for (const auto& c : cases) {
    // Without this the signature from an earlier case would still be served in "sums without a
    // signature". The request log is emptied for a like reason: its last entry must belong to this
    // run.
    files_.clear();
    files_["/versions.json"] = R"(["2.0.0", "1.3.1"])";
    fake_.http.requests.clear();
    Publish(c.asset, c.sums, c.signature);
    auto st = Run();
    ASSERT_FALSE(st) << c.name;
    EXPECT_EQ(st.error().Text(), c.error) << c.name;
    EXPECT_EQ(Requested().back() == "/dist/2.0.0/" + AssetName(), c.asset_requested) << c.name;
    // Checked inside the loop, so a case that did swap the file is named by its own failure and
    // not by a later one.
    ExpectUntouched();
  }
  EXPECT_EQ(fake_.console.Errors(), "");  // refused, not warned
}

TEST_F(VerifiedUpgradeTest, ServerAndKeyTroubleRefuses) {
  std::string sums = SumsFor(release_);
  Publish(release_, sums, key_.Sign(sums));
  // The release itself is fully valid, so the refusal can only come from the server's answer.
  status_["/dist/2.0.0/SHA256SUMS"] = 500;
  auto st = Run();
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Text(),
            "failed to verify download: SHA256SUMS: status 500 Internal Server Error");
  ExpectUntouched();

  // The sums are served again, which leaves the unreadable key file as the only trouble in the
  // second run.
  status_.clear();
  env_.Set("ORVIK_RELEASE_PUBLIC_KEY", Path("absent.pem"));
  Options options;
  options.server_base = kBase;
  options.executable_path = exe_;
  options.current_version = "1.3.1";  // no key given: the setting's file is read
  st = RunUpgrade(fake_.Deps(root_), std::nullopt, options);
  ASSERT_FALSE(st);
  EXPECT_THAT(st.error().Text(),
              StartsWith("failed to verify download: ORVIK_RELEASE_PUBLIC_KEY: "));
  ExpectUntouched();
}

TEST_F(VerifiedUpgradeTest, SimulationAsksForNoChecksums) {
  fake_.modes.simulation = true;
  // The versions come from this variable, so not even versions.json is requested, and the
  // executable is replaced by fixed text instead of a download.
  env_.Set("MOCK_UPGRADE_VERSIONS", "2.0.0,1.3.1");
  ASSERT_TRUE(Run());
  EXPECT_TRUE(fake_.http.requests.empty());
  EXPECT_EQ(fs::ReadFile(exe_).value_or(""), "mock binary content");
}

}  // namespace
}  // namespace orvik::upgrade
