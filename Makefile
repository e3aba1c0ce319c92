# The package's commands. CMake does the building, through the trees of
# CMakePresets.json; this file only names the steps, one line each.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
FUZZ_SECONDS ?= 30
FUZZ_SEED ?= 1
# What the programs need to build and run; the tests, the fuzzers, the figures and the
# package each add their own. ./run reads the first list before make itself is there.
PROGRAM_PACKAGES := $(shell cat scripts/build-packages)
TEST_PACKAGES    := libgtest-dev libgmock-dev mandoc man-db dpkg-dev file lintian strace
FUZZ_PACKAGES    := clang libclang-rt-14-dev
BENCH_PACKAGES   := libbenchmark-dev libncurses-dev ncurses-bin
PACKAGE_PACKAGES := dpkg-dev file lintian
# CMake's own makefiles run beneath this one; their directory changes are no news.
MAKEFLAGS += --no-print-directory

.PHONY: all build demo test asan fuzz bench pictures package format clean help

all: build

help:
	@echo "./run demo          build the programs, make a demo package directory, start it"
	@echo "./run demo --fresh  the same with new diskettes"
	@echo "./run test          build everything and run every test"
	@echo "./run asan          every test again under AddressSanitizer and UBSan"
	@echo "./run fuzz          the fuzz targets, FUZZ_SECONDS (30) each from FUZZ_SEED (1)"
	@echo "./run bench         the figures: microbenchmarks, programs beside references"
	@echo "./run pictures      the README's screen pictures, from the programs"
	@echo "./run package       the Debian package, in build-package/, held to lintian"
	@echo "./run build         build everything into build/"
	@echo "./run format        clang-format every source file"
	@echo "./run clean         remove the build trees"

# Builds talk only when they fail; what they said is in the log either way.
build:
	@scripts/need-packages $(PROGRAM_PACKAGES) $(TEST_PACKAGES)
	@scripts/quietly build/build.log sh -c 'cmake --preset default && cmake --build --preset default -j $(JOBS)'

# The programs alone, a package directory with two emulated diskettes, the title program.
demo:
	@scripts/run-demo

# One line per failing test, where it failed, and the count; everything ctest said is in build/test.log.
test: build
	@scripts/test-summary build/test.log ctest --preset default -j $(JOBS)

# The end-to-end tests run the sanitized programs, which inherit the test preset's
# options: any report, a leak at exit included, aborts the program and fails its test.
asan:
	@scripts/need-packages $(PROGRAM_PACKAGES) $(TEST_PACKAGES)
	@scripts/quietly build-asan/build.log sh -c 'cmake --preset asan && cmake --build --preset asan -j $(JOBS)'
	@scripts/test-summary build-asan/test.log ctest --preset asan -j $(JOBS)

# The libFuzzer targets (tests/fuzz/), each a test of its own.
fuzz:
	@scripts/need-packages $(PROGRAM_PACKAGES) $(FUZZ_PACKAGES)
	@scripts/quietly build-fuzz/build.log sh -c 'cmake --preset fuzz -DTARNWICK_FUZZ_SECONDS=$(FUZZ_SECONDS) -DTARNWICK_FUZZ_SEED=$(FUZZ_SEED) && cmake --build --preset fuzz -j $(JOBS)'
	@scripts/test-summary build-fuzz/test.log ctest --preset fuzz -j $(JOBS)

# The README's screen pictures, drawn from real program flows on the virtual backend.
pictures: build
	@build/tools/screen-pictures docs/pictures

# Figures in a release tree: the microbenchmarks, then the programs measured in
# pseudo-terminals beside references built from bench/ (bench/figures); the tables also
# go to build-release/bench/results.md. Needs no terminal.
bench:
	@scripts/need-packages $(PROGRAM_PACKAGES) $(BENCH_PACKAGES)
	@scripts/quietly build-release/build.log sh -c 'cmake --preset release && cmake --build --preset release -j $(JOBS)'
	@for b in build-release/bench/*_bench; do $$b --benchmark_min_time=0.1 --benchmark_repetitions=3 --benchmark_report_aggregates_only=true || exit 1; done
	@build-release/bench/figures --build build-release --markdown build-release/bench/results.md

# The Debian package, packed by CPack (runtime dependencies from dpkg-shlibdeps), then
# held to lintian: any error or warning fails.
package:
	@scripts/need-packages $(PROGRAM_PACKAGES) $(PACKAGE_PACKAGES)
	@scripts/quietly build-package/build.log sh -c 'cmake --preset package && cmake --build --preset package -j $(JOBS) && cpack --preset package'
	@scripts/check-package build-package/tarnwick_*.deb

format:
	@clang-format -i $$(git ls-files '*.cpp' '*.hpp')

clean:
	rm -rf build build-asan build-fuzz build-release build-package
