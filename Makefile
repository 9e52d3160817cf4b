# make build: install what the build needs and is missing, configure and build (the tests too where
#             GoogleTest is installed).
# make test:  install what the tests need and is missing, build, run every test (saved fuzz inputs
#             replayed included), then the programs of SANITIZED_TESTS (the fuzz replays among them)
#             again under ASan and UBSan, then the suites of TSAN_TESTS under ThreadSanitizer (as make
#             test-tsan), then build the fuzz harnesses with clang, as make fuzz does. About 42 minutes
#             from a fresh clone on a 2-core machine.
# make test-tsan: the suites of TSAN_TESTS, those whose code runs on several threads, under
#             ThreadSanitizer: a build of their sources only (and what they link), then their run. About
#             5 of make test's minutes (4 the build), or as many on its own.
# make fuzz:  fuzz every reader with clang's libFuzzer for FUZZ_SECONDS each (FUZZ_JOBS at a time);
#             FUZZ_HARNESSES picks some by name. What they find is kept in fuzz/reproducers/.
# make run:   build what the application needs and start it from the build folder.
# make install: build the application and install it into PREFIX (default ~/.local; DESTDIR honoured):
#             bin/tovra (stripped), the core's bundle in share/tovra/, the launcher entry, icon and
#             AppStream data.
# make uninstall: remove what make install put into PREFIX (by the list it left in share/tovra/), and
#             the login item's autostart entry when it starts the program removed.
# scripts/install-deps asks for root only when a package is missing: build, install and run need the
# build's packages, test and test-tsan the tests' too, fuzz clang's libFuzzer.
#
# make test prints the time of each of its seven steps at the end: the four builds and the three runs;
# make test-tsan those of its two.

BUILD_DIR    ?= build
ASAN_DIR     ?= build-asan
CMAKE_FLAGS  ?= -DTOVRA_WERROR=ON
JOBS         ?= $(shell nproc)
# The test programs that run a second time under AddressSanitizer and UndefinedBehaviorSanitizer.
SANITIZED_TESTS ?= TovraCoreTests TovraAppModelTests TovraAppPlatformTests TovraAnalysisTests TovraAnalysisViewTests \
                   TovraShellTests TovraDashboardTests TovraBrowserTests TovraPagesTests TovraFuzzReplay
TSAN_DIR     ?= build-tsan
# The test programs and the suites (a regular expression of their names) whose code runs on several
# threads. The ThreadSanitizer build compiles of these programs only the sources that hold such suites.
# Each test runs in a process of its own: a test that starts a child process (the run killed mid-way)
# leaves ThreadSanitizer's view of its own process confused, which would show as races in later tests.
TSAN_TARGETS ?= TovraCoreTests TovraAppModelTests
TSAN_TESTS   ?= ^(DiskScanner|FullScan|ParallelScan|LinuxHome|ScanOfShares|TreeWalkJob|WorkspaceInventory|FileMeasurer|Executor|CleanupCycle|ProcessCommandRunner|HeldHelpers|FileSystemAnswers|JSONFileStore|JsonStream.ALargeDocument|Localizer|GraphemeBreaks.Threads|CoreResourceBundle|CleanupTest|RestoreTest|FindingsTest|MonitorTest|ProtectionTest|ScanningTest|StartupTest|ReadAheadStore|SystemServicesTest|DiskMonitor)
FUZZ_DIR     ?= build-fuzz
FUZZ_SECONDS ?= 600
FUZZ_JOBS    ?= 2
FUZZ_HARNESSES ?=
PREFIX       ?= $(HOME)/.local
DESTDIR      ?=
# The step times of make test, one "name seconds" line each, and of make test-tsan on its own.
TIMES        ?= $(abspath $(BUILD_DIR))/test-times
TSAN_TIMES   ?= $(abspath $(TSAN_DIR))/test-times

empty :=
space := $(empty) $(empty)

.PHONY: all deps test-deps configure build test test-main test-sanitizers test-thread-sanitizer test-fuzz-build \
        test-tsan fuzz run install uninstall clean

all: build

deps:
	@scripts/install-deps build

test-deps:
	@scripts/install-deps test

# Configuring after test-deps, make test finds GoogleTest whatever an earlier configure found.
configure_build = cmake -S . -B $(BUILD_DIR) -G Ninja $(CMAKE_FLAGS) >/dev/null

configure_fuzz = cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DTOVRA_FUZZ=ON \
  -DTOVRA_BUILD_TESTS=OFF -DTOVRA_BUILD_BENCH=OFF >/dev/null

configure: deps
	@$(configure_build)

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

test:
	@rm -f $(TIMES)
	@$(MAKE) --no-print-directory test-main test-sanitizers test-thread-sanitizer test-fuzz-build; status=$$?; \
	  scripts/timed-step --report $(TIMES); exit $$status

# --no-tests=error: a build that left the tests out never passes for a tested one.
test-main: test-deps
	@$(configure_build)
	@scripts/timed-step $(TIMES) "build" cmake --build $(BUILD_DIR) -j $(JOBS)
	@scripts/timed-step $(TIMES) "tests" ctest --test-dir $(BUILD_DIR) --output-on-failure --no-tests=error \
	  -j $(JOBS)

# The sanitizer build makes only the programs of SANITIZED_TESTS and what they link.
test-sanitizers: test-deps
	@cmake -S . -B $(ASAN_DIR) -G Ninja $(CMAKE_FLAGS) -DTOVRA_SANITIZE=ON -DTOVRA_BUILD_BENCH=OFF \
	  -DCMAKE_BUILD_TYPE=Debug >/dev/null
	@scripts/timed-step $(TIMES) "sanitizer build" cmake --build $(ASAN_DIR) -j $(JOBS) --target $(SANITIZED_TESTS)
	@ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan-suppressions.txt \
	  scripts/timed-step $(TIMES) "sanitizer tests" ctest --test-dir $(ASAN_DIR) --output-on-failure \
	  --no-tests=error -j $(JOBS) -L '^($(subst $(space),|,$(strip $(SANITIZED_TESTS))))$$'

# The harnesses are the one part of the project that clang compiles: a source that g++ takes and clang
# refuses would otherwise be found only by the next make fuzz.
test-fuzz-build: test-deps
	@$(configure_fuzz)
	@scripts/timed-step $(TIMES) "fuzz build" cmake --build $(FUZZ_DIR) -j $(JOBS) --target TovraFuzzHarnesses

# The ThreadSanitizer build compiles of its test programs only the sources that hold tests of TSAN_TESTS
# (TOVRA_TEST_REGEX), and what they link: a third less work than the programs whole. It keeps the
# assertions (Debug: a model call off the model's thread stops its test) and is optimised at -O1, which
# the tool needs for a bearable speed and which takes about a quarter less to compile than -O2; its
# reports keep their line tables (-g1).
test-thread-sanitizer: test-deps
	@cmake -S . -B $(TSAN_DIR) -G Ninja $(CMAKE_FLAGS) -DTOVRA_TSAN=ON -DTOVRA_BUILD_BENCH=OFF \
	  -DTOVRA_TEST_REGEX='$(TSAN_TESTS)' -DCMAKE_BUILD_TYPE=Debug '-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g' >/dev/null
	@scripts/timed-step $(TIMES) "tsan build" cmake --build $(TSAN_DIR) -j $(JOBS) --target $(TSAN_TARGETS)
	@TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$(CURDIR)/tests/tsan-suppressions.txt" \
	  scripts/timed-step $(TIMES) "tsan tests" ctest --test-dir $(TSAN_DIR) --output-on-failure \
	  --no-tests=error -j $(JOBS) -R '$(TSAN_TESTS)'

test-tsan:
	@rm -f $(TSAN_TIMES)
	@$(MAKE) --no-print-directory test-thread-sanitizer TIMES=$(TSAN_TIMES); status=$$?; \
	  scripts/timed-step --report $(TSAN_TIMES); exit $$status

fuzz:
	@scripts/install-deps fuzz
	@$(configure_fuzz)
	@cmake --build $(FUZZ_DIR) -j $(JOBS) --target TovraFuzzHarnesses
	FUZZ_SECONDS=$(FUZZ_SECONDS) FUZZ_JOBS=$(FUZZ_JOBS) scripts/run-fuzz $(FUZZ_DIR) $(FUZZ_HARNESSES)

run: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target tovra
	@$(BUILD_DIR)/bin/tovra

install: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target tovra
	@DESTDIR="$(DESTDIR)" cmake --install $(BUILD_DIR) --strip --prefix "$(abspath $(PREFIX))"

uninstall:
	@scripts/uninstall "$(DESTDIR)$(abspath $(PREFIX))"

clean:
	rm -rf $(BUILD_DIR) $(ASAN_DIR) $(TSAN_DIR) $(FUZZ_DIR)
