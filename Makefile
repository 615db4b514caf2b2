# The two commands: `make run` starts the launcher on the bundled demo game
# root, `make test` builds everything and runs every test. Both build on the
# host: scripts/host-deps.sh first installs what is missing with the host's
# apt, and CMake builds SDL from the release source in third_party/ (once;
# the build directory keeps it). `make test` then runs the in-process tests
# again under AddressSanitizer with UndefinedBehaviorSanitizer and under
# ThreadSanitizer (scripts/sanitizer-tests.sh, in build/asan and build/tsan)
# and the bundle's tests (scripts/host-tests.sh). `make dist` makes that
# bundle.
BUILD ?= build/main
DEPS = scripts/host-deps.sh
CONFIGURE = cmake -S . -B $(BUILD) -G Ninja
JOBS ?= $(shell nproc)

.PHONY: all build test dist run fuzz format clean

all: build

build:
	$(DEPS)
	$(CONFIGURE) && cmake --build $(BUILD)

test:
	$(DEPS)
	$(CONFIGURE) && cmake --build $(BUILD) && ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	scripts/sanitizer-tests.sh $(BUILD) $(JOBS)
	scripts/host-tests.sh $(BUILD) $(JOBS)

fuzz:
	$(DEPS)
	$(CONFIGURE) && cmake --build $(BUILD) --target fuzz

# The self-contained bundle: $(BUILD)/dist/launcher-VERSION-linux-x86_64.tar.gz
# (its path is the last line printed).
dist:
	$(DEPS)
	scripts/dist.sh $(BUILD)

run:
	$(DEPS)
	scripts/run-demo.sh $(BUILD)

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf build
