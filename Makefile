# The two commands: `make run` starts the launcher on the bundled demo game
# root, `make test` builds everything and runs every test. Both run inside
# scripts/in-root.sh, which provides SDL 3.4 (the host's, or a cached
# Debian sid root); `make test` then runs the bundle's tests on the host
# itself (scripts/host-tests.sh). `make dist` makes that bundle.
BUILD ?= build/main
IN_ROOT = scripts/in-root.sh
JOBS ?= $(shell nproc)

.PHONY: all build test dist run fuzz format clean

all: build

build:
	$(IN_ROOT) sh -c 'cmake -S . -B $(BUILD) -G Ninja && cmake --build $(BUILD)'

test:
	$(IN_ROOT) sh -c 'cmake -S . -B $(BUILD) -G Ninja && cmake --build $(BUILD) && ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)'
	scripts/host-tests.sh $(BUILD) $(JOBS)

fuzz:
	$(IN_ROOT) sh -c 'cmake -S . -B $(BUILD) -G Ninja && cmake --build $(BUILD) --target fuzz'

# The self-contained bundle: $(BUILD)/dist/launcher-VERSION-linux-x86_64.tar.gz
# (its path is the last line printed).
dist:
	scripts/dist.sh $(BUILD)

run:
	LAUNCHER_PASS_DISPLAY=1 $(IN_ROOT) scripts/run-demo.sh $(BUILD)

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf build
