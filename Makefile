# Convenience wrapper around CMake: `make run` and `make test` work on a fresh machine.
BUILD ?= build
JOBS ?= 2

.PHONY: all deps configure build run test bench install package clean

all: build

deps:
	scripts/install-deps

configure: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release

build: configure
	cmake --build $(BUILD) -j$(JOBS)

run: build
	$(BUILD)/bin/peelmark

test: build
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS)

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
