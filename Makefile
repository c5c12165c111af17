# The two commands of the README:
#   make run Q='rate(x[5m]) > 1 and up'   prints the split tree (or the error)
#   make test                             builds and runs every test
# Both install missing system packages first.

BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

export Q

.PHONY: all deps build run test clean

all: build

deps:
	@./scripts/install-deps.sh

$(BUILD)/CMakeCache.txt: | deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)

build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

# Builds only the tool, and drops the build's own output so that stdout holds
# only the result; build errors still show on stderr.
run:
	@$(MAKE) --no-print-directory $(BUILD)/CMakeCache.txt > /dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target promsplit_cli > /dev/null
	@$(BUILD)/promsplit "$$Q"

test: build
	cd $(BUILD) && ctest --output-on-failure

clean:
	rm -rf $(BUILD) build-*

# make bench: builds the benchmarks in Release (in $(BENCH_BUILD)) and runs
# them, then measures the peak memory of a 1 MiB query. BENCH_FLAGS goes to
# split_bench, e.g. BENCH_FLAGS='--benchmark_filter=corpus'.
BENCH_BUILD ?= build-bench
BENCH_FLAGS ?= --benchmark_min_time=0.2

.PHONY: bench
bench: deps
	cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DPROMSPLIT_BUILD_TESTS=OFF \
	  -DPROMSPLIT_BUILD_BENCH=ON $(CMAKE_FLAGS)
	cmake --build $(BENCH_BUILD) -j $(JOBS) --target split_bench peak_memory
	$(BENCH_BUILD)/bench/split_bench $(BENCH_FLAGS)
	$(BENCH_BUILD)/bench/peak_memory
