# The two entry points of a fresh machine: `make demo` and `make test`.
PRESET ?= default
BUILD  := build/$(PRESET)

.PHONY: demo play test check build configure deps clean

deps:
	@scripts/setup-deps

configure: deps
	@cmake --preset $(PRESET) >/dev/null

build: configure
	@cmake --build --preset $(PRESET)

# Runs the demo game on the bundled content, patched from the embedded dev server.
demo: build
	@scripts/run-demo $(BUILD)

# The demo in a window with sound, played with mouse and keyboard (PLAY_OPTIONS go to vorn-host,
# e.g. PLAY_OPTIONS=--watch or --show-fps).
play: build
	@scripts/run-demo $(BUILD) --play $(PLAY_OPTIONS)

# Runs the whole test suite; output of failing tests is shown (CTEST_ARGS go to ctest,
# e.g. CTEST_ARGS="-L unit").
test: build
	@ctest --preset $(PRESET) $(CTEST_ARGS)

# What CI runs (.ci/run): the suite, the suite under the asan and tsan presets, every fuzz target
# for 30 seconds, the windowed tests under Xvfb.
check:
	@.ci/run

clean:
	rm -rf build
