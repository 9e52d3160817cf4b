# make build: install what is missing, configure and build.
# make test:  build, run every test, then the programs of SANITIZED_TESTS again under ASan and UBSan.
# make run:   build and start the application.

BUILD_DIR    ?= build
ASAN_DIR     ?= build-asan
CMAKE_FLAGS  ?= -DTOVRA_WERROR=ON
JOBS         ?= $(shell nproc)
# The test programs that run a second time under AddressSanitizer and UndefinedBehaviorSanitizer.
SANITIZED_TESTS ?= TovraCoreTests TovraAppModelTests TovraAppPlatformTests TovraAnalysisTests TovraShellTests \
                   TovraDashboardTests TovraBrowserTests TovraPagesTests

empty :=
space := $(empty) $(empty)

.PHONY: all deps configure build test test-main test-sanitizers run clean

all: build

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

test: test-main test-sanitizers

test-main: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

test-sanitizers: deps
	@cmake -S . -B $(ASAN_DIR) -G Ninja $(CMAKE_FLAGS) -DTOVRA_SANITIZE=ON -DTOVRA_BUILD_BENCH=OFF \
	  -DCMAKE_BUILD_TYPE=Debug >/dev/null
	@cmake --build $(ASAN_DIR) -j $(JOBS) --target $(SANITIZED_TESTS)
	cd $(ASAN_DIR) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan-suppressions.txt \
	  ctest --output-on-failure -j $(JOBS) -L '^($(subst $(space),|,$(strip $(SANITIZED_TESTS))))$$'

run: build
	@$(BUILD_DIR)/bin/tovra

clean:
	rm -rf $(BUILD_DIR) $(ASAN_DIR)
