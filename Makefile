# Convenience wrapper around CMake: `make run` and `make test` work on a fresh machine.
# The build folder is configured once, when it has no cache yet; after that
# CMake itself notices changed build files, and a Debug folder stays Debug.
# For the other configurations see CMakePresets.json (`cmake --preset asan`).
BUILD ?= build
JOBS ?= 2

.PHONY: all deps configure build run test test-quick bench fuzz fuzz-merge fuzz-coverage install package clean

all: build

# Installs only what is missing; checking is cheap.
deps:
	scripts/install-deps

$(BUILD)/CMakeCache.txt: | deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release

configure: deps $(BUILD)/CMakeCache.txt

build: configure
	cmake --build $(BUILD) -j$(JOBS)

run: build
	$(BUILD)/bin/peelmark

# Every test, the slow ones (package, end-to-end) included.
test: build
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS)

# The edit-build-test loop: everything but the tests labelled slow.
test-quick: build
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS) -LE slow

bench: configure
	cmake --build $(BUILD) -j$(JOBS) --target peelmark peelmark-render peelmark_bench
	bench/run $(BUILD)

# The fuzz tree (fuzz/), built with clang apart from the main one.
# `make fuzz` runs each target FUZZ_SECONDS (default 180) and the
# linear-time check; `make fuzz-merge` minimises the kept corpora with what
# the runs found; `make fuzz-coverage` reports the lines the corpora reach.
FUZZ_TREE ?= build-fuzz
FUZZ_SECONDS ?= 180
export FUZZ_SECONDS

$(FUZZ_TREE)/CMakeCache.txt: | deps
	cmake -S . -B $(FUZZ_TREE) -DPEELMARK_FUZZ=ON -DCMAKE_BUILD_TYPE=Debug \
	    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++

fuzz: $(FUZZ_TREE)/CMakeCache.txt
	cmake --build $(FUZZ_TREE) -j$(JOBS)
	FUZZ_TREE=$(FUZZ_TREE) scripts/fuzz run

fuzz-merge: $(FUZZ_TREE)/CMakeCache.txt
	cmake --build $(FUZZ_TREE) -j$(JOBS)
	FUZZ_TREE=$(FUZZ_TREE) scripts/fuzz merge

fuzz-coverage: | deps
	cmake -S . -B $(FUZZ_TREE)-coverage -DPEELMARK_FUZZ=ON -DPEELMARK_FUZZ_COVERAGE=ON \
	    -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
	cmake --build $(FUZZ_TREE)-coverage -j$(JOBS)
	scripts/fuzz-coverage $(FUZZ_TREE)-coverage

install: build
	cmake --install $(BUILD)

# A Debian package of the program in $(BUILD)/ (peelmark_<version>_<arch>.deb).
package: build
	cd $(BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD)
