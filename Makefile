# Front end to CMake.  On a fresh Debian 12 with g++, cmake, make and git,
# `make demo` and `make test` install the Debian packages they need first
# (.ci/deps: as root, or through sudo; otherwise they stop and print the
# command to run).
#   make demo    the library and the zetconv tool, then `zetconv demo out`
#   make test    everything, then the whole test suite through ctest
#   make bench   everything, then the benchmarks
BUILD ?= build
JOBS ?= $(shell nproc)
CONFIGURE = cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release

.PHONY: all build demo test bench clean deps deps-demo

all: build

deps:
	@bash .ci/deps

deps-demo:
	@bash .ci/deps demo

build: deps
	$(CONFIGURE)
	cmake --build $(BUILD) -j$(JOBS)

# The demo needs neither GoogleTest nor Google Benchmark: only the tool is built.
demo: deps-demo
	$(CONFIGURE)
	cmake --build $(BUILD) -j$(JOBS) --target zetconv
	$(BUILD)/tools/zetconv demo out

test: build
	cd $(BUILD) && ctest --output-on-failure --no-tests=error -j$(JOBS)

bench: build
	@for b in $(BUILD)/bench/bench_*; do echo "== $$b"; $$b --benchmark_min_time=0.2; done

clean:
	rm -rf $(BUILD)
