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
