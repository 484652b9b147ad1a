# Convenience wrapper around CMake: `make run` and `make test` work on a fresh machine.
# The build folder is configured once, when it has no cache yet; after that
# CMake itself notices changed build files, and a Debug folder stays Debug.
# For the other configurations see CMakePresets.json (`cmake --preset asan`).
BUILD ?= build
JOBS ?= 2

.PHONY: all deps configure build run test test-quick bench install package clean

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

install: build
	cmake --install $(BUILD)

# A Debian package of the program in $(BUILD)/ (peelmark_<version>_<arch>.deb).
package: build
	cd $(BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD)
