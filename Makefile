# Two commands do all the set-up on a fresh machine: `make run` and `make test`.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

PREFIX ?= /usr/local
FUZZ_SECONDS ?= 60

.PHONY: all deps configure build run run-local test bench fuzz clean install package

all: build

deps:
	bash scripts/install-deps

configure: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

# Builds only the program and its web process extension, in the same build
# folder with the same options as `make build`, so a later `make test` goes
# on from there without configuring again.
run: configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target mirelhub-desktop mirel_web_extension
	bash scripts/run-app $(BUILD_DIR)

# The program built for the local stand-in service (a build folder of its
# own), started together with the stand-in; both end together.
LOCAL_BUILD_DIR ?= build-local
run-local: deps
	cmake -S . -B $(LOCAL_BUILD_DIR) -G Ninja -DMIREL_SERVICE_ORIGIN=http://localhost:3000 \
	  -DMIREL_BUILD_TESTS=OFF -DMIREL_BUILD_BENCH=OFF $(CMAKE_FLAGS)
	cmake --build $(LOCAL_BUILD_DIR) -j $(JOBS) --target mirelhub-desktop mirel_web_extension
	bash scripts/run-local $(LOCAL_BUILD_DIR)

test: build
	bash scripts/run-tests $(BUILD_DIR)

bench: build
	bash scripts/install-bench-deps
	bash scripts/run-bench $(BUILD_DIR)

fuzz: deps
	bash scripts/run-fuzz $(FUZZ_SECONDS)

install: build
	cmake --install $(BUILD_DIR) --prefix $(PREFIX) --strip

package: build
	cd $(BUILD_DIR) && cpack -G DEB

clean:
	rm -rf $(BUILD_DIR)
