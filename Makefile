# Two commands for a newcomer: `make test` and `make run`.
# Each installs what is missing, configures and builds first.

BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
# The native build of `make build` and `make test` takes warnings as errors.
CMAKE_FLAGS ?= -DLXE_WARNINGS_AS_ERRORS=ON

.PHONY: all deps configure build test run clean

all: build

deps:
	@bash scripts/install-deps.sh

$(BUILD_DIR)/build.ninja: CMakeLists.txt
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_FLAGS)

configure: deps $(BUILD_DIR)/build.ninja

build: configure
	cmake --build $(BUILD_DIR)

test: build
	cd $(BUILD_DIR) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -LE wine

# Starts the editor on a demo server laid out in the build folder; saving there
# never touches committed files.
# Qt wants a private runtime folder; a session without one (su, ssh without a
# login manager, a container) gets one in the build folder, mode 0700.
run: build
	$(BUILD_DIR)/demo/make-demo-server $(BUILD_DIR)/demo-server $(BUILD_DIR)/app
	@if [ -z "$$XDG_RUNTIME_DIR" ]; then \
		mkdir -p $(BUILD_DIR)/runtime && chmod 0700 $(BUILD_DIR)/runtime; \
		export XDG_RUNTIME_DIR="$(abspath $(BUILD_DIR))/runtime"; \
	fi; \
	echo $(BUILD_DIR)/app/level-xp-editor; $(BUILD_DIR)/app/level-xp-editor

clean:
	rm -rf $(BUILD_DIR)

# The Debian package, $(PKG_BUILD_DIR)/level-xp-editor_VERSION_ARCH.deb: a Release
# build for /usr without the tests; dpkg-shlibdeps (dpkg-dev) and file work out
# its Depends on the Qt 6 runtime. It is built with Debian's hardening flags as
# dpkg-buildflags gives them with every hardening feature on (fortified
# functions, stack protector, PIE, full RELRO with bindnow).
PKG_BUILD_DIR ?= build-pkg
PKG_HARDENING ?= hardening=+all

.PHONY: package

package:
	@bash scripts/install-deps.sh dpkg-dev file
	eval "$$(DEB_BUILD_MAINT_OPTIONS=$(PKG_HARDENING) dpkg-buildflags --export=sh)" && \
	cmake -S . -B $(PKG_BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release \
		-DCMAKE_INSTALL_PREFIX=/usr -DBUILD_TESTING=OFF \
		-DCMAKE_CXX_FLAGS="$$CPPFLAGS $$CXXFLAGS" -DCMAKE_EXE_LINKER_FLAGS="$$LDFLAGS"
	cmake --build $(PKG_BUILD_DIR)
	cd $(PKG_BUILD_DIR) && cpack -G DEB

# expdat for Windows, cross-built with mingw-w64: $(WINDOWS_BUILD_DIR)/cli/expdat.exe,
# static (no DLL beyond Windows' own), and $(WINDOWS_BUILD_DIR)/expdat-VERSION-windows-x64.zip
# with the README for Windows and the manual page as text. muParser is built for
# it from Debian's source package of the version libmuparser-dev has here.
WINDOWS_BUILD_DIR ?= build-windows
WINDOWS_PACKAGES = g++-mingw-w64-x86-64-posix dpkg-dev groff-base zip

.PHONY: windows windows-test

windows:
	@bash scripts/install-deps.sh $(WINDOWS_PACKAGES)
	bash scripts/build-muparser-mingw.sh $(WINDOWS_BUILD_DIR)/muparser \
		$(WINDOWS_BUILD_DIR)/muparser/prefix
	cmake -S . -B $(WINDOWS_BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release \
		-DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-w64-x86_64.cmake \
		-DLXE_MUPARSER_PREFIX=$(abspath $(WINDOWS_BUILD_DIR))/muparser/prefix \
		-DBUILD_TESTING=OFF
	cmake --build $(WINDOWS_BUILD_DIR)

# expdat.exe under Wine (Debian's wine64, a prefix of its own in a temporary
# folder) beside this build's expdat: tests/tst_expdatwine.cpp.
windows-test: windows build
	@bash scripts/install-deps.sh wine64
	cmake -S . -B $(BUILD_DIR) -DLXE_WINDOWS_BUILD_DIR=$(abspath $(WINDOWS_BUILD_DIR))
	cmake --build $(BUILD_DIR) --target tst_expdatwine
	cd $(BUILD_DIR) && ctest -L wine --output-on-failure

# Evidence that the tool holds up, each in its own build folder: the whole
# test suite under AddressSanitizer and UndefinedBehaviorSanitizer (clang),
# the libFuzzer targets (short runs for CI, long ones by hand), the
# kill-during-save and full-disk trials, and the benchmarks.
ASAN_BUILD_DIR ?= build-asan
FUZZ_BUILD_DIR ?= build-fuzz
SANITIZERS = -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer
CLANG_PACKAGES = clang libclang-rt-14-dev
FUZZ_TARGETS = fuzz_expdat fuzz_config fuzz_numbertext fuzz_editorboxes fuzz_levelcsv \
    fuzz_formula fuzz_options fuzz_versionnames
FUZZ_SECONDS ?= 25
FUZZ_LONG_SECONDS ?= 1800
KILL_TRIALS ?= 500

.PHONY: asan-test fuzz-build fuzz fuzz-long kill-trials full-disk-trial

asan-test:
	@bash scripts/install-deps.sh $(CLANG_PACKAGES)
	cmake -S . -B $(ASAN_BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug \
		-DCMAKE_CXX_COMPILER=clang++ -DCMAKE_CXX_FLAGS="$(SANITIZERS)" \
		-DCMAKE_EXE_LINKER_FLAGS="$(SANITIZERS)"
	cmake --build $(ASAN_BUILD_DIR)
	cd $(ASAN_BUILD_DIR) && QT_QPA_PLATFORM=offscreen \
		$(CURDIR)/fuzz/sanitized.sh ctest --output-on-failure

fuzz-build:
	@bash scripts/install-deps.sh $(CLANG_PACKAGES)
	cmake -S . -B $(FUZZ_BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DCMAKE_CXX_COMPILER=clang++ -DBUILD_TESTING=OFF -DLXE_BUILD_FUZZERS=ON \
		-DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link $(SANITIZERS)" \
		-DCMAKE_EXE_LINKER_FLAGS="$(SANITIZERS)"
	cmake --build $(FUZZ_BUILD_DIR) --target $(FUZZ_TARGETS)

# Each target for FUZZ_SECONDS; findings are saved in fuzz-out/.
fuzz: fuzz-build
	FUZZ_BUILD_DIR=$(FUZZ_BUILD_DIR) bash fuzz/run.sh $(FUZZ_SECONDS)

fuzz-long: fuzz-build
	FUZZ_BUILD_DIR=$(FUZZ_BUILD_DIR) bash fuzz/run.sh $(FUZZ_LONG_SECONDS)

kill-trials: build
	$(BUILD_DIR)/reliability/lxe_killsave --trials $(KILL_TRIALS)

# Mounts a small tmpfs when run as root.
full-disk-trial: build
	bash reliability/fulldisk.sh $(BUILD_DIR)

# Rounds of several `expdat set` processes and an editing session saving one
# file at once: no reported success may be lost, every refusal names the file.
CONCURRENCY_ROUNDS ?= 30

.PHONY: concurrency-trial crash-states

concurrency-trial: build
	$(BUILD_DIR)/reliability/lxe_concurrency --rounds $(CONCURRENCY_ROUNDS)

# Every on-disk state a power cut during each save could leave (every expdat
# command that saves, and a Save through an editing session), worked out from
# an strace of each by reliability/crashstates.py; any state that loses the
# old or the new file fails.
crash-states: build
	@bash scripts/install-deps.sh strace python3
	bash reliability/crashstates.sh $(BUILD_DIR)

# The benchmarks in a Release build; docs/benchmarks.md's tables come from their
# output. lxe_start_ratios then times whole programs in alternating pairs under
# an Xvfb of its own: the editor's start-up to its first mapped window (and to
# its first frame) and its peak memory beside a bare window with one label,
# expdat show and check beside cat and a plain reader of the same file.
BENCH_BUILD_DIR ?= build-bench
BENCH_FLAGS ?= --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
	--benchmark_min_time=0.2
BENCH_PAIRS ?= 31
BENCH_EXPDAT_ROUNDS ?= 101

.PHONY: bench

bench:
	@bash scripts/install-deps.sh libbenchmark-dev libxcb1-dev libxcb-damage0-dev xvfb xauth
	cmake -S . -B $(BENCH_BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DLXE_BUILD_BENCH=ON
	cmake --build $(BENCH_BUILD_DIR) --target lxe_bench lxe_start_ratios lxe_history_bench
	$(BENCH_BUILD_DIR)/bench/lxe_bench $(BENCH_FLAGS)
	$(BENCH_BUILD_DIR)/bench/lxe_history_bench
	xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" \
		$(BENCH_BUILD_DIR)/bench/lxe_start_ratios --pairs $(BENCH_PAIRS) \
		--expdat-pairs $(BENCH_EXPDAT_ROUNDS) \
		--editor $(BENCH_BUILD_DIR)/app/level-xp-editor \
		--floor $(BENCH_BUILD_DIR)/bench/lxe_bare_window \
		--probe $(BENCH_BUILD_DIR)/bench/lxe_window_probe \
		--expdat $(BENCH_BUILD_DIR)/cli/expdat \
		--reader $(BENCH_BUILD_DIR)/bench/lxe_expdat_reader

# The Ansible collection lxe.expdat (ansible/): ansible-test's sanity checkers
# (validate-modules, pep8, pylint, yamllint, import, ansible-doc and the rest)
# run by ansible/tests/sanity.py with Debian's /usr/bin/python3, ansible-lint
# over the playbooks, the tests and the collection, then the collection against
# three server folders on this machine through a local connection. Everything
# from Debian's packages, nothing from Galaxy or PyPI.
ANSIBLE_PACKAGES = ansible-core ansible-lint yamllint pylint python3-pycodestyle python3-voluptuous
.PHONY: ansible-test ansible-sanity

ansible-sanity:
	@bash scripts/install-deps.sh $(ANSIBLE_PACKAGES)
	/usr/bin/python3 ansible/tests/sanity.py
	cd ansible && ANSIBLE_COLLECTIONS_PATH=$(CURDIR)/ansible/collections /usr/bin/ansible-lint --nocolor

ansible-test: build ansible-sanity
	bash ansible/tests/run.sh $(BUILD_DIR)

# clang-format over the C++ files git tracks (*.cpp, *.h) with the repository's
# .clang-format: format-check changes nothing and fails on any difference,
# format rewrites the files in place.
CLANG_FORMAT ?= clang-format
FORMAT_FILES = git ls-files -z -- '*.cpp' '*.h'

.PHONY: format-check format

format-check:
	@bash scripts/install-deps.sh clang-format
	@git rev-parse --git-dir >/dev/null
	$(FORMAT_FILES) | xargs -0 -r $(CLANG_FORMAT) --style=file --dry-run --Werror

format:
	@bash scripts/install-deps.sh clang-format
	@git rev-parse --git-dir >/dev/null
	$(FORMAT_FILES) | xargs -0 -r $(CLANG_FORMAT) --style=file -i
