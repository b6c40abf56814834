# orvik — build, test and demo entry points. Everything runs on a fresh Debian 12 machine.
SHELL := /bin/bash
JOBS ?= 2
BUILD_PACKAGES := g++ cmake make pkg-config ca-certificates libyaml-cpp-dev nlohmann-json3-dev \
  libcurl4-openssl-dev libssl-dev openssl libfmt-dev libutf8proc-dev libgtest-dev libgmock-dev
# The Debian package and its check (make deb).
DEB_PACKAGES := dpkg-dev binutils lintian
# The arm64 release (make release-arm64): Debian's cross compiler, the :arm64 builds of the
# library packages, and qemu-user to run what it built. libyaml-cpp-dev cannot be installed for
# two architectures at once (it would replace the native one): scripts/release.sh unpacks its
# arm64 build into the build folder instead.
ARM64_PACKAGES := g++-aarch64-linux-gnu qemu-user libcurl4-openssl-dev:arm64 libssl-dev:arm64 \
  libfmt-dev:arm64 libutf8proc-dev:arm64 libyaml-cpp0.7:arm64 nlohmann-json3-dev
TEST_PACKAGES := tmux shellcheck gettext-base nginx python3 python3-babel python3-yaml fish \
  docker-compose hyperfine clang-16 libclang-rt-16-dev clang-tidy-16 git zsh libbenchmark-dev
PACKAGES := $(BUILD_PACKAGES) $(TEST_PACKAGES) $(DEB_PACKAGES)
# The version `make release` builds; the project's own (CMakeLists.txt) when none is given.
VERSION ?= $(shell sed -n 's/^project.orvik VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
RELEASE_KEY ?=

.PHONY: all deps build build-asan build-fuzz test test-unit test-e2e test-integration integration-scenarios \
  swarm-scenarios fuzz \
  fuzz-smoke tidy demo bench clean release release-arm64 release-from-build deb deps-arm64 \
  install-packages

all: build

deps:
	@$(MAKE) --no-print-directory install-packages INSTALL_LIST="$(PACKAGES)"

# install-packages INSTALL_LIST="...": installs the listed Debian packages that are missing (as
# root; otherwise prints the command to run).
install-packages:
	@missing=$$(for p in $(INSTALL_LIST); do \
	  dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q '^install ok installed' || echo $$p; \
	done | tr '\n' ' '); \
	if [ -z "$$missing" ]; then echo "deps: all packages present"; exit 0; fi; \
	if [ "$$(id -u)" -ne 0 ]; then \
	  echo "deps: missing packages; install them with:"; \
	  echo "  sudo apt-get update && sudo apt-get install -y --no-install-recommends $$missing"; \
	  exit 1; \
	fi; \
	echo "deps: installing $$missing"; \
	export DEBIAN_FRONTEND=noninteractive; \
	apt-get update -qq && apt-get install -y -qq --no-install-recommends $$missing

build: deps
	cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build build -j$(JOBS)

build-asan: deps
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DORVIK_SANITIZE=ON >/dev/null
	cmake --build build-asan -j$(JOBS)

# libFuzzer targets: clang 16 with libstdc++ 12 (which hides std::expected from clang's
# older concepts macro, hence the define).
build-fuzz: deps
	CXX=clang++-16 cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVIK_FUZZ=ON \
	  -DORVIK_TESTS=OFF \
	  "-DCMAKE_CXX_FLAGS=-Wno-macro-redefined -D__cpp_concepts=202002L -fsanitize=fuzzer-no-link,address,undefined" \
	  >/dev/null
	cmake --build build-fuzz -j$(JOBS)

FUZZ_SECONDS ?= 5
fuzz-smoke: build-fuzz
	@for f in build-fuzz/*_fuzz; do \
	  [ -x "$$f" ] || continue; \
	  corpus=fuzz/corpus/$$(basename $$f); mkdir -p build-fuzz/work/$$(basename $$f); \
	  echo "fuzz: $$f for $(FUZZ_SECONDS)s"; \
	  "$$f" -max_total_time=$(FUZZ_SECONDS) -print_final_stats=0 build-fuzz/work/$$(basename $$f) \
	    $$( [ -d $$corpus ] && echo $$corpus ) >build-fuzz/$$(basename $$f).log 2>&1 \
	    || { tail -n 40 build-fuzz/$$(basename $$f).log; exit 1; }; \
	done

# The static checks of .clang-tidy over every source and test file (clang-tidy 16 reads the
# release build's compile commands; its C++23 is spelled c++2b).
tidy: build
	@git ls-files 'src/*.cpp' 'tests/unit/*.cpp' 'tests/support/*.cpp' | xargs -P$(JOBS) -n4 \
	  clang-tidy-16 -p build --quiet --extra-arg=-std=c++2b --extra-arg=-D__cpp_concepts=202002L \
	  --extra-arg=-Wno-unknown-warning-option --extra-arg=-Wno-macro-redefined

fuzz:
	$(MAKE) fuzz-smoke FUZZ_SECONDS=300

# Sanitizer run first, then the release build, then the integration scenarios on a real Docker
# engine (once, from the release build): the last line is ctest's summary. Where no engine can
# run, the setup prints one SKIPPED line and the scenarios report themselves skipped.
test: build build-asan fuzz-smoke
	cd build-asan && ctest --output-on-failure -j$(JOBS) -LE integration
	cd build && ctest --output-on-failure -j$(JOBS) -LE integration
	$(MAKE) --no-print-directory release-from-build deb
	$(MAKE) --no-print-directory integration-scenarios
	$(MAKE) --no-print-directory swarm-scenarios

# The integration tier alone (setup of the engine and stand-in images, then the scenarios).
test-integration: build
	$(MAKE) --no-print-directory integration-scenarios
	$(MAKE) --no-print-directory swarm-scenarios

# The Compose scenarios (label "integration" exactly: the Swarm ones carry "integration-swarm").
integration-scenarios:
	@ORVIK_BUILD_DIR=$(CURDIR)/build tests/integration/setup.sh || \
	  echo "integration setup did not finish: the scenarios report why"
	cd build && ctest --output-on-failure -j$(JOBS) -L '^integration$$'

# The Swarm scenarios, one at a time and only after the Compose ones (a swarm coming and going
# disturbs Compose stacks started meanwhile). Same setup and status as the Compose scenarios,
# plus the image of the extra engine nodes.
swarm-scenarios:
	@ORVIK_BUILD_DIR=$(CURDIR)/build tests/integration/setup.sh || \
	  echo "integration setup did not finish: the scenarios report why"
	@ORVIK_BUILD_DIR=$(CURDIR)/build tests/integration/swarm/setup.sh || \
	  echo "swarm setup did not finish: the scenarios that need extra nodes report why"
	cd build && ctest --output-on-failure -j1 -L '^swarm$$'

test-unit: build
	cd build && ctest --output-on-failure -j$(JOBS) -LE 'integration|e2e'

test-e2e: build
	cd build && ctest --output-on-failure -j$(JOBS) -L e2e

# The release executable in its own build folder, with VERSION compiled in, laid out in dist/ as
# the update server (versions.json, dist/VERSION/ASSET, SHA256SUMS signed with RELEASE_KEY).
release: deps
	RELEASE_KEY="$(RELEASE_KEY)" JOBS=$(JOBS) scripts/release.sh --arch amd64 $(VERSION)

# The same for arm64 with Debian's cross compiler; checked under qemu-user (slow: not in `make test`).
release-arm64: deps deps-arm64
	RELEASE_KEY="$(RELEASE_KEY)" JOBS=$(JOBS) scripts/release.sh --arch arm64 $(VERSION)

deps-arm64:
	@dpkg --print-foreign-architectures | grep -qx arm64 || \
	  { [ "$$(id -u)" -eq 0 ] && dpkg --add-architecture arm64 && apt-get update -qq; } || \
	  { echo "deps-arm64: run as root: dpkg --add-architecture arm64 && apt-get update"; exit 1; }
	@$(MAKE) --no-print-directory install-packages INSTALL_LIST="$(ARM64_PACKAGES)"

# The release build's executable published as the project's own version, without a second
# compile: what `make test` packages and checks.
release-from-build: build
	RELEASE_KEY="$(RELEASE_KEY)" scripts/release.sh --binary build/orvik \
	  $$(build/orvik --version | sed -n 's/^Version "\([^"]*\)".*/\1/p')

# The Debian package of the release in dist/ (make release first), checked by lintian.
deb: deps
	scripts/deb.sh

demo: build
	bash scripts/demo.sh

bench: build
	bash bench/startup.sh
	bash bench/second_run.sh
	bash bench/restore.sh
	bash bench/doctor.sh
	bash bench/swarm_deploy.sh
	@if [ -x build/tui_frame_bench ]; then build/tui_frame_bench; else echo "bench: tui_frame_bench not built (Google Benchmark is not installed)"; fi

clean:
	rm -rf build build-asan build-fuzz build-release-amd64 build-release-arm64 dist
