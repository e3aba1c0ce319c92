# The package's commands. CMake does the building, through the trees of
# CMakePresets.json; this file only names the steps, one line each.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# What the programs need to build and run; the tests, the fuzzers, the figures and the
# package each add their own. ./run reads the first list before make itself is there.
PROGRAM_PACKAGES := $(shell cat scripts/build-packages)
TEST_PACKAGES    := libgtest-dev libgmock-dev mandoc man-db strace dosfstools
FUZZ_PACKAGES    := clang libclang-rt-14-dev
BENCH_PACKAGES   := libbenchmark-dev libncurses-dev ncurses-bin
PACKAGE_PACKAGES := build-essential debhelper dpkg-dev git lintian mandoc man-db
# CMake's own makefiles run beneath this one; their directory changes are no news.
MAKEFLAGS += --no-print-directory

.PHONY: all build demo test asan fuzz bench pictures package format clean help

all: build

help:
	@echo "./run demo          build the programs, make a demo package directory, start it"
	@echo "./run demo --fresh  the same with new diskettes"
	@echo "./run test          build everything and run every test"
	@echo "./run asan          every test again under AddressSanitizer and UBSan"
	@echo "./run fuzz          the fuzz targets, each for FUZZ_SECONDS from FUZZ_SEED"
	@echo "./run bench         the figures: microbenchmarks, programs beside references"
	@echo "./run pictures      the README's screen pictures, from the programs"
	@echo "./run package       the Debian packages, source and binary, in build-package/"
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

# The libFuzzer targets (tests/fuzz/), each a test of its own. FUZZ_SECONDS and FUZZ_SEED
# are passed on when given; otherwise tests/fuzz/CMakeLists.txt's defaults hold, not a
# value left in the cache by an earlier run.
fuzz_setting = $(if $(FUZZ_$(1)),-DTARNWICK_FUZZ_$(1)=$(FUZZ_$(1)),-UTARNWICK_FUZZ_$(1))
fuzz:
	@scripts/need-packages $(PROGRAM_PACKAGES) $(FUZZ_PACKAGES)
	@scripts/quietly build-fuzz/build.log sh -c 'cmake --preset fuzz $(call fuzz_setting,SECONDS) $(call fuzz_setting,SEED) && cmake --build --preset fuzz -j $(JOBS)'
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

# The Debian source and binary packages, built afresh by dpkg-buildpackage from debian/,
# then held to lintian (pedantic tags too) and to what users rely on.
package:
	@scripts/need-packages $(PROGRAM_PACKAGES) $(PACKAGE_PACKAGES)
	@rm -rf build-package
	@JOBS=$(JOBS) scripts/quietly build-package/build.log scripts/make-package build-package
	@scripts/check-package build-package/tarnwick_*.changes

format:
	@clang-format -i $$(git ls-files '*.cpp' '*.hpp')

# Every build tree a preset names, and the packages' folder.
clean:
	rm -rf $$(sed -n 's|.*"binaryDir": "$${sourceDir}/\([^"]*\)".*|\1|p' CMakePresets.json) build-package
