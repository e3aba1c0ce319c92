# The package's commands. CMake does the building; this file only names the steps.
BUILD    ?= build
JOBS     ?= $(shell nproc 2>/dev/null || echo 2)
# What every build needs; ./run reads the same list before make itself is there.
BUILD_PACKAGES := $(shell cat scripts/build-packages)
BENCH_PACKAGES := libbenchmark-dev libncurses-dev python3
FUZZ_PACKAGES  := clang libclang-rt-14-dev
PACKAGE_PACKAGES := dpkg-dev file
# CMake's own makefiles run beneath this one; their directory changes are no news.
MAKEFLAGS += --no-print-directory

.PHONY: all build demo test asan fuzz bench pictures package format clean packages help

all: build

help:
	@echo "./run demo       build the programs, make a demo package directory, start the title screen"
	@echo "./run test       build everything and run every test"
	@echo "./run asan       the whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer"
	@echo "./run fuzz       the fuzz targets, FUZZ_SECONDS (30) each"
	@echo "./run bench      the figures: microbenchmarks and the programs beside references"
	@echo "./run pictures   the README's screen pictures, from the programs"
	@echo "./run package    the Debian package, in build-package/"
	@echo "./run build      build everything into $(BUILD)/"
	@echo "./run format     clang-format every source file"
	@echo "./run clean      remove the build trees"

packages:
	@scripts/need-packages $(BUILD_PACKAGES)

# Builds talk only when they fail; what they said is in the log either way.
build: packages
	@scripts/quietly $(BUILD)/build.log sh -c \
	    'cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo && cmake --build $(BUILD) -j $(JOBS)'

# Build the programs alone, set up a package directory with two emulated diskettes,
# start the title program.
demo: packages
	@scripts/run-demo $(BUILD)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 300

# The whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer. The
# end-to-end tests run the sanitized programs, which inherit these options: any report,
# a leak at exit included, aborts the program, so the test that ran it fails.
SANITIZER_OPTIONS := \
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
asan: packages
	@scripts/quietly build-asan/build.log sh -c \
	    'cmake --preset asan && cmake --build build-asan -j $(JOBS)'
	@cd build-asan && $(SANITIZER_OPTIONS) ctest --output-on-failure -j $(JOBS) --timeout 600

# The libFuzzer targets (tests/fuzz/), built with clang in build-fuzz/, each run for
# FUZZ_SECONDS; a crash, a broken invariant, a leak or a hang fails.
FUZZ_SECONDS ?= 30
fuzz:
	@scripts/need-packages cmake make $(FUZZ_PACKAGES)
	@CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	    -DTARNWICK_FUZZ=ON -DTARNWICK_TESTS=OFF >/dev/null
	@cmake --build build-fuzz -j $(JOBS) --target fuzz_targets
	@tests/fuzz/run-fuzzers build-fuzz $(FUZZ_SECONDS) $(JOBS)

# The README's screen pictures, drawn from real program flows on the virtual backend.
pictures: build
	@$(BUILD)/tools/screen-pictures docs/pictures

# Figures in a release build (build-release/): the microbenchmarks, then the programs
# measured in pseudo-terminals beside references built from bench/. Needs no terminal.
# The table is also written as Markdown to build-release/bench/results.md.
bench:
	@scripts/need-packages $(BUILD_PACKAGES) $(BENCH_PACKAGES)
	@cmake --preset release -DTARNWICK_TESTS=OFF >/dev/null
	@cmake --build build-release -j $(JOBS) --target benchmarks
	@for b in build-release/bench/*_bench; do \
	    $$b --benchmark_min_time=0.1 --benchmark_repetitions=3 \
	        --benchmark_report_aggregates_only=true || exit 1; done
	@python3 bench/run_bench.py --build build-release --markdown build-release/bench/results.md

# The Debian package: a release build of the programs alone in build-package/, packed by
# CPack (runtime dependencies from dpkg-shlibdeps). The build talks only when it fails.
package:
	@scripts/need-packages $(BUILD_PACKAGES) $(PACKAGE_PACKAGES)
	@scripts/quietly build-package/build.log sh -c \
	    'cmake -S . -B build-package -DCMAKE_BUILD_TYPE=Release -DTARNWICK_TESTS=OFF && \
	     cmake --build build-package -j $(JOBS) && cd build-package && cpack -G DEB'
	@for deb in build-package/*.deb; do \
	    echo "$$deb"; echo "Install it with: sudo apt-get install ./$$deb"; done

format:
	@clang-format -i $$(git ls-files '*.cpp' '*.hpp')

clean:
	rm -rf $(BUILD) build-asan build-fuzz build-release build-package
