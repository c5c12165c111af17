# The targets behind the README's two commands (./dev run QUERY, ./dev test,
# which first install make itself):
#   make run Q='rate(x[5m]) > 1 and up'   prints the split tree (or the error)
#   make test                             builds and runs every test
# Both install the missing Debian packages they need first: run only what
# the library and the tool need, test the rest.

BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
# What runs outside ctest (whose tests carry their own limits) is ended
# after this long, so that a hang fails the run instead of holding it.
TIME_LIMIT = timeout -k 10 1200

export Q

.PHONY: all deps deps-run build run test test-release clean

all: build

deps-run:
	@./scripts/install-deps.sh run

deps:
	@./scripts/install-deps.sh test

# A plain configure builds the tests and benchmarks only when GoogleTest and
# Google Benchmark are installed; the test build asks for them.
$(BUILD)/CMakeCache.txt: | deps-run
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DPROMSPLIT_BUILD_TESTS=ON \
	  -DPROMSPLIT_BUILD_BENCH=ON $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

# Builds the library and the tool (not the tests and the benchmarks), then
# splits Q. stdout holds only the result: the first build, which takes
# minutes, says what it is doing on stderr; later ones keep their output in
# a log that is shown (on stderr) only when they fail.
RUN_TARGETS = promsplit promsplit_cli
RUN_LOG = $(BUILD)/run-build.log

.PHONY: run-build
run: run-build
	@$(BUILD)/promsplit "$$Q"

run-build: deps-run
	@if [ -x $(BUILD)/promsplit ] && [ -f $(BUILD)/libpromsplit.so ]; then \
	  { $(MAKE) --no-print-directory $(BUILD)/CMakeCache.txt && \
	    cmake --build $(BUILD) -j $(JOBS) --target $(RUN_TARGETS); } > $(RUN_LOG) 2>&1 \
	    || { cat $(RUN_LOG) >&2; exit 1; }; \
	else \
	  echo "promsplit: building the library and the tool in $(BUILD)/ (the first time takes a few minutes)" >&2; \
	  { $(MAKE) --no-print-directory $(BUILD)/CMakeCache.txt && \
	    cmake --build $(BUILD) -j $(JOBS) --target $(RUN_TARGETS); } >&2 || exit 1; \
	  echo "promsplit: built $(BUILD)/libpromsplit.so and $(BUILD)/promsplit" >&2; \
	fi

# The release tests, the whole suite under AddressSanitizer and
# UndefinedBehaviorSanitizer, the concurrency tests under ThreadSanitizer,
# and two minutes of fuzzing (see the sanitizer section below).
test: test-release test-asan test-tsan fuzz-ci test-js

test-release: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD) build-* js/dist web/promsplit.global.js web/explainer.js

# make bench: builds the benchmarks in Release (in $(BENCH_BUILD)) and runs
# them, measures the peak memory of a 1 MiB query, then the steady measures:
# instructions and arena bytes per query, CPU time per query on 1 and 8
# threads (bench/steady.py), and what asking for the facts costs
# (bench/facts_cost.py). BENCH_FLAGS goes to split_bench, e.g.
# BENCH_FLAGS='--benchmark_filter=corpus'.
BENCH_BUILD ?= build-bench
BENCH_FLAGS ?= --benchmark_min_time=0.2

.PHONY: bench
bench: deps
	@./scripts/install-deps.sh valgrind
	cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DPROMSPLIT_BUILD_TESTS=OFF \
	  -DPROMSPLIT_BUILD_BENCH=ON $(CMAKE_FLAGS)
	cmake --build $(BENCH_BUILD) -j $(JOBS) --target split_bench peak_memory corpus_loop facts_cost regexp_cost
	$(BENCH_BUILD)/bench/split_bench $(BENCH_FLAGS)
	$(BENCH_BUILD)/bench/peak_memory
	$(BENCH_BUILD)/bench/regexp_cost
	python3 bench/steady.py $(BENCH_BUILD)
	python3 bench/facts_cost.py $(BENCH_BUILD)

# Sanitizer builds and fuzzing, all with clang. Every sanitizer report stops
# the run with a non-zero status, so it fails make test.
#   make test-asan   the whole test suite under ASan + UBSan, leak checking on
#   make test-tsan   the *Concurrency* suites under TSan
#   make fuzz        the libFuzzer target for FUZZ_SECONDS (default 10 minutes)
#                    on a corpus kept in build-fuzz/corpus
#   make fuzz-ci     two minutes on a scratch copy of the seed corpus
SAN_CMAKE_FLAGS = -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DPROMSPLIT_BUILD_TESTS=ON \
  -DCMAKE_C_COMPILER=clang -DPROMSPLIT_BUILD_BENCH=OFF
SAN_ENV = ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1:halt_on_error=1 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
FUZZ_SECONDS ?= 600
FUZZ_CI_SECONDS ?= 120
FUZZ_RULES_CI_SECONDS ?= 30
FUZZ_JOBS ?= $(JOBS)
FUZZ_FLAGS = -dict=fuzz/promql.dict -timeout=10 -rss_limit_mb=2048 -max_len=65536
FUZZ_RULES_FLAGS = -timeout=10 -rss_limit_mb=2048 -max_len=65536

.PHONY: test-asan test-tsan fuzz fuzz-rules fuzz-ci fuzz-build

build-asan/CMakeCache.txt: | deps
	cmake -S . -B build-asan $(SAN_CMAKE_FLAGS) -DPROMSPLIT_SANITIZE=address,undefined

test-asan: deps build-asan/CMakeCache.txt
	cmake --build build-asan -j $(JOBS)
	cd build-asan && $(SAN_ENV) ctest --output-on-failure -j $(JOBS)

build-tsan/CMakeCache.txt: | deps
	cmake -S . -B build-tsan $(SAN_CMAKE_FLAGS) -DPROMSPLIT_SANITIZE=thread

test-tsan: deps build-tsan/CMakeCache.txt
	cmake --build build-tsan -j $(JOBS) --target promsplit_tests promsplit_export_tests \
	  promsplit_first_call_tests
	cd build-tsan/tests && $(SAN_ENV) $(TIME_LIMIT) ./promsplit_tests --gtest_filter='*Concurrency*'
	cd build-tsan/tests && $(SAN_ENV) $(TIME_LIMIT) ./promsplit_export_tests --gtest_filter='*Concurrency*'
	cd build-tsan/tests && $(SAN_ENV) $(TIME_LIMIT) ./promsplit_first_call_tests

build-fuzz/CMakeCache.txt: | deps
	cmake -S . -B build-fuzz $(SAN_CMAKE_FLAGS) -DPROMSPLIT_BUILD_TESTS=OFF \
	  -DPROMSPLIT_BUILD_FUZZ=ON -DPROMSPLIT_SANITIZE=address,undefined

fuzz-build: deps build-fuzz/CMakeCache.txt
	cmake --build build-fuzz -j $(JOBS) --target split_fuzzer rules_fuzzer

# Findings land in build-fuzz/artifacts; replay one with
#   build-fuzz/fuzz/split_fuzzer build-fuzz/artifacts/crash-...
# New inputs go to the first corpus directory only; the seeds are read.
fuzz: fuzz-build
	mkdir -p build-fuzz/corpus build-fuzz/artifacts
	$(SAN_ENV) build-fuzz/fuzz/split_fuzzer $(FUZZ_FLAGS) -fork=$(FUZZ_JOBS) \
	  -max_total_time=$(FUZZ_SECONDS) -artifact_prefix=build-fuzz/artifacts/ \
	  build-fuzz/corpus fuzz/corpus

# The rule-file reader of the tool, the same way (make fuzz-rules).
fuzz-rules: fuzz-build
	mkdir -p build-fuzz/rules_corpus build-fuzz/artifacts
	$(SAN_ENV) build-fuzz/fuzz/rules_fuzzer $(FUZZ_RULES_FLAGS) -fork=$(FUZZ_JOBS) \
	  -max_total_time=$(FUZZ_SECONDS) -artifact_prefix=build-fuzz/artifacts/ \
	  build-fuzz/rules_corpus fuzz/rules_corpus

fuzz-ci: fuzz-build
	mkdir -p build-fuzz/artifacts
	scratch=$$(mktemp -d) && trap 'rm -rf "$$scratch"' EXIT && \
	  cp fuzz/corpus/* "$$scratch"/ && \
	  $(SAN_ENV) $(TIME_LIMIT) build-fuzz/fuzz/split_fuzzer $(FUZZ_FLAGS) -max_total_time=$(FUZZ_CI_SECONDS) \
	    -verbosity=0 -print_final_stats=1 -artifact_prefix=build-fuzz/artifacts/ "$$scratch"
	scratch=$$(mktemp -d) && trap 'rm -rf "$$scratch"' EXIT && \
	  cp fuzz/rules_corpus/* "$$scratch"/ && \
	  $(SAN_ENV) $(TIME_LIMIT) build-fuzz/fuzz/rules_fuzzer $(FUZZ_RULES_FLAGS) \
	    -max_total_time=$(FUZZ_RULES_CI_SECONDS) -verbosity=0 -print_final_stats=1 \
	    -artifact_prefix=build-fuzz/artifacts/ "$$scratch"

# The JavaScript package (js/) and the explainer page (web/), from a
# WebAssembly build of the library's sources with Debian's emscripten.
#   make js        js/dist/, and web/promsplit.global.js and web/explainer.js
#                  (the page's scripts); RE2 and
#                  double-conversion are built for WebAssembly once per
#                  version, into WASM_CACHE, which outlives build folders
#   make test-js   the package's tests (Node's test runner, against the
#                  native library too) and the page's test in headless
#                  Chromium
#   make bench-js  the Node benchmark over the real corpus
JS_BUILD ?= build-js
WASM_CACHE ?= $(or $(XDG_CACHE_HOME),$(HOME)/.cache)/promsplit/wasm

.PHONY: js js-deps test-js bench-js

js-deps:
	@js/scripts/install-deps.sh

# deps.sh rewrites deps.cmake only when the dependencies' builds change,
# and only then is the WebAssembly build configured again.
$(JS_BUILD)/CMakeCache.txt: $(JS_BUILD)/deps.cmake
	rm -f $@
	emcmake cmake -S . -B $(JS_BUILD) -C $< -DCMAKE_BUILD_TYPE=Release \
	  -DPROMSPLIT_BUILD_TESTS=OFF -DPROMSPLIT_BUILD_BENCH=OFF > $(JS_BUILD)/configure.log \
	  || { cat $(JS_BUILD)/configure.log; rm -f $@; exit 1; }

%/node_modules/.package-lock.json: %/package-lock.json
	cd $* && npm ci --no-audit --no-fund

js: js-deps js/node_modules/.package-lock.json web/node_modules/.package-lock.json
	@mkdir -p $(JS_BUILD)
	JOBS=$(JOBS) js/wasm/deps.sh $(WASM_CACHE) $(JS_BUILD)/deps.cmake
	@$(MAKE) --no-print-directory $(JS_BUILD)/CMakeCache.txt
	cmake --build $(JS_BUILD) -j $(JOBS) --target promsplit_wasm
	node js/scripts/build.mjs $(JS_BUILD)/promsplit.wasm
	node web/scripts/build.mjs

test-js: js build
	cd js && PROMSPLIT_LIBRARY=$(CURDIR)/$(BUILD)/libpromsplit.so $(TIME_LIMIT) npm test
	cd web && SCREENSHOT_DIR=$(CURDIR)/$(JS_BUILD) $(TIME_LIMIT) npm test

bench-js: js js/bench/node_modules/.package-lock.json
	node js/bench/bench.mjs
