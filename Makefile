# The two commands: `make run` starts the launcher on the bundled demo game
# root, `make test` builds everything and runs every test. Both build on the
# host: scripts/host-deps.sh first installs what is missing with the host's
# apt, and CMake builds SDL from the release source in third_party/ (once;
# the build directory keeps it). `make test` then runs the in-process tests
# again under AddressSanitizer with UndefinedBehaviorSanitizer and under
# ThreadSanitizer (scripts/sanitizer-tests.sh, in build/asan and build/tsan)
# and the bundle's tests (scripts/host-tests.sh). `make dist` makes that
# bundle.
#
# The project's build settings (the LAUNCHER_* cache entries of
# CMakeLists.txt: LAUNCHER_APP_ID, LAUNCHER_EXPECTED_TITLE_ID,
# LAUNCHER_INVITE_URL and any later one) are given in make's own form,
#   make dist LAUNCHER_APP_ID=io.example.Port LAUNCHER_EXPECTED_TITLE_ID=5A440002
# and every LAUNCHER_* variable on make's command line reaches each
# configure of every target as a -D option. A build directory keeps them
# until they are given again.
BUILD ?= build/main
DEPS = scripts/host-deps.sh
JOBS ?= $(shell nproc)
# One shell word: the text in single quotes, each of its own quotes closed,
# escaped and reopened.
shell_word = '$(subst ','\'',$(1))'
SETTINGS = $(foreach name,$(sort $(filter LAUNCHER_%,$(.VARIABLES))),$(if $(filter command line,$(origin $(name))),$(call shell_word,-D$(name)=$(value $(name)))))
CONFIGURE = cmake -S . -B $(BUILD) -G Ninja $(SETTINGS)

.PHONY: all build test dist run fuzz format clean

all: build

build:
	$(DEPS)
	$(CONFIGURE) && cmake --build $(BUILD)

test:
	$(DEPS)
	$(CONFIGURE) && cmake --build $(BUILD) && ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	scripts/sanitizer-tests.sh $(BUILD) $(JOBS) $(SETTINGS)
	scripts/host-tests.sh $(BUILD) $(JOBS) $(SETTINGS)

fuzz:
	$(DEPS)
	$(CONFIGURE) && cmake --build $(BUILD) --target fuzz

# The self-contained bundle: $(BUILD)/dist/launcher-VERSION-linux-x86_64.tar.gz
# (its path is the last line printed).
dist:
	$(DEPS)
	scripts/dist.sh $(BUILD) $(SETTINGS)

run:
	$(DEPS)
	scripts/run-demo.sh $(BUILD) $(SETTINGS)

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf build
